# The TNTP network reader shared by tests and benchmarks that load the networks of data/networks.
if(NOT TARGET velmora_test_tntp)
  add_library(velmora_test_tntp STATIC ${PROJECT_SOURCE_DIR}/tests/common/tntp.cpp)
  target_include_directories(velmora_test_tntp PUBLIC ${PROJECT_SOURCE_DIR}/tests)
endif()
