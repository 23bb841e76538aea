include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_micromobility_tests SOURCES Micromobility_test.cpp
  DEPS velmora_model velmora_micromobility velmora_test_network)
