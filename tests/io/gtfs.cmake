include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(io_gtfs_tests SOURCES Gtfs_Import_test.cpp
             DEPS velmora_io velmora_test_network SQLite::SQLite3 ZLIB::ZLIB)
