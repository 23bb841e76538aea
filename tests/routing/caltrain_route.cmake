include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(routing_caltrain_route_tests SOURCES Caltrain_Route_test.cpp
  DEPS velmora_model velmora_transit velmora_scenario velmora_test_network)
