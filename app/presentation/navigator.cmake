target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/navigator.h
  ${CMAKE_CURRENT_LIST_DIR}/navigator.cpp)
