kivo_add_test(tst_catalog_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_catalog_screen.cpp
  LIBS kivo_ui_test_support)

# Renders the units view and the lesson detail into PNG files:
#   kivo_catalog_screenshots <folder>
add_executable(kivo_catalog_screenshots ${CMAKE_CURRENT_LIST_DIR}/catalog_screenshots.cpp)
target_link_libraries(kivo_catalog_screenshots PRIVATE kivo_ui_test_support)
kivo_qt_defaults(kivo_catalog_screenshots)
