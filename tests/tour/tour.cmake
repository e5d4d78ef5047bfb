# The headless tour of scripts/run: drives the real program's screens against
# the local school service and saves a screenshot of each. Not a CTest test
# (it needs a display and a running service).
add_executable(kivo_tour ${CMAKE_CURRENT_LIST_DIR}/kivo_tour.cpp)
target_link_libraries(kivo_tour PRIVATE kivo_engine kivo_shell_linux Qt6::Quick Qt6::Network Qt6::Test)
kivo_qt_defaults(kivo_tour)
add_dependencies(kivo_tour app kivo_school_data)
target_include_directories(kivo_tour PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
