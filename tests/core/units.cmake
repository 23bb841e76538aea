velmora_test(core_units_tests SOURCES units_test.cpp DEPS velmora_core)
