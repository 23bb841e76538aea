// The output Freight database at start: created and filled from the input Freight database only with the
// freight model, every table row for row (with the conversions of the records), the tables the model makes
// itself left empty, read and write failures, and output paths that would overwrite an input.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <sqlite3.h>

#include "Scenario_Test_Support.h"
#include "core/Logger.h"
#include "core/log_capture.h"
#include "io/Database.h"
#include "scenario_manager/Scenario_Outputs.h"

namespace fs = std::filesystem;
using scenario_test::quoted;
using scenario_test::runtime_error_of;

namespace
{
// The 22 tables in the order of creation.
const char* const freight_tables[] = {"About_Model",
                                      "Migrations",
                                      "Naics_Landuses",
                                      "County_Skims",
                                      "Railport",
                                      "Railport_Locations",
                                      "Rail_Operator",
                                      "Rail_Operator_Counties",
                                      "Rail_Operator_Railports",
                                      "Airport",
                                      "Airport_Locations",
                                      "Truck_Poe",
                                      "International_Port",
                                      "International_Port_Locations",
                                      "Establishment",
                                      "Firm",
                                      "Trade_Flow",
                                      "Shipment",
                                      "Shipment_Legs",
                                      "Delivery",
                                      "Shipment_Delivery",
                                      "Port_Share"};

// Tables the output leaves empty when synthesize_b2b_demand is on.
const std::vector<std::string> b2b_demand_tables = {"Establishment", "Shipment", "Shipment_Legs",
                                                    "Port_Share"};
// Tables the output leaves empty when model_b2b_delivery is on.
const std::vector<std::string> b2b_delivery_tables = {"Delivery", "Shipment_Delivery"};

// Every row of a table in storage order, its values quoted as SQL literals and joined by commas.
std::vector<std::string> rows_of(const fs::path& file, const std::string& table)
{
    // Opened read-only, so a check never creates or changes a database. A failed open is a
    // non-fatal test failure.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    sqlite3_stmt* names = nullptr;
    std::string columns;
    // Collects the column names in declaration order to build one expression, quote("a") || ',' ||
    // quote("b") and so on, so a row reads back as one string such as 3,'','BN'.
    sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &names,
                       nullptr);
    // The separator is left off before the first column.
    while (sqlite3_step(names) == SQLITE_ROW)
        columns += std::string(columns.empty() ? "" : " || ',' || ") + "quote(\"" +
                   reinterpret_cast<const char*>(sqlite3_column_text(names, 0)) + "\")";
    sqlite3_finalize(names);
    sqlite3_stmt* s = nullptr;
    // Ordered by rowid, so rows compare in insertion order. A missing table has no columns, which
    // leaves an empty select list, and the prepare fails with the table named.
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid").c_str(),
                                 -1, &s, nullptr),
              SQLITE_OK)
        << table << ": " << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Each test builds its own settings and outputs, and open may be called on them more than once.
