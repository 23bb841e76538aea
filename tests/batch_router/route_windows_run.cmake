# The batch router with its route searches done ahead in windows, against the files of each route event searching
# itself, recorded before.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(batch_router_route_windows_tests SOURCES Route_Windows_Run_test.cpp
  DEPS velmora_test_network velmora_repository SQLite::SQLite3)
add_dependencies(batch_router_route_windows_tests batch_router)
target_compile_definitions(batch_router_route_windows_tests PRIVATE BATCH_ROUTER_EXE="$<TARGET_FILE:batch_router>"
  VELMORA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples" VELMORA_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
