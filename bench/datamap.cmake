# The data map and its rules, and its window (included from bench/CMakeLists.txt).
add_executable(bench_datamap ${CMAKE_SOURCE_DIR}/bench/bench_datamap.cpp)
target_link_libraries(bench_datamap PRIVATE cfxui benchmark::benchmark)
set_target_properties(bench_datamap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
