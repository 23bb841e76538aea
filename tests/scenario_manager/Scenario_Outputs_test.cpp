// The output set-up of a run: output databases over files that may already exist, the copy of the demand
// reference tables with its failures, refused output paths, and the CSV outputs and input files.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/SimpleLayout.hh>
#include <sqlite3.h>

#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "core/Output_Files.h"
#include "io/Database.h"
#include "io/Demand-odb.h"
#include "scenario_manager/Scenario_Outputs.h"

namespace fs = std::filesystem;
namespace orm = velmora::orm;
using scenario_test::quoted;
using scenario_test::read_file;
using scenario_test::runtime_error_of;
using velmora::Scenario_Outputs;

namespace
{
// Runs one query on the handle's connection and returns each result row as its column texts joined
// by "|", so a row (0, 'none', 0) comes back as "0|none|0". A prepare failure is recorded as a
// test failure, and the loop then ends at once because stepping gives no SQLITE_ROW.
std::vector<std::string> rows(velmora::io::db_handle& db, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db->connection(), sql.c_str(), -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db->connection());
    while (sqlite3_step(s) == SQLITE_ROW)
    {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(s); ++i)
        {
            // sqlite3_column_text converts numbers to text, so a stored REAL is compared in
            // SQLite's own text form. A SQL NULL gives a null pointer, which is written as the
            // word NULL so that it differs from an empty string.
            const auto* text = sqlite3_column_text(s, i);
            // The separator goes only before the second and later columns, so a one-column
            // COUNT(*) row is just the number, e.g. "0".
            row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
}

// These are the tables that the copy writes. They are in the order the commit failure lists them
// in the last copy-failure case, so loops over them check the tables in that order.
const char* const reference_tables[] = {
    "About_Model",   "Migrations",   "Automation_Type", "Connectivity_Type", "Fuel_Type", "Powertrain_Type",
    "Vehicle_Class", "Vintage_Type", "Vehicle_Type",    "EV_Features",       "Mode"};

// Routes the root log4cpp category at DEBUG into an in-memory stream, so tests can search the
// exact INFO and WARN lines. It also points every database setting into a fresh temporary folder.
class Scenario_Outputs_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        auto& root = log4cpp::Category::getRoot();
        root.setPriority(log4cpp::Priority::DEBUG);
        // Each test gets its own capture stream and appender. TearDown detaches the appender so
        // later tests do not write into this fixture's stream.
        appender = new log4cpp::OstreamAppender("capture", &log);
        appender->setLayout(new log4cpp::SimpleLayout());
        root.addAppender(appender);
        // The outputs of earlier tests are checked and forgotten.
        velmora::Output_Files::check_all();

