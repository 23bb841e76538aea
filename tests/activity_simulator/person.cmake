include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_person_tests SOURCES Person_test.cpp DEPS velmora_batch_router velmora_test_network)
velmora_test(activity_scheduler_tests SOURCES Person_Scheduler_test.cpp DEPS velmora_batch_router velmora_test_network)
velmora_test(activity_planning_tests SOURCES Activity_Planning_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
velmora_test(activity_planning_run_tests SOURCES Planning_Run_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
