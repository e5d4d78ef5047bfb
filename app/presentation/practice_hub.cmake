target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/practice_hub.h
  ${CMAKE_CURRENT_LIST_DIR}/practice_hub.cpp)
