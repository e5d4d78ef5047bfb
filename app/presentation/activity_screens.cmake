target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/activity_screens.h
  ${CMAKE_CURRENT_LIST_DIR}/activity_screens.cpp)
