include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(routing_multimodal_graph_tests SOURCES Multimodal_Graph_test.cpp
  DEPS velmora_model velmora_transit velmora_test_network)
