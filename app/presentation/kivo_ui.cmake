target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kivo_ui.h
  ${CMAKE_CURRENT_LIST_DIR}/kivo_ui.cpp)
target_link_libraries(kivo_presentation PUBLIC Qt6::QuickControls2)
