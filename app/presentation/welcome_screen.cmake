target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/welcome_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/welcome_screen.cpp)
