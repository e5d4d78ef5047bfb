kivo_add_test(tst_kivo_api SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kivo_api.cpp
  LIBS kivo_data OpenSSL::Crypto)
