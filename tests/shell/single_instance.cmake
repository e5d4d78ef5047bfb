# One running program per user, with real processes.
kivo_add_test(tst_single_instance
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_single_instance.cpp"
  LIBS kivo_shell_linux)
