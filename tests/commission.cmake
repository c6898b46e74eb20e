# The headless and fleet update: its core, and cfxtool update against gwsim.
cfx_add_test(test_commission SOURCES test_commission.cpp LIBS cfxcommission)
add_dependencies(test_commission cfxtool gwsim)
