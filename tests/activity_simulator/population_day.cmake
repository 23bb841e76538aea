# A population's day on Sioux Falls: persons' trips planned, handed to their movers and driven on the network,
# on 1 and 4 workers.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_population_day_tests SOURCES Population_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