        // Each output and input path is in this test's own folder, so files left by one test never
        // collide with another test's files.
        settings.input_demand_database_name = folder / "input-Demand.sqlite";
        settings.output_result_database_name = folder / "run-Result.sqlite";
        settings.output_demand_database_name = folder / "run-Demand.sqlite";
        // The supply input path is declared even where no supply file exists. The refused-path
        // test relies on it to check that an output may not point at an input.
        settings.other_input_databases = {{"input_supply_database_name", folder / "input-Supply.sqlite"}};
    }
    void TearDown() override { log4cpp::Category::getRoot().removeAppender(appender); }

    // An input demand database with rows in every reference table and in a table that is not copied.
    velmora::io::db_handle make_input()
    {
        // create_sqlite_database builds the empty Demand schema, so every reference table and Trip
        // exist before the rows below are inserted.
        auto db = velmora::io::create_sqlite_database(settings.input_demand_database_name, "Demand");
        // Rows in any order, and references a test may break on purpose.
        db->execute("PRAGMA foreign_keys=OFF");
        // Vehicle_Type 10 refers to class 5, features 20 and the other listed ids, while row 11
        // refers to nothing. Automation_Type row 4 has a 2 in its third column, which the first
        // test expects to read back as 1. The Trip row is the one that must not be copied.
        for (const char* sql :
             {"INSERT INTO About_Model VALUES ('name', 'test model'), ('empty', '')",
              "INSERT INTO Migrations VALUES ('m1', 'first', '2024-01-01')",
              "INSERT INTO Automation_Type VALUES (0, 'none', 0, 0, 0, 0), (4, 'full', 2, 1, 1, 1)",
              "INSERT INTO Connectivity_Type VALUES (1, 'connected')",
              "INSERT INTO Fuel_Type VALUES (2, 'gas')", "INSERT INTO Powertrain_Type VALUES (3, 'ice')",
              "INSERT INTO Vehicle_Class VALUES (5, 'car', 5, 4.5, NULL, 3.0, 4.0, 1)",
              "INSERT INTO Vintage_Type VALUES (6, 'new')",
              "INSERT INTO Vehicle_Type VALUES (10, 5, 1, 3, 4, 2, 6, 20, 0.25), "
              "(11, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)",
              "INSERT INTO EV_Features (ev_features_id, veh_class, veh_mass, veh_gb_nb) VALUES (20, 5, "
              "1234.5678, NULL)",
              "INSERT INTO Mode VALUES (0, 'SOV'), (9, 'TAXI')", "INSERT INTO Trip (trip) VALUES (1)"})
            db->execute(sql);
        // The handle stays open, so a test can read the input's rows and compare them with the
        // output's rows.
        return db;
    }

    // Opening the output databases is what creates both output files and copies the reference
    // tables, as the first test shows.
    void copy() { outputs.open_output_databases(settings); }

    // The folder is declared first, so it is destroyed last. The Scenario_Outputs member therefore
    // releases its database handles before the folder and its files are removed.
    scenario_test::Temporary_Folder folder;
    velmora::Output_Database_Settings settings;
    Scenario_Outputs outputs;
    std::ostringstream log;
    log4cpp::Appender* appender = nullptr;
};

TEST_F(Scenario_Outputs_Test, CreatesTheDatabasesAndCopiesTheReferenceTables)
{
    // A Trip row is added to an output file that already exists. After the copy the Trip table is
    // empty, which shows the old output's rows are not kept.
    auto input = make_input();
    // A file at the output path loses its schema tables' rows.
    velmora::io::create_sqlite_database(settings.output_demand_database_name, "Demand")
        ->execute("INSERT INTO Trip (trip) VALUES (5)");
    copy();
    // The output demand handle is taken by reference, so the checks below read through the
    // connection the outputs object holds.
    auto& out = outputs.output_demand_database;
    ASSERT_TRUE(outputs.output_result_database);
    ASSERT_TRUE(out);

    for (const char* table : reference_tables)
    {
        SCOPED_TRACE(table);
        const std::string all = std::string("SELECT * FROM ") + table + " ORDER BY 1";
        // Two tables do not match their input exactly. In Automation_Type the input's 2 is read
        // back as 1. In EV_Features, 1234.5678 comes back as 1234.56774902344, the nearest
        // single-precision value, and the missing veh_pwt is NULL.
        if (std::string(table) == "Automation_Type")
            EXPECT_EQ(rows(out, all), (std::vector<std::string>{"0|none|0|0|0|0", "4|full|1|1|1|1"}));
        else if (std::string(table) == "EV_Features")
            EXPECT_EQ(
                rows(out, "SELECT ev_features_id, veh_class, veh_pwt, veh_mass, veh_gb_nb FROM EV_Features"),
                std::vector<std::string>{"20|5|NULL|1234.56774902344|NULL"});
        else
            EXPECT_EQ(rows(out, all), rows(input, all));
    }
    EXPECT_EQ(rows(out, "SELECT COUNT(*) FROM Trip"), std::vector<std::string>{"0"});
    // The result database is created with its own schema, and its version row reads Result|2|0.
    EXPECT_EQ(rows(outputs.output_result_database, "SELECT * FROM schema_version"),
              std::vector<std::string>{"Result|2|0"});
    // The two INFO lines are matched as one string including their newlines, so their order and
    // the spacing that aligns "from" with "to" are both checked.
    EXPECT_NE(log.str().find("INFO    : Copying tables from  input demand: " +
                             quoted(settings.input_demand_database_name) + "\n" +
                             "INFO    :                  to output demand: " +
                             quoted(settings.output_demand_database_name) + "\n"),
              std::string::npos)
        << log.str();
}

