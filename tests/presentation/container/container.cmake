kivo_add_test(tst_school_providers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school_providers.cpp
  LIBS kivo_ui_test_support)
