include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_outputs_tests SOURCES Network_Outputs_test.cpp DEPS velmora_model velmora_test_network)
