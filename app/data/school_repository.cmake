target_sources(kivo_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/school_repository.h
  ${CMAKE_CURRENT_LIST_DIR}/school_repository.cpp)
