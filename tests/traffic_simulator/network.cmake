velmora_test(traffic_network_tests SOURCES Network_test.cpp Link_test.cpp DEPS velmora_model)
