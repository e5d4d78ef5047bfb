# The Windows shell's Win32 tests (built by the cross-compiled project of
# shell/windows), each run under Wine on its own Xvfb screen. They share one
# Wine prefix in the build folder, made once by the fixture below, and so run
# one at a time.
if(NOT KIVO_WINDOWS_BUILD_DIR)
  return()
endif()
find_program(KIVO_WINE64 NAMES wine64 PATHS /usr/lib/wine)
find_program(KIVO_XVFB NAMES Xvfb)
find_program(KIVO_XPROP NAMES xprop)
if(NOT KIVO_WINE64 OR NOT KIVO_XVFB OR NOT KIVO_XPROP)
  message(WARNING "wine64, Xvfb or xprop missing: the Windows shell's tests are not run")
  return()
endif()

set(_run "${CMAKE_CURRENT_LIST_DIR}/run-under-wine" --prefix "${CMAKE_BINARY_DIR}/wine-prefix")
set(_bin "${KIVO_WINDOWS_BUILD_DIR}/tests")

add_test(NAME win_wine_prefix COMMAND ${_run} --create)
set_tests_properties(win_wine_prefix PROPERTIES
  FIXTURES_SETUP kivo_wine RESOURCE_LOCK kivo_wine TIMEOUT 300 LABELS wine)

function(kivo_wine_test name program)
  add_test(NAME ${name} COMMAND ${_run} ${ARGN} "${program}")
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED kivo_wine RESOURCE_LOCK kivo_wine TIMEOUT 180 LABELS wine)
endfunction()

foreach(name tst_win_geometry tst_win_collect_arguments tst_win_window tst_win_video_window
             tst_win_program tst_win_console)
  kivo_wine_test(${name} "${_bin}/${name}.exe")
endforeach()
kivo_wine_test(tst_win_title_bar "${_bin}/title_bar/tst_win_title_bar.exe" --native dwmapi)
