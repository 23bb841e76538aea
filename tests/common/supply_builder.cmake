# The supply-database builder shared by tests and benchmarks, and the tool that writes examples/grid-Supply.sqlite.
include(${PROJECT_SOURCE_DIR}/tests/common/tntp.cmake)
if(NOT TARGET velmora_test_network)
  # Global: the library is declared in whichever test folder comes first, and linked from the others.
  find_package(ZLIB REQUIRED GLOBAL)
  add_library(velmora_test_network STATIC ${PROJECT_SOURCE_DIR}/tests/common/supply_builder.cpp
              ${PROJECT_SOURCE_DIR}/tests/common/tntp_supply.cpp ${PROJECT_SOURCE_DIR}/tests/common/zip_reader.cpp
              ${PROJECT_SOURCE_DIR}/tests/common/gtfs_import.cpp)
  target_include_directories(velmora_test_network PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velmora_test_network PUBLIC velmora_io velmora_test_tntp SQLite::SQLite3)
  target_link_libraries(velmora_test_network PRIVATE ZLIB::ZLIB)
  add_executable(make_example_network ${PROJECT_SOURCE_DIR}/tests/common/make_example_network.cpp)
  target_link_libraries(make_example_network PRIVATE velmora_test_network)
endif()
