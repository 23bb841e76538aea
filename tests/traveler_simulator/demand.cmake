velmora_test(traveler_demand_tests SOURCES Demand_test.cpp DEPS velmora_model SQLite::SQLite3)
