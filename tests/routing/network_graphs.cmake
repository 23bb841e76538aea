include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(routing_network_graph_tests SOURCES network_graph_test.cpp
  DEPS velmora_model velmora_test_network)
