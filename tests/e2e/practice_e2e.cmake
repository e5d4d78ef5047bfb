kivo_add_test(tst_practice_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_practice_e2e.cpp
  ${CMAKE_CURRENT_LIST_DIR}/root_view_app.h
  LIBS kivo_ui_test_support Qt6::Quick TIMEOUT 240 LABELS e2e)
