include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_charging_tests SOURCES Charging_Station_test.cpp
  DEPS velmora_model velmora_io velmora_test_network SQLite::SQLite3)
velmora_test(traffic_charging_cycle_tests SOURCES Charging_Cycle_test.cpp DEPS velmora_model velmora_core)
