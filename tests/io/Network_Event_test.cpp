// The Network_Event schema and its three record classes: stored texts, re-creation beside another schema,
// migration, assigned ids, NULL floats, the session cache, the absence of cascades, and the file's place
// among the databases attached to the supply file.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Logger.h"
#include "io/Database.h"
#include "io/Network_Event-odb.h"
#include "supply_test_support.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;
using supply_test::column_texts;
using supply_test::single_text;

namespace
{
struct MasterType
{
};

const std::vector<std::string> network_event_texts = {
    "CREATE TABLE \"Event_Instance\" (\n"
    "  \"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  \"event\" TEXT NOT NULL DEFAULT '',\n"
    "  \"location_x\" REAL NULL DEFAULT 0,\n"
    "  \"location_y\" REAL NULL DEFAULT 0,\n"
    "  \"reporter\" TEXT NOT NULL DEFAULT '',\n"
    "  \"confidence_level\" TEXT NOT NULL DEFAULT '',\n"
    "  \"time_detected\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"expected_duration\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"expired\" INTEGER NOT NULL,\n"
    "  \"start_time\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"end_time\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"note\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"Event_Variable\" (\n"
    "  \"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  \"event\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"key\" TEXT NOT NULL DEFAULT '',\n"
    "  \"value\" TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE \"Affected_Link\" (\n"
    "  \"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  \"link\" INTEGER NOT NULL DEFAULT 0,\n"
    "  \"event\" INTEGER NOT NULL DEFAULT 0)",
};

// The stored texts of the file's tables and indexes other than the version table, in creation order.
std::vector<std::string> stored_texts(db_handle& db, const std::string& extra_condition = "")
{
    return column_texts(db,
                        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                        "AND name <> 'schema_version'" +
                            extra_condition + " ORDER BY rowid");
}

class Network_Event : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    // A Network_Event database of its own with a transaction the test drives.
    db_handle events()
    {
        if (!db)
            db = create_sqlite_database(file("run-Network_Event.sqlite"), "Network_Event");
        return db;
    }

    velmora::test::temp_folder folder;
    db_handle db;
};

TEST_F(Network_Event, CreatedTwiceBesideAnotherSchema)
{
    const auto path = file("shared.sqlite");
    {
        auto first = create_sqlite_database(path, "Result");
        first->execute("INSERT INTO \"Zone_MM_Supply\" DEFAULT VALUES");
        create_sqlite_database(path, "Network_Event")
            ->execute("INSERT INTO \"Event_Instance\" (\"expired\") VALUES (1)");
    }
    auto db = create_sqlite_database(path, "Network_Event");
    // Its three tables, without an index.
    EXPECT_EQ(stored_texts(db, " AND tbl_name IN ('Event_Instance', 'Event_Variable', 'Affected_Link')"),
              network_event_texts);
    EXPECT_EQ(column_texts(db, "SELECT name || ',' || version || ',' || migration FROM schema_version "
                               "ORDER BY name"),
              (std::vector<std::string>{"Network_Event,2,0", "Result,2,0"}));
    for (const char* table : {"Event_Instance", "Event_Variable", "Affected_Link"})
        EXPECT_EQ(single_text(db, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    // The other schema keeps its tables and rows.
    EXPECT_EQ(single_text(db, "SELECT COUNT(*) FROM Zone_MM_Supply"), "1");
}

TEST_F(Network_Event, MigrationFromVersionOneAndOverExistingTables)
{
    const auto migrate = [](const std::filesystem::path& path, const char* before)
    {
        auto db = std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db->execute(orm::record_schema::version_table_statement());
        db->execute("INSERT INTO \"schema_version\" VALUES ('Network_Event', 1, 0)");
        if (*before)
            db->execute(before);
        orm::transaction t(*db);
        orm::schema_catalog::migrate(*db, "Network_Event");
        t.commit();
        return db;
    };
    auto db = migrate(file("v1.sqlite"), "");
    EXPECT_EQ(stored_texts(db), network_event_texts);
    EXPECT_EQ(single_text(db, "SELECT name || ',' || version || ',' || migration FROM schema_version"),
              "Network_Event,2,0");

    // A file that already holds one of the tables cannot migrate; its version row stays.
    const auto path = file("v1-with-table.sqlite");
    EXPECT_THROW(migrate(path, "CREATE TABLE \"Affected_Link\" (x)"), orm::database_exception);
    auto after = std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READWRITE);
    EXPECT_EQ(single_text(after, "SELECT version FROM schema_version"), "1");
}

TEST_F(Network_Event, RecordsRoundTripWithAssignedIdsAndNaNForNull)
{
    auto db = events();
    orm::transaction t(*db);
    Event_Variable variable;
    variable.id = 77;
    variable.event = 3;
    variable.key = "speed";
    variable.value = std::string(300, '7'); // longer than a short text buffer
    db->persist(variable);
    EXPECT_EQ(variable.id, 1);
    variable.id = 1; // a second persist of the same record gets a new id: the database assigns every key
    db->persist(variable);
    EXPECT_EQ(variable.id, 2);

    Event_Instance event;
    event.event = "Lane Closure";
    event.location_x = 1.1f;
    event.location_y = std::nanf("");
    event.expired = true;
    event.start_time = 3600;
    event.end_time = -1;
    event.note = "n";
    db->persist(event);
    db->execute("INSERT INTO \"Event_Instance\" (\"location_x\", \"expired\") VALUES (NULL, 0)");

    auto loaded = db->find<Event_Instance>(event.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->event, "Lane Closure");
    EXPECT_EQ(loaded->location_x, 1.1f);
    EXPECT_TRUE(std::isnan(loaded->location_y));
    EXPECT_TRUE(loaded->expired);
    EXPECT_EQ(loaded->end_time, -1);
    auto null_x = db->find<Event_Instance>(event.id + 1);
    ASSERT_TRUE(null_x);
    EXPECT_TRUE(std::isnan(null_x->location_x));
    EXPECT_EQ(null_x->location_y, 0.0f); // the column default
    EXPECT_EQ(db->find<Event_Variable>(2)->value, std::string(300, '7'));

    // Operations on ids without a row.
    Event_Variable missing;
    missing.id = 99;
    EXPECT_THROW(db->update(missing), orm::object_not_persistent);
    EXPECT_THROW(db->erase<Event_Variable>(99), orm::object_not_persistent);
    EXPECT_EQ(db->find<Affected_Link>(99), nullptr);
    t.commit();
}

TEST_F(Network_Event, SessionAnswersOneRecordAndDeletesDoNotCascade)
{
    auto db = events();
    db->execute("INSERT INTO \"Event_Instance\" (\"id\", \"event\", \"expired\") VALUES (4, 'Weather', 0)");
    db->execute("INSERT INTO \"Event_Variable\" (\"event\", \"key\", \"value\") VALUES (4, 'type', 'SNOW')");
    db->execute("INSERT INTO \"Affected_Link\" (\"link\", \"event\") VALUES (-1, 4)");

    orm::transaction t(*db);
    {
        orm::session cache;
        auto first = db->find<Event_Instance>(4);
        auto second = db->find<Event_Instance>(4);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.get(), second.get());
        std::shared_ptr<Event_Instance> queried;
        auto rows = db->query<Event_Instance>(orm::query<Event_Instance>::true_expr());
        for (auto it = rows.begin(); it != rows.end(); ++it)
            queried = it.load();
        EXPECT_EQ(queried.get(), first.get());

        db->erase<Event_Instance>(4);
        // The erased record has left the cache.
        EXPECT_EQ(db->find<Event_Instance>(4), nullptr);
    }
    EXPECT_EQ(single_text(db, "SELECT COUNT(*) FROM Event_Variable WHERE event = 4"), "1");
    EXPECT_EQ(single_text(db, "SELECT link FROM Affected_Link WHERE event = 4"), "-1");
    t.commit();

    // Other software writing a row must name `expired`.
    try
    {
        db->execute("INSERT INTO \"Event_Instance\" (\"event\") VALUES ('Accident')");
        ADD_FAILURE() << "a row without expired was stored";
    }
    catch (const orm::database_exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("NOT NULL constraint failed: Event_Instance.expired"),
                  std::string::npos)
            << e.what();
    }
}

