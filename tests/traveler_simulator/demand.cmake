velmora_test(traveler_demand_tests SOURCES Demand_test.cpp DEPS velmora_traveler SQLite::SQLite3)