TEST_F(Scenario_Outputs_Test, EmptyReferenceTablesGiveEmptyOutputs)
{
    // Only the empty schema is created here, with no rows. Copying empty tables must succeed and
    // leave every output reference table empty.
    velmora::io::create_sqlite_database(settings.input_demand_database_name, "Demand");
    copy();
    for (const char* table : reference_tables)
        EXPECT_EQ(rows(outputs.output_demand_database, std::string("SELECT COUNT(*) FROM ") + table),
                  std::vector<std::string>{"0"})
            << table;
}

TEST_F(Scenario_Outputs_Test, CopyFailuresStopTheRunAndWriteNothing)
{
    // Reopens the output file on a separate connection, so it sees only what was committed. Every
    // reference table must be empty there after a failed copy.
    const auto nothing_written = [&]
    {
        auto out = velmora::io::open_sqlite_database_single(settings.output_demand_database_name);
        for (const char* table : reference_tables)
            EXPECT_EQ(rows(out, std::string("SELECT COUNT(*) FROM ") + table), std::vector<std::string>{"0"})
                << table;
    };
    {
        auto input = make_input();
        input->execute("DROP TABLE Mode");
    }
    // A missing input table stops the copy before anything is written. The message gives SQLite's
    // code and text, the table, and the quoted input path.
    EXPECT_EQ(runtime_error_of([&] { copy(); }),
              "DB Error '1: no such table: Mode' while reading table Mode of database " +
                  quoted(settings.input_demand_database_name));
    nothing_written();

    // A vehicle type naming EV features the input lacks fails while reading.
    fs::remove(settings.input_demand_database_name);
    // With foreign keys off the delete succeeds and leaves Vehicle_Type 10 referring to features
    // 20, which no longer exist. The copy then fails while loading that object.
    make_input()->execute("DELETE FROM EV_Features");
    EXPECT_THROW(copy(), orm::object_not_persistent);
    nothing_written();

    // A refused insert names its row, table and database file; the output transaction is not committed.
    fs::remove(settings.input_demand_database_name);
    make_input();
    // The output is opened here and passed straight to the copy function, so the trigger created
    // on this handle's database applies to the copy's inserts.
    auto output = velmora::io::create_sqlite_database(settings.output_demand_database_name, "Demand");
    output->execute("CREATE TRIGGER no_taxi BEFORE INSERT ON Mode WHEN NEW.mode_id = 9 "
                    "BEGIN SELECT RAISE(ABORT, 'no taxi'); END");
    // Only TAXI (mode 9), the second of the two Mode rows, is refused, and the message reports it
    // as row 1. The message also names the table and the quoted output file, and nothing is
    // committed.
    EXPECT_EQ(runtime_error_of(
                  [&]
                  {
                      velmora::copy_demand_reference_tables(settings.input_demand_database_name,
                                                            settings.output_demand_database_name, output);
                  }),
              "DB Error '1811: no taxi' on row 1 while copying table: Mode into database " +
                  quoted(settings.output_demand_database_name));
    nothing_written();

    // A reference that is missing in the output at commit fails the commit, which names every table written and
    // the database file.
    output->execute("DROP TRIGGER no_taxi");
    output->execute("CREATE TRIGGER lost_class AFTER INSERT ON Vehicle_Class "
                    "BEGIN DELETE FROM Vehicle_Class WHERE class_id = NEW.class_id; END");
    // Because the failure comes at commit rather than at one insert, the message names no row. It
    // lists all eleven tables written, in copy order.
    EXPECT_EQ(runtime_error_of(
                  [&]
                  {
                      velmora::copy_demand_reference_tables(settings.input_demand_database_name,
                                                            settings.output_demand_database_name, output);
                  }),
              "DB Error '787: FOREIGN KEY constraint failed' while copying tables: About_Model, Migrations, "
              "Automation_Type, Connectivity_Type, Fuel_Type, Powertrain_Type, Vehicle_Class, Vintage_Type, "
              "Vehicle_Type, EV_Features, Mode into database " +
                  quoted(settings.output_demand_database_name));
    nothing_written();

    // With the input file gone, opening fails. The message names the database's role and its
    // scenario key along with SQLite's error text.
    fs::remove(settings.input_demand_database_name);
    EXPECT_EQ(runtime_error_of([&] { copy(); }),
              "Failed to open database " + quoted(settings.input_demand_database_name) +
                  " (the input demand database, scenario key input_demand_database_name): unable to open "
                  "database file");
}

