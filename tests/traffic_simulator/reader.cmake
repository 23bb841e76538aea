include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(traffic_reader_tests SOURCES Network_DB_Reader_test.cpp
  DEPS velmora_model velmora_io velmora_test_network SQLite::SQLite3)
target_compile_definitions(traffic_reader_tests PRIVATE VELMORA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
