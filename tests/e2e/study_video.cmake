kivo_add_test(tst_study_video_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_study_video_e2e.cpp
  LIBS kivo_ui_test_support TIMEOUT 300 LABELS e2e)
add_dependencies(tst_study_video_e2e kivo_engine_video)
target_compile_definitions(tst_study_video_e2e PRIVATE
  KIVO_PREVIEW_MANIFEST="${PROJECT_SOURCE_DIR}/devservice/media/previews.json")
