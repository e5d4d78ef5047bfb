# The compact video window: the shared geometry rule.
kivo_add_test(tst_video_window_geometry
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_video_window_geometry.cpp"
  LIBS kivo_shell_linux)
target_include_directories(tst_video_window_geometry PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
