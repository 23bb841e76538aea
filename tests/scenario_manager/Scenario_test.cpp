/*
 * Exercises Scenario_Implementation, the reader of a scenario JSON file, from start to finish
 * inside a fresh temporary run folder. Each test writes a scenario, and any input files it needs,
 * then constructs the object. It then checks the parsed and derived fields, the files the
 * construction leaves in the output folder (usage report, model-file copies, log, databases), or
 * the exact runtime_error text that a bad value produces. The fixture switches the working
 * directory to the run folder, so relative names in the JSON resolve there, and restores it after
 * each test. Messages and reports are compared byte for byte, so any change of wording in the
 * reader must be matched here or in the files under SCENARIO_GOLDEN_DIR.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Scenario_Test_Support.h"
#include "common/named_pipe.h"
#include "core/Logger.h"
#include "core/log_capture.h"
#include "scenario_manager/Scenario_Implementation.h"

namespace fs = std::filesystem;
using Scenario_Components::Implementations::Scenario_Implementation;
using scenario_test::read_file;
using scenario_test::runtime_error_of;
using scenario_test::Temporary_Folder;
using scenario_test::write_file;

namespace
{
// A run folder holding the scenario and the input databases it names; the test runs inside it.
class ScenarioObject : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test logger is set up before any construction, so log calls made while a scenario is
        // read have somewhere to go. Tests that need the progress log file call initialize_logger
        // themselves.
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // canonical resolves any symbolic link in the temporary path, so absolute paths the
        // scenario builds from the working directory equal the root / ... paths used in the
        // expectations.
        root = fs::canonical(folder.path());
        // The old working directory is kept for TearDown. From the next line on, every relative
        // name in a scenario ("city", "tracking.csv", "pipe") resolves inside the run folder.
        previous = fs::current_path();
        fs::current_path(root);
        // An empty row list still creates the Supply database.
        // ModelInformationComesFromTheSupplyDatabase shows the first construction filling its
        // About_Model table with default values.
        write_supply_database({});
        // With database_name "city" the reader looks for city-Demand.sqlite. Without this file
        // every construction would stop with the Demand message listed in
        // BadValuesStopWithTheirMessages.
        scenario_test::write_demand_database(root / "city-Demand.sqlite");
    }
    // Restoring the directory matters because the next test runs in the same process and would
    // otherwise start inside a folder that is about to be removed.
    void TearDown() override { fs::current_path(previous); }

    // Each call replaces the earlier About_Model rows. In LongTextsAreShortenedInMessages the
    // second call must drop the long offset so that the hand_of_driving message is the one raised.
    void write_supply_database(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        scenario_test::write_supply_database(root / "city-Supply.sqlite", rows);
    }
    // Rows come back as sorted name=value strings, so comparisons do not depend on insertion
    // order.
    std::vector<std::string> about_model_rows()
    {
        return scenario_test::execute_sql(root / "city-Supply.sqlite",
                                          "SELECT infoname || '=' || infovalue FROM About_Model ORDER BY infoname");
    }

    // Every construction reads the same relative file name, so a second call overwrites the first
    // scenario. With both flags false the output folder and its databases are created;
    // OnlyExistingFoldersAreCreatedWithoutOutputs shows they are not when the second flag is true.
    std::unique_ptr<Scenario_Implementation> construct(const std::string& json)
    {
        write_file(root / "scenario_router.json", json);
        return std::make_unique<Scenario_Implementation>("scenario_router.json", false, false);
    }
    std::string construction_error(const std::string& json)
    {
        // Gives the runtime_error message, or an empty string when construction succeeds; the
        // accepted cases in PeriodAndClockOutOfRangeStopWhenRead rely on that empty string. The
        // object built is discarded at once.
        return runtime_error_of([&] { construct(json); });
    }
    // The report with the run folder written as <folder>, so that it compares byte for byte.
    std::string normalized_report(const Scenario_Implementation& scenario)
    {
        std::string text = read_file(scenario.option_usage_report_path);
        const std::string prefix = root.string();
        // Each match is replaced in place and the search resumes at the replacement. "<folder>"
        // cannot match again because it holds no absolute path.
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
            text.replace(at, prefix.size(), "<folder>");
        return text;
    }

    Temporary_Folder folder;
    // The canonical run folder from which every expected path and message is built.
    fs::path root;
    fs::path previous;
};

TEST_F(ScenarioObject, MinimalScenarioReportsEveryKeyWithItsDefault)
{
    // Only database_name is set, so every other key takes its default and the report lists each of
    // them.
    auto scenario = construct(R"({"General": {"database_name": "city"}})");
    EXPECT_EQ(normalized_report(*scenario), read_file(fs::path(SCENARIO_GOLDEN_DIR) / "minimal_option_usage.csv"));

    // output_directory defaults to the database name inside the run folder.
    EXPECT_EQ(scenario->output_directory, root / "city");
    // 172800 s is 48 hours, the default period from 00:00 to 48:00.
    EXPECT_EQ(scenario->simulation_length, 172800);
    // The default simulation interval is 6 s and an assignment interval holds 10 of them, giving
    // 60 s. With the defaults the timestep counts equal the seconds: 6 and 60.
    EXPECT_EQ(scenario->simulation_interval_timesteps, 6u);
    EXPECT_EQ(scenario->assignment_interval_length, 60);
    EXPECT_EQ(scenario->assignment_interval_timesteps, 60u);
    // 28800 = 172800 / 6 and 2880 = 172800 / 60.
    EXPECT_EQ(scenario->num_simulation_intervals, 28800);
    EXPECT_EQ(scenario->num_assignment_intervals, 2880);
    // Output files are named after the database inside the output folder, while the Supply input
    // is still taken from the run folder.
    EXPECT_EQ(scenario->output_result_h5_name, root / "city/city-Result.h5");
    EXPECT_EQ(scenario->input_supply_database_name, root / "city-Supply.sqlite");
    EXPECT_EQ(scenario->output_demand_database_name, root / "city/city-Demand.sqlite");
    // The run's output databases are created with the output folder.
    ASSERT_TRUE(scenario->outputs.output_demand_database);
    ASSERT_TRUE(scenario->outputs.output_result_database);
    EXPECT_TRUE(fs::exists(root / "city/city-Demand.sqlite"));
    EXPECT_TRUE(fs::exists(root / "city/city-Result.sqlite"));
    // With no input skim file named, only the extension is left: an empty name plus ".omx".
    EXPECT_EQ(scenario->input_highway_skim_file, fs::path(".omx"));
    EXPECT_EQ(scenario->output_highway_skim_file, root / "city/highway_skim_file.omx");
    EXPECT_EQ(scenario->deflate_level, 4);
    // The seed is only checked to be non-zero; its value is not fixed.
    EXPECT_NE(scenario->seed, 0u);
    // By default the trip factors hold only EXTERNAL, at 1.0.
    EXPECT_EQ(scenario->read_trip_factors.size(), 1u);
    EXPECT_EQ(scenario->read_trip_factors.at(Demand_Components::Types::EXTERNAL), 1.0f);
    EXPECT_EQ(scenario->toll_mdt_hdt_factors.at(Vehicle_Components::Types::HD_TRUCK), 2.0f);
    // 201168/125 is 1609.344, the metres in a mile, so the default of 5 miles is stored as
    // 8046.72.
    EXPECT_EQ(scenario->garage_dist_threshold_miles, 5.0f * (201168.0f / 125.0f));
    EXPECT_EQ(scenario->parking_result_logging_interval_minutes, 900.0f);
    // Seven replan types, all on unless the scenario says otherwise.
    EXPECT_EQ(scenario->replan.size(), 7u);
    for (const auto& [type, on] : scenario->replan) EXPECT_TRUE(on);
    EXPECT_EQ(scenario->restricted_lanes_link_id_offset, 10000000);
    EXPECT_FALSE(scenario->left_hand_driving);
    EXPECT_EQ(scenario->network_cumulative_arrived_freight.size(), 2u);
    EXPECT_TRUE(scenario->turn_on_red);
    EXPECT_FALSE(scenario->lc_bounds_in_acceleration);
    // Both limits are -1 when their keys are not set.
    EXPECT_EQ(scenario->max_acc_meters_per_sec_square, -1.0f);
    EXPECT_EQ(scenario->max_dec_meters_per_sec_square, -1.0f);
}

TEST_F(ScenarioObject, ScenarioWithManySwitchesReportsWhatItSets)
{
    // An empty file at this path is enough: the test only checks the resolved
    // input_result_database_name.
    write_file(root / "city-Result.sqlite", "");
    // With the freight model the start copies the input Freight database's tables.
    fs::create_directories(root / "inputs");
    // "inputs/freight" gets the suffix -Freight.sqlite appended, so the database must sit at this
    // path. use_freight_model makes it required.
    velmora::io::create_sqlite_database(root / "inputs/freight-Freight.sqlite", "Freight");
    // The first value on each line is kept (7, 7 and 9), whether a comma or a tab follows it. The
    // set drops the repeated 7, leaving {7, 9}.
    write_file(root / "tracking.csv", "7\n7,1\n9\t3\n");
    auto scenario = construct(R"({
  "General": {"database_name": "city", "output_dir_name": "runs/case7", "starting_time_hh_mm": "06:30",
              "ending_time_hh_mm": "30:00", "miliseconds_per_iteration": 500, "simulation_interval_length_in_second": 3,
              "num_simulation_intervals_per_assignment_interval": 20, "seed": 17, "deflate_level": 12,
              "early_exit": "after_activity_gen", "input_directory": ".", "input_freight_database_name": "inputs/freight",
              "historical_results_database_name": "city-Result.sqlite", "read_demand_from_database": true},
  "Routing": {"time_dependent_routing": true, "time_dependent_routing_weight_shape": 3,
              "time_dependent_routing_gap_calculation_strategy": "use_min", "parallel_balancing_minimum_tt_saving": 0.25,
              "penetration_rate_cv": 0.5, "look_ahead_switching": true, "realtime_informed_vehicle_market_share": 0,
              "multimodal_routing": true, "multimodal_routing_model_file": "routing.json"},
  "Demand": {"read_trip_factors": {"ABM": 0.5, "External": 2}, "read_population_from_database": true,
             "replan": {"workplaces": true}, "l3_type_availability_list": [1, 2], "use_freight_model": true,
             "freight_config_file": "freight.json"},
  "Traffic": {"traffic_model": "LAGRANGIAN", "traffic_scale_factor": 0.5, "piecewise_linear_fd": true,
              "lc_bounds_in_acceleration": true, "max_acc_meters_per_sec_square": 3, "turn_on_red": false,
              "traffic_multiclass_parameters": {"av_reaction_multiplier_local": 0.8},
              "spacing_shift_by_mode": {"HD_TRUCK": 1.5}},
  "Pricing": {"congestion_pricing": true, "num_assignment_intervals_to_toll": 2, "managed_lanes": true,
              "toll_mdt_hdt_factors": {"MD_TRUCK": 1.25}},
  "Skims": {"skim_interval_endpoint_minutes": [360, 720], "time_of_day_period_endpoint_hours": [5, 9, 15, 19, 24.5]},
  "Outputs": {"vehicle_tracking_list_file_name": "tracking.csv", "vehicle_trajectory_sample_rate": 0.5,
              "buildings_geometry_file": "buildings.json", "tile_imagery_file": "tiles.png",
              "EV_default_Wh_per_mile": 300, "onstreet_parking_cost": 1.5, "garage_dist_threshold_miles": 2,
              "use_tnc_system": true, "tnc_feedback": true}
})");
    EXPECT_EQ(normalized_report(*scenario), read_file(fs::path(SCENARIO_GOLDEN_DIR) / "switches_option_usage.csv"));

    // output_dir_name overrides the folder name and may contain a subfolder.
    EXPECT_EQ(scenario->output_directory, root / "runs/case7");
    // 06:30 is 6 x 3600 + 30 x 60 = 23400 s. 30:00 is 108000 s, so the simulated period is 84600
    // s.
    EXPECT_EQ(scenario->starting_time_hh_mm, 23400.0f);
    EXPECT_EQ(scenario->simulation_length, 108000 - 23400);
    // At 500 ms per iteration, a 3 s simulation interval is 6 timesteps. The 60 s assignment
    // interval (3 s x 20) is 120 timesteps.
    EXPECT_EQ(scenario->simulation_interval_timesteps, 6u);
    EXPECT_EQ(scenario->assignment_interval_length, 60);
    EXPECT_EQ(scenario->assignment_interval_timesteps, 120u);
    // 84600 / 60 = 1410 assignment intervals.
    EXPECT_EQ(scenario->num_assignment_intervals, (108000 - 23400) / 60);
    EXPECT_EQ(scenario->seed, 17u);
    // A deflate_level of 12 comes back as 9.
    EXPECT_EQ(scenario->deflate_level, 9);
    EXPECT_FALSE(scenario->time_dependent_routing);  // the early exit after activity generation forces it off
    EXPECT_EQ(scenario->input_result_database_name, root / "city-Result.sqlite");
    EXPECT_EQ(scenario->input_freight_database_name, root / "inputs/freight-Freight.sqlite");
    EXPECT_EQ(scenario->time_dependent_routing_weight_shape_cv, 3.0f);
    EXPECT_EQ(scenario->time_dependent_routing_gap_calculation_strategy, Scenario_Components::Types::use_min);
    EXPECT_EQ(scenario->parallel_balancing_minimum_tt_saving, 0.25f);
    EXPECT_EQ(scenario->connectivity_penetration_rate_cv, 0.5f);
    // A map given in the scenario replaces the default rather than merging with it. The trip
    // factors hold only ABM and External, the toll factors only MD_TRUCK, and replan types not
    // listed are off.
    EXPECT_EQ(scenario->read_trip_factors.size(), 2u);
    EXPECT_EQ(scenario->read_trip_factors.at(Demand_Components::Types::ABM), 0.5f);
    EXPECT_TRUE(scenario->replan.at(Demand_Components::Types::WORKPLACES));
    EXPECT_FALSE(scenario->replan.at(Demand_Components::Types::VEHICLE_OWNERSHIP));
    EXPECT_TRUE(scenario->use_l3_type_availability_list);
    // LAGRANGIAN is stored as traffic model 1.
    EXPECT_EQ(scenario->traffic_model, 1);
    EXPECT_TRUE(scenario->scale_traffic_flow_to_demand);
    EXPECT_EQ(scenario->traffic_multiclass_parameters.size(), 1u);
    EXPECT_EQ(scenario->spacing_shift_by_mode.at(Vehicle_Components::Types::HD_TRUCK), 1.5f);
    EXPECT_EQ(scenario->toll_mdt_hdt_factors.size(), 1u);
    EXPECT_EQ(scenario->num_assignment_intervals_to_toll, 2);
    EXPECT_EQ(scenario->vehicle_tracking_list, (std::unordered_set<std::int32_t>{7, 9}));
    // The requested sample rate of 0.5 is expected as 0 once a tracking list is in use.
    EXPECT_EQ(scenario->vehicle_trajectory_sample_rate, 0.0f);
    EXPECT_TRUE(scenario->use_vehicle_tracking_list);
    EXPECT_EQ(scenario->skim_interval_endpoint_minutes.size(), 2u);
    EXPECT_EQ(scenario->EV_default_Wh_per_mile.value(), 300.0f);
    // 2 miles x 1609.344 = 3218.688.
    EXPECT_EQ(scenario->garage_dist_threshold_miles, 3218.688f);
    EXPECT_FALSE(scenario->turn_on_red);
    EXPECT_TRUE(scenario->lc_bounds_in_acceleration);
    EXPECT_EQ(scenario->max_acc_meters_per_sec_square, 3.0f);
    // max_dec_meters_per_sec_square is not set, yet it comes back as 4.5, one and a half times the
    // max_acc of 3.
    EXPECT_EQ(scenario->max_dec_meters_per_sec_square, 4.5f);
}

TEST_F(ScenarioObject, OutputFolderHoldsTheLogAndTheModelFiles)
{
    // A real logger is needed because the progress log has to be written inside the output folder.
    ASSERT_TRUE(velmora::Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    write_file(root / "mode.json", "{}");
    write_file(root / "routing.json", "{\"Routing Model\": {}}");
    // The keys sit at the top level with no section objects, which the reader also accepts.
    const std::string json = R"({"database_name": "city", "mode_choice_model_file": "mode.json",
        "multimodal_routing_model_file": "routing.json", "timing_choice_model_file": "missing.json"})";
    auto first = construct(json);
    auto second = construct(json);
    EXPECT_EQ(first->output_directory, root / "city");
    // The second construction finds "city" already taken and numbers its folder "city1".
    EXPECT_EQ(second->output_directory, root / "city1");
    for (const fs::path& out : {root / "city", root / "city1"})
    {
        EXPECT_TRUE(fs::exists(out / "model_files/option_usage.csv"));
        // The scenario copy matches the file that was read, character for character.
        EXPECT_EQ(read_file(out / "model_files/scenario_router.json"), json);
        EXPECT_EQ(read_file(out / "model_files/mode.json"), "{}");
        EXPECT_TRUE(fs::exists(out / "model_files/routing.json"));
        // A key naming a file that does not exist gets no copy and does not stop construction.
        EXPECT_FALSE(fs::exists(out / "model_files/missing.json"));
    }
    // The progress log lands in the second run's own log folder, and it already holds the message
    // about reading the scenario.
    EXPECT_TRUE(fs::exists(root / "city1/log/velmora_progress.log"));
    EXPECT_NE(read_file(root / "city1/log/velmora_progress.log").find("reading scenario data from"), std::string::npos);
    EXPECT_EQ(second->option_usage_report_path, root / "city1/model_files/option_usage.csv");
}

// The copies in "model_files" are a record the run never reads: each file is copied once under a name nothing
// else takes, and a key naming what is not a file, or nothing, is named in a warning (a default path that names
// nothing is not); none of it stops the run.
TEST_F(ScenarioObject, ModelFilesAreCopiedOnceUnderNamesThatDoNotCollide)
{
    ASSERT_TRUE(velmora::Velmora_Logging_Interface::initialize_logger("log4cpp.property", "velmora_progress.log", false));
    write_file(root / "a/model.json", "{\"a\": 1}");
    write_file(root / "b/model.json", "{\"b\": 2}");
    write_file(root / "c/scenario_router.json", "{\"c\": 3}");
    write_file(root / "c/option_usage.csv", "c,4");
    // A FIFO gives pooling_model_file something that exists but is not a regular file.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    // a/model.json is named by three keys, once as b/../a/model.json. b/model.json shares its file
    // name. The two files in c share names with the scenario copy and the usage report.
    const std::string json = R"({"database_name": "city", "output_directory": "out",
        "mode_choice_model_file": "a/model.json", "timing_choice_model_file": "a/model.json",
        "destination_choice_model_file": "b/model.json", "telecommute_choice_model_file": "c/scenario_router.json",
        "cav_wtp_model_file": "c/option_usage.csv", "tnc_driver_model_file": "b/../a/model.json",
        "vehicle_reduction_model_file": ".", "pooling_model_file": "pipe", "tnc_fleet_model_file": "/dev/zero",
        "ecommerce_choice_model_file": "absent.json"})";
    Log_Capture log;
    const auto scenario = construct(json);
    const fs::path copies = root / "out/model_files";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(copies)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The first file called model.json keeps its name and is copied once for all three keys that
    // resolve to it. Each later file whose name is already taken is copied under the name of the
    // key that named it, as a prefix.
    EXPECT_EQ(names, (std::vector<std::string>{"cav_wtp_model_file_option_usage.csv", "destination_choice_model_file_model.json",
                                               "model.json", "option_usage.csv", "scenario_router.json",
                                               "telecommute_choice_model_file_scenario_router.json"}));
    EXPECT_EQ(read_file(copies / "scenario_router.json"), json);
    EXPECT_EQ(read_file(copies / "model.json"), "{\"a\": 1}");
    EXPECT_EQ(read_file(copies / "destination_choice_model_file_model.json"), "{\"b\": 2}");
    EXPECT_EQ(read_file(copies / "telecommute_choice_model_file_scenario_router.json"), "{\"c\": 3}");
    EXPECT_EQ(read_file(copies / "cav_wtp_model_file_option_usage.csv"), "c,4");
    // The option_usage.csv here is the run's own report, not the file from c, which went to the
    // prefixed name.
    EXPECT_NE(read_file(copies / "option_usage.csv").find("mode_choice_model_file"), std::string::npos);
    std::vector<std::string> warnings;
    for (const auto& e : log.events())
        if (e.priority == log4cpp::Priority::WARN) warnings.push_back(e.message);
    // The common tail of the warnings for paths that exist but are not regular files.
    const std::string kept = ", not a file: no copy of it is kept in \"" + copies.string() + "\"";
    // The warnings are expected in exactly this order. The "." path is kept as root followed by
    // "/.", without normalising.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Scenario key 'vehicle_reduction_model_file' names \"" + root.string() +
                                "/.\", which is a directory" + kept,
                            "Scenario key 'tnc_fleet_model_file' names \"/dev/zero\", which is a character device" + kept,
                            "Scenario key 'ecommerce_choice_model_file' names \"" + root.string() +
                                "/absent.json\", which does not exist: no copy of it is kept in \"" + copies.string() +
                                "\"",
                            "Scenario key 'pooling_model_file' names \"" + root.string() + "/pipe\", which is a named pipe" +
                                kept}));
}

// A file the run reads must be a regular file: a named pipe would hold the start-up at its opening (for ever,
// with no writer), a device would never end. The message names the key, or the database's kind and what is there.
TEST_F(ScenarioObject, FilesTheRunReadsMustBeRegularFiles)
{
    // Named_Pipe creates the FIFO; made() tells whether that worked.
    const velmora::test::Named_Pipe named_pipe(root / "pipe");
    ASSERT_TRUE(named_pipe.made());
    const std::string pipe = "\"" + (root / "pipe").string() + "\"";
    // 99999999999 lies past 2147483647, so the second line fails its range check.
    write_file(root / "tracking.csv", "7\n99999999999\n");
    // The first seven cases name the offending key. The database cases name the database kind
    // instead, as the overview of this test says.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("vehicle_tracking_list_file_name": "pipe")",
         "Scenario key 'vehicle_tracking_list_file_name' names " + pipe + ", which is a named pipe, not a file"},
        {R"("vehicle_tracking_list_file_name": "/dev/null")",
         "Scenario key 'vehicle_tracking_list_file_name' names \"/dev/null\", which is a character device, not a file"},
        {R"("vehicle_tracking_list_file_name": "absent.csv")",
         "Scenario key 'vehicle_tracking_list_file_name' names \"" + (root / "absent.csv").string() +
             "\", which does not exist"},
        {R"("vehicle_tracking_list_file_name": "tracking.csv")",
         "field 1 ('99999999999') in line 2 of file \"tracking.csv\" is outside the range -2147483648 to 2147483647"},
        {R"("multimodal_routing_model_file": "pipe")",
         "Scenario key 'multimodal_routing_model_file' names " + pipe + ", which is a named pipe, not a file"},
        {R"("use_micromobility": true, "micromobility_fleet_model_file": "pipe")",
         "Scenario key 'micromobility_fleet_model_file' names " + pipe + ", which is a named pipe, not a file"},
        {R"("use_external_popsyn_solver": true, "external_popsyn_solver_filename": "pipe")",
         "Scenario key 'external_popsyn_solver_filename' names " + pipe + ", which is a named pipe, not a file"},
        {R"("input_supply_database_name": "pipe")",
         "DB of type Supply is required, but " + pipe + " is a named pipe, not a database file"},
        {R"("input_demand_database_name": "/dev/null")",
         "DB of type Demand is required, but \"/dev/null\" is a character device, not a database file"},
    };
    for (const auto& [keys, message] : cases)
        EXPECT_EQ(construction_error(R"({"database_name": "city", )" + keys + "}"), message) << keys;
}

// An output_directory naming a pipe (or a device, or a socket) stops the reading, naming the key, where a folder
// numbered after it was made before; a regular file there still gets the numbered folder beside it, with a
// warning.
TEST_F(ScenarioObject, AnOutputDirectoryThatNamesAPipeIsRefused)
{
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(construction_error(R"({"database_name": "city", "output_directory": "pipe"})"),
              "Scenario key 'output_directory' names \"" + (root / "pipe").string() +
                  "\", which is a named pipe, not a folder: name a folder for the run's outputs");
    // The refusal comes before any numbered folder is made, so no "pipe1" exists.
    EXPECT_FALSE(fs::exists(root / "pipe1"));
    write_file(root / "plain", "x");
    Log_Capture log;
    // A regular file at the name leads to "plain1" beside it, and construction goes on.
    EXPECT_EQ(construct(R"({"database_name": "city", "output_directory": "plain"})")->output_directory, root / "plain1");
    const std::string warning = "Scenario key 'output_directory' names \"" + (root / "plain").string() +
                                "\", which is a file: the run's outputs go to a numbered folder beside it";
    EXPECT_TRUE(std::any_of(log.events().begin(), log.events().end(), [&warning](const Log_Capture::Event& e) {
        return e.priority == log4cpp::Priority::WARN && e.message == warning;
    }));
}

// The time-dependent weight keys are stored but change no route: a time-dependent run that names them is told
// which, once; a run without time-dependent routing is not.
TEST_F(ScenarioObject, TimeDependentWeightKeysThatNoRouterReadsAreNamed)
{
    // time_dependent_routing needs a Result database, as BadValuesStopWithTheirMessages shows. An
    // empty file at the default name lets construction proceed.
    write_file(root / "city-Result.sqlite", "");
    // Only warnings containing "change no route" are kept, so other warnings from the same
    // construction do not disturb the comparison.
    const auto warnings = [this](const std::string& json) {
        Log_Capture log;
        construct(json);
        std::vector<std::string> found;
        for (const auto& e : log.events())
            if (e.priority == log4cpp::Priority::WARN && e.message.find("change no route") != std::string::npos)
                found.push_back(e.message);
        return found;
    };
    // time_dependent_routing_weight_factor is set as well, but the message names only the scale
    // and the gap cap. The list must hold exactly one warning.
    EXPECT_EQ(warnings(R"({"database_name": "city", "time_dependent_routing": true,
                           "time_dependent_routing_weight_scale": 900, "time_dependent_routing_gap_cap_cv": 2,
                           "time_dependent_routing_weight_factor": 2})"),
              std::vector<std::string>{"time_dependent_routing is set and the scenario names "
                                       "time_dependent_routing_weight_scale, time_dependent_routing_gap_cap_cv: no "
                                       "router reads them, so they change no route (a link entered is priced at its "
                                       "historical cost at entry)"});
    EXPECT_TRUE(warnings(R"({"database_name": "city", "time_dependent_routing": true})").empty());
    // The weight key alone, without time-dependent routing, produces no such warning.
    EXPECT_TRUE(warnings(R"({"database_name": "city", "time_dependent_routing_weight_scale": 900})").empty());
}

TEST_F(ScenarioObject, BadValuesStopWithTheirMessages)
{
    // Cases wrapped in "S" show that keys are found inside a section of any name. The first case
    // shows that a missing database_name is reported with the scenario's full path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"S": {"x": 1}})",
         "Required key 'database_name' missing in file \"" + (root / "scenario_router.json").string() + "\""},
        {R"({"database_name": "city", "miliseconds_per_iteration": 0})",
         "Scenario key 'miliseconds_per_iteration' must be greater than 0, got: 0"},
        {R"({"database_name": "city", "miliseconds_per_iteration": -5})",
         "Scenario key 'miliseconds_per_iteration' must be greater than 0, got: -5"},
        {R"({"database_name": "city", "simulation_interval_length_in_second": 0})",
         "Scenario key 'simulation_interval_length_in_second' must be greater than 0, got: 0"},
        {R"({"database_name": "city", "num_simulation_intervals_per_assignment_interval": 0})",
         "Scenario key 'num_simulation_intervals_per_assignment_interval' must be greater than 0, got: 0"},
        {R"({"database_name": "city", "num_simulation_intervals_per_assignment_interval_cv": -1})",
         "Scenario key 'num_simulation_intervals_per_assignment_interval_cv' must be greater than 0, got: -1"},
        {R"({"database_name": "city", "lagrangian_coordinates_sub_steps": 0})",
         "Scenario key 'lagrangian_coordinates_sub_steps' must be greater than 0, got: 0"},
        {R"({"database_name": "city", "traffic_scale_factor": 0})",
         "Scenario key 'traffic_scale_factor' must be greater than 0, got: 0"},
        {R"({"database_name": "city", "traffic_scale_factor": -0.5})",
         "Scenario key 'traffic_scale_factor' must be greater than 0, got: -0.5"},
        {R"({"database_name": "city", "simulation_interval_length_in_second": 100000,
             "num_simulation_intervals_per_assignment_interval": 100000})",
         "An assignment interval of 10000000000 seconds is too long ('simulation_interval_length_in_second' 100000 "
         "x 'num_simulation_intervals_per_assignment_interval' 100000)"},
        {R"({"database_name": "city", "starting_time_hh_mm": "0830"})",
         "Scenario key 'starting_time_hh_mm' must be hours:minutes (minutes 00 to 59), e.g. 07:30, got: '0830'"},
        {R"({"database_name": "city", "early_exit": "NONE"})", "Early exit 'NONE' is not a valid early exit option!"},
        {R"({"database_name": "city", "rng_type": "random"})", "Rng type not supported"},
        {R"({"database_name": "other"})",
         "DB of type Demand is required and couldn't be found, looked for [\"" + (root / "other-Demand.sqlite").string() +
             "\", \"" + (root / "other-Demand.sqlite-Demand.sqlite").string() + "\"]"},
        {R"({"database_name": "city", "use_freight_model": true})",
         "DB of type Freight is required and couldn't be found, looked for [\"" + (root / "city-Freight.sqlite").string() +
             "\", \"" + (root / "city-Freight.sqlite-Freight.sqlite").string() + "\"]"},
        {R"({"database_name": "city", "time_dependent_routing": true})",
         "Time-dependent routing/trajectory reading enabled: a Result DB is required"},
        {R"({"database_name": "city", "input_directory": "nowhere"})",
         "Coudn't find input directory, tried [\"" + (root / "nowhere").string() + "\",\"" + (root / "nowhere").string() + "\"]"},
        {R"({"S": {"database_name": "city", "read_trip_factors": {"Bus": 1}}})", "Forgot to write string convert for Trip type 'Bus'"},
        {R"({"S": {"database_name": "city", "replan": {"work": true}}})", "Forgot to write string convert for Replan type 'work'"},
        {R"({"S": {"database_name": "city", "replan": {"workplaces": true}, "replan_workplaces": true}})",
         "Mixing old and and syntax for replan"},
        {R"({"S": {"database_name": "city", "traffic_multiclass_parameters": {"a": 1}, "multiclass_av_reaction_multiplier_local": 2}})",
         "Mixing old and and syntax for traffic_multiclass_parameters"},
        {R"({"database_name": "city", "time_of_day_period_endpoint_hours": [6, 9, 15, 24]})",
         "time of day periods are currently defined as morning, ampeak, offpeak, pmpeak, night. Make sure only 5 values of end are specified."},
        {R"({"database_name": "city", "parallel_balancing_minimum_tt_saving": 1.5})",
         "Parameter 'parallel_balancing_minimum_tt_saving' must be a percentage in range [0, 1], got: 1.5"},
        {R"({"database_name": "city", "read_skim_tables": true})",
         "read_skim_tables is set, but the scenario sets no input_highway_skim_file"},
        {R"({"database_name": "city", "read_skim_tables": true, "input_highway_skim_file": "highway"})",
         "read_skim_tables is set, but the scenario sets no input_transit_skim_file"},
        {R"({"database_name": "city", "read_skim_tables": true, "input_highway_skim_file": ""})",
         "read_skim_tables is set, but the scenario sets no input_highway_skim_file"},
        {R"({"database_name": "city", "use_traffic_api": true})",
         "Required key 'traffic_api_dll' missing in file \"" + (root / "scenario_router.json").string() + "\""},
        {R"({"database_name": "city", "seed": -1})", "seed is not set as unsigned long value. (-1)"},
    };
    // The JSON is printed on failure to identify which case produced a different message.
    for (const auto& [json, message] : cases) EXPECT_EQ(construction_error(json), message) << json;
}

// The simulated period, the iteration length and the intervals derived from them are checked when the
// scenario is read: out of range, each stopped the run later in the main loop, hung it, or left it without an
// assignment interval to size its measures by.
TEST_F(ScenarioObject, PeriodAndClockOutOfRangeStopWhenRead)
{
    // The period text used when neither time key is set; 172800 s is 48 hours.
    const std::string default_period = "the simulated period of 172800 seconds ('starting_time_hh_mm' '00:00' to "
                                       "'ending_time_hh_mm' 48:00 when not set)";
    // An equal start and end counts as not earlier, and 49:00 is past the default end of 48:00.
    // 28801 x 6 = 172806 s exceeds 172800 s. 35791395 x 60 = 2147483700 passes 2147483647.
    // 60000:00 is 216000000 s, so 1 s intervals with 10 sub-steps need 2160000000 sub-steps, past
    // the 32-bit limit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("starting_time_hh_mm": "10:00", "ending_time_hh_mm": "08:00")",
         "Scenario key 'starting_time_hh_mm' must be earlier than 'ending_time_hh_mm' ('08:00'), got: '10:00'"},
        {R"("starting_time_hh_mm": "10:00", "ending_time_hh_mm": "10:00")",
         "Scenario key 'starting_time_hh_mm' must be earlier than 'ending_time_hh_mm' ('10:00'), got: '10:00'"},
        {R"("starting_time_hh_mm": "49:00")",
         "Scenario key 'starting_time_hh_mm' must be earlier than 'ending_time_hh_mm' (48:00 when not set), "
         "got: '49:00'"},
        {R"("ending_time_hh_mm": "8:00pm")",
         "Scenario key 'ending_time_hh_mm' must be hours:minutes (minutes 00 to 59), e.g. 07:30, got: '8:00pm'"},
        {R"("miliseconds_per_iteration": 1001)",
         "Scenario key 'miliseconds_per_iteration' must be at most 1000 (one second), got: 1001"},
        {R"("miliseconds_per_iteration": 2147483647)",
         "Scenario key 'miliseconds_per_iteration' must be at most 1000 (one second), got: 2147483647"},
        {R"("simulation_interval_length_in_second": 100000)",
         "The assignment interval of 1000000 seconds ('simulation_interval_length_in_second' 100000 x "
         "'num_simulation_intervals_per_assignment_interval' 10) is longer than " + default_period},
        {R"("num_simulation_intervals_per_assignment_interval": 28801)",
         "The assignment interval of 172806 seconds ('simulation_interval_length_in_second' 6 x "
         "'num_simulation_intervals_per_assignment_interval' 28801) is longer than " + default_period},
        {R"("starting_time_hh_mm": "23:59", "ending_time_hh_mm": "24:00",
            "num_simulation_intervals_per_assignment_interval": 11)",
         "The assignment interval of 66 seconds ('simulation_interval_length_in_second' 6 x "
         "'num_simulation_intervals_per_assignment_interval' 11) is longer than the simulated period of 60 seconds "
         "('starting_time_hh_mm' '23:59' to 'ending_time_hh_mm' '24:00')"},
        {R"("simulation_interval_length_in_second": 2147483647, "num_simulation_intervals_per_assignment_interval": 1,
            "num_simulation_intervals_per_assignment_interval_cv": 1)",
         "The assignment interval of 2147483647 seconds ('simulation_interval_length_in_second' 2147483647 x "
         "'num_simulation_intervals_per_assignment_interval' 1) is longer than " + default_period},
        {R"("lagrangian_coordinates_sub_steps": 11)",
         "Scenario key 'lagrangian_coordinates_sub_steps' must be at most 10, got: 11"},
        {R"("lagrangian_coordinates_sub_steps": 74563)",
         "Scenario key 'lagrangian_coordinates_sub_steps' must be at most 10, got: 74563"},
        {R"("ending_time_hh_mm": "60000:00", "simulation_interval_length_in_second": 1)",
         "Scenario key 'lagrangian_coordinates_sub_steps' is too large for 216000000 simulation intervals: their "
         "sub-steps cannot be numbered in 32 bits, got: 10"},
        {R"("congestion_pricing": true, "num_assignment_intervals_to_toll": 35791395)",
         "Scenario key 'num_assignment_intervals_to_toll' is too large for assignment intervals of 60 seconds: the "
         "toll period passes 32-bit seconds, got: 35791395"},
    };
    for (const auto& [keys, message] : cases)
        EXPECT_EQ(construction_error(R"({"database_name": "city", )" + keys + "}"), message) << keys;

    // The largest values of each range are accepted.
    const std::vector<std::string> accepted = {
        R"("starting_time_hh_mm": "23:59", "ending_time_hh_mm": "24:00")",
        R"("miliseconds_per_iteration": 1000)",
        R"("miliseconds_per_iteration": 1)",
        R"("num_simulation_intervals_per_assignment_interval": 28800)",
        R"("lagrangian_coordinates_sub_steps": 10)",
        R"("ending_time_hh_mm": "60000:00", "simulation_interval_length_in_second": 2)",
        R"("congestion_pricing": true, "num_assignment_intervals_to_toll": 35791394)",
    };
    for (const auto& keys : accepted)
        EXPECT_EQ(construction_error(R"({"database_name": "city", )" + keys + "}"), "") << keys;
}

// A long text quoted in a message is cut to its first 200 characters and its length; a path to 4096.
TEST_F(ScenarioObject, LongTextsAreShortenedInMessages)
{
    // One million characters, far past both the 200-character limit for text and the 4096 limit
    // for paths.
    const std::string text(1'000'000, 'x');
    const std::string shown = std::string(200, 'x') + "... (1000000 characters)";
    // A path is quoted after being cut to 4096 characters, and its full length follows the closing
    // quote.
    const auto shown_path = [](const fs::path& path) {
        return "\"" + path.string().substr(0, 4096) + "\"... (" + std::to_string(path.string().size()) +
               " characters)";
    };
    const std::string time_message = "must be hours:minutes (minutes 00 to 59), e.g. 07:30, got: '" + shown + "'";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("early_exit": ")" + text + "\"", "Early exit '" + shown + "' is not a valid early exit option!"},
        {R"("starting_time_hh_mm": ")" + text + "\"", "Scenario key 'starting_time_hh_mm' " + time_message},
        {R"("ending_time_hh_mm": ")" + text + "\"", "Scenario key 'ending_time_hh_mm' " + time_message},
        {R"("input_directory": ")" + text + "\"",
         "input_directory cannot be resolved as a path: File name too long. (" + shown_path(text) + ")"},
        {R"("input_supply_database_name": ")" + text + "\"",
         "input_supply_database_name cannot be resolved as a path: File name too long. (" + shown_path(text) +
             ")"},
        {R"("read_skim_tables": true, "input_transit_skim_file": "transit", "input_highway_skim_file": ")" + text + "\"",
         "Can't find file " + shown_path(text + ".omx") + ", looked for [" +
             shown_path(root / (text + ".omx")) + "]"},
    };
    for (const auto& [keys, message] : cases)
        EXPECT_EQ(construction_error(R"({"database_name": "city", )" + keys + "}"), message) << keys.substr(0, 40);

    const std::string json = R"({"database_name": "city"})";
    // Long text read from About_Model is shortened in the same way as text from the scenario file.
    write_supply_database({{"restricted_lanes_link_id_offset", text}});
    EXPECT_EQ(construction_error(json),
              "About_Model value of 'restricted_lanes_link_id_offset' is not a 32-bit integer: '" + shown + "'");
    write_supply_database({{"hand_of_driving", text}});
    EXPECT_EQ(construction_error(json), "Unknown 'hand_of_driving' value '" + shown + "'");
}

TEST_F(ScenarioObject, ModelInformationComesFromTheSupplyDatabase)
{
    const std::string json = R"({"database_name": "city"})";
    // The first construction writes the default rows into the empty About_Model table.
    construct(json);
    EXPECT_EQ(about_model_rows(),
              (std::vector<std::string>{"hand_of_driving=RIGHT", "restricted_lanes_link_id_offset=10000000"}));
    construct(json);
    // A second construction leaves the two rows as they are instead of adding duplicates.
    EXPECT_EQ(about_model_rows().size(), 2u);

    // The offset is an integer; single precision would round it.
    write_supply_database({{"hand_of_driving", "Left"}, {"restricted_lanes_link_id_offset", "16777217"}});
    auto scenario = construct(json);
    EXPECT_EQ(scenario->restricted_lanes_link_id_offset, 16777217);
    EXPECT_TRUE(scenario->left_hand_driving);
    // "Left" is accepted in any case and recorded as "left" in the report.
    EXPECT_NE(read_file(scenario->option_usage_report_path).find(",asserted,\"hand_of_driving\",\"left\""),
              std::string::npos);

    // Surrounding spaces are not trimmed, so " left" is unknown.
    write_supply_database({{"hand_of_driving", " left"}});
    EXPECT_EQ(construction_error(json), "Unknown 'hand_of_driving' value ' left'");
    // Exponent notation is rejected even though its value would fit in 32 bits.
    write_supply_database({{"restricted_lanes_link_id_offset", "1e7"}});
    EXPECT_EQ(construction_error(json),
              "About_Model value of 'restricted_lanes_link_id_offset' is not a 32-bit integer: '1e7'");
}

TEST_F(ScenarioObject, ExternalSolverLibraryStaysLoaded)
{
    // libm.so.6 is found through the dynamic loader's search path. The handle must still be open
    // after construction has returned.
    auto scenario = construct(R"({"database_name": "city", "use_external_popsyn_solver": true,
                                  "external_popsyn_solver_filename": "libm.so.6"})");
    ASSERT_TRUE(scenario->popsyn_api);
    EXPECT_NE(scenario->popsyn_api->handle(), nullptr);
    // Without a filename the default PopSyn.dll is tried, and the loader's error text is quoted in
    // the message.
    EXPECT_EQ(construction_error(R"({"database_name": "city", "use_external_popsyn_solver": true})"),
              "Unable to load the dynamic library: \"PopSyn.dll\", ERROR: PopSyn.dll: cannot open shared object file: No "
              "such file or directory");
}

TEST_F(ScenarioObject, OnlyExistingFoldersAreCreatedWithoutOutputs)
{
    write_file(root / "scenario_router.json", R"({"database_name": "city"})");
    // With the second flag true, no output folder, output database name or report path is set, and
    // nothing is created on disk.
    Scenario_Implementation scenario(root / "scenario_router.json", true, false);
    EXPECT_TRUE(scenario.output_directory.empty());
    EXPECT_TRUE(scenario.output_demand_database_name.empty());
    EXPECT_TRUE(scenario.option_usage_report_path.empty());
    EXPECT_FALSE(fs::exists(root / "city"));
    // Skim tables are not written in this mode.
    EXPECT_FALSE(scenario.write_skim_tables);

    // An empty path builds an object that has read no scenario.
    Scenario_Implementation empty("");
    EXPECT_TRUE(empty.database_name.empty());
    EXPECT_EQ(empty.network_in_network_vehicles.size(), 0u);
}
} // namespace
