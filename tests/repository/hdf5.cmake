velmora_test(repository_hdf5_tests SOURCES HDF5_Read_Write_test.cpp DEPS velmora_repository GTest::gmock)
