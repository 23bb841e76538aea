velmora_test(scenario_options_tests SOURCES Options_File_test.cpp Usage_Report_test.cpp DEPS velmora_scenario)
velmora_fuzz(scenario_options_fuzz SOURCES Options_File_fuzz.cpp DEPS velmora_scenario ITERATIONS 12000
  SEEDS ${PROJECT_SOURCE_DIR}/examples/scenario_router.json ${PROJECT_SOURCE_DIR}/examples/RoutingModel.json)
