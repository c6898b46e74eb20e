# Reading and planning a large CAN database (included from bench/CMakeLists.txt).
add_executable(bench_dbc ${CMAKE_SOURCE_DIR}/bench/bench_dbc.cpp)
target_link_libraries(bench_dbc PRIVATE cfxcore benchmark::benchmark)
set_target_properties(bench_dbc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
