foreach(_suite tst_service_container tst_school_providers)
  kivo_add_test(${_suite} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_suite}.cpp LIBS kivo_ui_test_support)
endforeach()
