# The Windows program under Wine (label windows-app): installed by its setup
# program into a fresh Wine prefix, started against the local school service
# and used, then uninstalled. They need the windows preset's build beside
# this one (scripts/test makes it when the Windows SDK is there) and skip
# themselves without it. One Wine prefix, so one after the other.
set(KIVO_WINDOWS_APP_BUILD "${PROJECT_SOURCE_DIR}/build-windows" CACHE PATH
    "The windows preset's build whose setup program the windows-app tests install")
find_program(KIVO_WINE64_FOR_APP NAMES wine64 PATHS /usr/lib/wine)
find_program(KIVO_XDOTOOL xdotool)
if(NOT KIVO_WINE64_FOR_APP OR NOT KIVO_XDOTOOL)
  message(STATUS "wine64 or xdotool missing: the windows-app tests are not registered")
  return()
endif()

set(_script "${CMAKE_CURRENT_LIST_DIR}/windows-app")
set(_work "${CMAKE_BINARY_DIR}/windows-app")
set(_args --work "${_work}" --windows-build "${KIVO_WINDOWS_APP_BUILD}")
add_test(NAME windows_app_install COMMAND "${_script}" install ${_args})
add_test(NAME windows_app_program COMMAND "${_script}" program ${_args} --build "${CMAKE_BINARY_DIR}")
add_test(NAME windows_app_uninstall COMMAND "${_script}" uninstall ${_args})
set_tests_properties(windows_app_install PROPERTIES FIXTURES_SETUP kivo_windows_app TIMEOUT 300)
set_tests_properties(windows_app_program PROPERTIES FIXTURES_REQUIRED kivo_windows_app TIMEOUT 600
                     DEPENDS windows_app_install)
set_tests_properties(windows_app_uninstall PROPERTIES FIXTURES_CLEANUP kivo_windows_app TIMEOUT 300)
set_tests_properties(windows_app_install windows_app_program windows_app_uninstall PROPERTIES
  LABELS windows-app SKIP_RETURN_CODE 77 RESOURCE_LOCK kivo_windows_app)
