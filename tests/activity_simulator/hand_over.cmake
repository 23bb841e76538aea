# Trips handed to persons' movers in the steps of the movers' own events, on 4 workers.
velmora_test(activity_hand_over_tests SOURCES Hand_Over_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
