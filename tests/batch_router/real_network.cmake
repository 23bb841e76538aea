# The program on real networks through make_tntp_run (tntp_run.cmake).
include(${PROJECT_SOURCE_DIR}/tests/batch_router/tntp_run.cmake)
# The Chicago sketch test runs for most of a minute on two cores: it starts first.
velmora_test(batch_router_real_network_tests SOURCES Real_Network_test.cpp DEPS velmora_core COST 1000)
add_dependencies(batch_router_real_network_tests batch_router make_tntp_run)
target_compile_definitions(batch_router_real_network_tests PRIVATE BATCH_ROUTER_EXE="$<TARGET_FILE:batch_router>"
  MAKE_TNTP_RUN="$<TARGET_FILE:make_tntp_run>")
