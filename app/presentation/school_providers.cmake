target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform_components.h
  ${CMAKE_CURRENT_LIST_DIR}/platform_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/school_providers.h
  ${CMAKE_CURRENT_LIST_DIR}/school_providers.cpp)
