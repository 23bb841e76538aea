velmora_test(activity_timing_choice_tests SOURCES Timing_Choice_test.cpp DEPS velmora_batch_router velmora_test_network)
velmora_test(activity_parking_choice_tests SOURCES Parking_Choice_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
