# The tool that writes the databases and skims of examples/multimodal.
add_executable(make_multimodal_example ${CMAKE_CURRENT_SOURCE_DIR}/make_multimodal_example.cpp)
target_link_libraries(make_multimodal_example PRIVATE velmora_test_network velmora_model velmora_omx)
