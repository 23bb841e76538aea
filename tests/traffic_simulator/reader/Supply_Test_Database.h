#pragma once
// A small supply database: the Supply schema's tables, filled with plain SQL so that tests can put exactly the
// rows a case needs.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "io/Database.h"

namespace traffic_test
{
class Supply_Test_Database
{
public:
    explicit Supply_Test_Database(const std::filesystem::path& path) : _path(path)
    {
        std::filesystem::remove(path);
        // The tables as the Supply schema creates them; rows are then written with plain SQL.
        velmora::io::create_sqlite_database(path, "Supply");
        if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) throw std::runtime_error("cannot open " + path.string());
        // A test file need not survive a crash; skipping the syncs keeps the many small writes fast.
        execute("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
    }
    ~Supply_Test_Database() { sqlite3_close(_db); }
    Supply_Test_Database(const Supply_Test_Database&) = delete;
    Supply_Test_Database& operator=(const Supply_Test_Database&) = delete;

    void execute(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    void node(int id, double x = 0, double y = 0, int zone = 1)
    {
        execute("INSERT INTO Node (node, x, y, zone) VALUES (" + std::to_string(id) + "," + std::to_string(x) + "," +
                std::to_string(y) + "," + std::to_string(zone) + ")");
    }

    // One link row: lanes, speed (m/s) and capacity (veh/h) of each direction.
    void link(int id, int a, int b, const std::string& type, double length, int lanes_ab, double speed_ab, int cap_ab,
              int lanes_ba = 0, double speed_ba = 0, int cap_ba = 0, int toll_counterpart = 0)
    {
        execute("INSERT INTO Link (link, node_a, node_b, length, bearing_a, bearing_b, type, area_type, lanes_ab, "
                "fspd_ab, cap_ab, lanes_ba, fspd_ba, cap_ba, toll_counterpart) VALUES (" +
                std::to_string(id) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
                std::to_string(length) + ",90,270,'" + type + "',3," + std::to_string(lanes_ab) + "," +
                std::to_string(speed_ab) + "," + std::to_string(cap_ab) + "," + std::to_string(lanes_ba) + "," +
                std::to_string(speed_ba) + "," + std::to_string(cap_ba) + "," + std::to_string(toll_counterpart) +
                ")");
    }

    void connection(long long conn, int link, int dir, int to_link, int to_dir, const std::string& type)
    {
        execute("INSERT INTO Connection (conn, link, dir, to_link, to_dir, type) VALUES (" + std::to_string(conn) +
                "," + std::to_string(link) + "," + std::to_string(dir) + "," + std::to_string(to_link) + "," +
                std::to_string(to_dir) + ",'" + type + "')");
    }

    void zone(int id, double x = 0, double y = 0, int area_type = 1)
    {
        execute("INSERT INTO Zone (zone, x, y, area_type) VALUES (" + std::to_string(id) + "," + std::to_string(x) +
                "," + std::to_string(y) + "," + std::to_string(area_type) + ")");
    }

    // A location in the zone, left and reached by both directions of the link that exist.
    void location(int id, int link, int zone, const std::string& land_use = "MIX", double x = 0, double y = 0)
    {
        execute("INSERT INTO Location (location, link, zone, popsyn_region, x, y, land_use, walk_link, bike_link) "
                "VALUES (" + std::to_string(id) + "," + std::to_string(link) + "," + std::to_string(zone) + ",0," +
                std::to_string(x) + "," + std::to_string(y) + ",'" + land_use + "',0,0)");
        execute("INSERT INTO Location_Links (location, link, distance) VALUES (" + std::to_string(id) + "," +
                std::to_string(link) + ", 0)");
    }

    // The location_attributes table with one "enrolments" value per location id.
    void enrolments(const std::vector<std::pair<int, double>>& values)
    {
        execute("CREATE TABLE IF NOT EXISTS location_attributes (location INTEGER PRIMARY KEY, enrolments REAL)");
        for (const auto& [location, value] : values)
            execute("INSERT INTO location_attributes VALUES (" + std::to_string(location) + "," +
                    std::to_string(value) + ")");
    }

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
    sqlite3* _db = nullptr;
};
} // namespace traffic_test
