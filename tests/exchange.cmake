# Tests of the CSV exchange, clipboard blocks and find.
cfx_add_test(test_exchange SOURCES test_exchange.cpp LIBS cfxcore)
cfx_add_test(test_cfxtool_csv SOURCES test_cfxtool_csv.cpp LIBS cfxcore)
add_dependencies(test_cfxtool_csv cfxtool)
cfx_add_test(test_table_editing SOURCES test_table_editing.cpp TestSupport.h TestSupport.cpp LIBS cfxui)
