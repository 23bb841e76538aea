// The Demand and Result schemas: stored table texts, creation over populated files, migration, and the record
// classes whose rows the run writes (trips, transit vehicles with their links, zone accessibility) or whose
// conversions differ from the plain ones.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Logger.h"
#include "io/Database.h"
#include "io/Demand-odb.h"
#include "io/Result-odb.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;

namespace
{
// The statements a database file keeps for its tables and indexes, in creation order, one per entry.
std::vector<std::string> golden_statements(const std::string& file)
{
    // The golden files are read from the source tree, not the build folder, so they can be edited
    // next to the tests.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/io/golden/" + file);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> statements;
    std::string text = all.str();
    // Each statement in the golden file must end with ";\n", and that ending is dropped. For
    // "A;\nB;\n" the loop finds end 1, pushes "A", moves to 3, finds end 4, pushes "B", then finds
    // no more. Any text after the last ";\n" is ignored.
    for (std::size_t at = 0, end; (end = text.find(";\n", at)) != std::string::npos; at = end + 2)
        statements.push_back(text.substr(at, end - at));
    return statements;
}

// Returns one string per result row, with the row's columns joined by commas, so a whole query
// result can be compared with one EXPECT_EQ.
std::vector<std::string> strings(db_handle& db, const std::string& sql)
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
            // SQLite turns numbers into text here. A REAL zero comes back as "0.0", and a NULL
            // column gives a null pointer, which is written as "NULL".
            const auto* text = sqlite3_column_text(s, i);
            row += (i ? "," : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
}

// The schema's own tables and indexes as the file stores them, in creation order.
std::vector<std::string> stored_schema(db_handle& db)
{
    // Leaves out SQLite's internal objects, the shared version table and the "Unrelated" table
    // that one test adds. What remains is exactly what the golden file lists, and ORDER BY rowid
    // puts it in creation order.
    return strings(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                       "AND name <> 'schema_version' AND name <> 'Unrelated' ORDER BY rowid");
}

// One schema under test: its catalog name, its golden file, the number of statements that file
// must hold, and a table to fill with a row before the schema is created again.
struct Schema_Case
{
    const char* name;
    const char* golden;
    std::size_t statements; // tables and indexes
    const char* a_table;    // a table that gets a row before the schema is created again
};

// Both tests that use this array loop over it, so every check runs once for Demand and once for
// Result.
const Schema_Case schemas[] = {{"Demand", "demand_schema.sql", 31 + 6, "Fleet"},
                               {"Result", "result_schema.sql", 13 + 1, "Zone_MM_Supply"}};

class Output_Schemas : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }
    velmora::test::temp_folder folder;
};