class Freight_Copy : public ::testing::Test
{
protected:
    // Debug priority lets the info and debug lines reach Log_Capture. Every path lies inside the
    // temporary folder. Only the input demand database is written here, and the freight model
    // stays on unless a test turns it off.
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        log4cpp::Category::getRoot().setPriority(log4cpp::Priority::DEBUG);
        settings.input_demand_database_name = folder / "input-Demand.sqlite";
        settings.output_result_database_name = folder / "run-Result.sqlite";
        settings.output_demand_database_name = folder / "run-Demand.sqlite";
        settings.other_input_databases = {{"input_supply_database_name", folder / "input-Supply.sqlite"}};
        settings.use_freight_model = true;
        settings.input_freight_database_name = folder / "input-Freight.sqlite";
        settings.output_freight_database_name = folder / "run-Freight.sqlite";
        scenario_test::write_demand_database(settings.input_demand_database_name);
    }

    // An input Freight database with rows in every table but Truck_Poe, some of them as only other software
    // writes them: NULL texts (in tables declared more loosely), integers at the 32-bit limit, a flag of 2, a
    // duplicate row.
    void make_input()
    {
        // Starts from the Freight schema. The two DROP and CREATE pairs replace Naics_Landuses and
        // Rail_Operator with declarations loose enough to hold NULL texts.
        auto db = velmora::io::create_sqlite_database(settings.input_freight_database_name, "Freight");
        for (const char* sql :
             {"INSERT INTO About_Model VALUES ('model', 'freight'), ('model', 'freight')",
              "INSERT INTO Migrations VALUES ('m1', 'first', '2024-01-01')",
              "DROP TABLE Naics_Landuses",
              "CREATE TABLE Naics_Landuses (naics INTEGER, land_use TEXT)",
              "INSERT INTO Naics_Landuses VALUES (NULL, NULL), (2147483647, 'IND'), (-7, 'COM')",
              "INSERT INTO County_Skims VALUES (17031, 17043, 20.5, NULL)",
              "INSERT INTO Railport VALUES (1, 'Yard', 100.25, -87.6, 41.8)",
              "INSERT INTO Railport_Locations VALUES (1, 55)",
              "DROP TABLE Rail_Operator",
              "CREATE TABLE Rail_Operator (rail_operator, name, short_name)",
              "INSERT INTO Rail_Operator VALUES (3, NULL, 'BN')",
              "INSERT INTO Rail_Operator_Counties VALUES (3, 17031)",
              "INSERT INTO Rail_Operator_Railports VALUES (3, 1)",
              "INSERT INTO Airport VALUES (4, -87.9, 41.9, 'ORD', NULL)",
              "INSERT INTO Airport_Locations VALUES (4, 66)",
              "INSERT INTO International_Port VALUES (5, 'Port', 17031, 1.5, 2.5, 1000, 2000, 2, 0)",
              "INSERT INTO International_Port_Locations VALUES (5, 77)",
              "INSERT INTO Establishment VALUES (NULL, 9, 42, 17031, 88, 10, 1, 2, 3.5, NULL)",
              "INSERT INTO Firm VALUES (9, 42, 1, 10, NULL, 1e6)",
              "INSERT INTO Trade_Flow VALUES (11, 9, 10, 3, 5000.5, 1, 0)",
              "INSERT INTO Shipment VALUES (12, 11, 1, 99.5, 10, 7, 0, 1, 5)",
              "INSERT INTO Shipment_Legs VALUES (13, 14, 12, 0, 1, 2, 88, 89, 20.25)",
              "INSERT INTO Delivery VALUES (15, 0, 88, 89, NULL, 1, 0, 0)",
              "INSERT INTO Shipment_Delivery VALUES (12, 0, 15, 0)",
              "INSERT INTO Port_Share VALUES (5, 12, 0, 0.5, 2)"})
            db->execute(sql);
    }

    // The rows the copy must write: the input rows, with what the records make of other software's values.
    std::vector<std::string> expected_rows(const std::string& table)
    {
        // NULL integers become 0 and NULL texts become '', so the first Naics_Landuses row reads
        // 0,''.
        if (table == "Naics_Landuses")
            return {"0,''", "2147483647,'IND'", "-7,'COM'"};
        if (table == "Rail_Operator")
            return {"3,'','BN'"};
        // The flag of 2 comes out as 1, and 1000 and 2000 come back as reals, quoted 1000.0 and
        // 2000.0.
        if (table == "International_Port")
            return {"5,'Port',17031,1.5,2.5,1000.0,2000.0,1,0"};
        // The leading NULL of Establishment becomes 0, while its last NULL is kept.
        if (table == "Establishment")
            return {"0,9,42,17031,88,10,1,2,3.5,NULL"};
        // The last field, 5, becomes 1, and 10 and 7 come back as reals.
        if (table == "Shipment")
            return {"12,11,1,99.5,10.0,7.0,0,1,1"};
        // Every other table must match the input exactly, including the duplicate About_Model row.
        return rows_of(settings.input_freight_database_name, table);
    }

    // Runs the whole opening step on the shared settings; tests change the settings and call it
    // again.
    void open() { outputs.open_output_databases(settings); }

    scenario_test::Temporary_Folder folder;
    velmora::Output_Database_Settings settings;
    velmora::Scenario_Outputs outputs;
};

TEST_F(Freight_Copy, WithoutTheFreightModelNoFreightDatabaseIsTouched)
{
    // The b2b flags are on and the input path names no file, so any step that touched freight
    // would show.
    settings.use_freight_model = false;
    settings.synthesize_b2b_demand = true;
    settings.model_b2b_delivery = true;
    settings.input_freight_database_name = folder / "missing-Freight.sqlite";
    Log_Capture log;
    open();
    // The output freight database has neither a handle nor a file.
    EXPECT_FALSE(outputs.output_freight_database);
    EXPECT_FALSE(fs::exists(settings.output_freight_database_name));
    // Opening did not create the missing input.
    EXPECT_FALSE(fs::exists(settings.input_freight_database_name));
    EXPECT_TRUE(outputs.output_demand_database);
    // Each captured message is checked for the lowercase word freight.
    for (const auto& event : log.events())
        EXPECT_EQ(event.message.find("freight"), std::string::npos) << event.message;
}

