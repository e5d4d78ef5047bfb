kivo_add_test(tst_study_repository SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_repository.cpp
  LIBS kivo_data SQLite::SQLite3)
kivo_add_test(tst_study_repository_sync
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_repository_sync.cpp LIBS kivo_data)
