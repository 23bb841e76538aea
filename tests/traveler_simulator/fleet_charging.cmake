# The station a ride-hailing vehicle's powertrain picks for its fleet, on the person side's small network.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traveler_fleet_charging_tests SOURCES Fleet_Charging_Station_test.cpp
             DEPS velmora_batch_router velmora_test_network)
