# Runs the real executable in temporary folders, on the example run folder's files and on built networks.
include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
velmora_test(batch_router_program_tests SOURCES Program_test.cpp Bad_Input_test.cpp Services_Run_test.cpp
  Multimodal_Database_Run_test.cpp Supply_Needs_Run_test.cpp DEPS velmora_test_network SQLite::SQLite3)
add_dependencies(batch_router_program_tests batch_router)
target_compile_definitions(batch_router_program_tests PRIVATE BATCH_ROUTER_EXE="$<TARGET_FILE:batch_router>"
  VELMORA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")

# A disk that fills up part-way through a run, preloaded into the executable by the bad-input tests.
add_library(full_disk_preload SHARED full_disk_preload.c)
target_link_libraries(full_disk_preload PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(batch_router_program_tests full_disk_preload)
target_compile_definitions(batch_router_program_tests PRIVATE FULL_DISK_PRELOAD="$<TARGET_FILE:full_disk_preload>")
target_compile_options(full_disk_preload PRIVATE -fno-sanitize=all)
target_link_options(full_disk_preload PRIVATE -fno-sanitize=all)
