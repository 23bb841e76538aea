// The Supply_ITS schema (exact stored texts, version row, recreation, drops, migration), its record classes
// (keys, containers, pointers, the inverse actions, deferred and cascading keys) and the advisory-device
// tables read from a supply file.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Logger.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "io/Supply_ITS-odb.h"
#include "supply_test_support.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;
using supply_test::column_texts;
using supply_test::single_text;

namespace
{
// The schema's CREATE TABLE and CREATE INDEX texts in creation order, as stored in sqlite_master: a stored
// file format, kept here literally.
const std::vector<std::pair<const char*, const char*>> its_texts = {
    {"LinkList", R"sql(CREATE TABLE "LinkList" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT))sql"},
    {"LinkList_links", R"sql(CREATE TABLE "LinkList_links" (
  "object_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL,
  "value" INTEGER NOT NULL,
  CONSTRAINT "object_id_fk"
    FOREIGN KEY ("object_id")
    REFERENCES "LinkList" ("id")
    ON DELETE CASCADE))sql"},
    {"LinkList_links_object_id_i", R"sql(CREATE INDEX "LinkList_links_object_id_i"
  ON "LinkList_links" ("object_id"))sql"},
    {"LinkList_links_index_i", R"sql(CREATE INDEX "LinkList_links_index_i"
  ON "LinkList_links" ("index"))sql"},
    {"Component", R"sql(CREATE TABLE "Component" (
  "id" INTEGER NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL DEFAULT '',
  "icon" TEXT NOT NULL DEFAULT ''))sql"},
    {"VMS", R"sql(CREATE TABLE "VMS" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0,
  "setback" REAL NULL DEFAULT 0,
  "initial_event" INTEGER NOT NULL DEFAULT -1))sql"},
    {"HAR", R"sql(CREATE TABLE "HAR" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0,
  "setback" REAL NULL DEFAULT 0,
  "initial_event" INTEGER NOT NULL DEFAULT -1))sql"},
    {"VSS", R"sql(CREATE TABLE "VSS" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0,
  "setback" REAL NULL DEFAULT 0,
  "initial_speed" INTEGER NOT NULL DEFAULT 35,
  "speed" TEXT NOT NULL DEFAULT 'list(35,40,45,55,60)'))sql"},
    {"Depot", R"sql(CREATE TABLE "Depot" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "component" INTEGER NOT NULL,
  "link" INTEGER NOT NULL DEFAULT 0,
  "dir" INTEGER NOT NULL DEFAULT 0,
  "offset" REAL NULL DEFAULT 0,
  "setback" REAL NULL DEFAULT 0,
  "links" INTEGER NULL,
  "fleet_size" INTEGER NOT NULL DEFAULT 99999,
  "available" INTEGER NOT NULL DEFAULT 99999,
  CONSTRAINT "component_fk"
    FOREIGN KEY ("component")
    REFERENCES "Component" ("id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "links_fk"
    FOREIGN KEY ("links")
    REFERENCES "LinkList" ("id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"OpenShoulder", R"sql(CREATE TABLE "OpenShoulder" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "component" INTEGER NOT NULL,
  "links" INTEGER NULL,
  "open" INTEGER NOT NULL DEFAULT 0,
  CONSTRAINT "component_fk"
    FOREIGN KEY ("component")
    REFERENCES "Component" ("id")
    DEFERRABLE INITIALLY DEFERRED,
  CONSTRAINT "links_fk"
    FOREIGN KEY ("links")
    REFERENCES "LinkList" ("id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Action", R"sql(CREATE TABLE "Action" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "component" INTEGER NOT NULL,
  "name" TEXT NOT NULL DEFAULT '',
  "note" TEXT NOT NULL DEFAULT '',
  CONSTRAINT "component_fk"
    FOREIGN KEY ("component")
    REFERENCES "Component" ("id")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Action_keys", R"sql(CREATE TABLE "Action_keys" (
  "object_id" INTEGER NOT NULL,
  "index" INTEGER NOT NULL,
  "value" TEXT NULL,
  CONSTRAINT "object_id_fk"
    FOREIGN KEY ("object_id")
    REFERENCES "Action" ("id")
    ON DELETE CASCADE,
  CONSTRAINT "value_fk"
    FOREIGN KEY ("value")
    REFERENCES "Action_Key" ("key")
    DEFERRABLE INITIALLY DEFERRED))sql"},
    {"Action_keys_object_id_i", R"sql(CREATE INDEX "Action_keys_object_id_i"
  ON "Action_keys" ("object_id"))sql"},
    {"Action_keys_index_i", R"sql(CREATE INDEX "Action_keys_index_i"
  ON "Action_keys" ("index"))sql"},
    {"Action_Key", R"sql(CREATE TABLE "Action_Key" (
  "key" TEXT NOT NULL PRIMARY KEY,
  "value_type" TEXT NOT NULL DEFAULT '',
  "value_constraint" TEXT NOT NULL DEFAULT '',
  "required" INTEGER NOT NULL,
  "note" TEXT NOT NULL DEFAULT ''))sql"},
};

// The eleven table names of the schema in creation order, with the four indexes of its_texts left
// out, so a check can walk every table the schema owns.
const char* const its_tables[] = {"LinkList",  "LinkList_links", "Component",    "VMS",    "HAR",
                                  "VSS",       "Depot",          "OpenShoulder", "Action", "Action_keys",
                                  "Action_Key"};

// Gives the schema's row as "version,migration", for example "2,0". The name is spliced into a
// quoted SQL literal, so it must not contain a single quote.
std::string version_row(db_handle& db, const std::string& name)
{
    return single_text(db,
                       "SELECT version || ',' || migration FROM schema_version WHERE name = '" + name + "'");
}

// Gives the row count as text, for example "0". The double quotes make the name a plain
// identifier, so a table named like an SQL keyword, such as Action, still parses.
std::string count(db_handle& db, const std::string& table)
{
    return single_text(db, "SELECT count(*) FROM \"" + table + "\"");
}

// The statements SQLite runs on the connection while f runs, the transaction's own BEGIN and COMMIT aside
// (and, with writes_only, the reads).
template <class F> std::vector<std::string> traced(db_handle& db, F&& f, bool writes_only = false)
{
    // Filled by the trace callback, which reaches it through the context pointer passed below.
    std::vector<std::string> executed;
    // SQLITE_TRACE_STMT calls back as each statement starts to run. The third callback argument is
    // the prepared statement, and the last argument hands &executed back as context.
    sqlite3_trace_v2(
        db->connection(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) -> int
        {
            // sqlite3_sql gives the text as it was prepared, with ? placeholders rather than bound
            // values, so the texts can be compared with the mapping's statement strings.
            static_cast<std::vector<std::string>*>(context)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            // For trace callbacks SQLite ignores the return value.
            return 0;
        },
        &executed);
    f();
    // The tracer is removed before returning because it points at the local vector. Leaving it
    // registered would write through a dangling pointer on the connection's next statement.
    sqlite3_trace_v2(db->connection(), 0, nullptr, nullptr);
    // rfind(prefix, 0) == 0 is a starts-with test. Only texts beginning exactly with BEGIN, COMMIT
    // or, when writes_only is set, SELECT are dropped.
    executed.erase(std::remove_if(executed.begin(), executed.end(),
                                  [&](const std::string& s)
                                  {
                                      return s.rfind("BEGIN", 0) == 0 || s.rfind("COMMIT", 0) == 0 ||
                                             (writes_only && s.rfind("SELECT", 0) == 0);
                                  }),
                   executed.end());
    return executed;
}

// Each test gets its own temporary folder, so file() never exists before the test creates it. The
// test logger is set up before every test.
class Supply_ITS : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }

    std::filesystem::path file() const { return folder.path() / "its.sqlite"; }

    // The names and texts of the file's tables and indexes, in creation order (SQLite's own and
    // schema_version left out).
    static std::vector<std::pair<std::string, std::string>> stored(db_handle& db)
    {
        // The LIKE escape keeps '_' literal, so only names starting "sqlite_" are dropped, such as
        // sqlite_sequence, which AUTOINCREMENT creates. "sql IS NOT NULL" drops the automatic
        // indexes behind primary keys. Ordering by rowid gives creation order.
        const char* filter =
            " FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE "
            "'\\' AND name <> 'schema_version' ORDER BY rowid";
        // Names and texts come from two queries with the same filter and order, and they are
        // paired by position below.
        const auto names = column_texts(db, std::string("SELECT name") + filter);
        const auto texts = column_texts(db, std::string("SELECT sql") + filter);
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < names.size(); ++i)
            out.emplace_back(names[i], texts[i]);
        return out;
    }

    // Converts the const char* pairs to std::string, so equality compares the texts and not the
    // pointers.
    static std::vector<std::pair<std::string, std::string>> expected_texts()
    {
        return {its_texts.begin(), its_texts.end()};
    }

    // Only the statement texts, in creation order, as they should appear in a statement trace.
    static std::vector<std::string> creation_statements()
    {
        std::vector<std::string> out;
        for (const auto& [name, text] : its_texts)
            out.emplace_back(text);
        return out;
    }

    velmora::test::temp_folder folder;
};

