# Engine and program suites, with a small application library that stands in
# for app.so.
add_library(kivo_test_app MODULE "${CMAKE_CURRENT_LIST_DIR}/engine_test_app.cpp")
set_target_properties(kivo_test_app PROPERTIES PREFIX "" OUTPUT_NAME kivo_test_app)
kivo_qt_defaults(kivo_test_app)
target_link_libraries(kivo_test_app PRIVATE kivo_engine Qt6::Quick)

kivo_add_test(tst_engine_codec SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_engine_codec.cpp" LIBS kivo_engine)
kivo_add_test(tst_engine_channel SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_engine_channel.cpp" LIBS kivo_engine)
kivo_add_test(tst_engine_plugins SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_engine_plugins.cpp" LIBS kivo_engine)

kivo_add_test(tst_engine_view SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_engine_view.cpp"
              LIBS kivo_engine Qt6::Quick)
target_compile_definitions(tst_engine_view PRIVATE KIVO_TEST_APP="$<TARGET_FILE:kivo_test_app>")
add_dependencies(tst_engine_view kivo_test_app)

kivo_add_test(tst_engine_video SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_engine_video.cpp"
              LIBS kivo_engine Qt6::Quick TIMEOUT 180)
add_dependencies(tst_engine_video kivo_engine_video)
target_compile_definitions(tst_engine_video PRIVATE
  KIVO_DEVSERVICE_CA_FILE="${KIVO_DEV_CERT_DIR}/ca.pem")
