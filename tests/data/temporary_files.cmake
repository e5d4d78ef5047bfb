kivo_add_test(tst_temporary_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_temporary_files.cpp
  LIBS kivo_data)
