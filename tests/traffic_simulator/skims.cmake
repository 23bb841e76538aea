velmora_test(traffic_skims_tests SOURCES Skims_test.cpp Skim_Reading_test.cpp DEPS velmora_model velmora_omx)
# Each test reads a scenario in its own folder, which it makes the working directory.
velmora_test(traffic_skim_scenario_tests SOURCES Skim_Scenario_test.cpp DEPS velmora_scenario velmora_model)
