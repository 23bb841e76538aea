include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(io_supply_tests SOURCES Supply_schema_test.cpp Supply_records_test.cpp Supply_builder_test.cpp
             DEPS velmora_io velmora_test_network SQLite::SQLite3)
