# The ride-hailing vehicle's event loop, end of a run, legs, records and end of the day, on the person harness.
velmora_test(traveler_tnc_vehicle_tests SOURCES TNC_Vehicle_test.cpp DEPS velmora_batch_router velmora_test_network)
