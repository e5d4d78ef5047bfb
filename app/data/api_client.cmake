target_sources(kivo_data PRIVATE ${CMAKE_CURRENT_LIST_DIR}/api_client.h ${CMAKE_CURRENT_LIST_DIR}/api_client.cpp)
