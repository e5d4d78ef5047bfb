# The Linux host program, over the stand-in application library of the
# engine suites.
kivo_add_test(tst_shell SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_shell.cpp" LIBS kivo_shell_linux)
target_compile_definitions(tst_shell PRIVATE
  KIVO_TEST_APP="$<TARGET_FILE:kivo_test_app>" KIVO_SCHOOL_PROGRAM="$<TARGET_FILE:kivo_school>"
  KIVO_APP="$<TARGET_FILE:app>")
add_dependencies(tst_shell kivo_test_app kivo_school app)
