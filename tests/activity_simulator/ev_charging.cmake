velmora_test(activity_ev_charging_tests SOURCES EV_Charging_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
