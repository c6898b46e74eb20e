cfx_add_fuzzer(fuzz_csv SOURCES fuzz_csv.cpp LIBS cfxcore)
