target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/knowledge_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/knowledge_screen.cpp)
