// The Supply schema: created tables and indexes with their exact stored texts, the version row, recreation,
// other schemas' version rows, and the migration of a version-1 database.
#include <algorithm>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Supply_schema_texts.h"
#include "core/Logger.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "supply_test_support.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;
using supply_test::column_texts;
using supply_test::single_text;

namespace
{
// Each test gets a new temporary folder, and the logger is set up again before every test body.
class Supply_Schema : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }

    // The path is fixed inside the folder, so opening the database twice in one test reaches the
    // same file.
    std::filesystem::path file() const { return folder.path() / "run-Supply.sqlite"; }

    // Names and texts of the schema's own tables and indexes, in creation order (SQLite's internal tables and
    // automatic indexes left out).
    static std::vector<std::pair<std::string, std::string>> stored(db_handle& db)
    {
        // Both queries must keep exactly the same WHERE and ORDER BY, because names[i] and
        // texts[i] are paired only by position. The sql IS NOT NULL test leaves out automatic
        // indexes, whose sql column is NULL. The ESCAPE makes the underscore literal, so only
        // names that start with "sqlite_" are dropped, such as sqlite_sequence, which the
        // AUTOINCREMENT tables create.
        const auto names =
            column_texts(db, "SELECT name FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                             "LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'schema_version' ORDER BY rowid");
        const auto texts =
            column_texts(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                             "LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'schema_version' ORDER BY rowid");
        std::vector<std::pair<std::string, std::string>> out;
        // The loop assumes both result lists have the same length, which holds while the two
        // queries match.
        for (std::size_t i = 0; i < names.size(); ++i)
            out.emplace_back(names[i], texts[i]);
        return out;
    }

    // The size check is fatal, so on a mismatch the loop never indexes past either vector. In
    // gtest this failure returns only from this helper, not from the calling test.
    static void expect_schema(db_handle& db)
    {
        const auto tables = stored(db);
        const auto& expected = supply_test::supply_schema_texts;
        ASSERT_EQ(tables.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            // The streamed index tells which entry of supply_schema_texts differs.
            EXPECT_EQ(tables[i].first, expected[i].first) << "statement " << i;
            EXPECT_EQ(tables[i].second, expected[i].second) << "statement " << i;
        }
    }

    // Joins version and migration with a comma, so a row with version 2 and migration 0 gives
    // "2,0".
    static std::string version_row(db_handle& db, const std::string& name)
    {
        return single_text(db, "SELECT version || ',' || migration FROM schema_version WHERE name = '" +
                                   name + "'");
    }

    velmora::test::temp_folder folder;
};

