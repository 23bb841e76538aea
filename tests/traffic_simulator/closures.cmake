include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_closures_tests SOURCES Closures_test.cpp DEPS velmora_model velmora_test_network)
