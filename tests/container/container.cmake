kivo_add_test(tst_service_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_service_container.cpp
  LIBS kivo_ui_test_support)
