velmora_test(traffic_reader_tests SOURCES Network_DB_Reader_test.cpp DEPS velmora_traffic velmora_io SQLite::SQLite3)