TEST_F(Supply_ITS, FreshFileGetsElevenTablesAndFourIndexesWithTheirExactTextsAndTheVersionRow)
{
    // A fresh file with only this schema.
    auto db = create_sqlite_database(file(), "Supply_ITS");
    EXPECT_EQ(stored(db), expected_texts());
    // Twelve tables: the eleven of the schema and schema_version, with sqlite_sequence excluded by
    // the name filter.
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                              "'sqlite\\_%' ESCAPE '\\'"),
              "12"); // and schema_version
    // Only the four explicit indexes. The automatic index behind Action_Key's text primary key has
    // no stored sql.
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              "4");
    EXPECT_EQ(column_texts(db, "SELECT name || ',' || version || ',' || migration FROM schema_version"),
              std::vector<std::string>{"Supply_ITS,2,0"});
    // The base version is below the current one, so a version 1 file has a migration step to
    // version 2.
    EXPECT_EQ(orm::schema_catalog::current_version("Supply_ITS"), 2u);
    EXPECT_EQ(orm::schema_catalog::base_version("Supply_ITS"), 1u);
}

TEST_F(Supply_ITS, CreationDropsInReverseOrderThenCreatesThenRecordsTheVersion)
{
    // A file without any of the tables: the drops succeed.
    auto db = std::make_shared<orm::database>(file().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The file has none of the tables yet, so with drops requested every DROP TABLE IF EXISTS runs
    // and succeeds.
    const auto executed = traced(db,
                                 [&]
                                 {
                                     orm::transaction t(*db);
                                     orm::schema_catalog::create_schema(*db, "Supply_ITS", true);
                                     t.commit();
                                 });
    std::vector<std::string> expected;
    // The drops run in reverse creation order, so each dependent table, such as LinkList_links,
    // goes before the table it refers to.
    for (const char* table : {"Action_Key", "Action_keys", "Action", "OpenShoulder", "Depot", "VSS", "HAR",
                              "VMS", "Component", "LinkList_links", "LinkList"})
        expected.push_back(std::string("DROP TABLE IF EXISTS \"") + table + "\"");
    // The version-table statement runs twice: here, before the schema's old row is deleted, and
    // again before the new row is inserted.
    expected.push_back(orm::record_schema::version_table_statement());
    // Only this schema's row is removed, so other schemas' rows survive.
    expected.push_back("DELETE FROM \"schema_version\"\n  WHERE \"name\" = 'Supply_ITS'");
    for (const auto& text : creation_statements())
        expected.push_back(text);
    expected.push_back(orm::record_schema::version_table_statement());
    // The row is written as version 2 with the migration flag at 0.
    expected.push_back(
        "INSERT OR IGNORE INTO \"schema_version\" (\n  \"name\", \"version\", \"migration\")\n  "
        "VALUES ('Supply_ITS', 2, 0)");
    // The whole sequence is compared exactly, including its order and whitespace.
    EXPECT_EQ(executed, expected);
}

TEST_F(Supply_ITS, RecreationEmptiesItsTablesAndKeepsAnotherSchemasTablesAndRow)
{
    {
        // The file first holds the Supply schema, which has 55 tables. The ITS tables are then
        // added to it and filled.
        auto db = create_sqlite_database(file(), "Supply");
        orm::transaction t(*db);
        orm::schema_catalog::create_schema(*db, "Supply_ITS");
        t.commit();
        // Node belongs to the Supply schema, so its row must survive the ITS recreation.
        db->execute("INSERT INTO Node (node) VALUES (1)");
        db->execute("INSERT INTO LinkList (id) VALUES (1)");
        db->execute("INSERT INTO LinkList_links VALUES (1, 0, 5)");
        db->execute("INSERT INTO Component (id) VALUES (2)");
        db->execute("INSERT INTO Action (component) VALUES (2)");
        db->execute("INSERT INTO Action_Key (key, required) VALUES ('A', 1)");
        db->execute("INSERT INTO Action_keys VALUES (1, 0, 'A')");
        db->execute("INSERT INTO VSS DEFAULT VALUES");
        // A set migration flag shows below that recreation rewrites the row with flag 0.
        db->execute("UPDATE schema_version SET migration = 1 WHERE name = 'Supply_ITS'");
    }
    // The file is reopened and the schema created again over its filled tables.
    auto db = create_sqlite_database(file(), "Supply_ITS");
    {
        orm::transaction t(*db);
        orm::schema_catalog::create_schema(*db, "Supply_ITS");
        t.commit();
    }
    // Each of the schema's tables is left empty, including the rows added through every container
    // table.
    for (const char* table : its_tables)
        EXPECT_EQ(count(db, table), "0") << table;
    // Supply_ITS is back at 2,0 and the Supply row is unchanged.
    EXPECT_EQ(column_texts(db,
                           "SELECT name || ',' || version || ',' || migration FROM schema_version ORDER BY "
                           "name"),
              (std::vector<std::string>{"Supply,2,0", "Supply_ITS,2,0"}));
    EXPECT_EQ(count(db, "Node"), "1");
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                              "'sqlite\\_%' ESCAPE '\\'"),
              "67"); // 55 + 11 + schema_version
}

