kivo_add_test(tst_profile_form
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_profile_form.cpp
  LIBS kivo_presentation)
