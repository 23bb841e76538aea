# The four choosers of a person on the real 485-zone skims: one person's plan, and many persons on 1 and 4
# workers.
velmora_test(activity_choice_day_tests SOURCES Choice_Day_test.cpp
             DEPS velmora_batch_router velmora_test_network velmora_omx SQLite::SQLite3)
velmora_test(activity_choice_concurrency_tests SOURCES Choice_Concurrency_test.cpp
             DEPS velmora_batch_router velmora_test_network velmora_omx)
