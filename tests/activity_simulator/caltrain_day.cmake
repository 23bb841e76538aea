include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_caltrain_day_tests SOURCES Caltrain_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
