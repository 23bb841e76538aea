/*
 * Rows go in only through execute, which node, link and connection each call with one INSERT built
 * from their arguments. The constructor opens a fresh file and creates the empty tables, so every
 * insert comes after construction. Any SQLite error becomes an exception carrying the message and
 * the statement. The handle stays open until destruction, and copying is deleted so that only one
 * object ever closes it.
 */
#pragma once
// A small supply database written with plain SQL: the road tables the network reader reads, with their full
// column lists, so tests can put exactly the rows a case needs.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

namespace traffic_test
{
class Supply_Test_Database
{
public:
    explicit Supply_Test_Database(const std::filesystem::path& path) : _path(path)
    {
        // Deleting an earlier run's file first keeps the CREATE TABLE statements from failing on
        // tables that already exist. Removing a file that is not there is not an error.
        std::filesystem::remove(path);
        // On failure the constructor throws with the path, so no object is left with a half-made
        // database.
        if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) throw std::runtime_error("cannot create " + path.string());
        // A test file need not survive a crash; skipping the syncs keeps the many small writes fast.
        execute("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
        // Only these tables exist, so an insert into any other table fails in execute and throws.
        // Columns an insert leaves out take the defaults given here.
        execute(R"sql(
CREATE TABLE "Node" ("node" INTEGER NOT NULL PRIMARY KEY, "x" REAL NULL DEFAULT 0, "y" REAL NULL DEFAULT 0,
  "z" REAL NULL DEFAULT 0, "zone" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "Link" ("link" INTEGER NOT NULL PRIMARY KEY, "node_a" INTEGER NOT NULL DEFAULT 0,
  "node_b" INTEGER NOT NULL DEFAULT 0, "length" REAL NULL DEFAULT 0, "setback_a" REAL NULL DEFAULT 0,
  "setback_b" REAL NULL DEFAULT 0, "bearing_a" INTEGER NOT NULL DEFAULT 0, "bearing_b" INTEGER NOT NULL DEFAULT 0,
  "type" TEXT NOT NULL DEFAULT '', "area_type" INTEGER NOT NULL DEFAULT 0, "use" TEXT NOT NULL DEFAULT '',
  "grade" REAL NULL DEFAULT 0, "lanes_ab" INTEGER NOT NULL DEFAULT 0, "fspd_ab" REAL NULL DEFAULT 0,
  "cap_ab" INTEGER NOT NULL DEFAULT 0, "lanes_ba" INTEGER NOT NULL DEFAULT 0, "fspd_ba" REAL NULL DEFAULT 0,
  "cap_ba" INTEGER NOT NULL DEFAULT 0, "toll_counterpart" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "Link_Overrides" ("link_change_id" INTEGER NOT NULL PRIMARY KEY, "link" INTEGER NOT NULL DEFAULT 0,
  "field" TEXT NOT NULL DEFAULT '', "data_value" INTEGER NOT NULL DEFAULT 0, "from_time" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "Restricted_Lanes" ("link" INTEGER NOT NULL DEFAULT 0, "direction" INTEGER NOT NULL DEFAULT 0,
  "use" TEXT NOT NULL DEFAULT '', "lanes" INTEGER NOT NULL DEFAULT 0, "speed" REAL NULL DEFAULT 0,
  "capacity" REAL NULL DEFAULT 0);
CREATE TABLE "Connection" ("conn" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL, "to_link" INTEGER NOT NULL, "to_dir" INTEGER NOT NULL DEFAULT 0,
  "lanes" TEXT NOT NULL DEFAULT '', "to_lanes" TEXT NOT NULL DEFAULT '', "type" TEXT NOT NULL DEFAULT '',
  "penalty" INTEGER NOT NULL DEFAULT 0, "speed" REAL NULL DEFAULT 0, "capacity" INTEGER NOT NULL DEFAULT 0,
  "in_high" INTEGER NOT NULL DEFAULT 0, "out_high" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE "Toll_Pricing" ("link" INTEGER NOT NULL, "dir" INTEGER NOT NULL,
  "start_time" INTEGER NOT NULL DEFAULT 0, "end_time" INTEGER NOT NULL DEFAULT 0, "price" REAL NULL DEFAULT 0,
  "md_price" REAL NULL, "hd_price" REAL NULL);
CREATE TABLE "Traffic_Incident" ("link" INTEGER NOT NULL, "dir" INTEGER NOT NULL,
  "start_time" INTEGER NOT NULL DEFAULT 0, "end_time" INTEGER NOT NULL DEFAULT 0,
  "capacity_scale" REAL NULL DEFAULT 0);
CREATE TABLE "Pocket" ("pocket" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "link" INTEGER NOT NULL,
  "dir" INTEGER NOT NULL, "type" TEXT NOT NULL DEFAULT '', "lanes" INTEGER NOT NULL DEFAULT 0,
  "length" REAL NULL DEFAULT 0, "offset" REAL NULL DEFAULT 0);
)sql");
    }
    // Closing a null handle is a no-op in SQLite.
    ~Supply_Test_Database() { sqlite3_close(_db); }
    Supply_Test_Database(const Supply_Test_Database&) = delete;
    Supply_Test_Database& operator=(const Supply_Test_Database&) = delete;

    // sqlite3_exec runs each statement in the string in turn, so one call may hold several
    // statements. On an error it stops there, and the statements before it stay applied.
    void execute(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        {
            // When SQLite gives no message the exception text starts with "?". The message is
            // SQLite's own allocation and must be freed with sqlite3_free.
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    // std::to_string writes doubles with six decimals: x = 12.5 goes in as 12.500000.
    void node(int id, double x = 0, double y = 0, int zone = 1)
    {
        execute("INSERT INTO Node (node, x, y, zone) VALUES (" + std::to_string(id) + "," + std::to_string(x) + "," +
                std::to_string(y) + "," + std::to_string(zone) + ")");
    }

    // One link row: lanes, speed (m/s) and capacity (veh/h) of each direction.
    void link(int id, int a, int b, const std::string& type, double length, int lanes_ab, double speed_ab, int cap_ab,
              int lanes_ba = 0, double speed_ba = 0, int cap_ba = 0, int toll_counterpart = 0)
    {
        // Every row gets bearing_a 90, bearing_b 270 and area_type 3. With the default zeros, the
        // b-to-a direction has no lanes, speed or capacity. The type string is placed between
        // single quotes as given.
        execute("INSERT INTO Link (link, node_a, node_b, length, bearing_a, bearing_b, type, area_type, lanes_ab, "
                "fspd_ab, cap_ab, lanes_ba, fspd_ba, cap_ba, toll_counterpart) VALUES (" +
                std::to_string(id) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
                std::to_string(length) + ",90,270,'" + type + "',3," + std::to_string(lanes_ab) + "," +
                std::to_string(speed_ab) + "," + std::to_string(cap_ab) + "," + std::to_string(lanes_ba) + "," +
                std::to_string(speed_ba) + "," + std::to_string(cap_ba) + "," + std::to_string(toll_counterpart) +
                ")");
    }

    // The caller supplies conn, so a repeated id breaks the primary key and execute throws. Lanes,
    // penalty, speed and the other columns keep their defaults.
    void connection(long long conn, int link, int dir, int to_link, int to_dir, const std::string& type)
    {
        execute("INSERT INTO Connection (conn, link, dir, to_link, to_dir, type) VALUES (" + std::to_string(conn) +
                "," + std::to_string(link) + "," + std::to_string(dir) + "," + std::to_string(to_link) + "," +
                std::to_string(to_dir) + ",'" + type + "')");
    }

    // The file's location, for handing the finished database to the code under test.
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
    sqlite3* _db = nullptr;
};
} // namespace traffic_test
