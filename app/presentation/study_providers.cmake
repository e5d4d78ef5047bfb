target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/study_providers.h
  ${CMAKE_CURRENT_LIST_DIR}/study_providers.cpp)
