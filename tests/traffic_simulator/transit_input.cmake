include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_transit_input_tests SOURCES Transit_Input_test.cpp
  DEPS velmora_model velmora_transit velmora_test_network)
