target_sources(kivo_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/resume_later.h
  ${CMAKE_CURRENT_LIST_DIR}/resume_later.cpp
)
