kivo_add_test(tst_practice_screen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_practice_screen.cpp
  LIBS kivo_ui_test_support)
