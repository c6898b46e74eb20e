# Tests of the data-array map, its window and its report.
cfx_add_test(test_datamap SOURCES test_datamap.cpp LIBS cfxcore)
add_dependencies(test_datamap cfxtool)
