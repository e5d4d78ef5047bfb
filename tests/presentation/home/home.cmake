foreach(_suite tst_student_home tst_student_dashboard tst_student_practice_hub tst_profile_form)
  kivo_add_test(${_suite} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_suite}.cpp LIBS kivo_ui_test_support)
endforeach()
kivo_test_replies(tst_student_home catalog.json)

# Renders the practice hub and the profile dialog into PNG files:
#   kivo_hub_screenshots <folder>
add_executable(kivo_hub_screenshots ${CMAKE_CURRENT_LIST_DIR}/hub_screenshots.cpp)
target_link_libraries(kivo_hub_screenshots PRIVATE kivo_ui_test_support)
kivo_qt_defaults(kivo_hub_screenshots)
kivo_test_replies(kivo_hub_screenshots mastery.json)
