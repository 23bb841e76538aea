velmora_test(activity_household_day_tests SOURCES Household_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
velmora_test(activity_concurrency_tests SOURCES Person_Concurrency_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
velmora_test(activity_fakes_tests SOURCES Fakes_test.cpp DEPS velmora_batch_router velmora_test_network)
