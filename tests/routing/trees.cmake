velmora_test(routing_tree_tests SOURCES Tree_Routers_test.cpp
  DEPS velmora_routing velmora_traffic velmora_transit)
