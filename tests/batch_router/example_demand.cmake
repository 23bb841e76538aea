# The tool that writes examples/grid-Demand.sqlite.
add_executable(make_example_demand ${CMAKE_CURRENT_SOURCE_DIR}/make_example_demand.cpp)
target_link_libraries(make_example_demand PRIVATE velmora_io)
