target_sources(kivo_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uuid_generator.h
  ${CMAKE_CURRENT_LIST_DIR}/uuid_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_time.h
  ${CMAKE_CURRENT_LIST_DIR}/service_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_repository.h
  ${CMAKE_CURRENT_LIST_DIR}/study_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_repository_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_round.h
  ${CMAKE_CURRENT_LIST_DIR}/sync_round.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_records.h
  ${CMAKE_CURRENT_LIST_DIR}/study_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_repository_bundles.cpp)
