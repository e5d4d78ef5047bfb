target_sources(kivo_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/scripted_server.cpp)
target_link_libraries(kivo_test_support PUBLIC kivo_domain)
