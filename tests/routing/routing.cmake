include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(routing_graph_tests
  SOURCES graph_test.cpp a_star_test.cpp time_dependent_cost_test.cpp path_query_test.cpp
    road_open_set_test.cpp
  DEPS velmora_model)
velmora_test(routing_network_tests SOURCES real_network_test.cpp tntp_test.cpp
  DEPS velmora_model velmora_test_network)
velmora_test(routing_parameter_tests SOURCES routing_parameters_test.cpp DEPS velmora_model)
