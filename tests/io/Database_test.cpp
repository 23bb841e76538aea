// Database files and connections, whole-table reads, bulk writes, the model-information lookup and the raw
// helpers, on real SQLite files in a temporary folder.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/error_of.h"
#include "core/Logger.h"
#include "core/log_capture.h"
#include "io/Database.h"
#include "io/Demand-odb.h"
#include "io/Supply-odb.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;

namespace
{
// An empty type is enough as the template argument that query_table takes in these tests.
struct MasterType
{
};

class Database : public ::testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }

    // Each name gives a set prefix inside the test's own temporary folder, to which make_name
    // appends the kind.
    std::string prefix(const std::string& name = "run") const { return (folder.path() / name).string(); }

    // A file of the kind under the prefix, made with raw SQL.
    static void make_file(const std::string& path, const std::string& sql)
    {
        sqlite3* db = nullptr;
        // sqlite3_open creates the file when it is missing. A failed ASSERT here leaves only this
        // helper, so the test goes on.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    static std::vector<std::string> strings(db_handle& db, const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db->connection(), sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db->connection());
        while (sqlite3_step(s) == SQLITE_ROW)
        {
            const auto* text = sqlite3_column_text(s, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(s);
        return out;
    }

    // The message a runtime error of the protocol carries.
    template <class F> static std::string runtime_error_of(F&& f)
    {
        return velmora::test::error_text_of(std::forward<F>(f), "no error");
    }

    velmora::test::temp_folder folder;
};

const std::string raised = "An exception occurred, check your logs: ";

TEST(DatabaseNames, MakeName)
{
    // The name is the prefix, a dash, the kind and .sqlite, so an empty prefix leaves a leading
    // dash.
    EXPECT_EQ(make_name("runs/base", "Supply"), "runs/base-Supply.sqlite");
    EXPECT_EQ(make_name("", "Demand"), "-Demand.sqlite");
    EXPECT_EQ(db_inventory,
              (std::vector<std::string>{"Supply", "Result", "Demand", "System", "Network_Event", "Popsyn"}));
}

TEST_F(Database, SupplyAloneAttachesNothing)
{
    create_sqlite_database(make_name(prefix(), "Supply"), "Supply");
    auto db = open_sqlite_database(prefix());
    // With no other file of the set present, only the Supply file is open, as main; the handle
    // also runs with synchronous off (0) and foreign keys on.
    EXPECT_EQ(strings(db, "SELECT name FROM pragma_database_list"), std::vector<std::string>{"main"});
    EXPECT_EQ(strings(db, "PRAGMA synchronous"), std::vector<std::string>{"0"});
    EXPECT_EQ(strings(db, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
    // Reads run inside a transaction; the loop counts each row, and a freshly created schema has
    // none.
    orm::transaction t(*db);
    int rows = 0;
    for (auto& node : query_table<MasterType>(db, "Node", orm::query<Node>::true_expr()))
        rows += node.node >= 0;
    EXPECT_EQ(rows, 0);
}

TEST_F(Database, ResultAndDemandAttachedAndTheResultCopyWins)
{
    create_sqlite_database(make_name(prefix(), "Supply"), "Supply");
    // Both Result and Demand hold a table Shared, so reading the plain name shows which attached
    // file is searched first.
    make_file(make_name(prefix(), "Result"),
              "CREATE TABLE Shared (v TEXT); INSERT INTO Shared VALUES ('result');");
    create_sqlite_database(make_name(prefix(), "Demand"), "Demand");
    // Demand is created with its schema before raw SQL adds Shared, so that file has both.
    make_file(make_name(prefix(), "Demand"),
              "CREATE TABLE Shared (v TEXT); INSERT INTO Shared VALUES ('demand');");
    auto db = open_sqlite_database(prefix());
    EXPECT_EQ(strings(db, "SELECT name FROM pragma_database_list"),
              (std::vector<std::string>{"main", "Result", "Demand"}));
    // SQLite resolves an unqualified table through main and then the attached files in attach
    // order, so Result, attached before Demand, supplies the row.
    EXPECT_EQ(strings(db, "SELECT v FROM Shared"), std::vector<std::string>{"result"});
    // A table only the attached Demand file has is read by its plain name, and every later transaction sees
    // it.
    EXPECT_EQ(read_about_model_tx(db, "k", "v"), "v");
    // The default is written into the table of the attached Demand file.
    EXPECT_EQ(strings(db, "SELECT infovalue FROM Demand.About_Model"), std::vector<std::string>{"v"});
}

TEST_F(Database, OpeningFailures)
{
    // Without the Supply file the set fails to open, and opening does not create the file.
    EXPECT_THROW(open_sqlite_database(prefix("missing")), orm::database_exception);
    EXPECT_FALSE(std::filesystem::exists(make_name(prefix("missing"), "Supply")));

    // A directory in place of the Demand file makes its ATTACH fail.
    create_sqlite_database(make_name(prefix(), "Supply"), "Supply");
    std::filesystem::create_directory(make_name(prefix(), "Demand"));
    EXPECT_THROW(open_sqlite_database(prefix()), orm::database_exception);

    const auto missing = folder.path() / "none.sqlite";
    // A single missing file is refused with SQLite's own reason, and it is not created either.
    EXPECT_EQ(runtime_error_of([&] { open_sqlite_database_single(missing); }),
              raised + "Failed to open database \"" + missing.string() + "\": unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Database, PrefixWithAQuoteAttaches)
{
    // The apostrophe in the folder name checks the quoting of the attached file's name; Result is
    // absent, so only Demand is attached.
    std::filesystem::create_directory(folder.path() / "it's");
    const std::string quoted = (folder.path() / "it's" / "run").string();
    create_sqlite_database(make_name(quoted, "Supply"), "Supply");
    create_sqlite_database(make_name(quoted, "Demand"), "Demand");
    auto db = open_sqlite_database(quoted);
    EXPECT_EQ(strings(db, "SELECT name FROM pragma_database_list"),
              (std::vector<std::string>{"main", "Demand"}));
}

TEST_F(Database, CreateTwiceLeavesAnEmptySchemaWithItsVersionRow)
{
    const auto path = folder.path() / "out-Demand.sqlite";
    {
        // The first creation stores a row that the second creation must not keep.
        auto db = create_sqlite_database(path, "Demand");
        orm::transaction t(*db);
        About_Model m;
        m.infoname = "a";
        db->persist(m);
        t.commit();
    }
    auto db = create_sqlite_database(path, "Demand");
    // Creating over an existing file starts it afresh: the row is gone, and schema_version again
    // holds one row of name, version and migration.
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM About_Model"), std::vector<std::string>{"0"});
    EXPECT_EQ(strings(db, "SELECT name || ',' || version || ',' || migration FROM schema_version"),
              std::vector<std::string>{"Demand,2,0"});
    EXPECT_EQ(strings(db, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});

    // An unknown schema only warns: the file exists, without tables, and the handle works.
    auto popsyn = create_sqlite_database(folder.path() / "out-Popsyn.sqlite", "Popsyn");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out-Popsyn.sqlite"));
    EXPECT_TRUE(strings(popsyn, "SELECT name FROM sqlite_master").empty());
    EXPECT_EQ(strings(popsyn, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});

    // A file that is no database fails with the creation error.
    const auto bad = folder.path() / "bad.sqlite";
    std::ofstream(bad) << "not a database, not at all, but long enough to be read as the header of one";
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the text and leaves the exception text after it unchecked.
    EXPECT_EQ(runtime_error_of([&] { create_sqlite_database(bad, "Demand"); })
                  .rfind(raised + "Exception in create_sqlite_database while creating database: \"" +
                             bad.string() + "\"\n Exception:",
                         0),
              0u);
}

TEST_F(Database, ModelInformationLookupStoresAMissingDefaultOnce)
{
    auto db = create_sqlite_database(folder.path() / "in-Demand.sqlite", "Demand");
    // The first lookup finds no row, answers the default and stores it; the second, given another
    // default, answers what was stored.
    EXPECT_EQ(read_about_model_tx(db, "hand_of_driving", "RIGHT"), "RIGHT");
    EXPECT_EQ(read_about_model_tx(db, "hand_of_driving", "LEFT"), "RIGHT");
    EXPECT_EQ(strings(db, "SELECT infoname || '=' || infovalue FROM About_Model"),
              std::vector<std::string>{"hand_of_driving=RIGHT"});
    db->execute("INSERT INTO About_Model VALUES ('empty', '')");
    // A stored empty value is returned as it is, not replaced by the default.
    EXPECT_EQ(read_about_model_tx(db, "empty", "x"), "");

    // Without the table the lookup stops naming the table and the file, and nothing is committed.
    auto bare = create_sqlite_database(folder.path() / "bare.sqlite", "Popsyn");
    EXPECT_EQ(runtime_error_of([&] { read_about_model_tx(bare, "k", "v"); }),
              raised + "Database \"" + (folder.path() / "bare.sqlite").string() +
                  "\" has no table About_Model; every table the run reads must exist, even without rows");
    // has_current is false once the lookup has failed, so its transaction was ended rather than
    // left open.
    EXPECT_FALSE(orm::transaction::has_current());
}

// A default's write refused at its commit for another reason than a lock or a read-only file (here a deferred
// reference the row breaks; a full disk alike) stops the lookup naming the key, the table and the file.
TEST_F(Database, ADefaultRefusedAtItsCommitNamesTheTableAndTheFile)
{
    const auto path = folder.path() / "in-Supply.sqlite";
    // The deferred foreign key lets the insert pass and fails only at commit, because v is not a
    // value of Known.
    make_file(path.string(), "CREATE TABLE Known (value TEXT PRIMARY KEY); CREATE TABLE About_Model (infoname TEXT "
                             "PRIMARY KEY, infovalue TEXT REFERENCES Known (value) DEFERRABLE INITIALLY DEFERRED);");
    auto db = open_sqlite_database_single(path);
    db->execute("PRAGMA foreign_keys = ON");
    EXPECT_EQ(runtime_error_of([&] { read_about_model_tx(db, "k", "v"); }),
              raised + "DB error 787: FOREIGN KEY constraint failed:FOREIGN KEY constraint failed in writing "
                       "About_Model key k - v (table About_Model of \"" +
                  path.string() + "\")");
    EXPECT_FALSE(orm::transaction::has_current());
    // Nothing was stored: the failed commit left the table empty.
    EXPECT_EQ(strings(db, "SELECT count(*) FROM About_Model"), std::vector<std::string>{"0"});
}

// A second connection to a file, holding the locks a case needs.
class Other_Connection
{
public:
    // Opens a plain SQLite connection apart from the handles the library makes, so its locks
    // conflict with theirs.
    explicit Other_Connection(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &_db); }
    ~Other_Connection() { sqlite3_close(_db); }
    // Copying is deleted because each copy would close the same connection in its destructor.
    Other_Connection(const Other_Connection&) = delete;
    Other_Connection& operator=(const Other_Connection&) = delete;
    void execute(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(_db);
    }

private:
    sqlite3* _db = nullptr;
};

// Where the file cannot take the default (read-only, or locked by another connection at the insert or at the
// commit), the lookup answers the default, warns with the file and the key, and stores nothing.
TEST_F(Database, ModelInformationDefaultStaysInMemoryWhereTheFileCannotTakeIt)
{
    struct Case
    {
        const char* name;
        // Opens the handle the lookup uses; may lock the file through the other connection.
        std::function<db_handle(const std::filesystem::path&, Other_Connection&)> open;
        // The cause the expected warning ends with.
        std::string reason;
    };
    const Case cases[] = {
        {"read-only file",
         [](const auto& path, auto&)
         { return std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READONLY); },
         "the file cannot be written (attempt to write a readonly database)"},
        {"written by another connection",
         [](const auto& path, auto& other)
         {
             // BEGIN IMMEDIATE takes the write lock at once, so the lookup's insert finds the file
             // locked.
             other.execute("BEGIN IMMEDIATE");
             return open_sqlite_database_single(path);
         },
         "the file cannot be written (database is locked)"},
        {"read by another connection until after the commit",
         [](const auto& path, auto& other)
         {
             // A read inside a transaction that the other connection keeps open holds the file
             // past the lookup's commit, which then finds it locked.
             other.execute("BEGIN; SELECT COUNT(*) FROM About_Model");
             return open_sqlite_database_single(path);
         },
         "the file cannot be written (database is locked)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "in-Supply.sqlite";
        // Each case starts from a new file; the Demand schema supplies About_Model, which holds
        // one row for the key read first.
        std::filesystem::remove(path);
        create_sqlite_database(path, "Demand")
            ->execute("INSERT INTO About_Model VALUES ('hand_of_driving', 'LEFT')");
        {
            Other_Connection other(path);
            auto db = c.open(path, other);
            Log_Capture log;
            // A key that has a row is read despite the lock; only the missing key falls back to
            // its default.
            EXPECT_EQ(read_about_model_tx(db, "hand_of_driving", "RIGHT"), "LEFT");
            EXPECT_EQ(read_about_model_tx(db, "restricted_lanes_link_id_offset", "10000000"), "10000000");
            EXPECT_FALSE(orm::transaction::has_current());
            std::vector<std::string> warnings;
            // Only WARN events count, so other log output does not disturb the comparison; exactly
            // one warning is expected, for the missing key.
            for (const auto& event : log.events())
                if (event.priority == log4cpp::Priority::WARN)
                    warnings.push_back(event.message);
            const std::string warning = "About_Model key 'restricted_lanes_link_id_offset' of \"" +
                                        path.string() +
                                        "\" keeps its default '10000000' in memory only: " + c.reason;
            EXPECT_EQ(warnings, std::vector<std::string>{warning});
        }
        auto after = open_sqlite_database_single(path);
        // Reopened once the locks are gone, the file still holds only its original row, so the
        // default was never written.
        EXPECT_EQ(strings(after, "SELECT infoname FROM About_Model"),
                  std::vector<std::string>{"hand_of_driving"});
    }
}

// Another connection's write holds the file only while it commits: reads wait for it instead of failing, the
// model-information lookup on a single file as well as a query on the Supply file of a set.
TEST_F(Database, ReadsWaitForAnotherConnectionsWrite)
{
    struct Case
    {
        const char* name;
        std::function<std::string(const std::string& prefix)> read;
    };
    const Case cases[] = {
        {"model information",
         [](const std::string& prefix)
         {
             auto db = open_sqlite_database_single(make_name(prefix, "Supply"));
             return read_about_model_tx(db, "hand_of_driving", "RIGHT");
         }},
        {"table of a set",
         [](const std::string& prefix)
         {
             auto db = open_sqlite_database(prefix);
             orm::transaction t(*db);
             // Returns the value of the first row; the other connection's insert is the only row.
             for (auto& row : query_table<MasterType>(db, "About_Model", orm::query<About_Model>()))
                 return row.infovalue;
             return std::string("no row");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own set, named after the case.
        const std::string set = prefix(c.name);
        const std::filesystem::path path = make_name(set, "Supply");
        create_sqlite_database(path, "Demand");
        std::promise<void> locked;
        std::thread writer(
            [&]
            {
                Other_Connection other(path);
                // The writer opens an exclusive transaction and inserts the row that the read must
                // see once the commit lands.
                other.execute("BEGIN EXCLUSIVE; INSERT INTO About_Model VALUES ('hand_of_driving', 'LEFT')");
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                other.execute("COMMIT");
            });
        // Waiting on the promise makes the read start only after the writer holds the file.
        locked.get_future().wait();
        std::string value;
        try
        {
            // An exception is turned into text so the comparison reports it and the writer is
            // still joined; a joinable thread destroyed without a join calls std::terminate.
            value = c.read(set);
        }
        catch (const std::exception& e)
        {
            value = e.what();
        }
        writer.join();
        // LEFT appears only if the read waited for the commit, rather than failing or reading the
        // empty table.
        EXPECT_EQ(value, "LEFT");
    }
}

// An empty file or one that is no SQLite database stops the opening with a message naming the file, for the
// single file and for the Supply file of a set and the files attached to it.
TEST_F(Database, FilesThatAreNoDatabaseAreNamed)
{
    // 600 bytes of text, more than the 100-byte header that an SQLite file starts with.
    const std::string garbage(600, 'x');
    struct Case
    {
        const char* name;
        std::string kind; // the file of the set that is bad
        std::string content;
        // When true, the bad file is opened alone; otherwise the whole set is opened, Supply
        // included.
        bool single;
        std::string problem;
    };
    const Case cases[] = {
        {"empty single file", "Demand", "", true, "is empty (0 bytes): it is not an SQLite database"},
        {"text as single file", "Demand", garbage, true,
         "is not an SQLite database (file is not a database)"},
        {"empty Supply file", "Supply", "", false, "is empty (0 bytes): it is not an SQLite database"},
        {"text as Supply file", "Supply", garbage, false,
         "is not an SQLite database (file is not a database)"},
        {"empty Result file", "Result", "", false, "is empty (0 bytes): it is not an SQLite database"},
        {"text as Demand file", "Demand", garbage, false,
         "is not an SQLite database (file is not a database)"},
        {"short text as Network_Event file", "Network_Event", "abc", false,
         "is not an SQLite database (file is not a database)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so a bad file from an earlier case never enters this set.
        std::filesystem::remove_all(folder.path() / c.name);
        std::filesystem::create_directory(folder.path() / c.name);
        const std::string set = (folder.path() / c.name / "run").string();
        // The Supply file is made valid unless it is the one under test, so the failure comes from
        // the bad file.
        if (c.kind != "Supply")
            create_sqlite_database(make_name(set, "Supply"), "Supply");
        const std::filesystem::path bad = make_name(set, c.kind);
        // ofstream truncates, so an empty content leaves a 0-byte file.
        std::ofstream(bad) << c.content;
        const std::string message = runtime_error_of(
            [&]
            {
                if (c.single)
                    open_sqlite_database_single(bad);
                else
                    open_sqlite_database(set);
            });
        EXPECT_EQ(message, raised + "Database file \"" + bad.string() + "\" " + c.problem);
    }
}

TEST_F(Database, PersistVectorStoresAllOrNone)
{
    auto db = create_sqlite_database(folder.path() / "out-Demand.sqlite", "Demand");
    std::vector<About_Model> records(3);
    records[0].infoname = "a";
    records[1].infoname = "b";
    records[2].infoname = "a";
    // Records 0 and 2 share the infoname a, so the write is refused as a whole: nothing is stored,
    // and the vector keeps all three records.
    EXPECT_EQ(runtime_error_of([&] { persist_vector(db, records, "Movement Plans"); }),
              raised + "object already persistent. DB error in Movement Plans (table About_Model of \"" +
                  (folder.path() / "out-Demand.sqlite").string() + "\")");
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM About_Model"), std::vector<std::string>{"0"});

    records[2].infoname = "c";
    persist_vector(db, records, "Movement Plans");
    // Once every record is stored, the vector is emptied.
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(strings(db, "SELECT COUNT(*) FROM About_Model"), std::vector<std::string>{"3"});

    std::vector<std::shared_ptr<Household>> households{std::make_shared<Household>(),
                                                       std::make_shared<Household>()};
    auto first = households[0];
    {
        // Inside a session, the find below returns the very object that was persisted, not a fresh
        // load.
        orm::session session;
        persist_vector(db, households, "Parking Records");
        // The first household now has an id.
        EXPECT_FALSE(first->household.null());
        orm::transaction t(*db);
        EXPECT_EQ(db->find<Household>(first->household.get()), first);
    }
    // The vector of pointers is emptied too, while first keeps its household alive.
    EXPECT_TRUE(households.empty());

    std::vector<About_Model> none;
    // An empty vector raises no error.
    persist_vector(db, none, "Movement Plans");
}

TEST_F(Database, QueryTableNamesTheTableInItsErrors)
{
    create_sqlite_database(make_name(prefix(), "Supply"), "Supply");
    auto db = open_sqlite_database(prefix());
    // Outside a transaction the read fails, and the message names the label that was passed in.
    EXPECT_EQ(runtime_error_of([&] { query_table<MasterType>(db, "Node", orm::query<Node>()); }),
              raised + "Encountered an error while reading 'Node' table. Try upgrading your db.\nDB error: "
                       "operation can only be performed in transaction\n");
    // With a column the mapping expects gone, the read fails with SQLite's reason, and the message
    // still ends in a newline.
    db->execute("ALTER TABLE Node DROP COLUMN z");
    orm::transaction t(*db);
    const std::string message =
        runtime_error_of([&] { query_table<MasterType>(db, "Node", orm::query<Node>()); });
    EXPECT_NE(message.find("no such column: Node.z"), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
    // A missing table by its own name, not the caller's label, and the file.
    db->execute("DROP TABLE Connection");
    EXPECT_EQ(runtime_error_of([&] { query_table<MasterType>(db, "Connect", orm::query<Connect>()); }),
              raised + "Database \"" + std::filesystem::absolute(make_name(prefix(), "Supply")).string() +
                  "\" has no table Connection; every table the run reads must exist, even without rows");
    // A container's table only once its owner has a row to load it for.
    db->execute("DROP TABLE Signal_nested_records");
    {
        auto no_signals = query_table<MasterType>(db, "Signal", orm::query<Signal>());
        // With no Signal rows, the missing container table goes unnoticed and the result is empty.
        EXPECT_TRUE(no_signals.begin() == no_signals.end());
    }
    db->execute("INSERT INTO Signal (signal, nodes) VALUES (1, 1)");
    // One Signal row is enough to make the read load its nested records and fail.
    EXPECT_EQ(runtime_error_of([&] { query_table<MasterType>(db, "Signal", orm::query<Signal>()); }),
              raised + "Database \"" + std::filesystem::absolute(make_name(prefix(), "Supply")).string() +
                  "\" has no table Signal_nested_records; every table the run reads must exist, even without rows");
}

TEST_F(Database, RawHelpersMatchExactNamesAndRaiseFailures)
{
    auto db = create_sqlite_database(folder.path() / "locations.sqlite", "Popsyn");
    db->execute("CREATE TABLE location_attributes (location INTEGER, a INTEGER, b REAL, c TEXT)");
    // Rows are inserted out of location order, with NULLs and text mixed in, to check sorting and
    // conversion.
    db->execute(
        "INSERT INTO location_attributes VALUES (3, 16777217, 0.5, 'x'), (1, 2, NULL, '9'), (2, NULL, 1.25, "
        "NULL)");
    db->execute("CREATE TABLE other (x INTEGER)");

    // Names match regardless of case but otherwise exactly: % and _ are LIKE wildcards, and
    // neither acts as a pattern here.
    for (const auto& [name, exists] :
         std::vector<std::pair<std::string, bool>>{{"location_attributes", true},
                                                   {"Location_Attributes", true},
                                                   {"location%attributes", false},
                                                   {"location_attribute_", false},
                                                   {"location_attributes2", false}})
        EXPECT_EQ(table_exists(db, name), exists) << name;

    EXPECT_EQ(count_table(db, "location_attributes"), 3);
    EXPECT_EQ(count_table(db, "missing"), 0);
    // A name carrying extra SQL counts as a missing table, and the table named after the semicolon
    // survives.
    EXPECT_EQ(count_table(db, "other; DROP TABLE other"), 0);
    EXPECT_TRUE(table_exists(db, "other"));

    auto df = read_table_as_df(db, "location_attributes", "location");
    // There is one float column per table column, four in all, each in the order of the location
    // column.
    ASSERT_EQ(df.size(), 4u);
    EXPECT_EQ(df["location"], (std::vector<float>{1, 2, 3}));
    // 16777217 is 2^24 + 1, which rounds to 2^24 = 16777216.
    EXPECT_EQ(df["a"], (std::vector<float>{2, 0, 16777216})); // a float carries 24 bits
    EXPECT_EQ(df["b"], (std::vector<float>{0, 1.25f, 0.5f}));
    EXPECT_EQ(df["c"], (std::vector<float>{0, 0, 0})); // text and NULL read as 0
    EXPECT_TRUE(read_table_as_df(db, "missing", "location").empty());
    // A missing table and a table without rows both give an empty result.
    EXPECT_TRUE(read_table_as_df(db, "other", "x").empty());

    // An unknown ordering column and one carrying extra SQL both fail at prepare, and the error
    // names the table.
    for (const char* order : {"nowhere", "location; DROP TABLE other"})
    {
        try
        {
            read_table_as_df(db, "location_attributes", order);
            ADD_FAILURE() << order;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Failed to prepare statement for table: location_attributes");
        }
    }
    // The DROP in the ordering text never ran.
    EXPECT_TRUE(table_exists(db, "other"));
}
} // namespace