// The event tables are read by their plain names from the supply file's connection: the supply file first,
// then the attached files in the order Result, Demand, System, Network_Event, Popsyn.
TEST_F(Network_Event, ReadThroughTheAttachmentInOpeningOrder)
{
    const std::string prefix = (folder.path() / "city").string();
    create_sqlite_database(make_name(prefix, "Supply"), "Supply");
    {
        auto events = create_sqlite_database(make_name(prefix, "Network_Event"), "Network_Event");
        events->execute("INSERT INTO \"Event_Instance\" (\"id\", \"event\", \"expired\", \"start_time\") "
                        "VALUES (2, 'Accident', 0, 600)");
        events->execute("INSERT INTO \"Event_Variable\" (\"event\", \"key\", \"value\") VALUES "
                        "(2, 'lanes', '1'), (2, 'severity', '3')");
        events->execute("INSERT INTO \"Affected_Link\" (\"link\", \"event\") VALUES (15, 2)");
    }
    // A Popsyn file attached after it does not hide the events.
    create_sqlite_database(make_name(prefix, "Popsyn"), "Network_Event")
        ->execute("INSERT INTO \"Affected_Link\" (\"link\", \"event\") VALUES (99, 99)");

    const auto read = [&]
    {
        auto db = open_sqlite_database(prefix);
        orm::transaction t(*db);
        orm::session cache;
        std::vector<std::string> rows;
        for (auto& e : query_table<MasterType>(db, "Event_Instance", orm::query<Event_Instance>::true_expr()))
            rows.push_back(e.event + "@" + std::to_string(e.start_time));
        for (auto& v : query_table<MasterType>(db, "Event_Variable", orm::query<Event_Variable>::true_expr()))
            rows.push_back(v.key + "=" + v.value);
        for (auto& l : query_table<MasterType>(db, "Affected_Link", orm::query<Affected_Link>::true_expr()))
            rows.push_back("link " + std::to_string(l.link) + " of " + std::to_string(l.event));
        t.commit();
        return rows;
    };
    EXPECT_EQ(read(), (std::vector<std::string>{"Accident@600", "lanes=1", "severity=3", "link 15 of 2"}));

    // An earlier-attached Demand file that holds the table wins over the Network_Event file.
    {
        auto demand = create_sqlite_database(make_name(prefix, "Demand"), "Demand");
        demand->execute(network_event_texts[2]);
        demand->execute("INSERT INTO \"Affected_Link\" (\"link\", \"event\") VALUES (7, 2)");
    }
    EXPECT_EQ(read().back(), "link 7 of 2");
}
} // namespace
