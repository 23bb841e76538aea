# The executable over a skim pair written by the skims' test support.
velmora_test(batch_router_skims_tests SOURCES Skims_Run_test.cpp
  DEPS velmora_test_network velmora_model velmora_omx SQLite::SQLite3)
add_dependencies(batch_router_skims_tests batch_router)
target_compile_definitions(batch_router_skims_tests PRIVATE BATCH_ROUTER_EXE="$<TARGET_FILE:batch_router>"
  VELMORA_EXAMPLES="${PROJECT_SOURCE_DIR}/examples" VELMORA_SHARED_DATA="${PROJECT_SOURCE_DIR}/data")
