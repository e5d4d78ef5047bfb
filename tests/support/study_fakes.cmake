target_sources(kivo_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/study_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/study_fakes.cpp)
