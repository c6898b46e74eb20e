# Tests of the boot protocol, the stand-in updater and the device simulator.
cfx_add_test(test_updater_job SOURCES test_updater_job.cpp LIBS cfxupdater)
cfx_add_test(test_updater_protocol SOURCES test_updater_protocol.cpp LIBS cfxupdater)
cfx_add_test(test_updater_engine SOURCES test_updater_engine.cpp LIBS cfxupdater)
cfx_add_test(test_gwsim SOURCES test_gwsim.cpp LIBS cfxupdater)
add_dependencies(test_gwsim gwsim Ethernet_Update)
