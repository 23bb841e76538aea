include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_control_tests SOURCES Intersection_Control_test.cpp DEPS velmora_model velmora_test_network)