TEST_F(Scenario_Outputs_Test, AnOutputPathNamingAnInputOrTheOtherOutputIsRefused)
{
    auto input = make_input();
    velmora::io::create_sqlite_database(folder / "input-Supply.sqlite", "Supply");
    const auto demand_rows = rows(input, "SELECT COUNT(*) FROM Mode");
    // This names the input demand file through a "." component, so the refusal must match the file
    // itself, not its spelling.
    const fs::path same_input = folder.path() / "." / "input-Demand.sqlite";

    struct Case
    {
        fs::path result, demand;
        const char* expected;
    };
    // The cases are: the demand output is the demand input; the result output is the supply input;
    // and both outputs are one file, reached through sub/.. for one of them. Each expected text is
    // looked for inside the error message.
    const Case cases[] = {
        {folder / "r.sqlite", same_input, "output_demand_database_name"},
        {folder / "input-Supply.sqlite", folder / "d.sqlite", "output_result_database_name"},
        {folder / "both.sqlite", folder.path() / "sub" / ".." / "both.sqlite", "the same file"},
    };
    // sub is created so that the path through sub/.. passes through a directory that exists.
    fs::create_directory(folder / "sub");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        settings.output_result_database_name = c.result;
        settings.output_demand_database_name = c.demand;
        const std::string message = runtime_error_of([&] { copy(); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // After a refusal no result database is held, so the refusal comes before an output
        // database is opened.
        EXPECT_FALSE(outputs.output_result_database);
    }
    // The input's Mode rows are unchanged, and neither new output path exists. Refused runs
    // therefore create no file and write nothing into an input.
    EXPECT_EQ(rows(input, "SELECT COUNT(*) FROM Mode"), demand_rows);
    EXPECT_FALSE(fs::exists(folder / "r.sqlite"));
    EXPECT_FALSE(fs::exists(folder / "both.sqlite"));
}

TEST_F(Scenario_Outputs_Test, PathWriterPointsAtTheResultFile)
{
    // The writer is re-pointed twice, so the second call's attribute must replace the first call's
    // attribute.
    velmora::h5::PathWriter writer(1);
    // The step duration is the third argument over the fourth: 6 / 4 = 1.5 here, and 6 / 10 = 0.6
    // below.
    velmora::set_up_path_writer(writer, folder / "run-Result.h5", 6, 4);
    EXPECT_EQ(writer.file_name(), folder / "run-Result.h5");
    EXPECT_EQ(writer.attributes().at("lc_step_duration"), 1.5f);
    velmora::set_up_path_writer(writer, folder / "run-Result.h5", 6, 10);
    EXPECT_EQ(writer.attributes().at("lc_step_duration"), 0.6f);
}

TEST_F(Scenario_Outputs_Test, EnabledCsvOutputsGetTheirHeaders)
{
    // Every switch that opens a CSV or snapshot output is set, so each output's header is checked.
    velmora::Output_File_Switches all;
    for (bool* s :
         {&all.write_network_link_flow, &all.write_network_link_turn_time, &all.write_node_control_state,
          &all.write_output_summary, &all.output_network_moe_for_simulation_interval,
          &all.output_link_moe_for_simulation_interval, &all.output_turn_movement_moe_for_simulation_interval,
          &all.output_network_moe_for_assignment_interval, &all.write_network_snapshots})
        *s = true;
    outputs.open_output_files(folder.path(), all);
    // The path members are filled from the folder even for files that may never be opened, as the
    // next test shows.
    EXPECT_EQ(outputs.output_summary_file_path, folder / "summary.csv");
    EXPECT_EQ(outputs.network_link_flow_file_path, folder / "network_link_flow.csv");
    // The summary header is on disk before the close.
    EXPECT_EQ(read_file(folder / "summary.csv").substr(0, 30), "time,loaded,departed,arrived,i");
    // Every file written whole: no output is incomplete, at the close or after it.
    outputs.close_output_files();
    // Closing a second time must neither report an output as incomplete nor log a warning.
    outputs.close_output_files();
    // check_all returns the quoted paths of outputs whose writing failed and forgets them, so an
    // empty list means every file here was written whole.
    EXPECT_EQ(velmora::Output_Files::check_all(), std::vector<std::string>{});
    EXPECT_EQ(log.str().find("WARN"), std::string::npos) << log.str();

    // These are the whole file contents after opening and closing: each CSV holds only its header
    // line. The snapshots file holds three tab-separated header lines, with no newline after the
    // last one.
    const std::pair<const char*, std::string> expected[] = {
        {"network_link_flow.csv", "time,link,fftt,bwtt,origin_A,origin_D,destination_A,upstream_A,upstream_D,"
                                  "downstream_A,downstream_D,queue_length\n"},
        {"network_link_turn_time.csv",
         "clock,time,node,turn_movement,inbound_link,outbound_link,fftt,inbound_link_fftt,inbound_link_"
         "supply,"
         "outbound_link_supply,inbound_link_origin_arrived_vehicles,outbound_link_origin_arrived_vehicles,"
         "inbound_link_origin_departed_vehicles,outbound_link_origin_departed_vehicles,turn_penalty,green_"
         "time,"
         "capacity,demand,supply,flow,transfered_veicles,avg_turn_penalty,avg_link_turn_time\n"},
        {"node_control_state.csv",
         "time,sim_int,sim_time,node,control_plan_id,control_time,cp_s_time,cp_e_time,n_approaches,cycle_"
         "index,"
         "cycle_length,c_s_time,c_e_time,n_phases,phase,green_s_time,yellow_s_time,red_s_time,phase_end_time,"
         "phase,green_s_time,yellow_s_time,red_s_time,phase_end_time,phase,green_s_time,yellow_s_time,"
         "red_s_time,phase_end_time,phase,green_s_time,yellow_s_time,red_s_time,phase_end_time\n"},
        {"summary.csv",
         "time,loaded,departed,arrived,in_network,switched,VMT,VHT,pax_departed,pax_arrived,pax_in_network,"
         "freight_departed,freight_arrived,freight_in_network,avg_travel_time,delay_inducted_switches,"
         "realtime_inducted_switches,its_inducted_switches,wallclock_time,wallclock_time(ms),simulated_time,"
         "physical_memory_usage,physical_memory_percentage\n"},
        {"realtime_moe_network.csv",
         "clock,time,num_loaded_vehicle,num_departed_vehicle,num_arrived_vehicle,avg_link_time_in_min,"
         "avg_link_speed_in_mph,avg_link_density_in_vpmpl,avg_link_in_volume,avg_link_out_volume,"
         "avg_link_time_ratio,avg_link_speed_ratio,avg_link_density_ratio,avg_link_queue_length,network_vmt,"
         "network_vht,network_cumulative_loaded_vehicles,network_cumulative_departed_vehicles,"
         "network_in_network_vehicles,network_cumulative_arrived_vehicles\n"},
        {"realtime_moe_link.csv",
         "clock,time,link,dbid,direction,unode,dnode,link_type,travel_time_in_min,travel_delay_in_min,"
         "queue_length,speed_in_mph,density_in_vpmpl,in_volume,out_volume,travel_time_ratio,speed_ratio,"
         "density_ratio\n"},
        {"realtime_moe_movement.csv",
         "clock,time,turn_movement,inbound_link,outbound_link,node,turn_penalty_in_min,turn_penalty_sd_in_"
         "min,"
         "inbound_link_turn_time_in_min,outbound_link_turn_time_in_min,movement_flow_rate_in_vphpl\n"},
        {"moe_network.csv",
         "clock,time,num_loaded_vehicle,num_departed_vehicle,num_arrived_vehicle,avg_link_time_in_min,"
         "avg_link_speed_in_mph,avg_link_density_in_vpmpl,avg_link_in_flow_rate_in_vphpl,"
         "avg_link_out_flow_rate_in_vphpl,avg_link_in_volume,avg_link_out_volume,avg_link_time_ratio,"
         "avg_link_speed_ratio,avg_link_density_ratio,avg_link_in_flow_ratio,avg_link_out_flow_ratio,vmt,"
         "vht\n"},
        {"output_network_snapshots",
         "time\t maximum_free_flow_speed\ninbound_link_uuid\t inbound_link_dbid\t inbound_link_direction\t "
         "inbound_link_travel_time\t number_of_movements\nmovement_uuid\t "
         "movement_forward_link_turn_travel_time"},
    };
    // Comparing whole files, not prefixes, shows that opening and closing write nothing beyond the
    // headers.
    for (const auto& [name, header] : expected)
        EXPECT_EQ(read_file(folder / name), header) << name;
}

TEST_F(Scenario_Outputs_Test, DisabledOrUnopenableOutputs)
{
    // With every switch off, the summary path is still set, but no file is created in the folder.
    outputs.open_output_files(folder.path(), {});
    EXPECT_EQ(outputs.output_summary_file_path, folder / "summary.csv");
    EXPECT_TRUE(fs::is_empty(folder.path()));
    outputs.close_output_files();

    // A file that cannot be created is reported, for the later files as for the first ones; the others open.
    fs::create_directory(folder / "network_link_flow.csv");
    fs::create_directory(folder / "moe_network.csv");
    velmora::Output_File_Switches some;
    some.write_network_link_flow = true;
    some.output_network_moe_for_assignment_interval = true;
    some.write_output_summary = true;
    outputs.open_output_files(folder.path(), some);
    // The failed files stay closed while the summary, set up between them, still opens.
    EXPECT_FALSE(outputs.network_link_flow_file.is_open());
    EXPECT_FALSE(outputs.moe_network_file.is_open());
    EXPECT_TRUE(outputs.output_summary_file.is_open());
    for (const char* name : {"network_link_flow.csv", "moe_network.csv"})
        EXPECT_NE(log.str().find("WARN    : Cannot open file - " + quoted(folder / name) + "\n"),
                  std::string::npos)
            << log.str();
    // A file that never opened is an incomplete output, named once; its WARN was the opening's.
    outputs.close_output_files();
    // Files that never opened are returned by check_all as incomplete outputs, each listed once.
    EXPECT_EQ(velmora::Output_Files::check_all(),
              (std::vector<std::string>{quoted(folder / "network_link_flow.csv"), quoted(folder / "moe_network.csv")}));
    // Closing adds no "Cannot write file" warning for them; the "Cannot open" warnings logged
    // while opening remain their only warnings.
    EXPECT_EQ(log.str().find("Cannot write file"), std::string::npos) << log.str();
}

// Outputs whose writing fails (on a device that is always full) are named by their quoted paths, each once
// with one WARN, when the run's outputs are checked; a header's failure shows at once, as it is flushed. An output
// written whole is not named.
TEST_F(Scenario_Outputs_Test, OutputsWhoseWritingFailedAreNamedOnce)
{
    // Writes to /dev/full fail because the device reports that no space is left. The symlinks make
    // two outputs write there, while moe_network.csv is a normal file.
    ASSERT_TRUE(fs::exists("/dev/full")) << "the test writes to /dev/full, a device that is always full";
    fs::create_symlink("/dev/full", folder / "summary.csv");
    fs::create_symlink("/dev/full", folder / "network_link_flow.csv");
    velmora::Output_File_Switches some;
    some.write_network_link_flow = true;
    some.write_output_summary = true;
    some.output_network_moe_for_assignment_interval = true;
    outputs.open_output_files(folder.path(), some);
    const std::string warned = "WARN    : Cannot write file - ";
    // The headers are flushed while opening, so both failures are logged before any data is
    // written. Here network_link_flow comes first, then summary.
    EXPECT_EQ(log.str(), warned + quoted(folder / "network_link_flow.csv") + ": the file is incomplete\n" + warned +
                             quoted(folder / "summary.csv") + ": the file is incomplete\n");
    // A further write and flush to the failed summary must not log a second warning. The loop
    // below checks this by looking for a later repeat.
    outputs.output_summary_file << "a line\n";
    outputs.output_summary_file.flush();
    // Another text output of the run, reported twice by its writer.
    const fs::path group_file = folder / "moe_analyze_link_group_0.csv";
    // Another text output is reported as failed twice, and it must still be named once.
    velmora::Output_Files::failed(group_file);
    velmora::Output_Files::failed(group_file);

    const std::vector<std::string> incomplete{quoted(folder / "network_link_flow.csv"), quoted(folder / "summary.csv"),
                                              quoted(group_file)};
    outputs.close_output_files();
    // The first check returns the three paths in the order shown. The second check returns none,
    // because the first one forgets what it returned.
    EXPECT_EQ(velmora::Output_Files::check_all(), incomplete);
    EXPECT_EQ(velmora::Output_Files::check_all(), std::vector<std::string>{});
    EXPECT_FALSE(outputs.network_link_flow_file.is_open());
    for (const auto& name : incomplete)
    {
        // Each path's warning is found once, and searching again from just after it finds no
        // second one.
        const std::size_t first = log.str().find(warned + name + ": the file is incomplete\n");
        EXPECT_NE(first, std::string::npos) << name << "\n" << log.str();
        EXPECT_EQ(log.str().find(warned + name, first + 1), std::string::npos) << name << "\n" << log.str();
    }
    // The normal file still gets its header, so a failure on one output does not stop the others.
    EXPECT_EQ(read_file(folder / "moe_network.csv").substr(0, 11), "clock,time,");
}

TEST_F(Scenario_Outputs_Test, InputFilesOpenOrStopTheRun)
{
    velmora::Input_File_Settings s;
    // The network file is missing while the link file exists. The link stream stays closed after
    // the error, so a missing network file stops the opening before the link file is opened.
    s.compare_with_historic_moe = true;
    s.historic_network_moe_file_path_name = folder / "historic_realtime_moe_network.csv";
    s.historic_link_moe_file_path_name =
        scenario_test::write_file(folder / "historic_moe_link.csv", "header\n1,2\n");
    EXPECT_EQ(runtime_error_of([&] { outputs.open_input_files(s); }),
              "compare_with_historic_moe is enabled but reference network MOE file " +
                  quoted(s.historic_network_moe_file_path_name) + " cannot be openned.");
    EXPECT_FALSE(outputs.historic_link_moe_file.is_open());

    // Now the network file exists but is empty, so the failure moves on to the missing snapshots
    // file.
    scenario_test::write_file(s.historic_network_moe_file_path_name, "");
    s.read_network_snapshots = true;
    s.routing_with_snapshots = true;
    s.input_network_snapshots_file_path_name = folder / "input_network_snapshots";
    s.read_normal_day_link_moe = true;
    s.normal_day_link_moe_file_path_name = scenario_test::write_file(folder / "normal_day_moe_link.csv", "");
    EXPECT_EQ(runtime_error_of([&] { outputs.open_input_files(s); }),
              "read_network_snapshots/routing_with_snapshots is enabled but network snapshots file " +
                  quoted(s.input_network_snapshots_file_path_name) + " cannot be opened.");

    // A new Scenario_Outputs is used for the opening that succeeds.
    Scenario_Outputs fresh;
    scenario_test::write_file(s.input_network_snapshots_file_path_name, "snap\n");
    fresh.open_input_files(s);
    std::string line;
    // The link file is "header\n1,2\n" and its first getline gives "1,2", so opening has already
    // read past the header line.
    std::getline(fresh.historic_link_moe_file, line);
    EXPECT_EQ(line, "1,2");
    EXPECT_TRUE(fresh.normal_day_link_moe_file.is_open());
    // Loading link groups is not enabled, so that stream is not opened.
    EXPECT_FALSE(fresh.analyze_link_groups_file.is_open());

    // Resetting the settings clears every earlier flag, so only the link-groups file is required
    // in this case.
    s = {};
    s.load_analyze_link_groups_from_file = true;
    s.analyze_link_groups_file_path_name = folder / "analyze_link_groups";
    EXPECT_EQ(runtime_error_of([&] { fresh.open_input_files(s); }),
              "load_analyze_link_groups_from_file is enabled but analyze link groups file " +
                  quoted(s.analyze_link_groups_file_path_name) + " cannot be openned.");
}

// A directory opens as a stream that reads nothing: it is refused by name.
TEST_F(Scenario_Outputs_Test, InputFileThatIsADirectoryStopsTheRun)
{
    velmora::Input_File_Settings s;
    s.load_analyze_link_groups_from_file = true;
    // A directory passes an existence check but reads nothing, so it is refused with its own
    // message for both kinds of input file.
    s.analyze_link_groups_file_path_name = folder.path();
    EXPECT_EQ(runtime_error_of([&] { outputs.open_input_files(s); }),
              "load_analyze_link_groups_from_file is enabled but analyze link groups file " + quoted(folder.path()) +
                  " is a directory, not a file.");
    s = {};
    s.read_network_snapshots = true;
    s.input_network_snapshots_file_path_name = folder.path();
    EXPECT_EQ(runtime_error_of([&] { outputs.open_input_files(s); }),
              "read_network_snapshots/routing_with_snapshots is enabled but network snapshots file " +
                  quoted(folder.path()) + " is a directory, not a file.");
    // The refusal leaves the snapshot stream closed.
    EXPECT_FALSE(outputs.input_network_snapshots_file.is_open());
}

// Opening a named pipe would wait for a writer: it is refused by name before the opening.
TEST_F(Scenario_Outputs_Test, InputFileThatIsANamedPipeStopsTheRun)
{
    velmora::Input_File_Settings s;
    s.read_network_snapshots = true;
    s.input_network_snapshots_file_path_name = folder.path() / "pipe";
    // A FIFO is made at the snapshots path, with mode 0644.
    ASSERT_EQ(::mkfifo(s.input_network_snapshots_file_path_name.c_str(), 0644), 0);
    // Held open for writing, so that an opening that is not refused does not wait.
    const int writer = ::open(s.input_network_snapshots_file_path_name.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // The FIFO is refused as not a regular file, and the stream stays closed.
    EXPECT_EQ(runtime_error_of([&] { outputs.open_input_files(s); }),
              "read_network_snapshots/routing_with_snapshots is enabled but network snapshots file " +
                  quoted(s.input_network_snapshots_file_path_name) + " is not a regular file.");
    EXPECT_FALSE(outputs.input_network_snapshots_file.is_open());
    ::close(writer);
}
} // namespace
