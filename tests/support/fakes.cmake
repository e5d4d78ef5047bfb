target_sources(kivo_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/fakes.cpp
)
target_link_libraries(kivo_test_support PUBLIC kivo_data)
target_sources(kivo_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fault_vfs.h
  ${CMAKE_CURRENT_LIST_DIR}/fault_vfs.cpp)
