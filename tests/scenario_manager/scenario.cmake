# Stand-ins for the traffic simulator's settings hooks, for test programs that construct a scenario.
add_library(velmora_scenario_test_doubles OBJECT Network_Model_Doubles.cpp)
target_link_libraries(velmora_scenario_test_doubles PUBLIC velmora_scenario)
target_include_directories(velmora_scenario_test_doubles PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

velmora_test(scenario_types_tests SOURCES Scenario_Types_test.cpp DEPS velmora_scenario_test_doubles)
# Each test constructs the process-wide scenario and logging state; ctest runs every test in its own process.
velmora_test(scenario_object_tests SOURCES Scenario_test.cpp DEPS velmora_scenario_test_doubles)
target_compile_definitions(scenario_object_tests PRIVATE
  SCENARIO_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
