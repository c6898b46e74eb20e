# Row operations on a full table, and filling and showing the grid.
add_executable(bench_ruletable ${CMAKE_SOURCE_DIR}/bench/bench_ruletable.cpp)
target_link_libraries(bench_ruletable PRIVATE cfxui benchmark::benchmark)
set_target_properties(bench_ruletable PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