TEST_F(Freight_Copy, EveryTableIsCopiedRowForRow)
{
    make_input();
    // An earlier output file loses its rows first.
    velmora::io::create_sqlite_database(settings.output_freight_database_name, "Freight")
        ->execute("INSERT INTO Truck_Poe VALUES (1, 2, 3)");
    Log_Capture log;
    open();
    ASSERT_TRUE(outputs.output_freight_database);
    for (const char* table : freight_tables)
        EXPECT_EQ(rows_of(settings.output_freight_database_name, table), expected_rows(table)) << table;
    // Truck_Poe had no input rows, so the row written before open is gone.
    EXPECT_TRUE(rows_of(settings.output_freight_database_name, "Truck_Poe").empty());
    // schema_version is not in freight_tables and holds one row.
    EXPECT_EQ(rows_of(settings.output_freight_database_name, "schema_version"),
              std::vector<std::string>{"'Freight',2,0"});

    // The two lines follow the demand copy's.
    std::vector<std::string> info;
    // Two passes put the Copying lines ahead of the to output lines, whatever their order in the
    // log; the loop after them checks that order.
    for (const auto& event : log.events())
        if (event.priority == log4cpp::Priority::INFO && event.message.find("Copying") != std::string::npos)
            info.push_back(event.message);
    for (const auto& event : log.events())
        if (event.priority == log4cpp::Priority::INFO &&
            event.message.find(" to output ") != std::string::npos)
            info.push_back(event.message);
    EXPECT_EQ(info,
              (std::vector<std::string>{
                  "Copying tables from  input demand: " + quoted(settings.input_demand_database_name),
                  "Copying tables from  input freight: " + quoted(settings.input_freight_database_name),
                  "                 to output demand: " + quoted(settings.output_demand_database_name),
                  "                 to output freight: " + quoted(settings.output_freight_database_name)}));
    // Each index ends on the last matching event, so the check compares the demand's output line
    // with the freight input line.
    std::size_t demand_line = 0, freight_line = 0;
    for (std::size_t i = 0; i < log.events().size(); ++i)
    {
        if (log.events()[i].message.find("to output demand") != std::string::npos)
            demand_line = i;
        if (log.events()[i].message.find("input freight") != std::string::npos)
            freight_line = i;
    }
    EXPECT_LT(demand_line, freight_line);
}

// The tables the freight model makes itself stay empty, yet must be readable in the input.
TEST_F(Freight_Copy, TablesTheModelMakesAreReadButNotWritten)
{
    // Each case names the tables the output must leave empty; every other table must match
    // expected_rows.
    struct Case
    {
        bool synthesize_b2b_demand, model_b2b_delivery;
        std::vector<std::string> empty;
    };
    const Case cases[] = {
        {true, false, b2b_demand_tables},
        {false, true, b2b_delivery_tables},
        {true,
         true,
         {"Establishment", "Shipment", "Shipment_Legs", "Port_Share", "Delivery", "Shipment_Delivery"}}};
    make_input();
    // open runs again on the same output file for each case, so a table emptied in one case is
    // expected full in the next. Establishment is empty in the first case and full in the second.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.synthesize_b2b_demand << c.model_b2b_delivery);
        settings.synthesize_b2b_demand = c.synthesize_b2b_demand;
        settings.model_b2b_delivery = c.model_b2b_delivery;
        open();
        for (const char* table : freight_tables)
            EXPECT_EQ(rows_of(settings.output_freight_database_name, table),
                      contains(c.empty, table) ? std::vector<std::string>{} : expected_rows(table))
                << table;
    }

    // The message names the table and the input file.
    for (const std::string table : {"Port_Share", "Shipment_Delivery"})
    {
        auto input = velmora::io::open_sqlite_database_single(settings.input_freight_database_name);
        input->execute("ALTER TABLE " + table + " RENAME TO Old_" + table);
        EXPECT_EQ(runtime_error_of([&] { open(); }), "DB Error '1: no such table: " + table +
                                                         "' while reading table " + table + " of database " +
                                                         quoted(settings.input_freight_database_name));
        // Renamed back, so the next table's check fails only on its own name.
        input->execute(std::string("ALTER TABLE Old_") + table + " RENAME TO " + table);
    }
}

