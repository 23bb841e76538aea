velmora_test(io_orm_tests SOURCES orm_test.cpp DEPS velmora_io)
velmora_test(io_database_tests SOURCES Database_test.cpp DEPS velmora_io)
