# Recorded outputs of the empty test network and of a signalised grid with vehicles.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/vehicle_flow_run.cmake)
velmora_test(traffic_golden_tests SOURCES Network_Golden_test.cpp
             DEPS velmora_model velmora_test_network velmora_vehicle_flow_run)
target_compile_definitions(traffic_golden_tests PRIVATE VELMORA_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
