# The README's lines for reading the results, run on the example's output with Debian's Python and its pandas.
add_test(NAME readme_reading_tests
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/readme_reading_test.py ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/examples $<TARGET_FILE:batch_router>)
