# Suites of the local school service: each runs kivo_devservice over HTTPS
# on loopback through kivo::test::DevService.
foreach(suite auth sync lease admin hostile)
  kivo_add_test(tst_devservice_${suite}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_${suite}.cpp
    LABELS devservice)
endforeach()

# The demo content and the grading rules, checked in-process.
kivo_add_test(tst_devservice_content
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_content.cpp
  LIBS kivo_devservice_core kivo_domain
  LABELS devservice)

kivo_add_test(tst_devservice_connections
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_connections.cpp
  LIBS kivo_devservice_core
  LABELS devservice)

kivo_add_test(tst_devservice_clock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_clock.cpp
  LIBS kivo_devservice_core
  LABELS devservice)
