# The compact video window: the shared geometry rule, and the Linux host's
# channel against a real window on the offscreen platform.
kivo_add_test(tst_video_window_geometry
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_video_window_geometry.cpp"
  LIBS kivo_shell_linux)
target_include_directories(tst_video_window_geometry PRIVATE "${CMAKE_CURRENT_LIST_DIR}")

kivo_add_test(tst_video_window_linux
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_video_window_linux.cpp"
  LIBS kivo_shell_linux kivo_video
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/offscreen_screens.json")
target_compile_definitions(tst_video_window_linux PRIVATE
  KIVO_TEST_APP="$<TARGET_FILE:kivo_test_app>")
add_dependencies(tst_video_window_linux kivo_test_app)
