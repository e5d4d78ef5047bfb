# Ten kills by default; KIVO_EXTENDED_TESTS=1 in the environment (scripts/test
# --extended) makes it a hundred.
kivo_add_test(tst_study_crash_loop_e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_crash_loop_e2e.cpp
  LIBS kivo_data SQLite::SQLite3 TIMEOUT 900 LABELS e2e)
