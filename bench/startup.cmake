# Start-up benchmark: whole processes, timed from exec to their window mapped
# and to their first frame on screen. Not registered with CTest; see
# startup/startup_driver.cpp and README for how to run it.
add_executable(kivo_bench_bare_window "${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp")
kivo_qt_defaults(kivo_bench_bare_window)
target_link_libraries(kivo_bench_bare_window PRIVATE Qt6::Quick Qt6::QuickControls2)

# The floor of a signed-in start: the same window plus one HTTPS request.
add_executable(kivo_bench_bare_window_request "${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp")
kivo_qt_defaults(kivo_bench_bare_window_request)
target_compile_definitions(kivo_bench_bare_window_request PRIVATE KIVO_BARE_WINDOW_REQUEST)
target_link_libraries(kivo_bench_bare_window_request PRIVATE Qt6::Quick Qt6::QuickControls2
                      Qt6::Network)

add_library(kivo_bench_startup_app MODULE "${CMAKE_CURRENT_LIST_DIR}/startup/bench_app.cpp")
set_target_properties(kivo_bench_startup_app PROPERTIES PREFIX "" OUTPUT_NAME kivo_bench_startup_app)
kivo_qt_defaults(kivo_bench_startup_app)
target_link_libraries(kivo_bench_startup_app PRIVATE kivo_engine Qt6::Quick Qt6::QuickControls2)

# Loads the real application library and reports its first screen.
add_library(kivo_bench_startup_probe MODULE "${CMAKE_CURRENT_LIST_DIR}/startup/app_probe.cpp")
set_target_properties(kivo_bench_startup_probe PROPERTIES PREFIX "" OUTPUT_NAME kivo_bench_startup_probe)
kivo_qt_defaults(kivo_bench_startup_probe)
target_link_libraries(kivo_bench_startup_probe PRIVATE kivo_engine Qt6::Quick)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KIVO_XCB REQUIRED IMPORTED_TARGET xcb)

add_executable(kivo_bench_startup "${CMAKE_CURRENT_LIST_DIR}/startup/startup_driver.cpp")
kivo_qt_defaults(kivo_bench_startup)
# The signed-in case runs the local school service on the build's service
# port and keeps a session in the keyring.
target_link_libraries(kivo_bench_startup PRIVATE Qt6::Core Qt6::Network PkgConfig::KIVO_XCB
                      kivo_test_support Qt6Keychain::Qt6Keychain)
target_compile_definitions(kivo_bench_startup PRIVATE
  KIVO_SCHOOL_PROGRAM="$<TARGET_FILE:kivo_school>"
  KIVO_APP_LIBRARY="$<TARGET_FILE:app>"
  KIVO_APP_PROBE="$<TARGET_FILE:kivo_bench_startup_probe>"
  KIVO_BENCH_APP="$<TARGET_FILE:kivo_bench_startup_app>"
  KIVO_BARE_WINDOW="$<TARGET_FILE:kivo_bench_bare_window>"
  KIVO_BARE_WINDOW_REQUEST="$<TARGET_FILE:kivo_bench_bare_window_request>"
  KIVO_SERVICE_URL="${KIVO_SERVICE_URL}")
add_dependencies(kivo_bench_startup kivo_school app kivo_bench_startup_app
                 kivo_bench_startup_probe kivo_bench_bare_window
                 kivo_bench_bare_window_request)
