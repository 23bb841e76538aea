/*
 * Checks the scenario's small helpers: converting option words to and from enums, and parsing
 * hours:minutes times. It also checks the per-thread counters of a Scenario_Implementation and
 * their locked sum, the counting of route-switching decisions by cause, and the choosing of a new
 * output folder, including by concurrent runs. It ends with finding database and input files by
 * exact name or by prefix. Each test builds its own Scenario_Implementation with an empty string,
 * and folder tests use a temporary folder removed at the end.
 */
#include <thread>

#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "scenario_manager/Scenario_Implementation.h"

namespace fs = std::filesystem;
using namespace Scenario_Components::Types;
using Scenario_Components::Implementations::Scenario_Implementation;
using scenario_test::runtime_error_of;
using scenario_test::Temporary_Folder;
using scenario_test::write_file;

namespace
{
class ScenarioTypes : public testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
};

TEST_F(ScenarioTypes, WordsConvertExactly)
{
    EXPECT_EQ(earlyExitFromString("none"), NO_EARLY_EXIT);
    EXPECT_EQ(earlyExitFromString("after_pop_synth"), AFTER_POP_SYNTH);
    EXPECT_EQ(earlyExitToString(NO_EARLY_EXIT), "NO_EARLY_EXIT");
    // An enum value outside the known ones converts to "NO_EARLY_EXIT" instead of raising an
    // error.
    EXPECT_EQ(earlyExitToString(static_cast<EarlyExit>(9)), "NO_EARLY_EXIT");
    EXPECT_EQ(earlyExitToString(AFTER_ACTIVITY_GEN), "AFTER_ACTIVITY_GEN");
    EXPECT_EQ(rngTypeFromString("RANDOM"), RANDOM);
    EXPECT_EQ(mergingModeFromString("PRIORITY_BASED"), PRIORITY_BASED);
    EXPECT_EQ(gap_calculation_strategy_from_string("use_min"), use_min);
    EXPECT_EQ(causeForEnrouteSwitchingToString(NO_MICROM_NODOCK_TRANSFER), "NO_MICROM_NODOCK_TRANSFER");

    // Word matching is case-sensitive: "after_pop_synth" is accepted, while "NONE" is refused.
    EXPECT_EQ(runtime_error_of([] { earlyExitFromString("NONE"); }), "Early exit 'NONE' is not a valid early exit option!");
    EXPECT_EQ(runtime_error_of([] { rngTypeFromString("random"); }), "Rng type not supported");
    EXPECT_EQ(runtime_error_of([] { mergingModeFromString("x"); }), "Merging mode not supported");
    EXPECT_EQ(runtime_error_of([] { gap_calculation_strategy_from_string("max"); }),
              "Gap calculation strategy is either use_max or use_average!");
    EXPECT_EQ(runtime_error_of([] { causeForEnrouteSwitchingToString(static_cast<Cause_For_Enroute_Switching>(18)); }),
              "Forgot to write string convert for enroute switching cause '18'");
    // The range check is inclusive at 1. The error message names the parameter and the value
    // given.
    EXPECT_EQ(percentage_t::from_float(1.0f, "p").value(), 1.0f);
    EXPECT_EQ(runtime_error_of([] { percentage_t::from_float(1.0001f, "p"); }),
              "Parameter 'p' must be a percentage in range [0, 1], got: 1.0001");
}

