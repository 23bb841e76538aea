// The Freight schema and its record classes: the stored table texts, re-creation over a Freight database,
// creation without the drop phase, migration, and how the keyless records convert what other software
// stored.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Logger.h"
#include "io/Database.h"
#include "io/Freight-odb.h"
#include "supply_test_support.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
namespace freight = velmora::io::freight;
using supply_test::column_texts;
using supply_test::read_all;
using supply_test::single_text;
using velmora::io::create_sqlite_database;
using velmora::io::db_handle;

namespace
{
// The 22 tables in creation order, as the file must store them.
const std::vector<std::string> freight_texts = {
    "CREATE TABLE \"About_Model\" (\n"
    "  \"infoname\" TEXT NOT NULL DEFAULT '',\n"
    "  \"infovalue\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"Migrations\" (\n"
    "  \"migration_id\" TEXT NOT NULL DEFAULT '',\n"
    "  \"description\" TEXT NOT NULL DEFAULT '',\n"
    "  \"applied_at\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"Naics_Landuses\" (\n"
    "  \"naics\" INTEGER NULL DEFAULT 0,\n"
    "  \"land_use\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"County_Skims\" (\n"
    "  \"county_orig\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"county_dest\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"gcd_miles\" REAL NULL DEFAULT 0,\n"
    "  \"hwy_miles\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Railport\" (\n"
    "  \"railport\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"name\" TEXT NOT NULL DEFAULT '',\n"
    "  \"capacity\" REAL NULL DEFAULT 0,\n"
    "  \"x\" REAL NULL DEFAULT 0,\n"
    "  \"y\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Railport_Locations\" (\n"
    "  \"railport\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"location\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Rail_Operator\" (\n"
    "  \"rail_operator\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"name\" TEXT NOT NULL DEFAULT '',\n"
    "  \"short_name\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"Rail_Operator_Counties\" (\n"
    "  \"rail_operator\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"county\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Rail_Operator_Railports\" (\n"
    "  \"rail_operator\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"railport\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Airport\" (\n"
    "  \"airport\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"x\" REAL NULL DEFAULT 0,\n"
    "  \"y\" REAL NULL DEFAULT 0,\n"
    "  \"name\" TEXT NOT NULL DEFAULT '',\n"
    "  \"capacity\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Airport_Locations\" (\n"
    "  \"airport\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"location\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Truck_Poe\" (\n"
    "  \"internal_county\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"external_county\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"location\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"International_Port\" (\n"
    "  \"international_port\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"name\" TEXT NOT NULL DEFAULT '',\n"
    "  \"county\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"x\" REAL NULL DEFAULT 0,\n"
    "  \"y\" REAL NULL DEFAULT 0,\n"
    "  \"imports\" REAL NULL DEFAULT 0,\n"
    "  \"exports\" REAL NULL DEFAULT 0,\n"
    "  \"is_rail\" INTEGER NOT NULL,\n"
    "  \"is_air\" INTEGER NOT NULL)",
    "CREATE TABLE \"International_Port_Locations\" (\n"
    "  \"international_port\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"location\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Establishment\" (\n"
    "  \"establishment\" INTEGER NULL DEFAULT 0,\n"
    "  \"firm\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"naics\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"county\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"employees\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"medium_duty_trucks\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"heavy_duty_trucks\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"production\" REAL NULL DEFAULT 0,\n"
    "  \"consumption\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Firm\" (\n"
    "  \"firm\" INTEGER NULL DEFAULT 0,\n"
    "  \"naics\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"total_establishments\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"total_employees\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"dc_total_area\" REAL NULL DEFAULT 0,\n"
    "  \"revenue\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Trade_Flow\" (\n"
    "  \"trade_pair\" INTEGER NULL DEFAULT 0,\n"
    "  \"supplier\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"receiver\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"commodity\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"annual_demand\" REAL NULL DEFAULT 0,\n"
    "  \"trade_type\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"external_zone\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Shipment\" (\n"
    "  \"shipment\" INTEGER NULL DEFAULT 0,\n"
    "  \"trade_pair\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"mode\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"total_cost\" REAL NULL DEFAULT 0,\n"
    "  \"shipment_size\" REAL NULL DEFAULT 0,\n"
    "  \"order_interval\" REAL NULL DEFAULT 0,\n"
    "  \"use_distribution\" INTEGER NOT NULL,\n"
    "  \"is_in_simulation_day\" INTEGER NOT NULL,\n"
    "  \"is_sampled\" INTEGER NOT NULL)",
    "CREATE TABLE \"Shipment_Legs\" (\n"
    "  \"carrier\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"carrier_location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"shipment\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"leg\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"truckload\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"leg_type\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"origin_location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"destination_location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"truckload_size\" REAL NULL DEFAULT 0)",
    "CREATE TABLE \"Delivery\" (\n"
    "  \"tour\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"leg\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"origin_location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"destination_location\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"volume\" REAL NULL DEFAULT 0,\n"
    "  \"is_e_commerce\" INTEGER NOT NULL,\n"
    "  \"pickup_trip\" INTEGER NOT NULL,\n"
    "  \"off_hour_delivery\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Shipment_Delivery\" (\n"
    "  \"shipment\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"shipment_leg\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"tour\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"tour_leg\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE \"Port_Share\" (\n"
    "  \"port\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"shipment\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"leg\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"weight\" REAL NULL DEFAULT 0,\n"
    "  \"mode\" INTEGER NOT NULL DEFAULT 0)",
};

// The stored texts of the file's tables and indexes other than the version table and "Unrelated".
std::vector<std::string> stored_texts(db_handle& db)
{
    // Excludes SQLite's internal objects as well as the version table and the test's own
    // "Unrelated" table. Ordering by rowid follows the order in which objects were added to
    // sqlite_master, so the result can be compared element by element with freight_texts. Any
    // index or extra table in the Freight schema would show up here and break that comparison.
    return column_texts(db, "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                            "AND name NOT IN ('schema_version', 'Unrelated') ORDER BY rowid");
}

// Each row is flattened to "name,version,migration", for example "Freight,2,0". Sorting by name
// keeps the expected vectors stable when another schema's row is present.
std::vector<std::string> version_rows(db_handle& db)
{
    return column_texts(
        db, "SELECT name || ',' || version || ',' || migration FROM schema_version ORDER BY name");
}

// Each test gets its own temp_folder, and file() places every database inside it, so tests never
// share a file.
class Freight : public ::testing::Test
{
protected:
    // Test logging is set up before any database is created, because creation and migration may
    // log.
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    // A Freight database with a row in some tables, an unrelated table and another schema's version row.
    db_handle populated(const std::filesystem::path& path)
    {
        // Creating the schema first means the rows below go into the real Freight tables.
        auto db = create_sqlite_database(path, "Freight");
        // Port_Share takes DEFAULT VALUES because every one of its columns has a default. Shipment
        // must be given all nine values because its three flag columns have none. Setting
        // Freight's version to 1 lets later tests tell a re-created schema (version 2) from one
        // left untouched (still 1). The 'Other' row and the "Unrelated" table must survive any
        // re-creation of Freight.
        for (const char* sql :
             {"INSERT INTO \"About_Model\" VALUES ('a', 'b')", "INSERT INTO \"Port_Share\" DEFAULT VALUES",
              "INSERT INTO \"Shipment\" VALUES (1, 2, 3, 4, 5, 6, 0, 1, 0)",
              "CREATE TABLE \"Unrelated\" (v TEXT)", "INSERT INTO \"Unrelated\" VALUES ('kept')",
              "INSERT INTO \"schema_version\" VALUES ('Other', 7, 0)",
              "UPDATE \"schema_version\" SET \"version\" = 1 WHERE \"name\" = 'Freight'"})
            db->execute(sql);
        // The handle stays open for callers such as the drop-phase test. The re-creation test
        // discards it and reopens the same file.
        return db;
    }

    // Two checks are made: the stored texts match freight_texts exactly, and every Freight table
    // holds no rows.
    void expect_empty_schema(db_handle& db)
    {
        EXPECT_EQ(stored_texts(db), freight_texts);
        for (const auto& text : freight_texts)
        {
            // Every text begins with CREATE TABLE and an opening quote, which is 14 characters, so
            // the name runs from index 14 to the next quote. For example, in "CREATE TABLE
            // \"Firm\" (" the closing quote is at 18, giving substr(14, 4), which is "Firm".
            const auto name = text.substr(14, text.find('"', 14) - 14);
            // Streaming the name labels a failure with the table that still holds rows.
            EXPECT_EQ(single_text(db, "SELECT COUNT(*) FROM \"" + name + "\""), "0") << name;
        }
    }

    velmora::test::temp_folder folder;
};

// On a fresh file, creation alone must produce the 22 tables, no indexes and one version row.
TEST_F(Freight, CreatedOnANewFileWithTheExactStoredTexts)
{
    auto db = create_sqlite_database(file("new-Freight.sqlite"), "Freight");
    // Asserting the count first stops the test if the expected list itself has been edited
    // wrongly.
    ASSERT_EQ(freight_texts.size(), 22u);
    expect_empty_schema(db);
    // Indexes belonging to schema_version are left out of the count. Only indexes on Freight
    // tables are required to be absent.
    EXPECT_EQ(
        single_text(
            db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name <> 'schema_version'"),
        "0");
    // A new file carries only Freight's row, at version 2 with migration 0.
    EXPECT_EQ(version_rows(db), std::vector<std::string>{"Freight,2,0"});
}

TEST_F(Freight, RecreatedOverAFreightDatabaseLeavingOtherTablesAndRows)
{
    const auto path = file("run-Freight.sqlite");
    // The returned handle is dropped at the end of this statement, before the file is opened
    // again.
    populated(path);
    // Creating over an existing Freight file drops and re-creates its tables. This empties
    // About_Model, Port_Share and Shipment and resets Freight's version from 1 to 2.
    auto db = create_sqlite_database(path, "Freight");
    expect_empty_schema(db);
    // The 'Other' row at version 7 is kept, so re-creation rewrites only Freight's own version
    // row.
    EXPECT_EQ(version_rows(db), (std::vector<std::string>{"Freight,2,0", "Other,7,0"}));
    EXPECT_EQ(single_text(db, "SELECT v FROM \"Unrelated\""), "kept");
}

TEST_F(Freight, CreationWithoutTheDropPhaseFailsAtTheFirstTable)
{
    auto db = populated(file("run-Freight.sqlite"));
    // The transaction wraps the failing creation so that the commit below can show that nothing
    // partial was written.
    orm::transaction t(*db);
    try
    {
        // Passing false skips the drop phase. About_Model is the first table created and already
        // exists, so SQLite refuses it before any other table is touched.
        orm::schema_catalog::create_schema(*db, "Freight", false);
        ADD_FAILURE() << "created over existing tables";
    }
    catch (const orm::database_exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("table \"About_Model\" already exists"), std::string::npos)
            << e.what();
    }
    // After the refusal, Freight's version is still 1 and Port_Share still holds the row that
    // populated() inserted.
    t.commit();
    EXPECT_EQ(version_rows(db), (std::vector<std::string>{"Freight,1,0", "Other,7,0"}));
    EXPECT_EQ(single_text(db, "SELECT COUNT(*) FROM \"Port_Share\""), "1");
}

TEST_F(Freight, AVersionOneDatabaseMigrates)
{
    // A bare database is opened without create_sqlite_database, so the file holds only the version
    // table and a Freight row at version 1.
    auto db = std::make_shared<orm::database>(file("v1.sqlite").string(),
                                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->execute(orm::record_schema::version_table_statement());
    db->execute("INSERT INTO \"schema_version\" VALUES ('Freight', 1, 0)");
    orm::transaction t(*db);
    // Migrating from version 1 must end with the same 22 empty tables, in the same order and with
    // the same texts, as a fresh creation.
    orm::schema_catalog::migrate(*db, "Freight");
    t.commit();
    expect_empty_schema(db);
    EXPECT_EQ(version_rows(db), std::vector<std::string>{"Freight,2,0"});
}

// Rows stored by other software: NULLs, integers at the 32-bit limits (one beyond is refused), flags other
// than 0 and 1.
TEST_F(Freight, RecordsReadWhatOtherSoftwareStored)
{
    // Two tables are replaced with looser declarations. Naics_Landuses loses its NOT NULL and
    // defaults, and International_Port has untyped columns, so NULL text and the flag value 2 can
    // be stored. Shipment keeps its own table, where the shipment and total_cost columns already
    // accept NULL.
    auto db = create_sqlite_database(file("in-Freight.sqlite"), "Freight");
    // Texts may be NULL where other software declared its tables more loosely.
    for (const char* sql :
         {"DROP TABLE \"Naics_Landuses\"", "CREATE TABLE \"Naics_Landuses\" (naics INTEGER, land_use TEXT)",
          "INSERT INTO \"Naics_Landuses\" VALUES (NULL, NULL), (2147483647, 'IND'), (-2147483648, 'COM')",
          "DROP TABLE \"International_Port\"",
          "CREATE TABLE \"International_Port\" (international_port, name, county, x, y, imports, exports, "
          "is_rail, is_air)",
          "INSERT INTO \"International_Port\" VALUES (1, NULL, 2, NULL, 1.5, 0, 0, 2, 0)",
          "INSERT INTO \"Shipment\" VALUES (NULL, 1, 2, NULL, 0, 0, 5, -1, 0)"})
        db->execute(sql);

    // The NULL row reads as naics 0 and an empty land_use. Both 32-bit limits are read back
    // unchanged.
    const auto landuses = read_all<freight::Naics_Landuses>(db);
    ASSERT_EQ(landuses.size(), 3u);
    EXPECT_EQ(landuses[0]->naics, 0);
    EXPECT_EQ(landuses[0]->land_use, "");
    EXPECT_EQ(landuses[1]->naics, 2147483647);
    EXPECT_EQ(landuses[2]->naics, -2147483648);
    const auto ports = read_all<freight::International_Port_DB>(db);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0]->name, "");
    // A NULL REAL column is read as NaN. A flag stored as 2 reads as true and 0 as false.
    EXPECT_TRUE(std::isnan(ports[0]->x));
    EXPECT_EQ(ports[0]->y, 1.5);
    EXPECT_TRUE(ports[0]->is_rail);
    EXPECT_FALSE(ports[0]->is_air);
    const auto shipments = read_all<freight::Shipment_DB>(db);
    ASSERT_EQ(shipments.size(), 1u);
    // A NULL shipment number reads as 0, and the flags 5 and -1 both read as true.
    EXPECT_EQ(shipments[0]->shipment, 0);
    EXPECT_TRUE(std::isnan(shipments[0]->total_cost));
    EXPECT_TRUE(shipments[0]->use_distribution);
    EXPECT_TRUE(shipments[0]->is_in_simulation_day);
    EXPECT_FALSE(shipments[0]->is_sampled);

    // Written back: NaN as NULL, flags as 1 or 0, the same record twice as two rows, no NULL text.
    orm::transaction t(*db);
    // These records have no key, so each persist inserts a new row and leaves the original row as
    // stored. Persisting the same object twice therefore adds two identical rows.
    db->persist(shipments[0]);
    db->persist(shipments[0]);
    db->persist(ports[0]);
    // In SQL, NULL != 'IND' is not true, so only the 'COM' row is deleted. The row with NULL
    // land_use survives, which gives a count of 1.
    EXPECT_EQ(db->erase_query<freight::Naics_Landuses>(orm::col(&freight::Naics_Landuses::land_use) != "IND"),
              1u);
    t.commit();
    // quote() shows NULL apart from an empty text. The original row keeps NULL, NULL, 5 and -1.
    // The two persisted rows have shipment 0, NaN written as NULL, and the flags normalised to 1.
    EXPECT_EQ(column_texts(db,
                           "SELECT quote(shipment) || ',' || quote(total_cost) || ',' || use_distribution || "
                           "',' || is_in_simulation_day FROM \"Shipment\" ORDER BY rowid"),
              (std::vector<std::string>{"NULL,NULL,5,-1", "0,NULL,1,1", "0,NULL,1,1"}));
    // The written-back port stores an empty name instead of NULL, NaN x as NULL, and is_rail as 1.
    EXPECT_EQ(column_texts(db, "SELECT quote(name) || ',' || quote(x) || ',' || is_rail FROM "
                               "\"International_Port\" ORDER BY rowid"),
              (std::vector<std::string>{"NULL,NULL,2", "'',NULL,1"}));
    EXPECT_EQ(column_texts(db, "SELECT land_use FROM \"Naics_Landuses\" ORDER BY rowid"),
              (std::vector<std::string>{"NULL", "IND"}));

    // 4294967297 is 2^32 + 1, far outside the 32-bit range, and the loose table accepts it.
    db->execute("INSERT INTO \"Naics_Landuses\" VALUES (4294967297, 'IND')");
    try
    {
        // A single out-of-range row makes the whole read throw, so no partial result is returned.
        read_all<freight::Naics_Landuses>(db);
        ADD_FAILURE() << "a NAICS code beyond 32 bits was read";
    }
    catch (const orm::value_out_of_range& e)
    {
        // The message names the table, the column, the stored value and the allowed range.
        EXPECT_STREQ(e.what(),
                     "Naics_Landuses row holds naics 4294967297, which is outside -2147483648..2147483647");
    }
}

// The flag columns have no default: a row that leaves one out is refused.
TEST_F(Freight, FlagColumnsMustBeGiven)
{
    auto db = create_sqlite_database(file("in-Freight.sqlite"), "Freight");
    // Each insert leaves out exactly one flag column, the one named beside it. Delivery's
    // off_hour_delivery has a default, so leaving it out does not matter.
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO \"Shipment\" (\"use_distribution\", \"is_in_simulation_day\") VALUES (0, 0)",
         "Shipment.is_sampled"},
        {"INSERT INTO \"Delivery\" (\"is_e_commerce\") VALUES (1)", "Delivery.pickup_trip"},
        {"INSERT INTO \"International_Port\" (\"is_rail\") VALUES (1)", "International_Port.is_air"},
    };
    for (const auto& [sql, column] : cases)
    {
        // The trace tags any failure with the column under test.
        SCOPED_TRACE(column);
        try
        {
            db->execute(sql);
            ADD_FAILURE() << "stored";
        }
        catch (const orm::database_exception& e)
        {
            // SQLite reports the failure as "NOT NULL constraint failed:" followed by
            // table.column, which identifies the missing flag.
            EXPECT_NE(std::string(e.what()).find(std::string("NOT NULL constraint failed: ") + column),
                      std::string::npos)
                << e.what();
        }
    }
    // The mapping always writes them.
    orm::transaction t(*db);
    // A default-constructed Delivery is persisted to show that the mapping supplies both flag
    // columns itself.
    db->persist(freight::Delivery());
    t.commit();
    // A default Delivery stores 0 for both flags and -1 for off_hour_delivery, and the three
    // values concatenate to "00-1".
    EXPECT_EQ(single_text(db, "SELECT is_e_commerce || pickup_trip || off_hour_delivery FROM \"Delivery\""),
              "00-1");
}
} // namespace
