target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard.h
  ${CMAKE_CURRENT_LIST_DIR}/student_dashboard.cpp)