TEST_F(ScenarioTypes, TimesOfDayNeedHoursColonTwoDigitMinutes)
{
    // 8 * 3600 + 15 * 60 = 29700. Hours above 23 are accepted, as with 24:00 = 86400 and 30:05 =
    // 108300, and a one-digit hour is also accepted.
    EXPECT_EQ(convert_hhmm_to_seconds("08:15"), 29700.0f);
    EXPECT_EQ(convert_hhmm_to_seconds("24:00"), 86400.0f);
    EXPECT_EQ(convert_hhmm_to_seconds("7:30"), 27000.0f);
    EXPECT_EQ(convert_hhmm_to_seconds("30:05"), 108300.0f);
    EXPECT_EQ(convert_hhmm_to_seconds("00:00"), 0.0f);
    // Each bad form gets the same message quoting the input: missing colon, minutes above 59, one
    // or three minute digits, empty parts, signs, letters, leading space, and the six-digit hour.
    for (const char* bad : {"0830", "12", "25:70", "7:3", "07:305", "", ":30", "-1:00", "07:3a", " 07:30", "123456:00"})
        EXPECT_EQ(runtime_error_of([&] { convert_hhmm_to_seconds(bad); }),
                  "Time of day '" + std::string(bad) + "' is not hours:minutes (minutes 00 to 59), e.g. 07:30");
}

TEST_F(ScenarioTypes, ThreadCountersSumUnderTheLock)
{
    Scenario_Implementation scenario("");
    // Three slots are zeroed, and add puts an amount in one slot: 3 in slot 0 plus 4 in slot 2
    // sums to 7.
    scenario.network_in_network_vehicles.assign_zeros(3);
    EXPECT_EQ(scenario.thread_safe_sum(scenario.network_in_network_vehicles), 0);
    scenario.network_in_network_vehicles.add(0, 3);
    scenario.network_in_network_vehicles.add(2, 4);
    EXPECT_EQ(scenario.thread_safe_sum(scenario.network_in_network_vehicles), 7);
    // A counter that was never assigned slots sums to 0.
    EXPECT_EQ(scenario.thread_safe_sum(scenario.network_vht_vehicles), 0);

    // Each worker counts in its own slot while the main thread sums.
    const int workers = 4;
    Scenario_Components::Implementations::Thread_Counter& counter = scenario.network_cumulative_arrived_vehicles;
    // Each worker adds only to its own slot, and one extra slot is allocated beyond the workers.
    counter.assign_zeros(workers + 1);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 10000; ++i) counter.add(w, 1);
        });
    int observed = 0;
    while (observed < workers * 10000) observed = std::max(observed, scenario.thread_safe_sum(counter));
    for (auto& t : threads) t.join();
    EXPECT_EQ(scenario.thread_safe_sum(counter), workers * 10000);
}

TEST_F(ScenarioTypes, SwitchingDecisionsCountByCause)
{
    Scenario_Implementation scenario("");
    for (auto* counter : {&scenario.network_cumulative_switched_decisions,
                          &scenario.network_cumulative_switched_decisions_excessive_delay,
                          &scenario.network_cumulative_switched_decisions_realtime_informed,
                          &scenario.network_cumulative_switched_decisions_ITS_informed})
        counter->assign_zeros(2);
    // Ten calls are made, including unknown causes -1 and 18. The total rises by 10, while the
    // per-cause counters rise by 3, 1 and 1.
    for (int cause : {0, 11, 15, 1, 2, 16, 5, 3, -1, 18}) scenario.increase_network_cumulative_switched_decisions(cause, 1);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions[1], 10);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions_excessive_delay[1], 3);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions_realtime_informed[1], 1);
    EXPECT_EQ(scenario.network_cumulative_switched_decisions_ITS_informed[1], 1);
    // Every call lands in slot 1, so slot 0 stays zero.
    EXPECT_EQ(scenario.network_cumulative_switched_decisions[0], 0);
}

