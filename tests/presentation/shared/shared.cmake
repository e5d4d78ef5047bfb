foreach(_suite tst_accessibility tst_kivo_ui tst_navigator tst_qml_pages tst_scratchpad tst_screen_operation)
  kivo_add_test(${_suite} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_suite}.cpp LIBS kivo_ui_test_support)
endforeach()
