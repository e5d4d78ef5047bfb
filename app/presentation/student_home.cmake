target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student_home.h
  ${CMAKE_CURRENT_LIST_DIR}/student_home.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student_home_guard.cpp)
