velmora_test(traffic_tmc_tests SOURCES Traffic_Management_Center_test.cpp
  DEPS velmora_model velmora_io SQLite::SQLite3 GTest::gmock)