TEST_F(ScenarioTypes, OutputFolderIsAlwaysNew)
{
    Temporary_Folder folder;
    Scenario_Implementation scenario("");
    auto create = [&](const std::string& text) {
        scenario.output_directory = text;
        return scenario.create_output_folder();
    };
    const std::string runs = (folder / "runs").string();
    // A new name is used as given. When it exists, a number is appended: test1, then test2.
    EXPECT_EQ(create(runs + "/test"), runs + "/test");
    EXPECT_EQ(create(runs + "/test"), runs + "/test1");
    EXPECT_EQ(create(runs + "/test"), runs + "/test2");
    EXPECT_EQ(create(runs + "/case7"), runs + "/case7");
    // A name already ending in a digit gets an underscore before the number, so case7 becomes
    // case7_1 and not case71.
    EXPECT_EQ(create(runs + "/case7"), runs + "/case7_1");
    EXPECT_EQ(create(runs + "/case7"), runs + "/case7_2");
    write_file(folder / "runs/file", "x");
    // A plain file at the name also counts as taken.
    EXPECT_EQ(create(runs + "/file"), runs + "/file1");
    // With a trailing slash the number goes after the slash, so the new folder is created inside
    // test.
    EXPECT_EQ(create(runs + "/test/"), runs + "/test/1");
    EXPECT_TRUE(fs::is_directory(runs + "/test/1"));
    // Missing parent folders are created along with the new folder.
    EXPECT_EQ(create(runs + "/a/b/c"), runs + "/a/b/c");
    EXPECT_TRUE(fs::is_directory(runs + "/a/b/c"));
}

TEST_F(ScenarioTypes, RunsStartedTogetherGetTheirOwnFolders)
{
    Temporary_Folder folder;
    const int runs = 8;
    std::vector<std::string> chosen(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i)
        threads.emplace_back([&, i] {
            Scenario_Implementation scenario("");
            scenario.output_directory = folder / "out";
            chosen[i] = scenario.create_output_folder();
        });
    for (auto& t : threads) t.join();
    std::sort(chosen.begin(), chosen.end());
    // Eight runs choose folders under one base at once. After sorting, no two results are equal.
    EXPECT_EQ(std::unique(chosen.begin(), chosen.end()), chosen.end());
}

TEST_F(ScenarioTypes, DatabaseFilesAreFoundAsNamedOrAsPrefix)
{
    Temporary_Folder folder;
    Scenario_Implementation scenario("");
    scenario.database_name = "city";
    scenario.input_directory = folder / "input";
    write_file(folder / "input/city-Demand.sqlite", "");
    write_file(folder / "data/other-Supply.sqlite", "");
    // The file name is the database name, a dash, the type and .sqlite.
    EXPECT_EQ(scenario.database_file_name("Demand"), fs::path("city-Demand.sqlite"));
    EXPECT_EQ(scenario.find_database_file("city-Demand.sqlite", "Demand"), folder / "input/city-Demand.sqlite");
    // A bare prefix is completed with "-Demand.sqlite" and looked for in the input directory.
    EXPECT_EQ(scenario.find_database_file("city", "Demand"), folder / "input/city-Demand.sqlite");
    EXPECT_EQ(scenario.find_database_file(folder / "data/other", "Supply"), folder / "data/other-Supply.sqlite");
    // An empty name gives an empty path rather than no value, while a name that matches nothing
    // gives no value.
    EXPECT_EQ(scenario.find_database_file("", "Supply"), fs::path());
    EXPECT_FALSE(scenario.find_database_file("nothing", "Result").has_value());
    // The error lists the three places tried: the name made absolute, the name in the input
    // directory, and the completed name in the input directory.
    EXPECT_EQ(runtime_error_of([&] { scenario.find_required_database_file("nothing", "Popsyn"); }),
              "DB of type Popsyn is required and couldn't be found, looked for [" +
                  scenario_test::quoted(fs::absolute("nothing")) + ", " +
                  scenario_test::quoted(folder / "input/nothing") + ", " +
                  scenario_test::quoted(folder / "input/nothing-Popsyn.sqlite") + "]");
    const fs::path a = fs::absolute("missing.omx");
    // For a plain input file only two places are tried, because no type suffix is added.
    EXPECT_EQ(runtime_error_of([&] { scenario.find_input_file("missing.omx"); }),
              "Can't find file \"missing.omx\", looked for [" + scenario_test::quoted(a) + ", " +
                  scenario_test::quoted(folder / "input/missing.omx") + "]");
}
} // namespace
