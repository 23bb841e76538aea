velmora_test(io_path_writer_tests SOURCES Path_Writer_test.cpp DEPS velmora_io GTest::gmock)
