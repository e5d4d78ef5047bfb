kivo_add_test(tst_practice_hub
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_practice_hub.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_fake_scheduler.h
  LIBS kivo_presentation)