TEST_F(Freight_Copy, ReadAndWriteFailuresStopTheRun)
{
    make_input();
    // Dropping a table from the input makes the read fail, and the message names the table and the
    // file.
    velmora::io::open_sqlite_database_single(settings.input_freight_database_name)
        ->execute("DROP TABLE About_Model");
    EXPECT_EQ(runtime_error_of([&] { open(); }),
              "DB Error '1: no such table: About_Model' while reading table About_Model of database " +
                  quoted(settings.input_freight_database_name));
    // Nothing was written: the output keeps the empty tables of its creation.
    EXPECT_TRUE(rows_of(settings.output_freight_database_name, "Migrations").empty());

    // The input is rebuilt from scratch, then given a second Railport_Locations row with location
    // 56.
    fs::remove(settings.input_freight_database_name);
    make_input();
    velmora::io::open_sqlite_database_single(settings.input_freight_database_name)
        ->execute("INSERT INTO Railport_Locations VALUES (2, 56)");
    auto output = velmora::io::create_sqlite_database(settings.output_freight_database_name, "Freight");
    // The trigger rejects only that second row, so the copy fails partway through a table.
    output->execute("CREATE TRIGGER no_second BEFORE INSERT ON Railport_Locations WHEN NEW.location = 56 "
                    "BEGIN SELECT RAISE(ABORT, 'no second'); END");
    EXPECT_EQ(runtime_error_of(
                  [&]
                  {
                      // Called directly on the output handle that carries the trigger, with both
                      // trailing flags false.
                      velmora::copy_freight_tables(settings.input_freight_database_name,
                                                   settings.output_freight_database_name, output, false,
                                                   false);
                  }),
              "DB Error '1811: no second' on row 1 while copying table: Railport_Locations into database " +
                  quoted(settings.output_freight_database_name));
    // The output transaction was not committed.
    EXPECT_TRUE(rows_of(settings.output_freight_database_name, "About_Model").empty());

    fs::remove(settings.input_freight_database_name);
    // With the input gone, the open fails, and the message names the file, its role and its
    // scenario key.
    EXPECT_EQ(runtime_error_of([&] { open(); }),
              "Failed to open database " + quoted(settings.input_freight_database_name) +
                  " (the input freight database, scenario key input_freight_database_name): unable to open "
                  "database file");
}

// An output Freight database naming an input (or another output) would be emptied before the copy reads it.
TEST_F(Freight_Copy, AnOutputPathNamingAnInputIsRefusedBeforeAnythingIsDropped)
{
    make_input();
    // The supply file must exist for its case to name a real file.
    velmora::io::create_sqlite_database(folder / "input-Supply.sqlite", "Supply");
    // Kept to show afterwards that the refused runs left the input untouched.
    const auto freight_rows = rows_of(settings.input_freight_database_name, "About_Model");
    struct Case
    {
        fs::path output;
        const char* expected;
    };
    // Spellings that differ but name the same file, through . or sub/.., must be refused just as
    // plain equal paths are, and an output may not name another output either.
    const Case cases[] = {
        {folder.path() / "." / "input-Freight.sqlite", "input_freight_database_name"},
        {folder.path() / "sub" / ".." / "input-Supply.sqlite", "input_supply_database_name"},
        {folder / "input-Demand.sqlite", "input_demand_database_name"},
        {folder / "run-Demand.sqlite", "output_demand_database_name and output_freight_database_name"},
    };
    // Created before the loop so that sub/.. resolves to the folder.
    fs::create_directory(folder / "sub");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        settings.output_freight_database_name = c.output;
        // Each message must name both clashing keys.
        const std::string message = runtime_error_of([&] { open(); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("output_freight_database_name"), std::string::npos) << message;
        // The clash is found before the result and freight databases are opened and before any
        // result file is created.
        EXPECT_FALSE(outputs.output_result_database);
        EXPECT_FALSE(outputs.output_freight_database);
        EXPECT_FALSE(fs::exists(settings.output_result_database_name));
    }
    EXPECT_EQ(rows_of(settings.input_freight_database_name, "About_Model"), freight_rows);
    // schema_version in the supply file still holds its one row.
    EXPECT_EQ(rows_of(folder / "input-Supply.sqlite", "schema_version").size(), 1u);
}
} // namespace
