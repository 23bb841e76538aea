# The ride-hailing vehicle's stop list and its trips between runs, on the person harness's network.
velmora_test(traveler_tnc_stop_list_tests SOURCES TNC_Stop_List_test.cpp DEPS velmora_batch_router velmora_test_network)
velmora_test(traveler_tnc_service_trips_tests SOURCES TNC_Service_Trips_test.cpp
             DEPS velmora_batch_router velmora_test_network)
# Serving pickups and drop-offs, and the travellers' ride-hailing and e-scooter legs.
velmora_test(traveler_tnc_serving_tests SOURCES TNC_Serving_test.cpp DEPS velmora_batch_router velmora_test_network)
