velmora_test(activity_logger_tests SOURCES Person_Data_Logger_test.cpp
             DEPS velmora_batch_router velmora_test_network SQLite::SQLite3)
