# Helpers of the screen suites and screenshot tools (an object library, so
# that every module registration it names is linked): doubles with signals
# (moc'd once here), views over the QML modules, the service fixture.
add_library(kivo_ui_test_support OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/ui_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/manual_clock.h
  ${CMAKE_CURRENT_LIST_DIR}/screenshots.h)
target_link_libraries(kivo_ui_test_support PUBLIC kivo_test_support kivo_presentation Qt6::Quick
  Qt6::Test)
kivo_qt_defaults(kivo_ui_test_support)
