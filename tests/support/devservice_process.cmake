# kivo::test::DevService: starts kivo_devservice for tests. Anything that
# links kivo_test_support gets the service and its certificates built first.
target_sources(kivo_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/admin_token.h
  ${CMAKE_CURRENT_LIST_DIR}/devservice_process.h
  ${CMAKE_CURRENT_LIST_DIR}/devservice_process.cpp)
target_compile_definitions(kivo_test_support PRIVATE
  KIVO_DEVSERVICE_PATH="$<TARGET_FILE:kivo_devservice>"
  KIVO_DEVSERVICE_CA_FILE="${KIVO_DEV_CERT_DIR}/ca.pem")
target_link_libraries(kivo_test_support
  PUBLIC nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(kivo_test_support kivo_devservice kivo_devcerts)
