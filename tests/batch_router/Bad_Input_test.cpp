// Bad input and failing surroundings, through the real executable: every case ends with a known exit status,
// a log that says what went wrong and where, and whole result files.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Program_Test_Support.h"
#include "common/supply_builder.h"

using namespace velmora::test;

namespace
{
const std::string header = "trip_id,mode,origin,destination,departure_time\n";

// Runs the statements on the database file.
void change_database(const std::filesystem::path& file, const std::string& statements)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Runs the statements on the run folder's supply database.
void change_supply(const std::filesystem::path& run_folder, const std::string& statements)
{
    change_database(run_folder / "grid-Supply.sqlite", statements);
}

// The lines of a text as Python's str.splitlines and many log viewers see them: broken also at VT, FF, the file,
// group and record separators, NEL (U+0085) and the line and paragraph separators (U+2028, U+2029).
std::vector<std::string> unicode_lines_of(const std::string& text)
{
    static const std::vector<std::string> breaks = {"\r\n", "\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e",
                                                    "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size();)
    {
        const auto found = std::find_if(breaks.begin(), breaks.end(),
                                        [&](const std::string& b) { return text.compare(at, b.size(), b) == 0; });
        if (found == breaks.end())
        {
            line += text[at++];
            continue;
        }
        lines.push_back(line);
        line.clear();
        at += found->size();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

class Bad_Input : public Example_Run
{
protected:
    // Both logs: the one of the working folder (before the scenario is read) and the run's own.
    std::string logs() const { return log() + run_log(); }

    // The console, the working folder's log and the output folder's, wherever the scenario put it.
    std::string console_and_logs() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        {
            const std::string name = entry.path().filename().string();
            if (name == "output.txt" || name.find(".log") != std::string::npos) all += text_of(entry.path());
        }
        return all;
    }

    // A fresh run of the example's supply database changed by the statements (none: as shipped): no output folder,
    // no log yet.
    void start_again_with_supply(const std::string& statements) const
    {
        std::filesystem::remove_all(output());
        std::filesystem::remove_all(folder.path() / "log");
        std::filesystem::copy_file(std::filesystem::path(VELMORA_EXAMPLES) / "grid-Supply.sqlite",
                                   folder.path() / "grid-Supply.sqlite",
                                   std::filesystem::copy_options::overwrite_existing);
        if (!statements.empty()) change_supply(folder.path(), statements);
    }

    // The trip ids of the lines of a result file, after checking that each line is whole.
    std::set<std::string> trips_in(const std::string& file, std::size_t fields) const
    {
        const std::string text = text_of(output() / file);
        EXPECT_TRUE(text.empty() || text.back() == '\n') << file << " ends in a torn line";
        std::set<std::string> ids;
        for (const auto& line : result_lines(text))
        {
            if (line.find("out of bounds") != std::string::npos) continue;
            EXPECT_EQ(fields_of(line).size(), fields) << file << ": " << line;
            ids.insert(fields_of(line)[0]);
        }
        return ids;
    }
};
} // namespace

TEST_F(Bad_Input, EachCaseStopsOrGoesOnAsItShould)
{
    struct Case
    {
        std::string name;
        std::function<void(const std::filesystem::path&)> prepare; // writes the trips file and what else the case needs
        std::string arguments;
        int status;
        std::string message;      // in one of the logs
        int routed = -1;          // result lines of routed trips, when the run gets that far
    };
    const std::string args = "grid-Supply.sqlite grid-Result.sqlite trips.csv 1";
    auto trips = [](std::string text) {
        return [text](const std::filesystem::path& run_folder) { std::ofstream(run_folder / "trips.csv") << header << text; };
    };
    // A valid trip and a change of the example's database of that kind.
    auto database = [](std::string kind, std::string statements) {
        return [kind, statements](const std::filesystem::path& run_folder) {
            std::ofstream(run_folder / "trips.csv") << header << "1,SOV,1,4,3000\n";
            change_database(run_folder / ("grid-" + kind + ".sqlite"), statements);
        };
    };
    auto supply = [database](std::string statements) { return database("Supply", statements); };
    // A scenario file of its own and a valid trip.
    auto scenario = [](std::string text) {
        return [text](const std::filesystem::path& run_folder) {
            std::ofstream(run_folder / "trips.csv") << header << "1,SOV,1,4,3000\n";
            std::ofstream(run_folder / "scenario_router.json", std::ios::trunc) << text;
        };
    };
    const std::string keys = "{\"database_name\" : \"grid\", \"output_directory\" : \"out\", "
                             "\"multimodal_routing_model_file\" : \"RoutingModel.json\", ";
    // use_micromobility with its fleet model file "fleet.json", which `make` makes when given.
    auto micromobility = [scenario, keys](std::function<void(const std::filesystem::path&)> make) {
        return [scenario, keys, make](const std::filesystem::path& run_folder) {
            scenario(keys + "\"use_micromobility\" : true, \"micromobility_fleet_model_file\" : \"fleet.json\"}")(
                run_folder);
            std::filesystem::remove_all(run_folder / "fleet.json");
            if (make) make(run_folder / "fleet.json");
        };
    };
    const std::string supply_database = "\"" + folder.path().string() + "/grid-Supply.sqlite\"";
    const std::string demand_database = "\"" + folder.path().string() + "/grid-Demand.sqlite\"";
    const std::string no_table = "; every table the run reads must exist, even without rows";
    // The routing model file "Sections.json" with the text, and a valid trip.
    auto routing_model = [&scenario](std::string text) {
        return [&scenario, text](const std::filesystem::path& run_folder) {
            scenario("{\"database_name\" : \"grid\", \"output_directory\" : \"out\", "
                     "\"multimodal_routing_model_file\" : \"Sections.json\"}")(run_folder);
            std::ofstream(run_folder / "Sections.json") << text;
        };
    };
    const std::string fleet_key = "Scenario key 'micromobility_fleet_model_file' names \"" + folder.path().string() +
                                  "/fleet.json\", which ";
    // The scenario with its outputs in the folder named.
    auto output_in = [](std::string output_directory) {
        return "{\"database_name\" : \"grid\", \"multimodal_routing_model_file\" : \"RoutingModel.json\", "
               "\"output_directory\" : \"" + output_directory + "\"}";
    };
    auto supply_file = [](std::string content) {
        return [content](const std::filesystem::path& run_folder) {
            std::ofstream(run_folder / "trips.csv") << header;
            std::ofstream(run_folder / "grid-Supply.sqlite", std::ios::trunc) << content;
        };
    };
    const std::vector<Case> cases = {
        {"semicolon separators", trips("1;SOV;1;4;3000\n2;SOV;4;1;3000\n"), args, 1,
         "every data line of trips file \"" + folder.path().string() + "/trips.csv\" (2) has fewer fields than its header (5)"},
        {"a short line among good ones is logged and counted", trips("1,SOV,1,4,3000\n2,SOV,4\n\n3,SOV,4,1,3000\n"),
         args, 0, "trips file \"" + folder.path().string() + "/trips.csv\", line 3: 3 field(s) where the header has 5; "
                  "skipped: '2,SOV,4'", 2},
        {"the summary counts short lines", trips("1,SOV,1,4,3000\n2,SOV,4\n"), args, 0,
         "trips: 1 scheduled, 0 outside the simulation period, 0 with invalid ends, 1 short lines skipped", 1},
        {"a header without data runs the empty day", trips(""), args, 0, "Finished processing!", 0},
        {"carriage-return line ends",
         [](const std::filesystem::path& run_folder) {
             std::ofstream(run_folder / "trips.csv") << "trip_id,mode,origin,destination,departure_time\r1,SOV,1,4,3000\r";
         },
         args, 1, "holds a carriage return: lines must end in a line feed"},
        {"a trip id beyond 32 bits", trips("1,SOV,1,4,3000\n2147483648,SOV,4,1,3000\n"), args, 1,
         "field 1 ('2147483648') in line 3 of file \"" + folder.path().string() +
             "/trips.csv\" is outside the range -2147483648 to 2147483647"},
        {"a departure beyond 32 bits", trips("1,SOV,1,4,3000\n2,SOV,4,1,99999999999\n"), args, 1,
         "field 5 ('99999999999') in line 3 of file \"" + folder.path().string() +
             "/trips.csv\" is outside the range -2147483648 to 2147483647"},
        {"letters in the trip id", trips("1x,SOV,1,4,3000\n"), args, 1, "field 1 ('1x') in line 2 of file"},
        {"an unknown mode", trips("1,SOV,1,4,3000\n7,BOAT,4,1,3000\n"), args, 1,
         "trip 7 in line 3 of file \"" + folder.path().string() + "/trips.csv\": No such vehicle type: BOAT"},
        {"a huge mode text, in a line as long as a line may be",
         trips("7," + std::string((1 << 20) - 11, 'M') + ",4,1,3000\n"), args, 1,
         "No such vehicle type: MMMMMMMMMM"},
        {"a directory as the trips file", 
         [](const std::filesystem::path& run_folder) { std::filesystem::create_directory(run_folder / "trips.csv"); },
         args, 1, "the trips file argument 'trips.csv' is a directory, not a file"},
        {"a directory as the supply database", trips(""), "grid-Supply.sqlite.d grid-Result.sqlite trips.csv", 1,
         "the supply database argument 'grid-Supply.sqlite.d' is a directory, not a file"},
        {"a directory as the historical database", trips(""), "grid-Supply.sqlite grid-Result.sqlite.d trips.csv", 1,
         "the historical database argument 'grid-Result.sqlite.d' is a directory, not a file"},
        {"an empty supply database argument", trips(""), "'' grid-Result.sqlite trips.csv", 1,
         "the supply database argument (argument 1) is empty: give a file name"},
        {"an empty historical database argument", trips(""), "grid-Supply.sqlite '' trips.csv", 1,
         "the historical database argument (argument 2) is empty: give a file name"},
        {"an empty trips file argument", trips(""), "grid-Supply.sqlite grid-Result.sqlite ''", 1,
         "the trips file argument (argument 3) is empty: give a file name"},
        {"a hundred thousand workers", trips(""), args.substr(0, args.size() - 1) + "100000", 1,
         "num_threads 100000 is more than the 1024 worker threads a run may have"},
        {"an empty supply database", supply_file(""), args, 1,
         "Database file \"" + folder.path().string() + "/grid-Supply.sqlite\" is empty (0 bytes): it is not an SQLite database"},
        {"a supply file that is not SQLite", supply_file("not a database"), args, 1,
         "Database file \"" + folder.path().string() + "/grid-Supply.sqlite\" is not an SQLite database"},
        {"a NULL speed names its link", supply("UPDATE Link SET fspd_ab = NULL WHERE link = 1"), args, 1,
         "Link row with link 1: fspd_ab is missing (NULL)"},
        {"a zero speed names its link", supply("UPDATE Link SET fspd_ba = 0 WHERE link = 1"), args, 1,
         "Link row with link 1: fspd_ba is 0, below 0.1 (allowed 0.1 to 150)"},
        {"a free-flow speed of 1e30 stops the start-up", supply("UPDATE Link SET fspd_ab = 1e30 WHERE link = 1"), args, 1,
         "Link row with link 1: fspd_ab is 1e+30, above 150 (allowed 0.1 to 150)"},
        {"two billion lanes stop the start-up", supply("UPDATE Link SET lanes_ab = 2000000000 WHERE link = 1"), args,
         1, "Link row with link 1: lanes_ab is 2e+09, above 20 (allowed 0 to 20)"},
        {"a routing model file that is not there",
         scenario("{\"database_name\" : \"grid\", \"output_directory\" : \"out\", "
                  "\"multimodal_routing_model_file\" : \"nope.json\"}"),
         args, 1,
         "The run stopped after 'allocating data structures...': An exception occurred, check your logs: Scenario key "
         "'multimodal_routing_model_file' names \"" + folder.path().string() + "/nope.json\", which does not exist: "
         "the routing parameters are read from it"},
        {"a value of time of 0 stops the start-up",
         [](const std::filesystem::path& run_folder) {
             std::ofstream(run_folder / "trips.csv") << header << "1,SOV,1,4,3000\n";
             std::ofstream(run_folder / "NoValueOfTime.json") << "{\"VOT\" : 0}";
             std::ofstream(run_folder / "scenario_router.json", std::ios::trunc)
                 << "{\"database_name\" : \"grid\", \"output_directory\" : \"out\", "
                    "\"multimodal_routing_model_file\" : \"NoValueOfTime.json\"}";
         },
         args, 1, "NoValueOfTime.json\": VOT is 0, below 0.01 (allowed 0.01 to 10000)"},
        {"a restricted-lane id beyond the link ids",
         supply("INSERT INTO Restricted_Lanes VALUES (3, 0, 'HOV', 1, 15, 1800);"
                "INSERT OR REPLACE INTO About_Model VALUES ('restricted_lanes_link_id_offset', '2147483647')"),
         args, 1, "restricted_lanes_link_id_offset 2147483647 + link 3 = 2147483650 is outside the link id range"},
        {"a restricted lane on a signal approach without phasing rows",
         supply("INSERT INTO Restricted_Lanes VALUES (5, 0, 'HOV', 1, 15, 1800)"), args, 1,
         "Link 10000005 dir 0 is the restricted lane of the Restricted_Lanes row of link 5 direction 0"},
        {"the same lane with its phasing rows runs",
         supply("INSERT INTO Restricted_Lanes VALUES (5, 0, 'HOV', 1, 15, 1800);"
                "INSERT INTO Phasing_nested_records VALUES (1, 3, 'THRU', 4, 0, 10000005, 'PROTECTED'),"
                "(3, 3, 'RIGHT', 14, 0, 10000005, 'PROTECTED'), (4, 3, 'LEFT', 18, 1, 10000005, 'PROTECTED')"),
         args, 0, "Finished processing!", 1},
        {"a scenario nested 150,000 levels deep", scenario(std::string(150'000, '[')), args, 1,
         "scenario_router.json\":1000 - Arrays and objects nested deeper than 1000 levels."},
        {"a start after the end", scenario(keys + "\"starting_time_hh_mm\" : \"10:00\", \"ending_time_hh_mm\" : \"08:00\"}"),
         args, 1, "Scenario key 'starting_time_hh_mm' must be earlier than 'ending_time_hh_mm' ('08:00'), got: '10:00'"},
        {"an iteration longer than a second", scenario(keys + "\"miliseconds_per_iteration\" : 2000}"), args, 1,
         "Scenario key 'miliseconds_per_iteration' must be at most 1000 (one second), got: 2000"},
        {"an interval longer than the period", scenario(keys + "\"simulation_interval_length_in_second\" : 100000}"),
         args, 1, "is longer than the simulated period of 172800 seconds"},
        {"a huge scenario value", scenario(keys + "\"early_exit\" : \"" + std::string(10'000'000, 'x') + "\"}"), args,
         1, "... (10000000 characters)"},
        {"ride-hailing without operators routes without ride-hailing legs",
         scenario(keys + "\"use_tnc_system\" : true}"), args, 0,
         "use_tnc_system is set, but the batch router reads no ride-hailing operator", 1},
        {"ride-hailing wait feedback without operators routes on each zone's default wait",
         scenario(keys + "\"use_tnc_system\" : true, \"tnc_feedback\" : true}"), args, 0,
         "tnc_feedback is set, but the batch router simulates no ride-hailing operator: the hourly ride-hailing "
         "waits are twice each zone's area-type wait, as without it", 1},
        {"ride-hailing wait feedback without the ride-hailing system is named and taken as false",
         scenario(keys + "\"tnc_feedback\" : true}"), args, 0,
         "[  WARN] Scenario key 'tnc_feedback' is given without 'use_tnc_system', so it is taken as false: each "
         "zone's ride-hailing wait is twice its area-type wait", 1},
        {"an energy model for electric vehicles that nothing loads",
         scenario(keys + "\"use_ML_model_for_battery_discharge\" : true}"), args, 1,
         "use_ML_model_for_battery_discharge is set, but this build loads no energy model"},
        {"an e-scooter fleet model file that is not there", micromobility(nullptr), args, 1,
         fleet_key + "does not exist"},
        {"an e-scooter fleet model file that is a folder",
         micromobility([](const std::filesystem::path& p) { std::filesystem::create_directory(p); }), args, 1,
         fleet_key + "is a directory, not a file"},
        {"e-scooters without a fleet model file", scenario(keys + "\"use_micromobility\" : true}"), args, 1,
         "Scenario key 'use_micromobility' is set, but 'micromobility_fleet_model_file' names no file"},
        {"an e-scooter fleet model file that is not JSON",
         micromobility([](const std::filesystem::path& p) { std::ofstream(p) << "scooters: 40\n"; }), args, 1,
         fleet_key + "is not valid JSON (byte 0: Invalid value.)"},
        {"an e-scooter fleet model file cut short",
         micromobility([](const std::filesystem::path& p) { std::ofstream(p) << "{\"fleet_size\": "; }), args, 1,
         fleet_key + "is not valid JSON (byte 15: Invalid value.)"},
        {"an e-scooter fleet model file holding a list",
         micromobility([](const std::filesystem::path& p) { std::ofstream(p) << "[40, 60]"; }), args, 1,
         fleet_key + "holds no JSON object"},
        {"e-scooters with their fleet model file route without a fleet",
         micromobility([](const std::filesystem::path& p) { std::ofstream(p) << "{}"; }), args, 0,
         "use_micromobility is set, but this build has no e-scooter fleet model", 1},
        {"a character device as the output folder", scenario(output_in("/dev/full")), args, 1,
         "Scenario key 'output_directory' names \"/dev/full\", which is a character device, not a folder"},
        {"a named pipe as the output folder",
         [&scenario, &output_in](const std::filesystem::path& run_folder) {
             scenario(output_in("pipe"))(run_folder);
             ::mkfifo((run_folder / "pipe").c_str(), 0644);
         },
         args, 1,
         "Scenario key 'output_directory' names \"" + folder.path().string() + "/pipe\", which is a named pipe, not a folder"},
        {"a named pipe as the vehicle tracking list",
         [&scenario, keys](const std::filesystem::path& run_folder) {
             scenario(keys + "\"vehicle_tracking_list_file_name\" : \"pipe\"}")(run_folder);
             ::mkfifo((run_folder / "pipe").c_str(), 0644);
         },
         args, 1,
         "Scenario key 'vehicle_tracking_list_file_name' names \"" + folder.path().string() +
             "/pipe\", which is a named pipe, not a file"},
        {"a vehicle tracking list id beyond 32 bits",
         [&scenario, keys](const std::filesystem::path& run_folder) {
             scenario(keys + "\"vehicle_tracking_list_file_name\" : \"tracking.csv\"}")(run_folder);
             std::ofstream(run_folder / "tracking.csv") << "7\n4294967303\n";
         },
         args, 1, "field 1 ('4294967303') in line 2 of file \"tracking.csv\" is outside the range"},
        // The model files' copies are a record: no name they share, and nothing that is not a file, stops a run.
        {"model files that share a name, or take the scenario's or the report's",
         [&scenario, keys](const std::filesystem::path& run_folder) {
             for (const char* file : {"a/model.json", "b/model.json", "c/scenario_router.json", "c/option_usage.csv"})
             {
                 std::filesystem::create_directories((run_folder / file).parent_path());
                 std::ofstream(run_folder / file) << "{}";
             }
             scenario(keys + "\"mode_choice_model_file\" : \"a/model.json\", \"timing_choice_model_file\" : "
                             "\"a/model.json\", \"destination_choice_model_file\" : \"b/model.json\", "
                             "\"telecommute_choice_model_file\" : \"c/scenario_router.json\", "
                             "\"cav_wtp_model_file\" : \"c/option_usage.csv\", \"pooling_model_file\" : \"/dev/zero\", "
                             "\"tnc_fleet_model_file\" : \".\"}")(run_folder);
         },
         args, 0, "Scenario key 'pooling_model_file' names \"/dev/zero\", which is a character device, not a file: no "
                  "copy of it is kept in", 1},
        {"the largest int of workers", trips(""), args.substr(0, args.size() - 1) + "2147483647", 1,
         "num_threads 2147483647 is more than the 1024 worker threads a run may have"},
        // Tables the trips cannot be routed without stop the start-up, named with their file.
        {"no turn between links", supply("DELETE FROM Connection"), args, 1,
         "Table Connection of supply database " + supply_database +
             " has no rows: no turn is allowed between links, so no road route can be found"},
        {"no location reaches a link", supply("DELETE FROM Location_Links"), args, 1,
         "Table Location_Links of supply database " + supply_database +
             " has no rows: no location reaches a link, so no trip between locations can be routed"},
        {"a zone without locations", supply("INSERT INTO Zone (zone) VALUES (99)"), args, 1,
         "Zone '99' has no activity locations, correct by adding a Location row in that zone with its Location_Links "
         "and location_attributes rows."},
        {"no turn table", supply("DROP TABLE Connection"), args, 1,
         "Database " + supply_database + " has no table Connection"},
        // Tables whose rows the control reader loads with their owners' (the grid's signal has rows in Signal,
        // Timing and Phasing), and the model information.
        {"no signal times table", supply("DROP TABLE Signal_nested_records"), args, 1,
         "Database " + supply_database + " has no table Signal_nested_records" + no_table},
        {"no timing phases table", supply("DROP TABLE Timing_nested_records"), args, 1,
         "Database " + supply_database + " has no table Timing_nested_records" + no_table},
        {"no phase movements table", supply("DROP TABLE Phasing_nested_records"), args, 1,
         "Database " + supply_database + " has no table Phasing_nested_records" + no_table},
        {"no model information in the supply database", supply("DROP TABLE About_Model"), args, 1,
         "Database " + supply_database + " has no table About_Model" + no_table},
        {"no model information in the demand database", database("Demand", "DROP TABLE About_Model"), args, 1,
         "while reading table About_Model of database " + demand_database},
        {"no supply database",
         [&trips](const std::filesystem::path& run_folder) {
             trips("1,SOV,1,4,3000\n")(run_folder);
             std::filesystem::remove(run_folder / "grid-Supply.sqlite");
         },
         args, 1,
         "DB of type Supply is required and couldn't be found, looked for [" + supply_database + ", \"" +
             folder.path().string() + "/grid-Supply.sqlite-Supply.sqlite\"]"},
        {"trips between links need no location links",
         [&scenario, keys](const std::filesystem::path& run_folder) {
             scenario(keys + "\"batch_router_use_link_for_od\" : true}")(run_folder);
             // Link 1 in direction 0 to link 12 in direction 1 (2 x id + direction).
             std::ofstream(run_folder / "trips.csv", std::ios::trunc) << header << "1,SOV,2,25,3000\n";
             change_supply(run_folder, "DELETE FROM Location_Links");
         },
         args, 0, "Finished processing!", 1},
        // Inputs that could be taken in more than one way are named.
        {"a key given twice", scenario(keys + "\"seed\" : 5, \"seed\" : 6}"), args, 0,
         "[  WARN] Option file \"" + folder.path().string() +
             "/scenario_router.json\": key 'seed' is given 2 times; the value taken is: 5", 1},
        // A section's flattening moves its last member into its slot, before the keys that follow it.
        {"a key given twice after a section",
         scenario("{\"Outputs\" : {}, \"database_name\" : \"grid\", \"output_directory\" : \"first\", "
                  "\"multimodal_routing_model_file\" : \"RoutingModel.json\", \"output_directory\" : \"out\"}"),
         args, 0,
         "[  WARN] Option file \"" + folder.path().string() +
             "/scenario_router.json\": key 'output_directory' is given 2 times; the value taken is: out", 1},
        {"a key given twice inside a section",
         scenario("{\"Outputs\" : {\"output_directory\" : \"first\", \"output_directory\" : \"out\"}, "
                  "\"database_name\" : \"grid\", \"multimodal_routing_model_file\" : \"RoutingModel.json\"}"),
         args, 0,
         "[  WARN] Option file \"" + folder.path().string() +
             "/scenario_router.json\": key 'output_directory' is given 2 times; the value taken is: out", 1},
        {"a routing model key given twice inside a section",
         routing_model("{\"Routing\" : {\"VOT\" : 18.0, \"VOT\" : 20.0}}"), args, 0,
         "[  WARN] Option file \"Sections.json\": key 'VOT' is given 2 times; the value taken is: 20.0", 1},
        {"an empty output folder name", scenario(output_in("")), args, 1,
         "Scenario key 'output_directory' is empty or blank: name a folder for the run's outputs, or leave the key "
         "out to use the default, the database name 'grid'"},
        {"a blank output folder name", scenario(output_in(" \\t ")), args, 1,
         "Scenario key 'output_directory' is empty or blank: name a folder for the run's outputs, or leave the key "
         "out to use the default, the database name 'grid'"},
        {"a supply schema newer than the program's", supply("UPDATE schema_version SET version = 3 WHERE name = 'Supply'"),
         args, 0, "[  WARN] Database file " + supply_database + " records its Supply schema at version 3, newer than "
                  "version 2, the one this program reads: it is read as version 2", 1},
        // The demand database is read attached to the supply database.
        {"an attached demand schema newer than the program's",
         database("Demand", "UPDATE schema_version SET version = 7 WHERE name = 'Demand'"), args, 0,
         "[  WARN] Database file " + demand_database + " records its Demand schema at version 7, newer than "
         "version 2, the one this program reads: it is read as version 2", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output());
        std::filesystem::remove_all(folder.path() / "log");
        std::filesystem::remove_all(folder.path() / "trips.csv");
        write_scenario("");
        for (const char* file : {"grid-Supply.sqlite", "grid-Demand.sqlite"})
            std::filesystem::copy_file(std::filesystem::path(VELMORA_EXAMPLES) / file, folder.path() / file,
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(folder.path() / "grid-Supply.sqlite.d");
        std::filesystem::create_directories(folder.path() / "grid-Result.sqlite.d");
        c.prepare(folder.path());
        EXPECT_EQ(run(c.arguments), c.status);
        const std::string text = logs();
        EXPECT_NE(text.find(c.message), std::string::npos) << text.substr(0, 20000);
        // Long input is shortened in every message.
        EXPECT_LT(text.size(), 1'000'000u);
        if (c.status == 1)
        {
            // Every case that stops stops at start-up.
            expect_ends_on_error(run_log().empty() ? log() : run_log(), "log", start_up_stopped);
            expect_ends_on_error(text_of(folder.path() / "output.txt"), "console", start_up_stopped);
        }
        if (c.status == 0) { EXPECT_NE(last_log_entry(run_log()).find("Finished processing!"), std::string::npos); }
        if (c.routed >= 0) { EXPECT_EQ(trips_in("routed_results.dat", 19).size(), std::size_t(c.routed)); }
    }
}

// A key of the scenario is written escaped in every message that names it: a line feed in a key starts no log line
// of its own, and a NUL is no byte of the log.
TEST_F(Bad_Input, KeysAndValuesAreEscapedInEveryMessage)
{
    write_trips("1,SOV,1,4,3000\n");
    const std::string forged = R"(x\n[ ERROR] forged)"; // as the JSON file writes it, and as messages show it
    struct Case
    {
        std::string name;
        std::string keys; // added to the example's scenario
        int status;
        std::vector<std::string> messages; // in one of the logs
    };
    const std::vector<Case> cases = {
        {"a key with a line feed given twice", "\"" + forged + "\" : 1, \"" + forged + "\" : 2", 0,
         {"[  WARN] Option file \"" + folder.path().string() + "/scenario_router.json\": key '" + forged +
          "' is given 2 times; the value taken is: 1"}},
        {"a key with a NUL given twice", R"("a\u0000b" : 1, "a\u0000b" : 2)", 0,
         {R"(: key 'a\u0000b' is given 2 times; the value taken is: 1)"}},
        // Values are escaped as keys are.
        {"a value with a line feed given twice", "\"note\" : \"" + forged + "\", \"note\" : 2", 0,
         {"is given 2 times; the value taken is: " + forged}},
        {"a value with a NUL given twice", R"("note" : "a\u0000b", "note" : 2)", 0,
         {R"(is given 2 times; the value taken is: a\u0000b)"}},
        // The keys of a map value: a section inside a section keeps its keys.
        {"a trip factor", "\"S\" : {\"read_trip_factors\" : {\"" + forged + "\" : 2}}", 1,
         {"[  INFO]   " + forged + ": 2.000000", "Forgot to write string convert for Trip type '" + forged + "'"}},
        {"a toll factor", "\"S\" : {\"toll_mdt_hdt_factors\" : {\"" + forged + "\" : 2}}", 1,
         {"No such vehicle type: " + forged}},
        {"a replanned choice", "\"S\" : {\"replan\" : {\"" + forged + "\" : true}}", 1,
         {"Forgot to write string convert for Replan type '" + forged + "'"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output());
        std::filesystem::remove_all(folder.path() / "log");
        write_scenario(c.keys);
        EXPECT_EQ(run_trips(), c.status);
        const std::string text = logs() + text_of(folder.path() / "output.txt");
        for (const auto& message : c.messages)
            EXPECT_NE(text.find(message), std::string::npos) << message << "\n" << text.substr(0, 20000);
        for (const auto& line : lines_of(text)) EXPECT_NE(line.rfind("[ ERROR] forged", 0), 0u) << line;
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

// No text the user gives can forge a log line: a line feed in a command-line argument, a scenario key or a
// scenario value shows escaped wherever a message names it, on the console and in every log, whether the run
// stops on it or goes on.
TEST_F(Bad_Input, NoTextTheUserGivesForgesALogLine)
{
    write_trips("1,SOV,1,4,3000\n");
    const std::string forged = "2026-01-01 00:00:00,000 [ ERROR] forged";
    const std::string text = "x\n" + forged;                // as an argument holds it
    const std::string json = "\"x\\n" + forged + "\"";      // as the scenario file writes it
    const std::string shown = R"(x\n)" + forged;            // as messages show it
    const std::vector<std::string> args{"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "1"};
    const std::set<std::string> inputs{"grid-Supply.sqlite", "grid-Demand.sqlite", "RoutingModel.json", "trips.csv",
                                       "highway.omx"};
    std::ofstream(folder.path() / "highway.omx") << "found, never read";
    struct Case
    {
        std::string name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> keys; // JSON values in place of the example's, or added to them
        std::string members;                     // further members, written as they are
        std::string folder;                      // a folder made before the run
        std::string file;                        // a file made before the run
    };
    auto argument = [&](std::size_t i) {
        auto changed = args;
        changed[i] = text;
        return changed;
    };
    const std::vector<Case> cases = {
        {"the supply database argument", argument(0), {}, "", "", ""},
        {"the trips file argument", argument(2), {}, "", "", ""},
        {"the worker count argument", argument(3), {}, "", "", ""},
        {"a folder as the historical database argument", argument(1), {}, "", text, ""},
        {"output_directory", args, {{"output_directory", json}}, "", "", ""},
        // The folder cannot be made: the file system error names the path.
        {"output_directory inside a file", args, {{"output_directory", "\"x\\n" + forged + "/out\""}}, "", "", text},
        {"multimodal_routing_model_file", args, {{"multimodal_routing_model_file", json}}, "", "", ""},
        {"mode_choice_model_file", args, {{"mode_choice_model_file", json}}, "", "", ""},
        {"analyze_link_groups_file_path_name", args,
         {{"load_analyze_link_groups_from_file", "true"}, {"analyze_link_groups_file_path_name", json}}, "", "", ""},
        {"database_name", args, {{"database_name", json}}, "", "", ""},
        {"input_transit_skim_file", args,
         {{"read_skim_tables", "true"}, {"input_highway_skim_file", "\"highway\""}, {"input_transit_skim_file", json}},
         "", "", ""},
        {"output_transit_skim_file", args, {{"output_transit_skim_file", json}}, "", "", ""},
        {"a scenario key given twice", args, {}, json + " : 1, " + json + " : 2", "", ""},
        {"a value named by the repeated-key warning", args, {}, "\"note\" : " + json + ", \"note\" : 2", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (inputs.count(entry.path().filename().string()) == 0) std::filesystem::remove_all(entry.path());
        if (!c.folder.empty()) std::filesystem::create_directory(folder.path() / c.folder);
        if (!c.file.empty()) std::ofstream(folder.path() / c.file) << "not a folder";
        std::map<std::string, std::string> keys{{"database_name", "\"grid\""},
                                                {"output_directory", "\"out\""},
                                                {"seed", "1234567"},
                                                {"multimodal_routing_model_file", "\"RoutingModel.json\""},
                                                {"ending_time_hh_mm", "\"01:00\""}};
        for (const auto& [key, value] : c.keys) keys[key] = value;
        std::string scenario;
        for (const auto& [key, value] : keys)
            scenario += (scenario.empty() ? "" : ",\n") + ("\"" + key + "\" : " + value);
        if (!c.members.empty()) scenario += ",\n" + c.members;
        std::ofstream(folder.path() / "scenario_router.json") << "{\n" << scenario << "\n}\n";

        wait_for(start(c.arguments));
        const std::string all = console_and_logs();
        EXPECT_NE(all.find(shown), std::string::npos) << all.substr(0, 20000);
        // A quoted path puts its closing quote after the forged text.
        for (const auto& line : unicode_lines_of(all)) EXPECT_NE(line.rfind(forged, 0), 0u) << line;
    }
}

// A path or an argument broken where only a Unicode reader breaks lines (NEL, the line and paragraph separators)
// shows escaped as well.
TEST_F(Bad_Input, NoPathForgesALogLineAtAUnicodeLineBreak)
{
    write_trips("1,SOV,1,4,3000\n");
    const std::string forged = "2026-01-01 00:00:00,000 [ ERROR] forged";
    struct Case
    {
        std::string name;
        std::string keys; // added to the example's scenario
        std::vector<std::string> arguments;
        std::string shown; // as messages show the text before the forged line
    };
    const std::vector<std::string> args{"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "1"};
    const std::vector<Case> cases = {
        {"a model file with U+2028", "\"mode_choice_model_file\" : \"x\\u2028" + forged + "\"", args,
         R"(x\u2028)"},
        {"a model file with U+0085", "\"mode_choice_model_file\" : \"x\\u0085" + forged + "\"", args,
         R"(x\u0085)"},
        {"the trips file argument with U+2029", "",
         {"grid-Supply.sqlite", "grid-Result.sqlite", "x\xe2\x80\xa9" + forged, "1"}, R"(x\u2029)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output());
        std::filesystem::remove_all(folder.path() / "log");
        write_scenario(c.keys);
        wait_for(start(c.arguments));
        const std::string all = console_and_logs();
        EXPECT_NE(all.find(c.shown + forged), std::string::npos) << all.substr(0, 20000);
        for (const auto& line : unicode_lines_of(all)) EXPECT_NE(line.rfind(forged, 0), 0u) << line;
    }
}

// No text read from a data file can forge a log line: a supply database's type code holding a line break and a
// whole log line shows escaped in the message that stops the run.
TEST_F(Bad_Input, NoTextOfADataFileForgesALogLine)
{
    write_trips("1,SOV,1,4,3000\n");
    const std::string forged = "2026-01-01 00:00:00,000 [ ERROR] forged";
    // The code as SQL writes it: "x", the line break, the forged line.
    const auto code = [&](int line_break) {
        return "'x' || char(" + std::to_string(line_break) + ") || '" + forged + "'";
    };
    struct Case
    {
        std::string name, statement;
        std::string shown; // as the message shows the text before the forged line
    };
    const std::vector<Case> cases = {
        {"Link.type", "UPDATE Link SET type = " + code(10) + " WHERE link = 1", R"(Unknown link type: x\n)"},
        {"Connection.type", "UPDATE Connection SET type = " + code(0x2028) + " WHERE conn = 1",
         R"(Unknown connect_type: x\u2028)"},
        {"Pocket.type",
         "INSERT INTO Pocket (link, dir, type, lanes, length) VALUES (1, 0, " + code(0x85) + ", 1, 50)",
         R"(Unknown pocket type: x\u0085)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start_again_with_supply(c.statement);
        EXPECT_EQ(run_trips(), 1);
        const std::string all = console_and_logs();
        EXPECT_NE(all.find(c.shown + forged), std::string::npos) << all.substr(0, 20000);
        for (const auto& line : unicode_lines_of(all)) EXPECT_NE(line.rfind(forged, 0), 0u) << line;
    }
}

// A stop whose cause spans several lines ends the log and the console on one ERROR line holding the cause on one
// line; the cause's own lines stay whole in the log above it.
TEST_F(Bad_Input, AStopWhoseCauseSpansLinesEndsOnOneErrorLine)
{
    write_trips("1,SOV,1,4,3000\n");
    struct Case
    {
        std::string name, keys, supply_change;
        std::string cause_line; // a line of the cause, whole in the log
        std::string in_last;    // in the last line
    };
    const std::vector<Case> cases = {
        {"an output database that cannot be created", "\"output_result_database_name\" : \"nofolder/x-Result.sqlite\"",
         "", " Exception:14: unable to open database file", "x-Result.sqlite\" Exception:14: unable to open database file"},
        {"a phasing plan that misses a movement", "", "DELETE FROM Phasing_nested_records WHERE rowid = 1",
         "  To fix: add a Phasing_nested_records row with value_link ", " To fix: add a Phasing_nested_records row "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start_again_with_supply(c.supply_change);
        write_scenario(c.keys);
        EXPECT_EQ(run_trips(), 1);
        const std::string log = logs();
        EXPECT_NE(log.find("\n" + c.cause_line), std::string::npos) << log;
        for (const auto& [text, what] : {std::pair{log, "log"}, std::pair{text_of(folder.path() / "output.txt"), "console"}})
        {
            const auto lines = lines_of(text);
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_NE(lines.back().find(" [ ERROR] The run stopped after '"), std::string::npos) << what << ": " << text;
            EXPECT_NE(lines.back().find(c.in_last), std::string::npos) << what << ": " << lines.back();
        }
    }
}

// The network is read from the supply database the scenario names: a first argument that names another file
// is named with it, and the run goes on; the same file named another way is not.
TEST_F(Bad_Input, ASupplyArgumentOtherThanTheScenariosIsNamed)
{
    write_trips("1,SOV,1,4,3000\n");
    const auto scenario_supply = folder.path() / "grid-Supply.sqlite";
    std::filesystem::copy_file(scenario_supply, folder.path() / "other-Supply.sqlite");
    std::filesystem::create_symlink(scenario_supply, folder.path() / "link-Supply.sqlite");
    const std::string not_read = ", which is not read: the network is read from \"" + scenario_supply.string() +
                                 "\", the supply database the scenario names (keys database_name and "
                                 "input_supply_database_name)";
    struct Case
    {
        std::string argument;
        std::string named; // the file the warning names; empty for none
    };
    const std::vector<Case> cases = {
        {"other-Supply.sqlite", (folder.path() / "other-Supply.sqlite").string()},
        {"missing-Supply.sqlite", (folder.path() / "missing-Supply.sqlite").string()},
        {"grid-Supply.sqlite", ""},
        {"./grid-Supply.sqlite", ""},
        {scenario_supply.string(), ""},
        {"link-Supply.sqlite", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argument);
        std::filesystem::remove_all(output());
        std::filesystem::remove_all(folder.path() / "log");
        ASSERT_EQ(run(c.argument + " grid-Result.sqlite trips.csv 1"), 0) << logs();
        const std::string text = logs();
        if (c.named.empty())
            EXPECT_EQ(text.find(not_read), std::string::npos) << text;
        else
            EXPECT_NE(text.find("[  WARN] The supply database argument '" + c.argument + "' names \"" + c.named +
                                "\"" + not_read),
                      std::string::npos)
                << text;
        EXPECT_EQ(trips_in("routed_results.dat", 19), std::set<std::string>{"1"});
    }
}

// A line longer than 1 MiB stops the run naming the file and the line, also when it never ends (/dev/zero); a
// pipe is still read.
TEST_F(Bad_Input, ALineLongerThanTheLimitStopsTheRun)
{
    // Memory bounded, so that a reader without the limit fails here rather than filling the machine.
#if defined(__SANITIZE_ADDRESS__)
    const std::string bounded = "ASAN_OPTIONS=max_allocation_size_mb=256:allocator_may_return_null=1";
#else
    const std::string bounded = "ulimit -v 4000000 &&";
#endif
    const std::string too_long = " is longer than 1048576 characters (1 MiB), the most a line may have";
    write_trips("1,SOV,1,4,3000\n2,SOV,4,1," + std::string(1 << 20, '0') + "\n");
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1", bounded), 1);
    EXPECT_NE(logs().find("line 3 of file \"" + (folder.path() / "trips.csv").string() + "\"" + too_long),
              std::string::npos)
        << logs();
    std::filesystem::remove_all(output());
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite /dev/zero 1", bounded), 1);
    EXPECT_NE(logs().find("line 1 of file \"/dev/zero\"" + too_long), std::string::npos) << logs();

    std::filesystem::remove_all(output());
    write_trips("1,SOV,1,4,3000\n");
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite /dev/stdin 1", "cat trips.csv |"), 0) << logs();
    EXPECT_EQ(trips_in("routed_results.dat", 19), std::set<std::string>{"1"});
}

// Lines that share a trip id are routed each, with one warning that counts them and names the first two.
TEST_F(Bad_Input, RepeatedTripIdsAreRoutedWithOneWarning)
{
    write_trips("5,SOV,1,4,3000\n9,SOV,4,1,3000\n7,SOV,1,4,3100\n9,SOV,1,4,3200\n7,SOV,4,1,3300\n9,SOV,4,1,3400\n");
    ASSERT_EQ(run_trips(), 0) << logs();
    std::multiset<std::string> ids;
    for (const auto& line : result_lines(text_of(output() / "routed_results.dat"))) ids.insert(fields_of(line)[0]);
    EXPECT_EQ(ids, (std::multiset<std::string>{"5", "7", "7", "9", "9", "9"}));
    const std::string warning = "trips file \"" + (folder.path() / "trips.csv").string() +
                                "\": 3 lines repeat the trip id of an earlier line (the first: trip 9 in lines 3 and "
                                "5); each is routed and gets its own result line, but trip ids should be unique";
    const std::string text = logs();
    EXPECT_NE(text.find("[  WARN] " + warning), std::string::npos) << text;
    EXPECT_EQ(text.find(" repeat the trip id"), text.rfind(" repeat the trip id"));
}

TEST_F(Bad_Input, AClosedConsoleDoesNotStopTheRouting)
{
    write_grid(4, {1, 10, 3, 12});
    end_time = "00:06";
    write_scenario("\"write_vehicle_trajectory\" : true");
    write_trips(many_trips(300));
    // The program's standard output is a pipe whose reader has gone.
    const std::string command = "cd '" + folder.path().string() + "' && ( '" BATCH_ROUTER_EXE
                                "' grid-Supply.sqlite grid-Result.sqlite trips.csv 2 2> errors.txt; echo $? > "
                                "status.txt ) | true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(text_of(folder.path() / "status.txt"), "0\n") << text_of(folder.path() / "errors.txt");
    EXPECT_EQ(trips_in("routed_results.dat", 19).size(), 300u);
    EXPECT_EQ(trips_in("route_details.dat", 4).size(), 300u);
    EXPECT_NE(run_log().find("Finished processing!"), std::string::npos);
}

TEST_F(Bad_Input, ADiskThatFillsUpLeavesWholeLinesAndTheSameTripsInBothFiles)
{
    write_grid(4, {1, 10, 3, 12});
    end_time = "00:06";
    write_scenario("\"write_vehicle_trajectory\" : true");
    write_trips(many_trips(300));
    ASSERT_EQ(run_trips(), 0) << run_log();
    const auto whole = std::filesystem::file_size(output() / "routed_results.dat") +
                       std::filesystem::file_size(output() / "route_details.dat");
    // Budgets that end inside the first block, inside a later one and inside the final flush.
    for (const auto budget : {whole / 5, whole / 2, whole - 100})
    {
        SCOPED_TRACE(budget);
        std::filesystem::remove_all(output());
        const std::string environment = "FULL_DISK_BYTES=" + std::to_string(budget) +
                                        " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" FULL_DISK_PRELOAD "'";
        EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1", environment), 1);
        EXPECT_NE(run_log().find("could not write to '"), std::string::npos) << run_log();
        EXPECT_NE(run_log().find("No space left on device"), std::string::npos);
        expect_ends_on_error(run_log(), "log");
        expect_ends_on_error(text_of(folder.path() / "output.txt"), "console");
        const auto routed = trips_in("routed_results.dat", 19);
        EXPECT_EQ(routed, trips_in("route_details.dat", 4));
        EXPECT_LT(routed.size(), 300u);
        EXPECT_LE(std::filesystem::file_size(output() / "routed_results.dat") +
                      std::filesystem::file_size(output() / "route_details.dat"),
                  budget);
    }
}

TEST_F(Bad_Input, RunsStartedTogetherOnOneSupplyFileAllFinish)
{
    // Without the model-information rows every run wants to write them into the shared supply file.
    change_supply(folder.path(), "DELETE FROM About_Model");
    write_scenario("\"input_supply_database_name\" : \"../grid-Supply.sqlite\",\n"
                   "\"input_demand_database_name\" : \"../grid-Demand.sqlite\"");
    write_trips("1,SOV,1,4,3000\n");
    std::string command = "cd '" + folder.path().string() + "' || exit 1;";
    for (int i = 0; i < 4; ++i)
    {
        const std::string run_folder = "run" + std::to_string(i);
        std::filesystem::create_directory(folder.path() / run_folder);
        for (const char* file : {"scenario_router.json", "RoutingModel.json", "trips.csv"})
            std::filesystem::copy_file(folder.path() / file, folder.path() / run_folder / file);
        command += " ( cd " + run_folder + " && '" BATCH_ROUTER_EXE "' ../grid-Supply.sqlite grid-Result.sqlite "
                   "trips.csv 1 > output.txt 2>&1; echo $? > status.txt ) &";
    }
    command += " wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 4; ++i)
    {
        const auto run_folder = folder.path() / ("run" + std::to_string(i));
        EXPECT_EQ(text_of(run_folder / "status.txt"), "0\n") << text_of(run_folder / "output.txt").substr(0, 5000);
    }
}

// Runs started together in one working folder share its log folder until each has moved its log into its own
// output folder: every log holds one run's lines, and every run finishes.
TEST_F(Bad_Input, RunsStartedTogetherInOneFolderEachKeepTheirOwnLog)
{
    const int runs = 15;
    std::vector<pid_t> started;
    for (int i = 0; i < runs; ++i)
    {
        const std::string trips = "trips" + std::to_string(i) + ".csv";
        std::ofstream(folder.path() / trips) << header << "1,SOV,1,4,3000\n";
        started.push_back(start({"grid-Supply.sqlite", "grid-Result.sqlite", trips, "1"},
                                "output" + std::to_string(i) + ".txt"));
    }
    for (int i = 0; i < runs; ++i)
    {
        const int status = wait_for(started[i]);
        const std::string console = text_of(folder.path() / ("output" + std::to_string(i) + ".txt"));
        EXPECT_EQ(status, 0) << console;
        EXPECT_EQ(console.find("filesystem error"), std::string::npos) << console;
    }
    std::set<std::string> trips_files;
    for (int i = 0; i < runs; ++i)
    {
        const auto out = folder.path() / (i == 0 ? std::string("out") : "out" + std::to_string(i));
        SCOPED_TRACE(out);
        const std::string text = text_of(out / "log" / "velmora_progress.log");
        const auto count = [&text](const std::string& part) {
            std::size_t n = 0;
            for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("Exe: "), 1u) << text;
        EXPECT_EQ(count("3: trips"), 1u);
        EXPECT_EQ(count("output_directory -> "), 1u);
        EXPECT_EQ(count("output_directory -> \"" + out.string() + "\""), 1u);
        EXPECT_EQ(count("Finished processing!"), 1u);
        const auto argument = text.find("3: trips");
        if (argument != std::string::npos) trips_files.insert(text.substr(argument, text.find('\n', argument) - argument));
    }
    EXPECT_EQ(trips_files.size(), std::size_t(runs));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ("out" + std::to_string(runs))));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "log" / "velmora_progress.log"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(Bad_Input, AnErrorOutsideTheRuntimeErrorsIsLoggedWithTheLastStep)
{
    write_trips("");
    // Too little address space for a thousand worker stacks: the threads cannot be started.
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 1000", "ulimit -v 1000000 &&"), 1);
    EXPECT_NE(log().find("[ ERROR] The run stopped after 'Worker threads: 1000': "), std::string::npos) << log();
}

// A data-segment limit a little above the heap's huge-page reserve: the run, which needs far less, keeps the
// usual heap and finishes.
TEST_F(Bad_Input, ABoundedDataSegmentRunsWithoutTheHeapReserve)
{
    write_trips("1,SOV,1,4,3000\n");
    EXPECT_EQ(run("grid-Supply.sqlite grid-Result.sqlite trips.csv 4", "ulimit -d 1060000 &&"), 0) << logs();
    EXPECT_EQ(trips_in("routed_results.dat", 19), std::set<std::string>{"1"});
}
#endif

// A start-up that waits, here for the input demand database that another process holds locked (the copy of its
// reference tables waits up to ten seconds), ends a second after a stop signal: the signal does not wait for the
// next start-up step.
TEST_F(Bad_Input, AStopSignalEndsAStartUpThatWaits)
{
    write_trips("1,SOV,1,4,3000\n");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / "grid-Demand.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const pid_t pid = start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "1"});
    // The run is at the copy, waiting for the database (the log file, unlike the console, is written line by line).
    ASSERT_TRUE(wait_for_text(output() / "log" / "velmora_progress.log", "to output demand: "));
    kill(pid, SIGTERM);
    const int status = wait_for(pid);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(status, 128 + SIGTERM) << text_of(folder.path() / "output.txt");
    const std::string text = logs();
    EXPECT_NE(text.find("[ ERROR] The run was interrupted by SIGTERM (signal 15) during start-up, while '"),
              std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists(output() / "routed_results.dat"));
}

// A stop signal before the log is open, here while the run waits for the log folder that another run holds, ends
// it with 128 + the signal's number and one line on the console; nothing is written.
TEST_F(Bad_Input, AStopSignalBeforeTheLogIsOpenEndsTheRunOnTheConsole)
{
    write_trips("1,SOV,1,4,3000\n");
    std::filesystem::create_directory(folder.path() / "log");
    const int held = ::open((folder.path() / "log").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM (signal 15)"}, std::pair{SIGINT, "SIGINT (signal 2)"}})
    {
        SCOPED_TRACE(name);
        const pid_t pid = start({"grid-Supply.sqlite", "grid-Result.sqlite", "trips.csv", "1"});
        EXPECT_TRUE(wait_for_text(folder.path() / "output.txt", "Waiting for the run started before"));
        kill(pid, signal);
        EXPECT_EQ(wait_for(pid), 128 + signal);
        const std::string console = text_of(folder.path() / "output.txt");
        const std::string line = std::string("The run was interrupted by ") + name + " during start-up";
        EXPECT_NE(console.find(line), std::string::npos) << console;
        EXPECT_EQ(console.find(line), console.rfind(line)) << console;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "log"));
        EXPECT_FALSE(std::filesystem::exists(output()));
    }
    ::close(held);
}
