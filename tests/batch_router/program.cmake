# Runs the real executable in temporary folders, on the example run folder's files and on built networks.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(batch_router_program_tests SOURCES Program_test.cpp DEPS velmora_test_network SQLite::SQLite3)
add_dependencies(batch_router_program_tests batch_router)
target_compile_definitions(batch_router_program_tests PRIVATE BATCH_ROUTER_EXE="$<TARGET_FILE:batch_router>"
  VELMORA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
