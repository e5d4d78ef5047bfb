kivo_add_test(tst_school_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school_e2e.cpp
  LIBS kivo_data TIMEOUT 180)
