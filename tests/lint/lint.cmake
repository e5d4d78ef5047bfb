# The coroutine rules checker (scripts/lint-coroutines) against its fixture.
# The fixture is only parsed: its object library is never built and exists so
# that compile_commands.json carries its flags.
add_library(kivo_lint_fixture OBJECT EXCLUDE_FROM_ALL "${CMAKE_CURRENT_LIST_DIR}/coroutine_rules.cpp")
target_link_libraries(kivo_lint_fixture PRIVATE Qt6::Core QCoro6::Core)
kivo_qt_defaults(kivo_lint_fixture)

add_test(NAME lint_coroutine_rules
         COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-coroutine-rules"
                 "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(lint_coroutine_rules PROPERTIES LABELS lint TIMEOUT 120)
