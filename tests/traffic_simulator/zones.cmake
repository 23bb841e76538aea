include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_zone_tests SOURCES Zone_Location_test.cpp Parking_test.cpp DEPS velmora_model velmora_test_network)
