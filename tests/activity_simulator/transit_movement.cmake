include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_transit_movement_tests SOURCES Transit_Movement_test.cpp
             DEPS velmora_batch_router velmora_test_network)
