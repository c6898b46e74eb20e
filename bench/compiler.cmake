# The compiler against bare parsing of the same files (included from bench/CMakeLists.txt).
add_executable(bench_compiler ${CMAKE_SOURCE_DIR}/bench/bench_compiler.cpp)
target_link_libraries(bench_compiler PRIVATE cfxcore benchmark::benchmark)
set_target_properties(bench_compiler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
