kivo_add_test(tst_study_faults_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_faults_e2e.cpp
  LIBS kivo_data SQLite::SQLite3 TIMEOUT 300 LABELS e2e)
