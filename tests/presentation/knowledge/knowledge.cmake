kivo_add_test(tst_knowledge_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_knowledge_screen.cpp
  LIBS kivo_ui_test_support)

# Renders the knowledge screen into PNG files:
#   kivo_knowledge_screenshots <folder>
add_executable(kivo_knowledge_screenshots ${CMAKE_CURRENT_LIST_DIR}/knowledge_screenshots.cpp)
target_link_libraries(kivo_knowledge_screenshots PRIVATE kivo_ui_test_support)
kivo_qt_defaults(kivo_knowledge_screenshots)
