kivo_add_test(tst_first_screen_wait
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_first_screen_wait.cpp
  LIBS kivo_root)
