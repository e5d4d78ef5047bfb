target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/profile_form.h
  ${CMAKE_CURRENT_LIST_DIR}/profile_form.cpp)
