kivo_add_test(tst_school_repository SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school_repository.cpp
  LIBS kivo_data)
