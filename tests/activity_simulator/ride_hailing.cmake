velmora_test(activity_ride_hailing_tests SOURCES Ride_Hailing_Choice_test.cpp DEPS velmora_batch_router velmora_test_network)
# Ride-hailing trips of the harness's persons run by the engine, with a fake dispatch.
velmora_test(activity_ride_hailing_run_tests SOURCES Ride_Hailing_Run_test.cpp DEPS velmora_batch_router velmora_test_network)
# A ride-hailing fleet's day on Sioux Falls with the vehicles driving, on four workers.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_ride_hailing_fleet_day_tests SOURCES Ride_Hailing_Fleet_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
# A fleet's whole day on Sioux Falls through a dispatcher that decides every kind of trip, on one and four workers.
velmora_test(activity_ride_hailing_whole_day_tests SOURCES Ride_Hailing_Whole_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
# The vehicle's fatal messages, and its stop lists shared with a dispatcher on another thread.
velmora_test(activity_ride_hailing_vehicle_errors_tests SOURCES Ride_Hailing_Vehicle_Errors_test.cpp
             DEPS velmora_batch_router velmora_test_network)
