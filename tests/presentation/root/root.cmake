kivo_add_test(tst_first_screen_wait
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_first_screen_wait.cpp
  LIBS kivo_root)

kivo_add_test(tst_school_home
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school_home.cpp
  LIBS kivo_ui_test_support)
