kivo_add_test(tst_service_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_service_container.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_fake_scheduler.h
  LIBS kivo_presentation)
