# The updater sending a maximal configuration to the simulator on loopback
# (included from bench/CMakeLists.txt).
add_executable(bench_updater ${CMAKE_SOURCE_DIR}/bench/bench_updater.cpp)
target_link_libraries(bench_updater PRIVATE cfxupdater benchmark::benchmark)
target_compile_definitions(bench_updater PRIVATE CFX_RUNTIME_DIR="${CFX_RUNTIME_DIR}")
set_target_properties(bench_updater PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
add_dependencies(bench_updater gwsim)
