# The run harness that loads routed vehicles at their departures, shared by the vehicle tests and the
# vehicle flow benchmark.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
if(NOT TARGET velmora_vehicle_flow_run)
  add_library(velmora_vehicle_flow_run STATIC ${CMAKE_CURRENT_LIST_DIR}/Vehicle_Flow_Run.cpp)
  target_include_directories(velmora_vehicle_flow_run PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velmora_vehicle_flow_run PUBLIC velmora_model
                        velmora_scenario velmora_test_network)
endif()
