include(${CMAKE_CURRENT_LIST_DIR}/vehicle_flow_run.cmake)
# Vehicles through a builder corridor, and through Sioux Falls from the TNTP files.
velmora_test(traffic_vehicle_flow_tests SOURCES Vehicle_Flow_test.cpp DEPS velmora_vehicle_flow_run)
velmora_test(traffic_vehicle_real_tests SOURCES Vehicle_Real_test.cpp
  DEPS velmora_vehicle_flow_run velmora_transit velmora_omx velmora_hdf5)
