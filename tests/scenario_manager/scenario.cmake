velmora_test(scenario_types_tests SOURCES Scenario_Types_test.cpp DEPS velmora_scenario)
# Each test constructs the process-wide scenario and logging state; ctest runs every test in its own process.
velmora_test(scenario_object_tests SOURCES Scenario_test.cpp DEPS velmora_scenario)
target_compile_definitions(scenario_object_tests PRIVATE
  SCENARIO_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
# Each test initialises the world singleton with its own worker count.
velmora_test(scenario_block_sizing_tests SOURCES Block_Sizing_test.cpp DEPS velmora_scenario)
