kivo_add_test(tst_study_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_records.cpp
  LIBS kivo_data)