TEST_F(Supply_ITS, CreationWithoutTheDropsFailsAtTheFirstTableAndLeavesTheVersionRow)
{
    auto db = create_sqlite_database(file(), "Supply_ITS");
    // With no version rows left, any row found afterwards can only come from the failed creation.
    db->execute("DELETE FROM schema_version");
    orm::transaction t(*db);
    try
    {
        // With false the drops are skipped, so the first CREATE TABLE meets the existing LinkList
        // and throws.
        orm::schema_catalog::create_schema(*db, "Supply_ITS", false);
        ADD_FAILURE() << "created over an existing LinkList";
    }
    catch (const orm::database_exception& e)
    {
        // The first statement, on the first table.
        EXPECT_EQ(e.message(), "table \"LinkList\" already exists");
    }
    // The exception comes before the version step, so no row is inserted.
    EXPECT_EQ(count(db, "schema_version"), "0");
}

TEST_F(Supply_ITS, VersionOneFileMigratesWithTheSameTextsAndTheMigrationFlagInBetween)
{
    // Only schema_version exists, with a version 1 row, so the migration has to create every
    // table.
    auto db = std::make_shared<orm::database>(file().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->execute(orm::record_schema::version_table_statement());
    db->execute("INSERT INTO schema_version VALUES ('Supply_ITS', 1, 0)");
    // Another schema's row, to check that migration touches only its own row.
    db->execute("INSERT INTO schema_version VALUES ('Supply', 2, 0)");
    // Reads are filtered out because the migration may issue SELECTs that are not part of the
    // comparison.
    const auto executed = traced(
        db,
        [&]
        {
            orm::transaction t(*db);
            orm::schema_catalog::migrate(*db, "Supply_ITS");
            t.commit();
        },
        true);
    // Moving from 1 to 2 runs the same creation texts a fresh file gets, without drops.
    auto expected = creation_statements();
    // The row is set to version 2 with the migration flag raised, and only a second update clears
    // the flag.
    expected.push_back(
        "UPDATE \"schema_version\"\n  SET \"version\" = 2, \"migration\" = 1\n  WHERE \"name\" = "
        "'Supply_ITS'");
    expected.push_back("UPDATE \"schema_version\"\n  SET \"migration\" = 0\n  WHERE \"name\" = 'Supply_ITS'");
    EXPECT_EQ(executed, expected);
    EXPECT_EQ(stored(db), expected_texts());
    EXPECT_EQ(version_row(db, "Supply_ITS"), "2,0");
    EXPECT_EQ(version_row(db, "Supply"), "2,0");
}

TEST_F(Supply_ITS, StatementTextsOfTheJoinedQueriesContainersAndInverse)
{
    // The component is joined under the alias "component", so an Action row and its Component can
    // come from one query. LEFT JOIN keeps the action even without a matching component row.
    EXPECT_EQ(
        orm::mapping_of<Action>().query_statement(),
        "SELECT\n\"Action\".\"id\",\n\"Action\".\"component\",\n\"Action\".\"name\",\n\"Action\".\"note\"\n"
        "FROM \"Action\"\nLEFT JOIN \"Component\" AS \"component\" ON "
        "\"component\".\"id\"=\"Action\".\"component\"");
    // Every column but the key is set, and the key comes last in WHERE, which fixes the order in
    // which parameters are bound.
    EXPECT_EQ(orm::mapping_of<Depot>().update_statement(),
              R"(UPDATE "Depot" SET "component"=?, "link"=?, "dir"=?, "offset"=?, "setback"=?, "links"=?, )"
              R"("fleet_size"=?, "available"=? WHERE "id"=?)");
    // Both Depot pointers are joined, each under its member's name.
    EXPECT_NE(
        orm::mapping_of<Depot>().query_statement().find(
            "\nLEFT JOIN \"Component\" AS \"component\" ON \"component\".\"id\"=\"Depot\".\"component\"\n"
            "LEFT JOIN \"LinkList\" AS \"links\" ON \"links\".\"id\"=\"Depot\".\"links\""),
        std::string::npos);
    EXPECT_EQ(orm::mapping_of<LinkList>().update_statement(), ""); // no non-key column
    // Lookup by key selects every column of VSS, with the key bound to the single parameter.
    EXPECT_EQ(orm::mapping_of<VSS>().find_statement(),
              R"(SELECT "VSS"."id", "VSS"."link", "VSS"."dir", "VSS"."offset", "VSS"."setback", )"
              R"("VSS"."initial_speed", "VSS"."speed" FROM "VSS" WHERE "VSS"."id"=?)");
    // The key is a text natural key with no AUTOINCREMENT, so it is written like any other column.
    EXPECT_EQ(orm::mapping_of<Action_Key>().persist_statement(),
              R"(INSERT INTO "Action_Key" ("key", "value_type", "value_constraint", "required", "note") )"
              R"(VALUES (?, ?, ?, ?, ?))");
    // A reference dynamic_cast throws std::bad_cast if Action's first container is not an ordered
    // one.
    const auto& keys =
        dynamic_cast<const orm::ordered_container&>(*orm::mapping_of<Action>().containers().at(0));
    // Elements come back sorted by their stored index, not by rowid.
    EXPECT_EQ(keys.select_statement(orm::mapping_of<Action>()),
              R"(SELECT "Action_keys"."index", "Action_keys"."value" FROM "Action_keys" WHERE )"
              R"("Action_keys"."object_id"=? ORDER BY "Action_keys"."index")");
    // Component's actions have no table of their own. The inverse container reads the ids of the
    // Action rows that point at the component.
    const auto& actions =
        dynamic_cast<const orm::inverse_container&>(*orm::mapping_of<Component>().containers().at(0));
    EXPECT_EQ(actions.select_statement(orm::mapping_of<Component>()),
              R"(SELECT "Action"."id" FROM "Action" WHERE "Action"."component"=?)");
}

// ---- records: one case per behaviour, each on a fresh file holding the schema ----

struct Record_Case
{
    // Becomes the test name suffix through the generator below, so each name must be unique and
    // contain only letters, digits and underscores.
    const char* name;
    std::function<void(db_handle&)> run;
};

// A shared Component with the given id and name and defaults elsewhere. Its id is an explicit key,
// because Component has no AUTOINCREMENT.
std::shared_ptr<Component> component(int id, const std::string& name = "")
{
    auto c = std::make_shared<Component>();
    c->id = id;
    c->name = name;
    return c;
}

// A shared Action_Key whose text key is its primary key.
std::shared_ptr<Action_Key> action_key(const std::string& key, bool required = false)
{
    auto k = std::make_shared<Action_Key>();
    k->key = key;
    k->required = required;
    return k;
}

// Returned by value, so a later persist writes the assigned id into the caller's object.
Action action(std::shared_ptr<Component> c, std::string name,
              std::vector<std::shared_ptr<Action_Key>> keys = {})
{
    Action a;
    a.component = std::move(c);
    a.name = std::move(name);
    a.keys = std::move(keys);
    return a;
}

// Runs f and commits. If f throws, the commit is skipped and the exception propagates.
template <class F> void in_transaction(db_handle& db, F&& f)
{
    orm::transaction t(*db);
    f();
    t.commit();
}

const Record_Case record_cases[] = {
    {"LinkListRowsKeepOrderAndDuplicates",
     [](db_handle& db)
     {
         LinkList l, empty;
         // The links are unsorted and include a duplicate, so both order and repeats must survive
         // the round trip.
         l.links = {5, 3, 5};
         in_transaction(db,
                        [&]
                        {
                            db->persist(l);
                            db->persist(empty);
                        });
         // persist has written the assigned id back into l.
         const std::string id = std::to_string(l.id);
         // Each element becomes its own row, with indexes 0, 1 and 2 in list order and the
         // duplicate 5 kept.
         EXPECT_EQ(column_texts(db,
                                "SELECT object_id || ',' || \"index\" || ',' || value FROM LinkList_links "
                                "ORDER BY rowid"),
                   (std::vector<std::string>{id + ",0,5", id + ",1,3", id + ",2,5"}));
         // Loading needs a transaction. It is only read from and is never committed.
         orm::transaction t(*db);
         EXPECT_EQ(db->find<LinkList>(l.id)->links, (std::vector<int>{5, 3, 5}));
         // A list with no element rows loads as an empty vector.
         EXPECT_TRUE(db->find<LinkList>(empty.id)->links.empty());
     }},
    {"AssignedIdsAreWrittenBack",
     [](db_handle& db)
     {
         // Existing rows with id 40 make AUTOINCREMENT hand out 41 next.
         db->execute("INSERT INTO LinkList (id) VALUES (40)");
         db->execute("INSERT INTO HAR (id) VALUES (40)");
         LinkList l;
         // The preset id 7 is not used. persist stores the generated id 41 and writes it back into
         // both objects.
         l.id = 7;
         HAR h;
         h.id = 7;
         h.initial_event = 3;
         in_transaction(db,
                        [&]
                        {
                            db->persist(l);
                            db->persist(h);
                        });
         EXPECT_EQ(l.id, 41);
         EXPECT_EQ(h.id, 41);
         EXPECT_EQ(single_text(db, "SELECT initial_event FROM HAR WHERE id = 41"), "3");
         // Only rows 40 and 41 exist, with no row for the preset 7.
         EXPECT_EQ(count(db, "LinkList"), "2");
     }},
    {"SecondComponentWithTheSameIdIsAlreadyPersistent",
     [](db_handle& db)
     {
         orm::transaction t(*db);
         db->persist(*component(1, "first"));
         // The first component stays, and the transaction still commits after the refused persist.
         EXPECT_THROW(db->persist(*component(1, "second")), orm::object_already_persistent);
         t.commit();
         EXPECT_EQ(column_texts(db, "SELECT name FROM Component"), std::vector<std::string>{"first"});
     }},
    {"ComponentActionsAreLiveWeakPointersInASessionAndNeedOne",
     [](db_handle& db)
     {
         auto c = component(1);
         // Both actions share the component c.
         Action a1 = action(c, "a1"), a2 = action(c, "a2");
         in_transaction(db,
                        [&]
                        {
                            db->persist(*c);
                            // A component with no actions, used for the session-free load at the
                            // end.
                            db->persist(*component(2, "idle"));
                            db->persist(a1);
                            db->persist(a2);
                        });
         orm::transaction t(*db);
         {
             // Within a session each id loads once and is shared, so each action's component is
             // the very Component that find returned.
             orm::session s;
             auto loaded = db->find<Component>(1);
             ASSERT_EQ(loaded->actions.size(), 2u);
             std::vector<std::string> names;
             // actions holds weak pointers. Here lock succeeds for each one while the session is
             // open.
             for (const auto& w : loaded->actions)
             {
                 auto a = w.lock();
                 ASSERT_TRUE(a);
                 EXPECT_EQ(a->component, loaded);
                 names.push_back(a->name);
             }
             // The inverse select has no ORDER BY, so names are sorted before they are compared.
             std::sort(names.begin(), names.end());
             EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2"}));
         }
         {
             // Loading an action comes back to it through its component: the other action is complete when
             // the outer load returns, and the cycle closes on the records of the session.
             orm::session s;
             auto first = db->find<Action>(a1.id);
             ASSERT_TRUE(first->component);
             ASSERT_EQ(first->component->actions.size(), 2u);
             for (const auto& w : first->component->actions)
             {
                 auto a = w.lock();
                 ASSERT_TRUE(a);
                 EXPECT_EQ(a->component, first->component);
                 EXPECT_EQ(a->name, a->id == a1.id ? "a1" : "a2");
                 if (a->id == a1.id)
                 {
                     // The action reached through its component is the same object the outer find
                     // returned.
                     EXPECT_EQ(a, first);
                 }
             }
             // a2 was already loaded through the component, and its name is read back here.
             EXPECT_EQ(db->find<Action>(a2.id)->name, "a2");
         }
         // Outside a session, loading either side of the component–action cycle throws.
         EXPECT_THROW(db->find<Component>(1), orm::session_required);
         EXPECT_THROW(db->find<Action>(a1.id), orm::session_required);
         EXPECT_TRUE(db->find<Component>(2)->actions.empty()); // no actions: no session needed
     }},
    {"ActionKeysStoreAnEmptyPointerAsNullAndShareKeysInASession",
     [](db_handle& db)
     {
         auto c = component(1);
         auto a = action_key("A", true), b = action_key("B");
         // A null pointer sits between two keys, and key a is shared by both actions.
         Action first = action(c, "first", {a, nullptr, b}), second = action(c, "second", {a});
         in_transaction(db,
                        [&]
                        {
                            db->persist(*c);
                            db->persist(a);
                            db->persist(b);
                            db->persist(first);
                            db->persist(second);
                        });
         const std::string id = std::to_string(first.id);
         // The null slot is stored as SQL NULL at index 1, so indexes still count it.
         EXPECT_EQ(
             column_texts(db, "SELECT \"index\" || ',' || coalesce(value, 'NULL') FROM Action_keys WHERE "
                              "object_id = " +
                                  id + " ORDER BY rowid"),
             (std::vector<std::string>{"0,A", "1,NULL", "2,B"}));
         // The bool required is stored as 1.
         EXPECT_EQ(single_text(db, "SELECT required FROM Action_Key WHERE key = 'A'"), "1");
         orm::transaction t(*db);
         orm::session s;
         auto loaded = db->find<Action>(first.id);
         ASSERT_EQ(loaded->keys.size(), 3u);
         ASSERT_TRUE(loaded->keys[0] && loaded->keys[2]);
         EXPECT_EQ(loaded->keys[0]->key, "A");
         EXPECT_TRUE(loaded->keys[0]->required);
         // The NULL row loads back as an empty pointer in the same position.
         EXPECT_FALSE(loaded->keys[1]);
         EXPECT_EQ(loaded->keys[2]->key, "B");
         // Within the session both actions point at the same Action_Key object, and a direct find
         // by text key returns it too.
         EXPECT_EQ(db->find<Action>(second.id)->keys.at(0), loaded->keys[0]);
         EXPECT_EQ(db->find<Action_Key>(std::string("A")), loaded->keys[0]);
         // A new object with an existing text key is refused even though it was never loaded.
         EXPECT_THROW(db->persist(*action_key("A")), orm::object_already_persistent);
     }},
    {"AnEmptyComponentIsANullPointerAndStoresNothing",
     [](db_handle& db)
     {
         orm::transaction t(*db);
         // The action has no component but does have a key. Default Depot and OpenShoulder objects
         // also have empty component pointers.
         Action a = action(nullptr, "orphan", {action_key("A")});
         Depot d;
         OpenShoulder o;
         // Each persist throws before anything is written, including container rows, so every
         // table below stays empty.
         EXPECT_THROW(db->persist(a), orm::null_pointer);
         EXPECT_THROW(db->persist(d), orm::null_pointer);
         EXPECT_THROW(db->persist(o), orm::null_pointer);
         // The failed persist assigned no id.
         EXPECT_EQ(a.id, 0);
         for (const char* table : {"Action", "Action_keys", "Depot", "OpenShoulder"})
             EXPECT_EQ(count(db, table), "0") << table;
         t.commit();
     }},
    {"AKeyRowLaterInTheTransactionCommitsAndAMissingOneFailsTheCommit",
     [](db_handle& db)
     {
         auto c = component(1);
         // The action is persisted before its component and its key.
         Action a = action(c, "later", {action_key("K")});
         in_transaction(db,
                        [&]
                        {
                            // The foreign keys are DEFERRABLE INITIALLY DEFERRED, so the order of
                            // persists inside one transaction does not matter as long as every
                            // referred row exists by commit.
                            db->persist(a);
                            db->persist(*c);
                            db->persist(*a.keys[0]);
                        });
         EXPECT_EQ(count(db, "Action_keys"), "1");
         {
             orm::transaction t(*db);
             Action missing = action(c, "missing", {action_key("never written")});
             db->persist(missing);
             // The key row never appears, so the deferred check fails the commit.
             EXPECT_THROW(t.commit(), orm::database_exception);
         }
         // The failed transaction left none of its rows behind.
         EXPECT_EQ(count(db, "Action"), "1");
         EXPECT_EQ(count(db, "Action_keys"), "1");
     }},
    {"ADepotRowOfAnotherWriterReadsTheColumnDefaults",
     [](db_handle& db)
     {
         db->execute("INSERT INTO Component (id) VALUES (1)");
         // Plain SQL inserts give every column its schema default.
         db->execute("INSERT INTO Depot (component) VALUES (1)");
         // Explicit NULL in offset, which the schema allows.
         db->execute("INSERT INTO Depot (component, offset, setback) VALUES (1, NULL, 2.5)");
         const auto depots = supply_test::read_all<Depot>(db);
         ASSERT_EQ(depots.size(), 2u);
         const Depot& d = *depots[0];
         ASSERT_TRUE(d.component);
         EXPECT_EQ(d.component->id, 1);
         EXPECT_EQ(d.link, 0);
         EXPECT_EQ(d.dir, 0);
         EXPECT_EQ(d.offset, 0.0f);
         EXPECT_EQ(d.setback, 0.0f);
         // A NULL links column loads as an empty pointer.
         EXPECT_FALSE(d.links);
         EXPECT_EQ(d.fleet_size, 99999);
         EXPECT_EQ(d.available, 99999);
         // A NULL REAL column loads as NaN.
         EXPECT_TRUE(std::isnan(depots[1]->offset));
         EXPECT_EQ(depots[1]->setback, 2.5f);
     }},
    {"ContainerIndexesOnlyOrderTheElements",
     [](db_handle& db)
     {
         db->execute("INSERT INTO LinkList (id) VALUES (3)");
         // Indexes are out of order and have a gap at 2 to 4.
         db->execute("INSERT INTO LinkList_links VALUES (3, 5, 50), (3, 0, 10), (3, 1, 20)");
         orm::transaction t(*db);
         // Elements are sorted by index, and the gap adds no elements.
         EXPECT_EQ(db->find<LinkList>(3)->links, (std::vector<int>{10, 20, 50}));
     }},
    {"DeletedOwnersTakeTheirContainerRowsAndAReferredComponentFailsTheCommit",
     [](db_handle& db)
     {
         auto c = component(1);
         auto list = std::make_shared<LinkList>();
         list->links = {1, 2};
         Action a = action(c, "a", {action_key("A")});
         Depot d;
         d.component = c;
         d.links = list;
         in_transaction(db,
                        [&]
                        {
                            db->persist(*c);
                            db->persist(list);
                            db->persist(*a.keys[0]);
                            db->persist(a);
                            db->persist(d);
                        });
         in_transaction(db,
                        [&]
                        {
                            // ON DELETE CASCADE removes the action's Action_keys rows with it.
                            EXPECT_EQ(db->erase_query<Action>(), 1u);
                            // links_fk has no cascade, so Depot must stop referring to the list
                            // before the delete, or the deferred check fails the commit.
                            db->execute("UPDATE Depot SET links = NULL");
                            // The list rows take their LinkList_links rows with them through the
                            // cascade.
                            db->execute("DELETE FROM LinkList");
                        });
         EXPECT_EQ(count(db, "Action_keys"), "0");
         EXPECT_EQ(count(db, "LinkList_links"), "0");
         {
             orm::transaction t(*db);
             // Depot d still refers to component 1. The erase itself passes, and the deferred key
             // check fails at commit.
             db->erase<Component>(1);
             EXPECT_THROW(t.commit(), orm::database_exception);
         }
         EXPECT_EQ(count(db, "Component"), "1");
     }},
    {"LinkListUpdateOfAMissingRowIsRefusedAtItsFirstElement",
     [](db_handle& db)
     {
         orm::transaction t(*db);
         LinkList l;
         l.id = 5;
         // An update whose links are empty has nothing to write.
         EXPECT_NO_THROW(db->update(l)); // nothing to write, no existence test
         l.links = {1};
         // With an element to write, the update of id 5, which has no LinkList row, throws
         // object_already_persistent.
         EXPECT_THROW(db->update(l), orm::object_already_persistent);
         // Erasing the missing id is refused.
         EXPECT_THROW(db->erase<LinkList>(5), orm::object_not_persistent);
     }},
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const Record_Case& c, std::ostream* os)
{
    *os << c.name;
}

// The parameterised suite reuses the base fixture's folder, file path and logger setup.
class Supply_ITS_Records : public Supply_ITS, public ::testing::WithParamInterface<Record_Case>
{
};

TEST_P(Supply_ITS_Records, Case)
{
    // Each case starts from a fresh file holding just this schema.
    auto db = create_sqlite_database(file(), "Supply_ITS");
    GetParam().run(db);
}

// Names each instance from Record_Case::name.
INSTANTIATE_TEST_SUITE_P(Records, Supply_ITS_Records, ::testing::ValuesIn(record_cases),
                         [](const ::testing::TestParamInfo<Record_Case>& info) { return info.param.name; });

// ---- the advisory-device tables in a supply file ----

struct MasterType
{
};

// Places the ITS tables inside a supply file named from a prefix, as the run's own files are.
class Supply_ITS_Placement : public Supply_ITS
{
protected:
    std::string prefix() const { return (folder.path() / "run").string(); }
    // The supply file's path for the prefix. open_sqlite_database(prefix()) below reads the tables
    // written here back from it.
    std::filesystem::path supply_file() const { return make_name(prefix(), "Supply"); }
};

TEST_F(Supply_ITS_Placement, DeviceTablesInTheSupplyFileAreRead)
{
    // A speed text of 606 characters checks that long texts are read back whole.
    const std::string long_speed = "list(" + std::string(600, '5') + ")";
    {
        auto db = create_sqlite_database(supply_file(), "Supply");
        orm::transaction t(*db);
        orm::schema_catalog::create_schema(*db, "Supply_ITS");
        VMS v;
        v.link = 4;
        v.dir = 1;
        // A NaN offset is written as NULL, which the check after the commit confirms.
        v.offset = std::nanf("");
        v.setback = 1.5f;
        v.initial_event = -1;
        db->persist(v);
        HAR h;
        // Only the link is set, and the other fields keep their defaults.
        h.link = 6;
        db->persist(h);
        VSS s;
        s.link = 8;
        s.initial_speed = 45;
        s.speed = long_speed;
        db->persist(s);
        t.commit();
        EXPECT_EQ(single_text(db, "SELECT offset IS NULL FROM VMS"), "1");
    }
    auto db = open_sqlite_database(prefix());
    orm::transaction t(*db);
    std::vector<std::shared_ptr<VMS>> vms;
    // The table is named explicitly, with MasterType as an empty type argument. Each row is loaded
    // through the iterator as a shared pointer.
    auto rows = query_table<MasterType>(db, "VMS", orm::query<VMS>());
    for (auto it = rows.begin(); it != rows.end(); ++it)
        vms.push_back(it.load());
    ASSERT_EQ(vms.size(), 1u);
    EXPECT_EQ(vms[0]->link, 4);
    EXPECT_EQ(vms[0]->dir, 1);
    EXPECT_TRUE(std::isnan(vms[0]->offset));
    EXPECT_EQ(vms[0]->setback, 1.5f);
    EXPECT_EQ(vms[0]->initial_event, -1);
    std::vector<int> har_links;
    // Range iteration yields loaded objects by reference.
    for (auto& h : query_table<MasterType>(db, "HAR", orm::query<HAR>()))
        har_links.push_back(h.link);
    EXPECT_EQ(har_links, std::vector<int>{6});
    std::vector<std::string> speeds;
    for (auto& s : query_table<MasterType>(db, "VSS", orm::query<VSS>()))
    {
        EXPECT_EQ(s.initial_speed, 45);
        speeds.push_back(s.speed);
    }
    EXPECT_EQ(speeds, std::vector<std::string>{long_speed});
    // Deletes the single VMS row and reports the count.
    EXPECT_EQ(db->erase_query<VMS>(), 1u);
    auto none = db->query<VMS>();
    EXPECT_TRUE(none.begin() == none.end()); // an empty table, an empty result
    VSS missing;
    missing.id = 99;
    // VSS has non-key columns, so an update of an absent id throws object_not_persistent.
    EXPECT_THROW(db->update(missing), orm::object_not_persistent);
}

TEST_F(Supply_ITS_Placement, AMissingDeviceTableIsADatabaseErrorWithSQLitesMessage)
{
    // A supply file without the ITS tables.
    create_sqlite_database(supply_file(), "Supply");
    auto db = open_sqlite_database(prefix());
    orm::transaction t(*db);
    try
    {
        // The query throws when it is issued, before any iteration, and carries SQLite's own
        // message.
        db->query<VMS>();
        FAIL() << "queried a missing VMS table";
    }
    catch (const orm::database_exception& e)
    {
        EXPECT_EQ(e.message(), "no such table: VMS");
    }
}
} // namespace