TEST_F(Supply_Schema, EmptyFileGetsEveryTableAndIndexWithItsExactTextAndTheVersionRow)
{
    // The file does not exist yet, so this call creates it from nothing.
    auto db = create_sqlite_database(file(), "Supply");
    expect_schema(db);
    // This count includes only tables, not indexes, and it leaves out sqlite_sequence through the
    // same escaped LIKE pattern.
    EXPECT_EQ(column_texts(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\'"),
              std::vector<std::string>{"56"}); // 55 and schema_version
    // Eighteen is the number of CREATE INDEX entries in supply_schema_texts. Automatic indexes are
    // left out because their sql is NULL.
    EXPECT_EQ(single_text(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              "18");
    EXPECT_EQ(column_texts(db, "SELECT name || ',' || version || ',' || migration FROM schema_version"),
              std::vector<std::string>{"Supply,2,0"});
}

TEST_F(Supply_Schema, CreatingAgainEmptiesEveryTableAndKeepsOtherSchemasRows)
{
    {
        // The first handle lives in an inner block, so it goes out of scope before the same file
        // is opened and created again.
        auto db = create_sqlite_database(file(), "Supply");
        // A row for another schema, which recreation must leave untouched.
        db->execute("INSERT INTO schema_version VALUES ('Demand', 2, 0)");
        // Changes Supply's row to 7,1, so seeing "2,0" afterwards proves the row was written again
        // rather than kept.
        db->execute("UPDATE schema_version SET version = 7, migration = 1 WHERE name = 'Supply'");
        db->execute("INSERT INTO Node (node, x, y, z, zone) VALUES (1, 0, 0, 0, 1)");
        db->execute("INSERT INTO Signal (signal) VALUES (3)");
        // The row points at Signal 3 inserted just above, so the nested table's foreign key finds
        // its parent.
        db->execute("INSERT INTO Signal_nested_records (object_id, \"index\") VALUES (3, 0)");
        db->execute("INSERT INTO Timing (signal) VALUES (3)");
        db->execute("INSERT INTO Micromobility_Agencies VALUES (1)");
        db->execute("INSERT INTO Micromobility_Docks (dock_id, agency_id) VALUES (1, 1)");
    }
    // Creating on an existing file runs the drop-then-create sequence checked in the last test.
    auto db = create_sqlite_database(file(), "Supply");
    expect_schema(db);
    for (const char* table : {"Node", "Signal", "Signal_nested_records", "Timing", "Micromobility_Docks"})
        EXPECT_EQ(single_text(db, std::string("SELECT count(*) FROM \"") + table + "\""), "0") << table;
    EXPECT_EQ(version_row(db, "Supply"), "2,0");
    // Survives because the DELETE in the creation sequence is limited to name = 'Supply'.
    EXPECT_EQ(version_row(db, "Demand"), "2,0");
}

TEST_F(Supply_Schema, VersionOneDatabaseMigratesToVersionTwoWithTheSameTexts)
{
    // A plain database handle, not create_sqlite_database, so no Supply tables exist before the
    // migration runs.
    auto db = std::make_shared<orm::database>(file().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->execute(orm::record_schema::version_table_statement());
    // Version 1 is the starting point the migration must move up from.
    db->execute("INSERT INTO schema_version VALUES ('Supply', 1, 0)");
    // A row for another schema that the migration must not change.
    db->execute("INSERT INTO schema_version VALUES ('Result', 2, 0)");
    {
        orm::transaction t(*db);
        orm::schema_catalog::migrate(*db, "Supply");
        t.commit();
    }
    // These are the catalog's registered versions for Supply, not values read from the file.
    EXPECT_EQ(orm::schema_catalog::current_version("Supply"), 2u);
    EXPECT_EQ(orm::schema_catalog::base_version("Supply"), 1u);
    // After migration, the file must hold the same exact texts that a fresh creation writes.
    expect_schema(db);
    EXPECT_EQ(version_row(db, "Supply"), "2,0");
    EXPECT_EQ(version_row(db, "Result"), "2,0");
}
TEST_F(Supply_Schema, CreationRunsDropsInReverseOrderThenTheTablesThenTheVersionRow)
{
    // A plain handle, so the trace records only what create_schema itself runs.
    auto db = std::make_shared<orm::database>(file().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    std::vector<std::string> executed;
    // With SQLITE_TRACE_STMT, SQLite passes the prepared statement as the third argument, and
    // sqlite3_sql gives back its text as written, with no bound values filled in.
    sqlite3_trace_v2(
        db->connection(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) -> int
        {
            static_cast<std::vector<std::string>*>(context)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &executed);
    {
        orm::transaction t(*db);
        // The true argument goes with the DROP statements that the expected list begins with.
        orm::schema_catalog::create_schema(*db, "Supply", true);
        t.commit();
    }
    // Tracing is turned off while executed still exists. The callback holds a pointer to that
    // vector, and executed is destroyed before db, so any statement run later must not reach it.
    sqlite3_trace_v2(db->connection(), 0, nullptr, nullptr);

    std::vector<std::string> expected;
    const auto& texts = supply_test::supply_schema_texts;
    // Walking the texts backwards turns the last entry, Counties, into the first drop. Indexes are
    // skipped because dropping a table also removes its indexes.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        if (std::string(it->second).rfind("CREATE TABLE", 0) == 0)
            expected.push_back(std::string("DROP TABLE IF EXISTS \"") + it->first + "\"");
    ASSERT_EQ(expected.size(), 55u);
    EXPECT_EQ(expected.front(), "DROP TABLE IF EXISTS \"Counties\"");
    // The version table statement runs before the DELETE, so the table exists even in a file that
    // never had it.
    expected.push_back(orm::record_schema::version_table_statement());
    expected.push_back("DELETE FROM \"schema_version\"\n  WHERE \"name\" = 'Supply'");
    for (const auto& [name, text] : texts)
        expected.push_back(text);
    expected.push_back(orm::record_schema::version_table_statement());
    // The DELETE above has already removed Supply's row, so this INSERT OR IGNORE always writes
    // version 2 and migration 0.
    expected.push_back(
        "INSERT OR IGNORE INTO \"schema_version\" (\n  \"name\", \"version\", \"migration\")\n  "
        "VALUES ('Supply', 2, 0)");
    // The transaction's own BEGIN and COMMIT aside.
    executed.erase(std::remove_if(executed.begin(), executed.end(),
                                  [](const std::string& s)
                                  { return s.rfind("BEGIN", 0) == 0 || s.rfind("COMMIT", 0) == 0; }),
                   executed.end());
    // The whole sequence is compared, so order matters as well as content. The BEGIN and COMMIT
    // lines were removed by a prefix match.
    EXPECT_EQ(executed, expected);
}
} // namespace
