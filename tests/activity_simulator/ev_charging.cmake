velmora_test(activity_ev_charging_tests SOURCES EV_Charging_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
# A morning of 1,000 electric cars on 4 workers with the station generator on.
velmora_test(activity_ev_day_tests SOURCES EV_Day_test.cpp DEPS velmora_batch_router velmora_test_network)
