# The traffic API: a controller library, built here and loaded only by the tests, resolves the entry that the
# test binary exports as the program does.
add_library(traffic_api_test_controller MODULE ${CMAKE_CURRENT_SOURCE_DIR}/api_controller/Test_Controller.cpp)
target_include_directories(traffic_api_test_controller PRIVATE ${PROJECT_SOURCE_DIR}/libs)
target_link_libraries(traffic_api_test_controller PRIVATE ${CMAKE_DL_LIBS})
velmora_test(traffic_api_tests SOURCES Traffic_API_test.cpp
  DEPS velmora_model velmora_scenario ${CMAKE_DL_LIBS})
set_target_properties(traffic_api_tests PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(traffic_api_tests traffic_api_test_controller)
target_compile_definitions(traffic_api_tests PRIVATE
  TEST_CONTROLLER_LIBRARY="$<TARGET_FILE:traffic_api_test_controller>")
# The program itself exports the entry.
if(TARGET batch_router AND CMAKE_NM)
  add_test(NAME batch_router_exports_traffic_api_entry COMMAND ${CMAKE_NM} -D --defined-only $<TARGET_FILE:batch_router>)
  set_tests_properties(batch_router_exports_traffic_api_entry PROPERTIES PASS_REGULAR_EXPRESSION " T register_calls\n")
endif()
