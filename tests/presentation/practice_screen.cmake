kivo_add_test(tst_practice_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_practice_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
  LIBS kivo_practice)

kivo_add_test(tst_scratchpad
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_scratchpad.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
  LIBS kivo_practice)
