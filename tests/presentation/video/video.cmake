kivo_add_test(tst_study_video SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_video.cpp
  LIBS kivo_ui_test_support SQLite::SQLite3)
