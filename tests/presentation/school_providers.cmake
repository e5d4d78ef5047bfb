kivo_add_test(tst_school_providers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_school_providers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_fake_scheduler.h
  LIBS kivo_presentation)
