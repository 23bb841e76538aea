velmora_test(core_matrix_tests SOURCES m_array_test.cpp DEPS velmora_core)