TEST_F(Output_Schemas, CreatedOverAPopulatedFileWithTheExactStoredTexts)
{
    for (const auto& c : schemas)
    {
        SCOPED_TRACE(c.name);
        const auto path = file(std::string(c.name) + ".sqlite");
        {
            auto db = create_sqlite_database(path, c.name);
            db->execute("CREATE TABLE \"Unrelated\" (v TEXT)");
            db->execute("INSERT INTO \"Unrelated\" VALUES ('kept')");
            db->execute("INSERT INTO \"schema_version\" VALUES ('Other', 7, 0)");
            // The inner block closes this handle before the file is opened again below. The row in
            // a_table is there to show that the second creation leaves that table empty.
            db->execute(std::string("INSERT INTO \"") + c.a_table + "\" DEFAULT VALUES");
            // Lowering the schema's own version row means the second creation must bring it back
            // to 2, while the 'Other' row must stay at 7.
            db->execute("UPDATE \"schema_version\" SET \"version\" = 1 WHERE \"name\" = '" +
                        std::string(c.name) + "'");
        }
        // Creates the schema again over the file that the block above populated. The checks below
        // show that only the schema's own tables are rebuilt and emptied.
        auto db = create_sqlite_database(path, c.name);
        const auto expected = golden_statements(c.golden);
        // Checks the statement count before comparing, so a golden file that lost statements fails
        // here instead of being compared as a shorter list.
        ASSERT_EQ(expected.size(), c.statements);
        EXPECT_EQ(stored_schema(db), expected);
        EXPECT_EQ(strings(db, std::string("SELECT COUNT(*) FROM \"") + c.a_table + "\""),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(strings(db, "SELECT * FROM \"schema_version\" WHERE \"name\" <> 'Other'"),
                  std::vector<std::string>{std::string(c.name) + ",2,0"});
        EXPECT_EQ(strings(db, "SELECT * FROM \"schema_version\" WHERE \"name\" = 'Other'"),
                  std::vector<std::string>{"Other,7,0"});
        EXPECT_EQ(strings(db, "SELECT v FROM \"Unrelated\""), std::vector<std::string>{"kept"});
        // foreign_keys is a per-connection setting. Seeing 1 here shows that the handle from
        // create_sqlite_database has it on, which the deferred-reference test depends on.
        EXPECT_EQ(strings(db, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
    }
}

TEST_F(Output_Schemas, AVersionOneDatabaseMigrates)
{
    for (const auto& c : schemas)
    {
        SCOPED_TRACE(c.name);
        // A bare file holding only the version table and a version-1 row, so whatever tables exist
        // afterwards come from the migration alone.
        auto db = std::make_shared<orm::database>(file(std::string(c.name) + "-v1.sqlite").string(),
                                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db->execute(orm::record_schema::version_table_statement());
        db->execute("INSERT INTO \"schema_version\" VALUES ('" + std::string(c.name) + "', 1, 0)");
        // The migration runs inside an explicit transaction, and its effects are checked only
        // after the commit.
        orm::transaction t(*db);
        orm::schema_catalog::migrate(*db, c.name);
        t.commit();
        // A migrated file must store the same texts as a freshly created one.
        EXPECT_EQ(stored_schema(db), golden_statements(c.golden));
        EXPECT_EQ(strings(db, "SELECT * FROM \"schema_version\""),
                  std::vector<std::string>{std::string(c.name) + ",2,0"});
    }
}

// A demand database of this run, with transactions the tests open themselves.
class Demand_Records : public Output_Schemas
{
protected:
    void SetUp() override
    {
        Output_Schemas::SetUp();
        // Each test gets a new Demand file in its own temp folder, so the ids the database assigns
        // start at 1.
        db = create_sqlite_database(file("run-Demand.sqlite"), "Demand");
    }
    db_handle db;
};

TEST_F(Demand_Records, TripsTakeDatabaseIdsAndNullReferences)
{
    // Because the person was never persisted, the trip's person column is stored as NULL, as the
    // second expected row shows.
    auto nobody = std::make_shared<Person>(); // its id is still in the null state
    std::vector<Trip> trips(2);
    trips[0].trip_id = 7;
    trips[0].trip = 41;
    trips[0].start = 3600.5;
    trips[0].travel_distance = 1234.25;
    trips[1].trip_id = 7;
    trips[1].person = nobody;
    // Both trips set trip_id 7, yet they are stored as 1 and 2, so the caller's key is not used.
    persist_vector(db, trips, "Movement Plans");
    // persist_vector leaves the vector empty, so the trips cannot be read back from it after the
    // call.
    EXPECT_TRUE(trips.empty());
    EXPECT_EQ(strings(db, "SELECT trip_id, trip, start, travel_distance, vehicle, person, path FROM Trip"),
              (std::vector<std::string>{"1,41,3600.5,1234.25,NULL,NULL,-1", "2,-1,0.0,0.0,NULL,NULL,-1"}));

    Trip one;
    orm::transaction t(*db);
    db->persist(one);
    // The id continues after the two rows that persist_vector wrote.
    EXPECT_EQ(one.trip_id, 3);
    // A NULL written by other software in a float column must read back as NaN rather than 0.
    db->execute("UPDATE Trip SET start = NULL WHERE trip_id = 3");
    auto back = db->find<Trip>(3);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->start));
    EXPECT_FALSE(back->vehicle);
    EXPECT_FALSE(back->person);
    t.commit();
}

TEST_F(Demand_Records, ADeferredReferenceFailsTheCommit)
{
    auto ghost = std::make_shared<Vehicle>();
    // No Vehicle row has id 99, so the trip's vehicle column points at nothing.
    ghost->vehicle_id = 99;
    std::vector<Trip> trips(1);
    trips[0].vehicle = ghost;
    orm::transaction t(*db);
    // The persist itself succeeds because the foreign key is checked only at commit.
    db->persist(trips[0]);
    // The failed commit rolls the insert back, leaving Trip with no rows.
    EXPECT_THROW(t.commit(), orm::database_exception);
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM Trip"), std::vector<std::string>{"0"});
}

TEST_F(Demand_Records, TransitVehicleLinksKeepTheirOrder)
{
    Transit_Vehicle run;
    // 5000000000 is above 2^32, so this checks that the 64-bit key survives in both the object
    // table and the object_id column of the link rows.
    run.transit_vehicle_trip = 5000000000LL;
    run.mode = 4;
    for (int link : {11, 12, 13})
    {
        Transit_Vehicle_Links element;
        element.transit_vehicle_trip = run.transit_vehicle_trip;
        element.link = link;
        element.dir = link == 12;
        element.speed = 0.5f * static_cast<float>(link);
        run.links.push_back(element);
    }
    orm::transaction t(*db);
    db->persist(run);
    EXPECT_EQ(strings(db, "SELECT object_id, \"index\", value_link, value_dir FROM Transit_Vehicle_links "
                          "ORDER BY \"index\""),
              (std::vector<std::string>{"5000000000,0,11,0", "5000000000,1,12,1", "5000000000,2,13,0"}));

    // Indexes only order the rows; a stored 2 in value_dir is true; a NULL speed reads as NaN.
    db->execute("UPDATE Transit_Vehicle_links SET \"index\" = 5, value_dir = 2 WHERE value_link = 12");
    // After these updates the stored indexes are 0 for link 11, 2 for link 13 and 5 for link 12.
    // So the load order is 11, 13, 12, and 13's speed is 0.5 × 13 = 6.5.
    db->execute("UPDATE Transit_Vehicle_links SET value_speed = NULL WHERE value_link = 11");
    auto back = db->find<Transit_Vehicle>(run.transit_vehicle_trip);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->links.size(), 3u);
    EXPECT_EQ(back->links[0].link, 11);
    EXPECT_TRUE(std::isnan(back->links[0].speed));
    EXPECT_EQ(back->links[1].link, 13);
    EXPECT_EQ(back->links[1].speed, 6.5f);
    EXPECT_EQ(back->links[2].link, 12);
    EXPECT_TRUE(back->links[2].dir);
    EXPECT_EQ(back->links[2].transit_vehicle_trip, 5000000000LL);

    // Shrinking the vector and updating the record leaves one stored link row, so an update
    // rewrites the container table from the current vector.
    back->links.resize(1);
    db->update(*back);
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM Transit_Vehicle_links"), std::vector<std::string>{"1"});

    // The copy has the same key, so the persist is refused. The unchanged row count shows that it
    // wrote no link rows either.
    Transit_Vehicle twin = run;
    EXPECT_THROW(db->persist(twin), orm::object_already_persistent);
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM Transit_Vehicle_links"), std::vector<std::string>{"1"});
    t.commit();
}

TEST_F(Demand_Records, ServiceRecordsAndActivities)
{
    orm::transaction t(*db);
    EV_Charging charging; // Station_ID -1 is a number, never NULL
    charging.Battery_In = std::numeric_limits<float>::quiet_NaN();
    db->persist(charging);
    // Persisting the same object twice stores two rows, so this record has no key of its own that
    // could collide. The NaN battery value is stored as NULL.
    db->persist(charging);
    EXPECT_EQ(strings(db, "SELECT Station_ID, Location, Battery_In, vehicle, person FROM EV_Charging"),
              (std::vector<std::string>{"-1,-1,NULL,NULL,NULL", "-1,-1,NULL,NULL,NULL"}));

    Parking_Records parked;
    // The 40 is replaced: the database assigns the id, and here it is 1.
    parked.id = 40;
    db->persist(parked);
    EXPECT_EQ(parked.id, 1);
    EXPECT_EQ(strings(db, "SELECT Parking_ID, Location_ID, Link_ID, Escooter_Borrowed FROM Parking_Records"),
              std::vector<std::string>{"-1,-1,-1,0"});

    Vehicle car;
    // 4294967295 is the largest 32-bit unsigned value. It must be stored and read back unchanged,
    // and the same goes for the value written directly into fleet below.
    car.type = 4294967295u;
    db->persist(car);
    db->execute("UPDATE Vehicle SET fleet = 4294967295");
    auto back = db->find<Vehicle>(car.vehicle_id);
    EXPECT_EQ(back->type, 4294967295u);
    EXPECT_EQ(back->fleet, 4294967295u);
    // Below 0 is no fleet id: refused, not read as its low 32 bits.
    db->execute("UPDATE Vehicle SET fleet = -1");
    // find fails on reading the row, not later.
    EXPECT_THROW(db->find<Vehicle>(car.vehicle_id), orm::value_out_of_range);

    // An activity needs its person; a planned activity keeps all its columns in its own table.
    Activity lone;
    // An activity without a person is refused before anything is written.
    EXPECT_THROW(db->persist(lone), orm::null_pointer);
    auto household = std::make_shared<Household>();
    // The household is persisted first so that the person's household reference points at an
    // existing row, and the person is persisted before the planned activity that refers to it.
    db->persist(household);
    auto person = std::make_shared<Person>();
    person->household = household;
    db->persist(person);
    Planned_Activity planned;
    planned.person = person;
    planned.mode = "WALK";
    planned.status = 3;
    planned.plan_time = 120;
    db->persist(planned);
    EXPECT_EQ(planned.id, 1);
    // The planned activity gets id 1 in its own table, and Activity stays empty.
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM Activity"), std::vector<std::string>{"0"});
    EXPECT_EQ(strings(db, "SELECT mode, person, status, plan_time FROM Planned_Activity"),
              std::vector<std::string>{"WALK," + std::to_string(person->person.get()) + ",3,120"});
    t.commit();
}

TEST_F(Output_Schemas, ZoneAccessibilityRoundTripsWithNanAsNull)
{
    auto db = create_sqlite_database(file("run-Result.sqlite"), "Result");
    const auto& columns = orm::mapping_of<ZoneAccessibility>().columns();
    // The measure lambda indexes columns by position, so the count is pinned first. Column 0 is
    // the zone key, and the loops start at 1.
    ASSERT_EQ(columns.size(), 234u);

    // The float member of each measure column of a record.
    const auto measure = [&](ZoneAccessibility& r, std::size_t i)
    { return reinterpret_cast<float*>(reinterpret_cast<char*>(&r) + columns[i]->offset()); };

    // Every column a value of its own; a few NaNs.
    ZoneAccessibility row;
    row.zone = 17;
    // Column i gets i − 1 + 0.25. For example, column 7 gets 6.25 and column 227 gets 226.25.
    // Quarters are exact in float, so the stored text and the equality checks are exact too.
    for (std::size_t i = 1; i < columns.size(); ++i)
        *measure(row, i) = static_cast<float>(i - 1) + 0.25f;
    row.avg_distance = std::numeric_limits<float>::quiet_NaN();
    row.transit_accessibility_employment_services = std::numeric_limits<float>::quiet_NaN();
    {
        orm::transaction t(*db);
        db->persist(row);
        t.commit();
    }
    // These four columns hold 6.25, 117.25, NaN and 226.25, which makes them columns 7, 118, the
    // NaN avg_distance, and 227.
    EXPECT_EQ(strings(db, "SELECT avg_walk_ttime, avg_ampeak_pnr_auto_ovtt_inbound, avg_distance, "
                          "roadway_length FROM ZoneAccessibility WHERE zone = 17"),
              std::vector<std::string>{"6.25,117.25,NULL,226.25"});

    orm::transaction t(*db);
    auto back = db->find<ZoneAccessibility>(17);
    ASSERT_TRUE(back);
    for (std::size_t i = 1; i < columns.size(); ++i)
    {
        // NaN never equals itself, so NaN columns are checked with isnan instead of EXPECT_EQ.
        if (std::isnan(*measure(row, i)))
            EXPECT_TRUE(std::isnan(*measure(*back, i))) << columns[i]->name();
        else
            EXPECT_EQ(*measure(*back, i), *measure(row, i)) << columns[i]->name();
    }

    // The one NOT NULL measure refuses a NaN; a second row of the zone is refused too.
    ZoneAccessibility bad;
    bad.zone = 18;
    bad.accessibility_employment_government = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(db->persist(bad), orm::exception);
    // Zone 17 was already written above, so the zone is the key and a second row of it is refused.
    EXPECT_THROW(db->persist(row), orm::object_already_persistent);
    t.commit();
}

TEST_F(Output_Schemas, ResultRecordsWithUnusualKeys)
{
    auto db = create_sqlite_database(file("run-Result.sqlite"), "Result");
    orm::transaction t(*db);
    Zone_TNC_EV ev;
    ev.id = 9;
    ev.zone = 3;
    ev.SoC = 0.5;
    db->persist(ev);
    // The 9 is replaced by the database-assigned 1. The update below then finds the row by that
    // id.
    EXPECT_EQ(ev.id, 1);
    ev.zone = 4;
    db->update(ev);
    EXPECT_EQ(strings(db, "SELECT zone, SoC, id FROM Zone_TNC_EV"), std::vector<std::string>{"4,0.5,1"});

    Generated_EVCS station;
    station.ID = 12;
    db->persist(station);
    // A second persist with the same ID is refused.
    EXPECT_THROW(db->persist(station), orm::object_already_persistent);

    Parking_Occupancy occupancy(7, 0, 3600, 0.75f);
    db->persist(occupancy);
    Parking_Occupancy into(0, 0, 0, 0);
    // This overload of find fills an object the caller already has and reports whether the row was
    // found.
    EXPECT_TRUE(db->find(occupancy.id, into));
    EXPECT_EQ(into.parking_id, 7);
    EXPECT_EQ(into.end, 3600);
    EXPECT_EQ(into.occupancy, 0.75f);
    t.commit();
}

TEST(Output_Statements, JoinedQueriesContainersAndATrailingKey)
{
    const std::string trip = orm::mapping_of<Trip>().query_statement();
    EXPECT_EQ(trip.rfind("SELECT\n\"Trip\".\"trip_id\",\n\"Trip\".\"hhold\",\n", 0), 0u) << trip;
    // The references are LEFT JOINs, so a trip whose vehicle or person is NULL is still returned.
    EXPECT_EQ(trip.substr(trip.find("\nFROM")),
              "\nFROM \"Trip\"\n"
              "LEFT JOIN \"Vehicle\" AS \"vehicle\" ON \"vehicle\".\"vehicle_id\"=\"Trip\".\"vehicle\"\n"
              "LEFT JOIN \"Person\" AS \"person\" ON \"person\".\"person\"=\"Trip\".\"person\"");

    const auto& ev = orm::mapping_of<Zone_TNC_EV>();
    // The key column id comes last in the insert, the select and the update's WHERE clause, after
    // all the other columns.
    EXPECT_EQ(ev.persist_statement(), R"(INSERT INTO "Zone_TNC_EV" ("time", "tnc_id", "vehicle_id", "SoC", )"
                                      R"("charging_trips", "zone", "id") VALUES (?, ?, ?, ?, ?, ?, ?))");
    EXPECT_EQ(
        ev.find_statement(),
        R"(SELECT "Zone_TNC_EV"."time", "Zone_TNC_EV"."tnc_id", "Zone_TNC_EV"."vehicle_id", )"
        R"("Zone_TNC_EV"."SoC", "Zone_TNC_EV"."charging_trips", "Zone_TNC_EV"."zone", "Zone_TNC_EV"."id" )"
        R"(FROM "Zone_TNC_EV" WHERE "Zone_TNC_EV"."id"=?)");
    EXPECT_EQ(ev.update_statement(),
              R"(UPDATE "Zone_TNC_EV" SET "time"=?, "tnc_id"=?, "vehicle_id"=?, "SoC"=?, )"
              R"("charging_trips"=?, "zone"=? WHERE "id"=?)");

    EXPECT_EQ(orm::mapping_of<Vehicle_Type>().update_statement(),
              R"(UPDATE "Vehicle_Type" SET "vehicle_class"=?, "connectivity_type"=?, "powertrain_type"=?, )"
              R"("automation_type"=?, "fuel_type"=?, "vintage_type"=?, "ev_features_id"=?, )"
              R"("operating_cost_per_mile"=? WHERE "type_id"=?)");
    // This record's query has no join, even though EV_Charging has vehicle and person columns.
    EXPECT_EQ(orm::mapping_of<EV_Charging>().query_statement().find("JOIN"), std::string::npos);

    const auto& run = orm::mapping_of<Transit_Vehicle>();
    // The links container is looked up as the record's first container and must be an ordered one.
    const auto* links = dynamic_cast<const orm::ordered_container*>(run.containers().at(0).get());
    ASSERT_TRUE(links);
    const std::string select = links->select_statement(run);
    EXPECT_EQ(
        select.rfind(
            R"(SELECT "Transit_Vehicle_links"."index", "Transit_Vehicle_links"."value_transit_vehicle_trip", )",
            0),
        0u);
    // Elements are read for one owner, sorted by the stored index, which matches the load order
    // checked in the transit vehicle test.
    EXPECT_EQ(select.substr(select.find(" FROM")),
              R"( FROM "Transit_Vehicle_links" WHERE "Transit_Vehicle_links"."object_id"=? )"
              R"(ORDER BY "Transit_Vehicle_links"."index")");
    EXPECT_EQ(links->delete_statement(run), R"(DELETE FROM "Transit_Vehicle_links" WHERE "object_id"=?)");
}
} // namespace
