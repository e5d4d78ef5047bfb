target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/container_state.h
  ${CMAKE_CURRENT_LIST_DIR}/container_scheduler.h
  ${CMAKE_CURRENT_LIST_DIR}/container_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/container_entry.h
  ${CMAKE_CURRENT_LIST_DIR}/container_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_container.h
  ${CMAKE_CURRENT_LIST_DIR}/service_container.cpp)
