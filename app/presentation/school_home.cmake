target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/school_home.h
  ${CMAKE_CURRENT_LIST_DIR}/school_home.cpp)
