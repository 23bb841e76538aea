// The record-mapping layer: statement and table texts, conversions, keys, pointers, containers, sessions,
// schemas.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "io/Demand-odb.h"
#include "io/Supply-odb.h"
#include "io/orm/orm.h"
#include "temp_folder.h"

namespace orm = velmora::orm;
using namespace velmora::io;

// Record classes of this test only, to exercise what the schemas' classes do not.
namespace orm_test
{
// Record that covers each scalar conversion the mapping performs: signed and unsigned widths,
// bool, float and double, nullable members and text. The column texts in its map below decide
// which stored NULLs and defaults each member meets. Its key id is set by the caller, since its
// column has no AUTOINCREMENT.
class Sample
{
public:
    int id = 0;
    unsigned int u32 = 0;
    // The tests store a raw -1 here and expect std::numeric_limits<unsigned long>::max() back, so
    // they take this member to be 64 bits wide.
    unsigned long u64 = 0;
    int narrow = 0;
    bool flag = false;
    float single = 0;
    double wide = 0;
    // Mapped to a REAL NULL column, so leaving it absent stores NULL, and a NULL row loads back as
    // null.
    orm::nullable<double> maybe;
    // A nullable member on a NOT NULL column: a Sample persisted with this left absent is refused
    // by the database with a NOT NULL error.
    orm::nullable<int> required;
    // Its column allows NULL, and a stored NULL loads as an empty string.
    std::string text;
};
VELMORA_ORM_RECORD(Sample);

// Composite value with no table of its own. Its columns appear with a "value_" prefix inside the
// container table of its owner, Owner_legs.
class Leg
{
public:
    int link = 0;
    bool dir = false;
    float speed = 0;
};
VELMORA_ORM_COMPOSITE(Leg);

// Declared ahead of Owner, which holds weak pointers to Route and names &Route::owner in its map.
class Route;

// Record whose key is set by the caller. It has two ordered containers, stored in tables
// Owner_legs and Owner_stops keyed by object_id and index, and one inverse container. The inverse
// has no storage: it is filled with the Routes whose owner column names this Owner.
class Owner
{
public:
    long long owner = 0;
    std::string label;
    std::vector<Leg> legs;
    std::vector<int> stops;
    // Held weakly because each Route holds its Owner by shared_ptr, and shared_ptr on both sides
    // would keep the pair alive forever. Loading Routes into this needs a session, as the
    // containers test shows.
    std::vector<std::weak_ptr<Route>> routes;
};
VELMORA_ORM_RECORD(Owner);

// Key assigned by the database (AUTOINCREMENT) and written back into id on persist. The owner
// pointer is stored as the Owner's key in a nullable INTEGER column.
class Route
{
public:
    int id = 0;
    std::shared_ptr<Owner> owner;
};
VELMORA_ORM_RECORD(Route);

// Base class whose mapping is pulled into Planned_Event through t.base<Base_Event>(), so its id
// and start columns come first in the derived table.
class Base_Event
{
public:
    int id = 0;
    int start = 0;
};
VELMORA_ORM_RECORD(Base_Event);

class Planned_Event : public Base_Event
{
public:
    int planned = 0;
};
VELMORA_ORM_RECORD(Planned_Event);

// Its only column is its key, so its mapping has no update text, and update has nothing to write.
class Only_Key
{
public:
    int id = 0;
};
VELMORA_ORM_RECORD(Only_Key);

// A record with a text key given by the writer, and one whose only column is its key, holding pointers to it.
class Tag
{
public:
    // Set by the caller before persist. Bag_tags stores this text in its value column to point at
    // the Tag.
    std::string key;
    int weight = 0;
};
VELMORA_ORM_RECORD(Tag);

class Bag
{
public:
    int id = 0;
    // Elements may be nullptr, which is stored as a NULL value. Without a session, two equal
    // pointers load as two separate copies.
    std::vector<std::shared_ptr<Tag>> tags;
};
VELMORA_ORM_RECORD(Bag);

// Each column call gives the column name, the member and the SQL type text, which goes verbatim
// into CREATE TABLE. The order of the calls is the order of the columns in the INSERT and SELECT
// texts.
VELMORA_ORM_MAP(Sample, "Sample")
{
    t.column("id", &Sample::id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("u32", &Sample::u32, "INTEGER NULL DEFAULT 0");
    t.column("u64", &Sample::u64, "INTEGER NOT NULL DEFAULT 0");
    t.column("narrow", &Sample::narrow, "INTEGER NOT NULL DEFAULT 0");
    // NOT NULL with no default, so each raw INSERT of a Sample row in these tests names flag, and
    // also required for the same reason.
    t.column("flag", &Sample::flag, "INTEGER NOT NULL");
    t.column("single", &Sample::single, "REAL NULL DEFAULT 0");
    t.column("wide", &Sample::wide, "REAL NULL DEFAULT 0");
    t.column("maybe", &Sample::maybe, "REAL NULL");
    t.column("required", &Sample::required, "INTEGER NOT NULL");
    t.column("text", &Sample::text, "TEXT NULL DEFAULT ''");
}

// Composite columns, given here without prefix. The container table adds "value_" to each name,
// for example value_link.
VELMORA_ORM_MAP_COMPOSITE(Leg)
{
    c.column("link", &Leg::link, "INTEGER NOT NULL DEFAULT 0");
    c.column("dir", &Leg::dir, "INTEGER NOT NULL");
    c.column("speed", &Leg::speed, "REAL NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Owner, "Owner")
{
    t.column("owner", &Owner::owner, "INTEGER NOT NULL PRIMARY KEY");
    t.column("label", &Owner::label, "TEXT NOT NULL DEFAULT ''");
    // No type text is given, because the composite's columns carry their own types. The stops
    // container below gives the type of its single value column.
    t.container("legs", &Owner::legs);
    t.container("stops", &Owner::stops, "INTEGER NOT NULL DEFAULT 0");
    // Adds no column. Its select reads the id of each Route whose owner column equals this Owner's
    // key.
    t.inverse("routes", &Owner::routes, &Route::owner);
}

VELMORA_ORM_MAP(Route, "Route")
{
    t.column("id", &Route::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // A null shared_ptr stores NULL here. Persisting a Route stores only the pointed-to Owner's
    // key, not the Owner row itself.
    t.column("owner", &Route::owner, "INTEGER NULL");
}

VELMORA_ORM_MAP(Base_Event, "Base_Event")
{
    t.column("id", &Base_Event::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("start", &Base_Event::start, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Planned_Event, "Planned_Event")
{
    // Places Base_Event's columns ahead of this class's own, giving INSERT ("id", "start",
    // "planned").
    t.base<Base_Event>();
    t.column("planned", &Planned_Event::planned, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Only_Key, "Only_Key")
{
    t.column("id", &Only_Key::id, "INTEGER NOT NULL PRIMARY KEY");
}

VELMORA_ORM_MAP(Tag, "Tag")
{
    t.column("key", &Tag::key, "TEXT NOT NULL PRIMARY KEY");
    t.column("weight", &Tag::weight, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Bag, "Bag")
{
    t.column("id", &Bag::id, "INTEGER NOT NULL PRIMARY KEY");
    // The value column holds Tag's text key. Its foreign key is deferred, so a Bag may be
    // persisted before its Tags within one transaction.
    t.container("tags", &Bag::tags, "TEXT NULL");
}

// Schema registered as "Orm_Test" at version 2. create_schema records that pair in schema_version,
// and the migration test expects the row "Orm_Test,2,0".
const orm::record_schema test_schema("Orm_Test", 2,
                                     {&orm::mapping_of<Sample>, &orm::mapping_of<Owner>,
                                      &orm::mapping_of<Route>, &orm::mapping_of<Base_Event>,
                                      &orm::mapping_of<Planned_Event>, &orm::mapping_of<Only_Key>,
                                      &orm::mapping_of<Bag>, &orm::mapping_of<Tag>});
} // namespace orm_test

namespace
{
using namespace orm_test;

// A fresh database file holding the Demand, Supply and test schemas.
class Orm : public ::testing::Test
{
protected:
    // Opens a new database file in a temporary folder and creates all three schemas inside one
    // committed transaction, so each test starts with empty tables.
    void SetUp() override
    {
        // SQLITE_OPEN_CREATE creates the file, which does not exist yet in the new folder.
        db = std::make_shared<orm::database>((folder.path() / "orm.sqlite").string(),
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // create_schema runs inside a transaction, like every other database call in these tests.
        orm::transaction t(*db);
        for (const char* schema : {"Demand", "Supply", "Orm_Test"})
            orm::schema_catalog::create_schema(*db, schema);
        t.commit();
    }

    // Runs raw SQL, for rows the mapping would never write.
    void sql(const std::string& text) { db->execute(text); }

    // Returns the CREATE text that SQLite keeps in sqlite_master for the table or index of that
    // name, or an empty string if there is none. SQLite keeps the text as it was executed, so
    // comparing it with create_statements checks that the declared texts were run unchanged.
    std::string stored_sql(const std::string& name)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db->connection(), "SELECT sql FROM sqlite_master WHERE name=?", -1, &s, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the bound text, so it does not depend on name
        // outliving the statement.
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // When the name has no row, the step returns SQLITE_DONE and the result is the empty
        // string.
        std::string text =
            sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
        sqlite3_finalize(s);
        return text;
    }

    // A load that must fail: the rows stored first, the load, and what its error names.
    struct Load_Failure
    {
        // Raw SQL statements, executed in order inside the case's transaction before the load
        // runs.
        std::vector<std::string> rows;
        std::function<void(orm::database&)> load;
        // Compared with what() of the caught error, and column with its column().
        const char* message;
        const char* column;
        // The missing key, or the value out of range.
        const char* value;
    };

    // Each case in a transaction of its own, rolled back after: the load raises E with the case's message,
    // column and value (value_of reads it from E).
    template <class E, class Value_Of>
    void expect_failures(const std::vector<Load_Failure>& cases, Value_Of value_of)
    {
        for (const Load_Failure& c : cases)
        {
            // Each case gets its own transaction so the rollback discards its rows, and later
            // cases can reuse the same keys (every Sample case uses id 4).
            orm::transaction t(*db);
            for (const std::string& row : c.rows)
                sql(row);
            try
            {
                c.load(*db);
                // Reached only when the load returned normally, which is itself the failure being
                // reported.
                ADD_FAILURE() << "no error for: " << c.message;
            }
            catch (const E& e)
            {
                EXPECT_EQ(std::string(e.what()), c.message);
                EXPECT_EQ(e.column(), c.column);
                // value_of lets one helper serve two error types: dangling_reference reports key()
                // and value_out_of_range reports value().
                EXPECT_EQ(value_of(e), c.value);
            }
            // If an error of another type escapes instead, t still ends with its scope, and a
            // transaction that ends without commit rolls back (see
            // TransactionsAreRequiredAndEndCleanly).
            t.rollback();
        }
    }

    // Declared before db, so db is destroyed first and the database closes while the folder still
    // exists.
    velmora::test::temp_folder folder;
    std::shared_ptr<orm::database> db;
};

// Every record of T's table, through a query.
template <class T> void query_all(orm::database& d)
{
    // Iterating loads each row, so a bad row throws during the loop. The failure cases use this as
    // their load.
    for (auto& r : d.query<T>())
        (void)r;
}

// The texts are compared exactly: identifiers are double-quoted and one ? stands for each column
// in mapping order. UPDATE leaves the key out of SET and binds it last, in its WHERE.
TEST(OrmTexts, StatementTextsOfPlainClasses)
{
    const auto& a = orm::mapping_of<Area_Type>();
    EXPECT_EQ(a.persist_statement(),
              R"(INSERT INTO "Area_Type" ("area_type", "name", "notes") VALUES (?, ?, ?))");
    EXPECT_EQ(a.find_statement(),
              R"(SELECT "Area_Type"."area_type", "Area_Type"."name", "Area_Type"."notes" )"
              R"(FROM "Area_Type" WHERE "Area_Type"."area_type"=?)");
    EXPECT_EQ(a.update_statement(), R"(UPDATE "Area_Type" SET "name"=?, "notes"=? WHERE "area_type"=?)");
    EXPECT_EQ(a.erase_statement(), R"(DELETE FROM "Area_Type" WHERE "area_type"=?)");
    EXPECT_EQ(a.query_statement(),
              R"(SELECT "Area_Type"."area_type", "Area_Type"."name", "Area_Type"."notes" FROM "Area_Type")");
    EXPECT_EQ(a.erase_query_statement(), R"(DELETE FROM "Area_Type")");

    // For Node, the key is first in the INSERT but last in the UPDATE: "x", "y", "z", "zone" take
    // the first four placeholders and "node" takes the fifth.
    EXPECT_EQ(orm::mapping_of<Node>().persist_statement(),
              R"(INSERT INTO "Node" ("node", "x", "y", "z", "zone") VALUES (?, ?, ?, ?, ?))");
    EXPECT_EQ(orm::mapping_of<Node>().update_statement(),
              R"(UPDATE "Node" SET "x"=?, "y"=?, "z"=?, "zone"=? WHERE "node"=?)");
    EXPECT_EQ(orm::mapping_of<Zone>().erase_statement(), R"(DELETE FROM "Zone" WHERE "zone"=?)");
    EXPECT_EQ(orm::mapping_of<Counties>().query_statement(),
              R"(SELECT "Counties"."county", "Counties"."x", "Counties"."y", "Counties"."name", )"
              R"("Counties"."statefp", "Counties"."state" FROM "Counties")");
    // The find text is empty, so Counties offers no statement to find a row by key.
    EXPECT_EQ(orm::mapping_of<Counties>().find_statement(), "");
    EXPECT_EQ(orm::mapping_of<Use_Code>().update_statement(),
              R"(UPDATE "Use_Code" SET "rank"=?, "routable"=?, "subset_of"=?, "superset_of"=?, )"
              R"("alternative_labels"=?, "notes"=? WHERE "use_code"=?)");

    const auto& m = orm::mapping_of<About_Model>();
    EXPECT_EQ(m.find_statement(),
              R"(SELECT "About_Model"."infoname", "About_Model"."infovalue" FROM "About_Model" )"
              R"(WHERE "About_Model"."infoname"=?)");
    EXPECT_EQ(m.update_statement(), R"(UPDATE "About_Model" SET "infovalue"=? WHERE "infoname"=?)");
    // create_statements()[0] is the table itself: two-space indent, one line per column, and no
    // trailing separator after the last column.
    EXPECT_EQ(m.create_statements().at(0),
              "CREATE TABLE \"About_Model\" (\n  \"infoname\" TEXT NOT NULL PRIMARY KEY,\n"
              "  \"infovalue\" TEXT NOT NULL DEFAULT '')");
}

// Each of these mappings yields exactly one statement, the table with no index. A pointer member
// adds a CONSTRAINT "<column>_fk" clause that is DEFERRABLE INITIALLY DEFERRED.
TEST(OrmTexts, TablesOfTheModelInformationAndPopulationRecords)
{
    const std::vector<std::pair<const orm::mapping& (*)(), std::string>> tables{
        {&orm::mapping_of<About_Model>, "CREATE TABLE \"About_Model\" (\n"
                                        "  \"infoname\" TEXT NOT NULL PRIMARY KEY,\n"
                                        "  \"infovalue\" TEXT NOT NULL DEFAULT '')"},
        {&orm::mapping_of<Migrations>, "CREATE TABLE \"Migrations\" (\n"
                                       "  \"migration_id\" TEXT NOT NULL PRIMARY KEY,\n"
                                       "  \"description\" TEXT NOT NULL DEFAULT '',\n"
                                       "  \"applied_at\" TEXT NOT NULL DEFAULT '')"},
        {&orm::mapping_of<Selection>, "CREATE TABLE \"Selection\" (\n"
                                      "  \"selection\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
                                      "  \"hhold\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"person\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"tour\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"trip\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"type\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"partition\" INTEGER NOT NULL DEFAULT 0)"},
        {&orm::mapping_of<Household>, "CREATE TABLE \"Household\" (\n"
                                      "  \"household\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
                                      "  \"hhold\" INTEGER NOT NULL,\n"
                                      "  \"location\" INTEGER NOT NULL,\n"
                                      "  \"persons\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"workers\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"vehicles\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"type\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"income\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"bikes\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"housing_unit_type\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"ecom\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"delRat\" REAL NULL DEFAULT 0,\n"
                                      "  \"dispose_veh\" INTEGER NOT NULL,\n"
                                      "  \"Has_Residential_Charging\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"num_groceries\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"num_meals\" INTEGER NOT NULL DEFAULT 0,\n"
                                      "  \"time_in_home\" REAL NULL DEFAULT 0)"},
        {&orm::mapping_of<Person_Gaps>, "CREATE TABLE \"Person_Gaps\" (\n"
                                        "  \"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
                                        "  \"person\" INTEGER NULL,\n"
                                        "  \"avg_gap\" REAL NULL DEFAULT 0,\n"
                                        "  CONSTRAINT \"person_fk\"\n"
                                        "    FOREIGN KEY (\"person\")\n"
                                        "    REFERENCES \"Person\" (\"person\")\n"
                                        "    DEFERRABLE INITIALLY DEFERRED)"},
        {&orm::mapping_of<Person>, "CREATE TABLE \"Person\" (\n"
                                   "  \"person\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
                                   "  \"id\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"school_location_id\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"work_location_id\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"age\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"worker_class\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"education\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"industry\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"employment\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"gender\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"income\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"journey_to_work_arrival_time\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"journey_to_work_mode\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"journey_to_work_travel_time\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"journey_to_work_vehicle_occupancy\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"marital_status\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"race\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"school_enrollment\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"school_grade_level\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"work_hours\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"telecommute_level\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"transit_pass\" INTEGER NOT NULL,\n"
                                   "  \"disability\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"time_in_job\" REAL NULL DEFAULT 0,\n"
                                   "  \"is_long_term_chooser\" INTEGER NOT NULL,\n"
                                   "  \"escooter_use_level\" INTEGER NOT NULL DEFAULT 0,\n"
                                   "  \"household\" INTEGER NOT NULL,\n"
                                   "  CONSTRAINT \"household_fk\"\n"
                                   "    FOREIGN KEY (\"household\")\n"
                                   "    REFERENCES \"Household\" (\"household\")\n"
                                   "    DEFERRABLE INITIALLY DEFERRED)"},

    };
    // The whole vector is compared, so an extra statement such as an index would fail the test.
    for (const auto& [m, text] : tables)
        EXPECT_EQ(m().create_statements(), std::vector<std::string>{text});
}

// A mapping with a pointer member switches to the multi-line query form, with one LEFT JOIN per
// pointer aliased by the column name. Because the join is LEFT, rows whose pointer column is NULL
// are still returned.
TEST(OrmTexts, PointerClassesUseTheJoinedQueryAndForeignKeys)
{
    const auto& g = orm::mapping_of<Person_Gaps>();
    EXPECT_EQ(g.persist_statement(),
              R"(INSERT INTO "Person_Gaps" ("id", "person", "avg_gap") VALUES (?, ?, ?))");
    EXPECT_EQ(g.update_statement(), R"(UPDATE "Person_Gaps" SET "person"=?, "avg_gap"=? WHERE "id"=?)");
    EXPECT_EQ(g.query_statement(),
              "SELECT\n\"Person_Gaps\".\"id\",\n\"Person_Gaps\".\"person\",\n"
              "\"Person_Gaps\".\"avg_gap\"\nFROM \"Person_Gaps\"\n"
              "LEFT JOIN \"Person\" AS \"person\" ON \"person\".\"person\"=\"Person_Gaps\".\"person\"");
    EXPECT_EQ(g.create_statements().at(0),
              "CREATE TABLE \"Person_Gaps\" (\n  \"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
              "  \"person\" INTEGER NULL,\n  \"avg_gap\" REAL NULL DEFAULT 0,\n  CONSTRAINT \"person_fk\"\n"
              "    FOREIGN KEY (\"person\")\n    REFERENCES \"Person\" (\"person\")\n"
              "    DEFERRABLE INITIALLY DEFERRED)");
    const std::string& person = orm::mapping_of<Person>().query_statement();
    // rfind with position 0 matches only at the start of the text, so this checks that the query
    // begins with this text.
    EXPECT_EQ(person.rfind("SELECT\n\"Person\".\"person\",\n\"Person\".\"id\",\n", 0), 0u);
    EXPECT_NE(
        person.find("\"Person\".\"household\"\nFROM \"Person\"\nLEFT JOIN \"Household\" AS \"household\" ON "
                    "\"household\".\"household\"=\"Person\".\"household\""),
        std::string::npos);
    // Node gets a second statement: an index on its key column named "<table>_<column>_i".
    EXPECT_EQ(
        orm::mapping_of<Node>().create_statements(),
        (std::vector<std::string>{"CREATE TABLE \"Node\" (\n  \"node\" INTEGER NOT NULL PRIMARY KEY,\n"
                                  "  \"x\" REAL NULL DEFAULT 0,\n  \"y\" REAL NULL DEFAULT 0,\n"
                                  "  \"z\" REAL NULL DEFAULT 0,\n  \"zone\" INTEGER NOT NULL DEFAULT 0)",
                                  "CREATE INDEX \"Node_node_i\"\n  ON \"Node\" (\"node\")"}));
}

TEST(OrmTexts, ContainerTablesAndStatements)
{
    const auto& o = orm::mapping_of<Owner>();
    ASSERT_EQ(o.create_statements().size(), 7u); // owner, then two container tables with two indexes each
    // Container table layout: object_id holds the owner's key, index holds the element position,
    // and value_ columns hold the composite. ON DELETE CASCADE removes the elements with their
    // owner, and unlike pointer keys it is not deferred.
    EXPECT_EQ(
        o.create_statements()[1],
        "CREATE TABLE \"Owner_legs\" (\n  \"object_id\" INTEGER NOT NULL,\n  \"index\" INTEGER NOT NULL,\n"
        "  \"value_link\" INTEGER NOT NULL DEFAULT 0,\n  \"value_dir\" INTEGER NOT NULL,\n"
        "  \"value_speed\" REAL NULL DEFAULT 0,\n  CONSTRAINT \"object_id_fk\"\n"
        "    FOREIGN KEY (\"object_id\")\n    REFERENCES \"Owner\" (\"owner\")\n    ON DELETE CASCADE)");
    EXPECT_EQ(o.create_statements()[2],
              "CREATE INDEX \"Owner_legs_object_id_i\"\n  ON \"Owner_legs\" (\"object_id\")");
    EXPECT_EQ(o.create_statements()[3],
              "CREATE INDEX \"Owner_legs_index_i\"\n  ON \"Owner_legs\" (\"index\")");
    // containers() follows the order of the map's calls: 0 is legs, 1 is stops and 2 is routes. A
    // dynamic_cast to a reference throws std::bad_cast if the kind differs.
    const auto& legs = dynamic_cast<const orm::ordered_container&>(*o.containers().at(0));
    EXPECT_EQ(legs.insert_statement(o), R"(INSERT INTO "Owner_legs" ("object_id", "index", "value_link", )"
                                        R"("value_dir", "value_speed") VALUES (?, ?, ?, ?, ?))");
    // ORDER BY index is what keeps elements in order on load. The stored index values only need to
    // sort correctly; they need not be consecutive.
    EXPECT_EQ(legs.select_statement(o),
              R"(SELECT "Owner_legs"."index", "Owner_legs"."value_link", "Owner_legs"."value_dir", )"
              R"("Owner_legs"."value_speed" FROM "Owner_legs" WHERE "Owner_legs"."object_id"=? )"
              R"(ORDER BY "Owner_legs"."index")");
    EXPECT_EQ(legs.delete_statement(o), R"(DELETE FROM "Owner_legs" WHERE "object_id"=?)");
    const auto& routes = dynamic_cast<const orm::inverse_container&>(*o.containers().at(2));
    EXPECT_EQ(routes.select_statement(o), R"(SELECT "Route"."id" FROM "Route" WHERE "Route"."owner"=?)");
    EXPECT_EQ(orm::mapping_of<Planned_Event>().persist_statement(),
              R"(INSERT INTO "Planned_Event" ("id", "start", "planned") VALUES (?, ?, ?))");
    // With no column outside the key, there is nothing to SET, so the text is empty.
    EXPECT_EQ(orm::mapping_of<Only_Key>().update_statement(), "");
}

// Each table's stored text must equal its first create statement, except Owner_legs, which is
// Owner's second statement, following Owner's own table.
TEST_F(Orm, StoredTableTextsEqualTheDeclarations)
{
    for (const char* table : {"About_Model", "Person", "Person_Gaps", "Zone", "Owner_legs"})
    {
        std::string name = table;
        const orm::mapping* m = name == "About_Model"   ? &orm::mapping_of<About_Model>()
                                : name == "Person"      ? &orm::mapping_of<Person>()
                                : name == "Person_Gaps" ? &orm::mapping_of<Person_Gaps>()
                                : name == "Zone"        ? &orm::mapping_of<Zone>()
                                                        : &orm::mapping_of<Owner>();
        // Index 1 of Owner's statements is the Owner_legs table. Index 0 would be the Owner table
        // itself.
        const std::string expected =
            name == "Owner_legs" ? m->create_statements()[1] : m->create_statements()[0];
        EXPECT_EQ(stored_sql(name), expected) << name;
    }
    EXPECT_EQ(stored_sql("Zone_zone_i"), "CREATE INDEX \"Zone_zone_i\"\n  ON \"Zone\" (\"zone\")");
}

// Checks the values that need converting on the way in and out, using both persisted rows and raw
// rows the mapping would never write.
TEST_F(Orm, ConversionsNullNanUnsignedAndRounding)
{
    orm::transaction t(*db);
    Sample s;
    s.id = 1;
    // 0xFFFFFFF0 is 4294967280, which fits a 64-bit integer column as a positive value. The u64
    // value, 0xFFFFFFFFFFFFFFF0, has the top bit set, so the raw read below sees it as -16.
    s.u32 = 0xFFFFFFF0u;
    s.u64 = 0xFFFFFFFFFFFFFFF0ul;
    s.flag = true;
    s.single = 0.1f;
    s.wide = std::numeric_limits<double>::quiet_NaN();
    s.required = 7;
    // 5000 characters followed by a single and a double quote test that long text and quote
    // characters survive as bound values.
    s.text = std::string(5000, 'x') + "'\"";
    db->persist(s);
    // Unsigned members zero-extend; a NaN is stored as NULL; an absent nullable is NULL.
    sql("INSERT INTO \"Sample\" (\"id\", \"narrow\", \"flag\", \"required\", \"single\") VALUES "
        "(2, 2147483647, 2, 3, 0.1)");
    // Row 3 stores NULL in text, u32 and single, all columns that allow it, and narrow holds the
    // int minimum. They load as "", 0 and a NaN.
    sql("INSERT INTO \"Sample\" (\"id\", \"narrow\", \"flag\", \"required\", \"text\", \"u32\", "
        "\"single\") VALUES (3, -2147483648, 0, 3, NULL, NULL, NULL)");
    sqlite3_stmt* raw = nullptr;
    // Reads the stored values directly, bypassing the mapping, to check what persist wrote.
    sqlite3_prepare_v2(db->connection(),
                       "SELECT u32, u64, wide IS NULL, maybe IS NULL FROM Sample WHERE id=1", -1, &raw,
                       nullptr);
    ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(raw, 0), 0xFFFFFFF0ll);
    EXPECT_EQ(sqlite3_column_int64(raw, 1), -16);
    EXPECT_EQ(sqlite3_column_int(raw, 2), 1);
    EXPECT_EQ(sqlite3_column_int(raw, 3), 1);
    sqlite3_finalize(raw);

    auto one = db->find<Sample>(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->u32, 0xFFFFFFF0u);
    EXPECT_EQ(one->u64, 0xFFFFFFFFFFFFFFF0ul);
    EXPECT_TRUE(one->flag);
    // Exact equality holds because a float widened to double and narrowed back is the same float.
    EXPECT_EQ(one->single, 0.1f);
    EXPECT_TRUE(std::isnan(one->wide));
    EXPECT_TRUE(one->maybe.null());
    EXPECT_EQ(one->required.get(), 7);
    EXPECT_EQ(one->text, s.text);

    auto two = db->find<Sample>(2);
    EXPECT_EQ(two->narrow, std::numeric_limits<int>::max());
    EXPECT_TRUE(two->flag);       // any non-zero value
    EXPECT_EQ(two->single, 0.1f); // rounded to the nearest float
    auto three = db->find<Sample>(3);
    EXPECT_EQ(three->narrow, std::numeric_limits<int>::min());
    EXPECT_EQ(three->text, "");
    EXPECT_EQ(three->u32, 0u);
    std::uint32_t bits;
    // memcpy reads the bit pattern, so this pins one exact NaN, which isnan alone would not.
    std::memcpy(&bits, &three->single, sizeof bits);
    EXPECT_EQ(bits, 0x7FC00000u); // a NULL REAL is a quiet NaN

    // x and percent_white are NULL and load as NaN. y is left out of the insert and loads as 0.0.
    sql("INSERT INTO \"Zone\" (\"zone\", \"x\", \"area_type\", \"percent_white\") VALUES (9, NULL, 4, NULL)");
    auto zone = db->find<Zone>(9);
    EXPECT_TRUE(std::isnan(zone->x));
    EXPECT_EQ(zone->area_type, 4);
    EXPECT_TRUE(std::isnan(zone->percent_white));
    EXPECT_EQ(zone->y, 0.0);
    t.commit();
}

// Keys chosen by the database end up in the record that was persisted.
TEST_F(Orm, KeysAssignedByTheDatabaseAreWrittenBack)
{
    orm::transaction t(*db);
    Selection a, b;
    // Both records start with 42 as their key. After the two persists their keys differ, with b's
    // one above a's.
    a.selection = b.selection = 42;
    db->persist(a);
    db->persist(b);
    EXPECT_NE(a.selection, b.selection);
    EXPECT_EQ(b.selection, a.selection + 1);

    Household h;
    // Household's key is nullable: it stays null until persist fills it in.
    EXPECT_TRUE(h.household.null());
    // 5000000000 lies beyond the 32-bit range, so this checks that a 64-bit member survives the
    // round trip.
    h.hhold = 5000000000ll;
    db->persist(h);
    ASSERT_FALSE(h.household.null());
    auto loaded = db->find<Household>(h.household.get());
    EXPECT_EQ(loaded->hhold, 5000000000ll);

    // A const record cannot take its assigned key.
    const Selection c;
    EXPECT_THROW(db->persist(c), std::logic_error);
    t.commit();
}

TEST_F(Orm, MissingRowsAndRefusedWrites)
{
    orm::transaction t(*db);
    // The pointer form of find answers nullptr for a missing key. The two-argument form answers
    // false and leaves its argument as it was.
    EXPECT_EQ(db->find<Node>(5), nullptr);
    Node n;
    EXPECT_FALSE(db->find(5, n));
    // -1 is what a newly built Node holds in zone.
    EXPECT_EQ(n.zone, -1); // untouched
    n.node = 5;
    // update and erase of a key with no row both throw object_not_persistent, and reload returns
    // false.
    EXPECT_THROW(db->update(n), orm::object_not_persistent);
    EXPECT_THROW(db->erase<Node>(5), orm::object_not_persistent);
    EXPECT_FALSE(db->reload(n));

    db->persist(n);
    // A second persist under the same key is reported as a duplicate, not as a general database
    // error.
    EXPECT_THROW(db->persist(n), orm::object_already_persistent);
    n.x = 3;
    db->update(n);
    Node again;
    ASSERT_TRUE(db->find(5, again));
    EXPECT_EQ(again.x, 3);
    // The update wrote zone along with x, and its value was still -1 from the record.
    EXPECT_EQ(again.zone, -1);
    db->erase<Node>(5);
    EXPECT_EQ(db->find<Node>(5), nullptr);

    // A class whose only column is its key updates nothing and never fails.
    Only_Key k;
    k.id = 1;
    EXPECT_NO_THROW(db->update(k));

    // NOT NULL failures are database errors, not "already persistent".
    Sample s;
    try
    {
        // s.required is left null while its column is NOT NULL. The duplicate handler comes first,
        // so a wrong report as a duplicate fails here instead of being caught below.
        db->persist(s);
        FAIL();
    }
    catch (const orm::object_already_persistent&)
    {
        FAIL() << "a NOT NULL violation reported as a duplicate";
    }
    catch (const orm::database_exception& e)
    {
        EXPECT_NE(e.message().find("NOT NULL"), std::string::npos) << e.what();
    }

    // Text keys compare as stored: case matters.
    Use_Code u;
    // 400-character keys that differ only in case are stored as two separate rows. Erasing the
    // uppercase key below leaves the lowercase one.
    u.use_code = std::string(400, 'a');
    db->persist(u);
    u.use_code = std::string(400, 'A');
    db->persist(u);
    EXPECT_TRUE(db->find<Use_Code>(std::string(400, 'a')));
    db->erase<Use_Code>(std::string(400, 'A'));
    EXPECT_FALSE(db->find<Use_Code>(std::string(400, 'A')));
    t.commit();
}

TEST_F(Orm, PointersLoadTheirTargets)
{
    {
        orm::transaction t(*db);
        auto household = std::make_shared<Household>();
        household->hhold = 11;
        // The household is persisted first, so it already has its assigned key when the person's
        // row stores it.
        db->persist(household);
        auto person = std::make_shared<Person>();
        person->age = 40;
        person->household = household;
        db->persist(person);
        Person_Gaps gap;
        gap.person = person;
        db->persist(gap);
        // No person is set, so its nullable column stores NULL. avg_gap is never set, so it is
        // written from the member as it stands and reads back 1.0.
        Person_Gaps empty;
        db->persist(empty);
        t.commit();
    }
    orm::transaction t(*db);
    std::vector<std::shared_ptr<Person_Gaps>> gaps;
    auto all = db->query<Person_Gaps>();
    for (auto it = all.begin(); it != all.end(); ++it)
        gaps.push_back(it.load());
    ASSERT_EQ(gaps.size(), 2u);
    ASSERT_TRUE(gaps[0]->person);
    EXPECT_EQ(gaps[0]->person->age, 40);
    // Loading a gap loads its person, and that person's household, through the joined query.
    ASSERT_TRUE(gaps[0]->person->household);
    EXPECT_EQ(gaps[0]->person->household->hhold, 11);
    EXPECT_FALSE(gaps[1]->person);
    EXPECT_EQ(gaps[1]->avg_gap, 1.0f);

    // A pointer naming no row fails the load.
    sql("INSERT INTO \"Person_Gaps\" (\"person\", \"avg_gap\") VALUES (999, 0)");
    // The error comes while iterating, when the loop reaches the row whose person key 999 has no
    // row.
    EXPECT_THROW(
        {
            for (auto& g : db->query<Person_Gaps>())
                (void)g;
        },
        orm::object_not_persistent);

    // An empty NOT NULL pointer is refused before anything is written.
    Person orphan;
    EXPECT_THROW(db->persist(orphan), orm::null_pointer);
    // The key is still null after the failure, which shows that no row was inserted.
    EXPECT_TRUE(orphan.person.null());
}

// A pointer whose key names no row fails the load with a message that names the table, the row (by its key
// when the table has one), the column, the missing key and the target table; a reference missing further down
// names the row that holds it.
TEST_F(Orm, DanglingPointersNameTheirRowColumnAndKey)
{
    // Worked cases. Route carries a key, so its message says "with id 5". Transit_Fare_Rules has
    // no key, so its message has no "with". The Bag_tags rows are stored at index 0 and 4 and load
    // as elements 0 and 1, so 'blue' is element 1; text keys appear quoted. In the last case, the
    // missing household is reported on the Person row, not on the Person_Gaps row that led to it.
    expect_failures<orm::dangling_reference>(
        {
            {{"INSERT INTO Route (id, owner) VALUES (5, 999)"},
             query_all<Route>,
             "Route row with id 5 names owner 999, which is not in Owner",
             "owner",
             "999"},
            {{"INSERT INTO Transit_Fare_Rules (fare_id, route_id, origin, destination, contains) "
              "VALUES (77, 10, 0, 0, 0)"},
             query_all<Transit_Fare_Rules>,
             "Transit_Fare_Rules row names fare_id 77, which is not in Transit_Fare_Attributes",
             "fare_id",
             "77"},
            {{"INSERT INTO Tag (key) VALUES ('red')", "INSERT INTO Bag (id) VALUES (1)",
              "INSERT INTO Bag_tags (object_id, \"index\", value) VALUES (1, 0, 'red'), (1, 4, 'blue')"},
             [](orm::database& d) { d.find<Bag>(1); },
             "Bag_tags row with object_id 1 (element 1) names value 'blue', which is not in Tag",
             "value",
             "'blue'"},
            {{"INSERT INTO Person (person, transit_pass, is_long_term_chooser, household) VALUES (3, 0, 0, "
              "77)",
              "INSERT INTO Person_Gaps (id, person) VALUES (1, 3)"},
             query_all<Person_Gaps>,
             "Person row with person 3 names household 77, which is not in Household",
             "household",
             "77"},
        },
        [](const orm::dangling_reference& e) { return e.key(); });
}

// An integer that the member it is read into cannot hold fails the load with a message that names the table,
// the row (by its key as stored, when the table has one), the column, the value and the member's range:
// through a find, a query, a session's key, a keyless table, a pointer's target, a container element and an
// inverse container's keys. A 64-bit unsigned member takes every value (its bit pattern).
TEST_F(Orm, IntegersBeyondTheirMembersNameTheirRowColumnAndValue)
{
    // Every Sample case is loaded through a find of id 4.
    const auto find_sample = [](orm::database& d) { d.find<Sample>(4); };
    // Each case appends its own column, with id 4, flag 0 and required 0 filling the first three
    // values.
    const std::string sample = "INSERT INTO Sample (id, flag, required, ";
    // Worked bounds: 2147483648 is one past the int maximum and -2147483649 one below the minimum.
    // 1e20 is a real and is shown as 1e+20. For u32, -1 and 4294967296 fall just outside
    // 0..4294967295. In the id case, the key itself cannot fit, and the row is still named by the
    // value stored there.
    expect_failures<orm::value_out_of_range>(
        {
            {{sample + "narrow) VALUES (4, 0, 0, 4294967301)"},
             find_sample,
             "Sample row with id 4 holds narrow 4294967301, which is outside -2147483648..2147483647",
             "narrow",
             "4294967301"},
            {{sample + "narrow) VALUES (4, 0, 0, 2147483648)"},
             find_sample,
             "Sample row with id 4 holds narrow 2147483648, which is outside -2147483648..2147483647",
             "narrow",
             "2147483648"},
            {{sample + "narrow) VALUES (4, 0, 0, -2147483649)"},
             find_sample,
             "Sample row with id 4 holds narrow -2147483649, which is outside -2147483648..2147483647",
             "narrow",
             "-2147483649"},
            {{sample + "narrow) VALUES (4, 0, 0, 1e20)"},
             find_sample,
             "Sample row with id 4 holds narrow 1e+20, which is outside -2147483648..2147483647",
             "narrow",
             "1e+20"},
            // No whole number at all: text that is not one, a fraction, a blob (each used to read as 0 or be cut).
            {{sample + "narrow) VALUES (4, 0, 0, 'abc')"},
             find_sample,
             "Sample row with id 4 holds narrow 'abc', which is not a whole number",
             "narrow",
             "'abc'"},
            {{sample + "narrow) VALUES (4, 0, 0, '12a')"},
             find_sample,
             "Sample row with id 4 holds narrow '12a', which is not a whole number",
             "narrow",
             "'12a'"},
            {{sample + "narrow) VALUES (4, 0, 0, 2.5)"},
             find_sample,
             "Sample row with id 4 holds narrow 2.5, which is not a whole number",
             "narrow",
             "2.5"},
            {{"INSERT INTO Sample (id, flag, required) VALUES (4, 'yes', 0)"},
             find_sample,
             "Sample row with id 4 holds flag 'yes', which is not a whole number",
             "flag",
             "'yes'"},
            {{sample + "u32) VALUES (4, 0, 0, -1)"},
             find_sample,
             "Sample row with id 4 holds u32 -1, which is outside 0..4294967295",
             "u32",
             "-1"},
            {{sample + "u32) VALUES (4, 0, 0, 4294967296)"},
             find_sample,
             "Sample row with id 4 holds u32 4294967296, which is outside 0..4294967295",
             "u32",
             "4294967296"},
            {{"INSERT INTO Sample (id, flag, required) VALUES (4, 0, 4294967296)"},
             find_sample,
             "Sample row with id 4 holds required 4294967296, which is outside -2147483648..2147483647",
             "required",
             "4294967296"},
            {{sample + "u64) VALUES (4294967297, 0, 0, -1)"},
             query_all<Sample>,
             "Sample row with id 4294967297 holds id 4294967297, which is outside -2147483648..2147483647",
             "id",
             "4294967297"},
            {{sample + "u64) VALUES (4294967297, 0, 0, -1)"},
             [](orm::database& d)
             {
                 // Inside a session the same row fails the same way, so reading the key used to
                 // share records is also range-checked.
                 orm::session s;
                 for (auto& r : d.query<Sample>())
                     (void)r;
             },
             "Sample row with id 4294967297 holds id 4294967297, which is outside -2147483648..2147483647",
             "id",
             "4294967297"},
            {{"INSERT INTO Transit_Pattern_Links VALUES (1099511627776, 4294967301, 7)"},
             query_all<Transit_Pattern_Links>,
             "Transit_Pattern_Links row holds index 4294967301, which is outside -2147483648..2147483647",
             "index",
             "4294967301"},
            {{"INSERT INTO Transit_Fare_Attributes (fare_id, agency_id) VALUES (77, 4294967296)",
              "INSERT INTO Transit_Fare_Rules (fare_id, route_id, origin, destination, contains) "
              "VALUES (77, 0, 0, 0, 0)"},
             query_all<Transit_Fare_Rules>,
             "Transit_Fare_Attributes row with fare_id 77 holds agency_id 4294967296, which is outside "
             "-2147483648..2147483647",
             "agency_id",
             "4294967296"},
            {{"INSERT INTO Owner (owner) VALUES (1)",
              "INSERT INTO Owner_legs (object_id, \"index\", value_link, value_dir) VALUES (1, 0, 3, 0), "
              "(1, 1, -4294967296, 1)"},
             [](orm::database& d) { d.find<Owner>(1); },
             "Owner_legs row with object_id 1 (element 1) holds value_link -4294967296, which is outside "
             "-2147483648..2147483647",
             "value_link",
             "-4294967296"},
            {{"INSERT INTO Owner (owner) VALUES (1)", "INSERT INTO Route (id, owner) VALUES (4294967296, 1)"},
             [](orm::database& d)
             {
                 // A session is needed because Owner's inverse container loads Routes only inside
                 // one. That load then reaches the Route whose id cannot fit an int.
                 orm::session s;
                 d.find<Owner>(1);
             },
             "Route row with id 4294967296 holds id 4294967296, which is outside -2147483648..2147483647",
             "id",
             "4294967296"},
        },
        [](const orm::value_out_of_range& e) { return e.value(); });

    // Both ends of each range load, and a 64-bit unsigned member takes a negative value as its bit pattern.
    // Whole numbers stored as text or as reals (tables imported from text files) load as numbers.
    orm::transaction t(*db);
    // Values go in order to id, flag, required, narrow and u32. ' 1 ' gives flag true, '-12' gives
    // required -12, ' 12 ' gives narrow 12 and '7.0' gives u32 7.
    sql(sample + "narrow, u32) VALUES (5, ' 1 ', '-12', ' 12 ', '7.0')");
    auto imported = db->find<Sample>(5);
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->flag);
    EXPECT_EQ(imported->required.get(), -12);
    EXPECT_EQ(imported->narrow, 12);
    EXPECT_EQ(imported->u32, 7u);
    // Values go to id, flag, required, narrow, u32 and u64. The key sits at the int maximum,
    // required at the minimum, u32 at its maximum, and u64 stores -1.
    sql(sample + "narrow, u32, u64) VALUES (2147483647, 0, -2147483648, 0, 4294967295, -1)");
    auto last = db->find<Sample>(2147483647);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->required.get(), -2147483648);
    EXPECT_EQ(last->u32, 4294967295u);
    EXPECT_EQ(last->u64, std::numeric_limits<unsigned long>::max());
    EXPECT_EQ(last->narrow, 0);
    t.rollback();
}

// A floating-point member takes a number or NULL (NaN); text that is no number, which read as 0 or as its leading
// digits, and a blob are refused naming the row, the column and the value.
TEST_F(Orm, TextThatIsNoNumberInARealColumnNamesItsRowColumnAndValue)
{
    // Each case fills one real column of the Sample row with id 4 and expects the find to be
    // refused.
    const auto find_sample = [](orm::database& d) { d.find<Sample>(4); };
    const std::string sample = "INSERT INTO Sample (id, flag, required, ";
    expect_failures<orm::value_out_of_range>(
        {
            {{sample + "wide) VALUES (4, 0, 0, 'free')"},
             find_sample,
             "Sample row with id 4 holds wide 'free', which is not a number",
             "wide",
             "'free'"},
            {{sample + "single) VALUES (4, 0, 0, '00:01:00')"},
             find_sample,
             "Sample row with id 4 holds single '00:01:00', which is not a number",
             "single",
             "'00:01:00'"},
            {{sample + "maybe) VALUES (4, 0, 0, '')"},
             find_sample,
             "Sample row with id 4 holds maybe '', which is not a number",
             "maybe",
             "''"},
            // A blob, though its bytes spell a number.
            {{sample + "wide) VALUES (4, 0, 0, x'3132')"},
             find_sample,
             "Sample row with id 4 holds wide '12', which is not a number",
             "wide",
             "'12'"},
        },
        [](const orm::value_out_of_range& e) { return e.value(); });

    orm::transaction t(*db);
    // ' 2.5 ' loads as 2.5 despite its spaces, '-1e3' loads as -1000, and NULL in the nullable
    // column loads as null.
    sql(sample + "wide, single, maybe) VALUES (5, 0, 0, ' 2.5 ', '-1e3', NULL)");
    auto numbers = db->find<Sample>(5);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->wide, 2.5);
    EXPECT_EQ(numbers->single, -1000.0f);
    EXPECT_TRUE(numbers->maybe.null());
    t.rollback();
}

TEST_F(Orm, QueriesBindTheirValues)
{
    orm::transaction t(*db);
    // The names include a single and a double quote, which are stored as bound values and matched
    // by value below.
    for (const char* name : {"a", "b'c", "d\"e"})
    {
        About_Model m;
        m.infoname = name;
        m.infovalue = std::string("value of ") + name;
        db->persist(m);
    }
    std::vector<std::string> found;
    // col(...) == value builds a WHERE clause with a ? placeholder, and the value is bound, not
    // pasted into the text.
    for (auto& m : db->query<About_Model>(orm::col(&About_Model::infoname) == std::string("b'c")))
        found.push_back(m.infovalue);
    EXPECT_EQ(found, std::vector<std::string>{"value of b'c"});
    // A value that looks like SQL stays a value.
    found.clear();
    for (auto& m : db->query<About_Model>(orm::col(&About_Model::infoname) == "a' OR '1'='1"))
        found.push_back(m.infoname);
    EXPECT_TRUE(found.empty());

    found.clear();
    // true_expr() contributes no condition, so the pieces joined by + produce an ORDER BY clause
    // with no WHERE, separated by single spaces.
    auto ordered =
        orm::query<About_Model>::true_expr() + "ORDER BY" + orm::col(&About_Model::infoname) + "DESC";
    EXPECT_EQ(ordered.clause(), R"(ORDER BY "About_Model"."infoname" DESC)");
    for (auto& m : db->query<About_Model>(ordered))
        found.push_back(m.infoname);
    EXPECT_EQ(found, (std::vector<std::string>{"d\"e", "b'c", "a"}));

    // && and ! wrap each side in parentheses. Each comparison keeps its own placeholder.
    auto both = orm::col(&About_Model::infoname) != "a" && !(orm::col(&About_Model::infovalue) == "x");
    EXPECT_EQ(both.clause(),
              R"(WHERE ("About_Model"."infoname"!=?) AND (NOT ("About_Model"."infovalue"=?)))");
    // The rows with infoname other than "a" and infovalue other than "x" are "b'c" and "d\"e", so
    // two are deleted. The erase with no condition then removes the remaining "a".
    EXPECT_EQ(db->erase_query<About_Model>(both), 2u);
    EXPECT_EQ(db->erase_query<About_Model>(), 1u);

    // A condition through a pointer's alias in the joined form.
    auto older = orm::col(&Person_Gaps::person, &Person::age) > 30;
    // The column is qualified by the join alias "person", not by the Person table. The table is
    // empty here, so the loop only checks that the statement accepts the clause.
    EXPECT_EQ(older.clause(), R"(WHERE "person"."age">?)");
    for (auto& g : db->query<Person_Gaps>(older))
        (void)g;
}

TEST_F(Orm, SessionsShareRecords)
{
    {
        orm::transaction t(*db);
        Area_Type a;
        a.area_type = 1;
        db->persist(a);
        t.commit();
    }
    orm::transaction t(*db);
    // Outside a session, each find builds a separate object.
    EXPECT_NE(db->find<Area_Type>(1), db->find<Area_Type>(1));
    {
        orm::session s;
        auto first = db->find<Area_Type>(1);
        EXPECT_EQ(first, db->find<Area_Type>(1));
        for (auto& a : db->query<Area_Type>())
            EXPECT_EQ(&a, first.get());
        // Only one session may be open at a time, so building a second one throws.
        EXPECT_THROW(orm::session{}, orm::already_in_session);
        db->erase<Area_Type>(1);
        // Erasing the record also drops it from the session, so the find goes back to the database
        // and answers nullptr.
        EXPECT_EQ(db->find<Area_Type>(1), nullptr);
    }
}

TEST_F(Orm, ContainersAndInverseContainers)
{
    orm::transaction t(*db);
    Owner o;
    o.owner = 7;
    // Each Leg is listed as link, dir and speed.
    o.legs = {{1, true, 1.5f}, {2, false, 2.5f}, {3, true, 3.5f}};
    o.stops = {10, 20};
    db->persist(o);
    auto loaded = db->find<Owner>(7);
    ASSERT_EQ(loaded->legs.size(), 3u);
    EXPECT_EQ(loaded->legs[2].link, 3);
    EXPECT_TRUE(loaded->legs[2].dir);
    EXPECT_EQ(loaded->legs[1].speed, 2.5f);
    EXPECT_EQ(loaded->stops, (std::vector<int>{10, 20}));

    // Storing r gives Owner 7 an inverse row. Before this, the find of Owner 7 above needed no
    // session.
    Route r;
    r.owner = loaded;
    db->persist(r);
    // Without a session nothing would keep the inverse records alive.
    EXPECT_THROW(db->find<Route>(r.id), orm::session_required);

    // Indexes only order the rows: gaps close up.
    sql("DELETE FROM \"Owner_stops\"");
    // Stored indexes 5, 0 and 2 leave gaps. The update below then rewrites the elements from o.
    sql("INSERT INTO \"Owner_stops\" VALUES (7, 5, 50), (7, 0, 0), (7, 2, 20)");
    o.legs.resize(1);
    // The update deletes and reinserts both containers from o, so the hand-written stops rows are
    // replaced by 10 and 20.
    db->update(o);
    {
        orm::session s;
        auto again = db->find<Owner>(7);
        EXPECT_EQ(again->legs.size(), 1u);
        EXPECT_EQ(again->stops, (std::vector<int>{10, 20})); // update replaced the elements
        ASSERT_EQ(again->routes.size(), 1u);
        // Inside the session, the Route reached through the inverse points back to the same Owner
        // object.
        EXPECT_EQ(again->routes[0].lock()->owner, again); // the cycle resolves to the one record
    }
    sql("DELETE FROM \"Owner_stops\"");
    sql("INSERT INTO \"Owner_stops\" VALUES (7, 5, 50), (7, 0, 0), (7, 2, 20)");
    sql("DELETE FROM \"Route\"");
    // Route's rows are gone, so no session is needed. The rows load in index order 0, 2, 5, giving
    // values 0, 20 and 50.
    EXPECT_EQ(db->find<Owner>(7)->stops, (std::vector<int>{0, 20, 50}));
    // The container rows are removed with their owner, by ON DELETE CASCADE, so both counts below
    // are zero.
    db->erase<Owner>(7);
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db->connection(),
                       "SELECT (SELECT COUNT(*) FROM Owner_legs) + (SELECT COUNT(*) FROM Owner_stops)", -1,
                       &raw, nullptr);
    sqlite3_step(raw);
    EXPECT_EQ(sqlite3_column_int(raw, 0), 0);
    sqlite3_finalize(raw);
    t.commit();
}

TEST_F(Orm, PointerContainersHoldEmptyElementsAndTextKeys)
{
    // Bag_tags carries two keys: object_id cascades deletes from Bag, and value is deferred to the
    // end of the transaction.
    EXPECT_EQ(orm::mapping_of<Bag>().create_statements().at(1), "CREATE TABLE \"Bag_tags\" (\n"
                                                                "  \"object_id\" INTEGER NOT NULL,\n"
                                                                "  \"index\" INTEGER NOT NULL,\n"
                                                                "  \"value\" TEXT NULL,\n"
                                                                "  CONSTRAINT \"object_id_fk\"\n"
                                                                "    FOREIGN KEY (\"object_id\")\n"
                                                                "    REFERENCES \"Bag\" (\"id\")\n"
                                                                "    ON DELETE CASCADE,\n"
                                                                "  CONSTRAINT \"value_fk\"\n"
                                                                "    FOREIGN KEY (\"value\")\n"
                                                                "    REFERENCES \"Tag\" (\"key\")\n"
                                                                "    DEFERRABLE INITIALLY DEFERRED)");
    {
        orm::transaction t(*db);
        auto red = std::make_shared<Tag>();
        red->key = "red";
        red->weight = 3;
        Bag b;
        b.id = 1;
        // The same pointer appears twice, with an empty element between the two copies.
        b.tags = {red, nullptr, red};
        db->persist(b); // the tag row may follow in the transaction
        db->persist(red);
        t.commit();
    }
    orm::transaction t(*db);
    auto loaded = db->find<Bag>(1);
    ASSERT_EQ(loaded->tags.size(), 3u);
    ASSERT_TRUE(loaded->tags[0]);
    EXPECT_EQ(loaded->tags[0]->weight, 3);
    EXPECT_FALSE(loaded->tags[1]);
    EXPECT_NE(loaded->tags[0], loaded->tags[2]); // without a session each element has its own copy
    {
        orm::session s;
        auto again = db->find<Bag>(1);
        // Inside the session, both elements and a separate find of "red" share one Tag object.
        EXPECT_EQ(again->tags[0], again->tags[2]);
        EXPECT_EQ(again->tags[0], db->find<Tag>(std::string("red")));
    }

    // A container row refused by the database (here its owner's row is missing) is already persistent.
    Bag missing;
    missing.id = 2;
    // With no elements there is no container row to insert, and the update succeeds even though
    // Bag 2 has no row.
    EXPECT_NO_THROW(db->update(missing));
    missing.tags = {loaded->tags[0]};
    // object_id_fk is not deferrable, unlike value_fk, so the element row is refused as soon as it
    // is inserted.
    EXPECT_THROW(db->update(missing), orm::object_already_persistent);

    // Owners deleted by condition leave their rows to the cascading key.
    EXPECT_EQ(db->erase_query<Bag>(), 1u);
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db->connection(), "SELECT COUNT(*) FROM Bag_tags", -1, &raw, nullptr);
    sqlite3_step(raw);
    EXPECT_EQ(sqlite3_column_int(raw, 0), 0);
    sqlite3_finalize(raw);
}

TEST_F(Orm, NestedLoadsFinishEveryRecordBeforeTheOuterLoadReturns)
{
    orm::transaction t(*db);
    Owner o;
    o.owner = 7;
    db->persist(o);
    // A copy of o, whose key 7 is what the Route rows store as their owner.
    auto owner = std::make_shared<Owner>(o);
    Route first, second;
    first.owner = second.owner = owner;
    db->persist(first);
    db->persist(second);

    orm::session s;
    std::vector<std::shared_ptr<Route>> routes;
    // Ordering by id makes the first route persisted the first row loaded.
    auto all = db->query<Route>(orm::query<Route>::true_expr() + "ORDER BY" + orm::col(&Route::id));
    for (auto it = all.begin(); it != all.end(); ++it)
    {
        // Loading the first route loads its owner, whose inverse container loads both routes,
        // including the second before the query reaches it.
        routes.push_back(it.load());
        // Every route the owner lists is complete, including the one the query has not reached yet.
        for (const auto& w : routes.back()->owner->routes)
            EXPECT_EQ(w.lock()->owner, routes.back()->owner);
    }
    ASSERT_EQ(routes.size(), 2u);
    const auto& listed = routes[0]->owner->routes;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].lock(), routes[0]);
    EXPECT_EQ(listed[1].lock(),
              routes[1]); // the query's second row answered the record loaded inside the first
}

TEST_F(Orm, BaseClassColumnsComeFirst)
{
    orm::transaction t(*db);
    Planned_Event e;
    e.start = 3;
    e.planned = 4;
    db->persist(e);
    // The table is empty in the new database, so AUTOINCREMENT gives the first row key 1.
    EXPECT_EQ(e.id, 1);
    auto loaded = db->find<Planned_Event>(1);
    EXPECT_EQ(loaded->start, 3);
    EXPECT_EQ(loaded->planned, 4);
    t.commit();
}

TEST_F(Orm, TransactionsAreRequiredAndEndCleanly)
{
    // Reads outside a transaction are refused, not run in autocommit.
    EXPECT_THROW(db->find<Node>(1), orm::not_in_transaction);
    EXPECT_THROW(db->query<Node>(), orm::not_in_transaction);
    {
        orm::transaction t(*db);
        // Only one transaction may be open per database at a time.
        EXPECT_THROW(orm::transaction{*db}, orm::already_in_transaction);
        Node n;
        n.node = 1;
        db->persist(n);
    } // rolled back
    {
        orm::transaction t(*db);
        EXPECT_EQ(db->find<Node>(1), nullptr);
        // A deferred foreign key fails the commit, which then rolls back.
        Route r;
        // Owner 99 is never persisted. Its key is only checked at commit, because the foreign key
        // is deferred.
        r.owner = std::make_shared<Owner>();
        r.owner->owner = 99;
        db->persist(r);
        EXPECT_THROW(t.commit(), orm::database_exception);
    }
    orm::transaction t(*db);
    // The failed commit rolled back, so Route is empty again.
    EXPECT_EQ(db->find<Route>(1), nullptr);
}

TEST_F(Orm, ALockedDatabaseIsRecoverable)
{
    // A second connection to the same file. SQLITE_OPEN_CREATE is not needed because the file
    // already exists.
    orm::database other(db->name(), SQLITE_OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock at once, so this connection's write cannot proceed.
    other.execute("BEGIN IMMEDIATE");
    orm::transaction t(*db);
    Node n;
    try
    {
        db->persist(n);
        FAIL();
    }
    catch (const orm::recoverable& e)
    {
        // The recoverable error carries SQLite's result code, here SQLITE_BUSY.
        EXPECT_EQ(e.error(), SQLITE_BUSY);
    }
    // Releases the other connection's lock.
    other.execute("ROLLBACK");
}

// create_schema drops and recreates a schema's tables by default, and it leaves schema_version
// rows of other schemas alone.
TEST_F(Orm, SchemasRecreateEmptyAndMigrate)
{
    {
        orm::transaction t(*db);
        Node n;
        n.node = 1;
        db->persist(n);
        // A row for a name that is not a schema, which the checks below expect to find unchanged.
        sql("INSERT INTO \"schema_version\" VALUES ('Other', 7, 0)");
        orm::schema_catalog::create_schema(*db, "Supply");
        // Recreating Supply emptied Node, which shows that its tables were dropped first.
        EXPECT_EQ(db->find<Node>(1), nullptr);
        // Without the drop passes the first CREATE TABLE fails.
        EXPECT_THROW(orm::schema_catalog::create_schema(*db, "Supply", false), orm::database_exception);
        EXPECT_THROW(orm::schema_catalog::create_schema(*db, "Popsyn"), orm::unknown_schema);
        EXPECT_FALSE(orm::schema_catalog::exists("System"));
        t.commit();
    }
    // The rows are sorted by name, so index 1 is Orm_Test's.
    auto rows = [&]
    {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db->connection(),
                           "SELECT name || ',' || version || ',' || migration FROM schema_version "
                           "ORDER BY name",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"Demand,2,0", "Orm_Test,2,0", "Other,7,0", "Supply,2,0"}));

    // A version-1 file (no tables) migrates to the full schema.
    orm::transaction t(*db);
    // Dropping every table and setting the version back to 1 stands in for a file made at version
    // 1. migrate then creates the tables and records version 2.
    for (const auto& drop : orm_test::test_schema.drop_statements())
        sql(drop);
    sql("UPDATE \"schema_version\" SET \"version\" = 1 WHERE \"name\" = 'Orm_Test'");
    orm::schema_catalog::migrate(*db, "Orm_Test");
    EXPECT_EQ(rows()[1], "Orm_Test,2,0");
    // The migrated container table has exactly its declared text.
    EXPECT_EQ(stored_sql("Owner_legs"), orm::mapping_of<Owner>().create_statements()[1]);
    t.commit();
}
} // namespace
