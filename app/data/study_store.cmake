target_sources(kivo_data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform.h
  ${CMAKE_CURRENT_LIST_DIR}/platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temporary_files.h
  ${CMAKE_CURRENT_LIST_DIR}/temporary_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_store.h
  ${CMAKE_CURRENT_LIST_DIR}/keychain_secret_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_store_native.h
  ${CMAKE_CURRENT_LIST_DIR}/study_store_native.cpp
  ${CMAKE_CURRENT_LIST_DIR}/study_store.h
  ${CMAKE_CURRENT_LIST_DIR}/study_store.cpp
)
