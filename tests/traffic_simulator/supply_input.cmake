include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_supply_input_tests SOURCES Supply_Input_test.cpp
  DEPS velmora_model velmora_io velmora_test_network SQLite::SQLite3)
