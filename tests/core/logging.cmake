velmora_test(core_logging_tests SOURCES Logger_test.cpp DEPS velmora_core)
