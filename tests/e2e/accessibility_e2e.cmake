kivo_add_test(tst_accessibility_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_accessibility_e2e.cpp
  ${CMAKE_CURRENT_LIST_DIR}/root_view_app.h ${CMAKE_SOURCE_DIR}/tests/support/accessibility_walk.h
  LIBS kivo_ui_test_support Qt6::Quick TIMEOUT 240 LABELS e2e)
