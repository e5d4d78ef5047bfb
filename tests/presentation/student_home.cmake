kivo_add_test(tst_student_home
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_student_home.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
  LIBS kivo_presentation)
kivo_add_test(tst_student_dashboard
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_student_dashboard.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
  LIBS kivo_presentation)
