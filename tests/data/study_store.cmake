kivo_add_test(tst_study_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_store.cpp
  LIBS kivo_data SQLite::SQLite3)
kivo_add_test(tst_study_store_crash SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_store_crash.cpp
  LIBS kivo_data SQLite::SQLite3)
# Uses the real secret store: scripts/test runs it inside scripts/with-keyring.
kivo_add_test(tst_keychain_secret_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_keychain_secret_store.cpp LIBS kivo_data)
