include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(router_network_tests SOURCES router_network_test.cpp
  DEPS velmora_model velmora_scenario velmora_test_network)
