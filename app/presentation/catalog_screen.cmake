target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/catalog_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/catalog_screen.cpp)
