kivo_add_test(tst_sign_in_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sign_in_e2e.cpp
  LIBS kivo_ui_test_support Qt6::Quick TIMEOUT 180)
