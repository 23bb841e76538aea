velmora_test(io_freight_tests SOURCES Freight_test.cpp DEPS velmora_io)
