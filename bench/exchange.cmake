# CSV export and import of a full table, undo of a row delete.
add_executable(bench_exchange ${CMAKE_SOURCE_DIR}/bench/bench_exchange.cpp)
target_link_libraries(bench_exchange PRIVATE cfxui benchmark::benchmark)
set_target_properties(bench_exchange PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
