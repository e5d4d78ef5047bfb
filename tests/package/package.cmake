# The installed program: `cmake --install` of this build into a scratch root
# and checks of the layout, the run paths and the metadata (package_install);
# the installed program started on a private X display, signed out until it
# shows the sign-in screen and with a stored session until the local school
# service has checked it and the student's home shows (package_start); the
# .deb built from that tree (package_deb); and the rules of a release
# configuration (package_release_settings).
set(KIVO_PACKAGE_ROOT "${CMAKE_CURRENT_BINARY_DIR}/package/root")

add_test(NAME package_install
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-install" "${CMAKE_BINARY_DIR}" "${KIVO_PACKAGE_ROOT}"
          "${CMAKE_INSTALL_LIBDIR}" "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_DATADIR}"
          "${KIVO_APP_ID}")
set_tests_properties(package_install PROPERTIES
  LABELS package TIMEOUT 120 FIXTURES_SETUP kivo_installed RESOURCE_LOCK kivo_package_root)

add_executable(tst_installed_program "${CMAKE_CURRENT_LIST_DIR}/tst_installed_program.cpp")
target_link_libraries(tst_installed_program PRIVATE kivo_test_support Qt6::Gui Qt6::Test
                      Qt6Keychain::Qt6Keychain)
kivo_qt_defaults(tst_installed_program)
target_compile_definitions(tst_installed_program PRIVATE
  KIVO_INSTALLED_PROGRAM="${KIVO_PACKAGE_ROOT}/usr/${CMAKE_INSTALL_BINDIR}/kivo_school"
  KIVO_SERVICE_URL="${KIVO_SERVICE_URL}"
  KIVO_SCREENSHOT_SIGNED_OUT="${CMAKE_CURRENT_BINARY_DIR}/package/installed-sign-in.png"
  KIVO_SCREENSHOT_SIGNED_IN="${CMAKE_CURRENT_BINARY_DIR}/package/installed-student-home.png")
# Its own session bus with an empty keyring (the program starts signed out
# until the test stores a session) and its own X display. The local school
# service listens on the build's fixed service port: in a network namespace
# of its own where the system allows one, and under a lock besides.
add_test(NAME package_start
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/run-isolated"
          env -u DBUS_SESSION_BUS_ADDRESS -u KIVO_IN_KEYRING_SESSION
          "${PROJECT_SOURCE_DIR}/scripts/with-keyring"
          xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:tst_installed_program>)
set_tests_properties(package_start PROPERTIES
  LABELS package TIMEOUT 240 FIXTURES_REQUIRED kivo_installed
  RESOURCE_LOCK "kivo_package_root;kivo_service_port"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FORCE_STDERR_LOGGING=1")

add_test(NAME package_release_settings
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-release-settings" "${PROJECT_SOURCE_DIR}"
          "${CMAKE_CURRENT_BINARY_DIR}/package/release-settings")
set_tests_properties(package_release_settings PROPERTIES LABELS package TIMEOUT 120)

add_test(NAME package_deb
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-deb" "${CMAKE_BINARY_DIR}" "${KIVO_PACKAGE_ROOT}"
          "${CMAKE_CURRENT_BINARY_DIR}/package/deb" "${PROJECT_VERSION}")
set_tests_properties(package_deb PROPERTIES
  LABELS package TIMEOUT 180 FIXTURES_REQUIRED kivo_installed RESOURCE_LOCK kivo_package_root)
