add_executable(bench_study_store ${CMAKE_CURRENT_LIST_DIR}/bench_study_store.cpp)
target_link_libraries(bench_study_store PRIVATE kivo_data kivo_test_support benchmark::benchmark
  SQLite::SQLite3 OpenSSL::Crypto)
kivo_qt_defaults(bench_study_store)
