kivo_add_test(tst_school SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school.cpp LIBS kivo_domain)
kivo_add_test(tst_learning SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_learning.cpp LIBS kivo_domain)
kivo_add_test(tst_json_reading SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_json_reading.cpp LIBS kivo_domain)
kivo_add_test(tst_lenient_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_lenient_json.cpp LIBS kivo_domain)
