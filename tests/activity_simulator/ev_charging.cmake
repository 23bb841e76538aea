velmora_test(activity_ev_charging_tests SOURCES EV_Charging_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
# A day of 1,000 electric cars on Sioux Falls on 4 workers with the station generator on.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_ev_day_tests SOURCES EV_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
