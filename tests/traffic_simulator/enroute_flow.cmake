include(${CMAKE_CURRENT_LIST_DIR}/vehicle_flow_run.cmake)
# Vehicles changing their route while driving: the road-side unit's real-time delay and an accident that sends
# delayed vehicles over a parallel road.
velmora_test(traffic_enroute_flow_tests SOURCES Enroute_Flow_test.cpp DEPS velmora_vehicle_flow_run)
