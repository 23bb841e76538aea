velmora_test(activity_destination_tests SOURCES Destination_Choice_test.cpp
             DEPS velmora_batch_router velmora_test_network)
