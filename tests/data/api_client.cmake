kivo_add_test(tst_api_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_api_client.cpp
  LIBS kivo_data OpenSSL::Crypto)
