include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
# Whole runs with skim updating: a grid with bus lines, and real road networks (Chicago regional opt-in).
velmora_test(traffic_skim_update_run_tests SOURCES Skim_Update_Run_test.cpp
  DEPS velmora_model velmora_transit velmora_scenario velmora_omx velmora_hdf5 velmora_test_network)
velmora_test(traffic_skim_update_real_tests SOURCES Skim_Update_Real_test.cpp
  DEPS velmora_model velmora_transit velmora_scenario velmora_omx velmora_hdf5 velmora_test_network)
