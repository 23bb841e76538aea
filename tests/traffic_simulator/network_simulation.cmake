include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_network_simulation_tests SOURCES Network_Simulation_test.cpp Network_Day_test.cpp
  DEPS velmora_model velmora_test_network)
