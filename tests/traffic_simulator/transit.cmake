include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_transit_tests SOURCES Transit_Supply_test.cpp
  DEPS velmora_model velmora_transit velmora_test_network)
velmora_test(traffic_transit_link_tests SOURCES Transit_Links_test.cpp
  DEPS velmora_model velmora_transit velmora_test_network)
velmora_test(traffic_transit_caltrain_tests SOURCES Transit_Caltrain_test.cpp
  DEPS velmora_model velmora_transit velmora_test_network)
