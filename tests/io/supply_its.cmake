velmora_test(io_supply_its_tests SOURCES Supply_ITS_test.cpp DEPS velmora_io SQLite::SQLite3)
