# Tests of the rule-table toolkit.
cfx_add_test(test_ruletable SOURCES test_ruletable.cpp LIBS cfxcore)
cfx_add_test(test_grid SOURCES test_grid.cpp TestSupport.h TestSupport.cpp LIBS cfxui)
