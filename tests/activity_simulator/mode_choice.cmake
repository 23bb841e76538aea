include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(activity_mode_choice_tests SOURCES Mode_Choice_test.cpp DEPS velmora_batch_router velmora_test_network)
