# The tool that writes a run folder for a TNTP network with random trips (real-data tests and the benchmark).
if(NOT TARGET make_tntp_run)
  include(${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cmake)
  add_executable(make_tntp_run ${CMAKE_CURRENT_SOURCE_DIR}/make_tntp_run.cpp)
  target_link_libraries(make_tntp_run PRIVATE velmora_test_network)
endif()
