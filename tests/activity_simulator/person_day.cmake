velmora_test(activity_person_day_tests SOURCES Person_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
