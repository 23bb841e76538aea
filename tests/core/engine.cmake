velmora_test(core_engine_tests SOURCES engine_test.cpp DEPS velmora_core)
