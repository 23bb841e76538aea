velmora_test(batch_router_trip_tests SOURCES Routed_Trip_test.cpp DEPS velmora_batch_router)
velmora_test(batch_router_scenario_writer_tests SOURCES Scenario_File_Writer_test.cpp DEPS velmora_batch_router)
velmora_test(batch_router_plan_tests SOURCES Movement_Plan_Trip_test.cpp DEPS velmora_batch_router velmora_model)
velmora_fuzz(batch_router_trips_fuzz SOURCES Trips_File_fuzz.cpp DEPS velmora_batch_router ITERATIONS 20000
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/trips.csv ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/link_trips.csv
  ${PROJECT_SOURCE_DIR}/examples/trips.csv)
velmora_test(batch_router_traffic_rules_tests SOURCES Traffic_Rules_test.cpp DEPS velmora_batch_router)
