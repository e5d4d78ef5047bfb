kivo_add_test(tst_catalog_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_catalog_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
          ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
  LIBS kivo_presentation)
