include(${PROJECT_SOURCE_DIR}/tests/traffic_simulator/vehicle_flow_run.cmake)
# Trucks driving their shipment legs in an engine run, and the freight vehicle chooser's seed.
velmora_test(traveler_freight_vehicle_tests SOURCES Freight_Vehicle_test.cpp
  DEPS velmora_vehicle_flow_run velmora_model velmora_scenario)
