target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/screen_operation.h
  ${CMAKE_CURRENT_LIST_DIR}/screen_operation.cpp)
