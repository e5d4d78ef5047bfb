foreach(_suite tst_welcome_screen tst_otp_captcha_dialog)
  kivo_add_test(${_suite} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_suite}.cpp LIBS kivo_ui_test_support)
endforeach()

# Renders the sign-in screen and the captcha dialog into PNG files; run it
# under a real X server, e.g.
#   xvfb-run -a -s "-screen 0 1280x1024x24" kivo_ui_screenshots <folder>
add_executable(kivo_ui_screenshots ${CMAKE_CURRENT_LIST_DIR}/ui_screenshots.cpp)
target_link_libraries(kivo_ui_screenshots PRIVATE kivo_ui_test_support)
kivo_qt_defaults(kivo_ui_screenshots)
