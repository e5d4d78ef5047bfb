kivo_add_test(tst_student_practice_hub
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_student_practice_hub.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_fake_scheduler.h
  LIBS kivo_presentation)

# Renders the practice hub and the profile dialog into PNG files:
#   kivo_practice_screenshots <folder>
add_executable(kivo_practice_screenshots ${CMAKE_CURRENT_LIST_DIR}/practice_screenshots.cpp)
target_link_libraries(kivo_practice_screenshots PRIVATE kivo_presentation kivo_test_support)
kivo_qt_defaults(kivo_practice_screenshots)
