include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_network_events_tests SOURCES Network_Events_test.cpp DEPS velmora_model velmora_test_network)
