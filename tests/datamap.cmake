# Tests of the data-array map, its window and its report.
cfx_add_test(test_datamap SOURCES test_datamap.cpp LIBS cfxcore)
add_dependencies(test_datamap cfxtool)
cfx_add_test(test_datamap_window SOURCES test_datamap_window.cpp TestSupport.h TestSupport.cpp LIBS cfxui)
cfx_add_test(test_report SOURCES test_report.cpp LIBS cfxreport)
add_dependencies(test_report cfxtool)
