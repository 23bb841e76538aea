velmora_test(routing_tree_tests SOURCES Tree_Routers_test.cpp
  DEPS velmora_model velmora_transit)
