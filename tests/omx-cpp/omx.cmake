velmora_test(omx_tests SOURCES OMX_test.cpp DEPS velmora_omx GTest::gmock)
