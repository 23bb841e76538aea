velmora_test(activity_ride_hailing_tests SOURCES Ride_Hailing_Choice_test.cpp DEPS velmora_batch_router velmora_test_network)
# Ride-hailing trips of the harness's persons run by the engine, with a fake dispatch.
velmora_test(activity_ride_hailing_run_tests SOURCES Ride_Hailing_Run_test.cpp DEPS velmora_batch_router velmora_test_network)
