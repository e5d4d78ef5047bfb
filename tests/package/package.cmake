# The installed program: `cmake --install` of this build into a scratch root
# and checks of the layout, the run paths and the metadata (package_install),
# the installed program started on a private X display until it shows the
# sign-in screen (package_start), and the rules of a release configuration
# (package_release_settings).
set(KIVO_PACKAGE_ROOT "${CMAKE_CURRENT_BINARY_DIR}/package/root")

add_test(NAME package_install
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-install" "${CMAKE_BINARY_DIR}" "${KIVO_PACKAGE_ROOT}"
          "${CMAKE_INSTALL_LIBDIR}" "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_DATADIR}"
          "${KIVO_APP_ID}")
set_tests_properties(package_install PROPERTIES
  LABELS package TIMEOUT 120 FIXTURES_SETUP kivo_installed RESOURCE_LOCK kivo_package_root)

add_executable(tst_installed_program "${CMAKE_CURRENT_LIST_DIR}/tst_installed_program.cpp")
target_link_libraries(tst_installed_program PRIVATE Qt6::Gui Qt6::Test)
kivo_qt_defaults(tst_installed_program)
target_compile_definitions(tst_installed_program PRIVATE
  KIVO_INSTALLED_PROGRAM="${KIVO_PACKAGE_ROOT}/usr/${CMAKE_INSTALL_BINDIR}/kivo_school"
  KIVO_SCREENSHOT="${CMAKE_CURRENT_BINARY_DIR}/package/installed-first-screen.png")
# Its own session bus with an empty keyring (no stored session, so the
# program starts signed out) and its own X display.
add_test(NAME package_start
  COMMAND env -u DBUS_SESSION_BUS_ADDRESS -u KIVO_IN_KEYRING_SESSION
          "${PROJECT_SOURCE_DIR}/scripts/with-keyring"
          xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:tst_installed_program>)
set_tests_properties(package_start PROPERTIES
  LABELS package TIMEOUT 180 FIXTURES_REQUIRED kivo_installed RESOURCE_LOCK kivo_package_root
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FORCE_STDERR_LOGGING=1")

add_test(NAME package_release_settings
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-release-settings" "${PROJECT_SOURCE_DIR}"
          "${CMAKE_CURRENT_BINARY_DIR}/package/release-settings")
set_tests_properties(package_release_settings PROPERTIES LABELS package TIMEOUT 120)
