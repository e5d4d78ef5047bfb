set(_kivo_ui_support ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h)
foreach(_suite tst_kivo_ui tst_navigator tst_welcome_screen tst_otp_captcha_dialog tst_qml_pages)
  kivo_add_test(${_suite}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_suite}.cpp ${_kivo_ui_support}
    LIBS kivo_presentation)
endforeach()

# Renders the sign-in screen and the captcha dialog into PNG files; run it
# under a real X server, e.g.
#   xvfb-run -a -s "-screen 0 1280x1024x24" kivo_ui_screenshots <folder>
add_executable(kivo_ui_screenshots ${CMAKE_CURRENT_LIST_DIR}/ui_screenshots.cpp ${_kivo_ui_support})
target_link_libraries(kivo_ui_screenshots PRIVATE kivo_presentation kivo_test_support)
kivo_qt_defaults(kivo_ui_screenshots)
