#pragma once
// Temporary folders, file writers and error matchers shared by the scenario tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/error_of.h"
#include "io/Database.h"

namespace scenario_test
{
// A fresh folder under the system's temporary directory, removed at the end of the test.
class Temporary_Folder
{
public:
    Temporary_Folder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("velmora_scenario_" + std::string(info ? info->name() : "test") + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Temporary_Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path write_file(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message of the runtime error that the action raises, without the protocol's prefix; "" when none.
inline std::string runtime_error_of(const std::function<void()>& action) { return velmora::test::error_of(action); }

// Runs SQL on a database file (created when missing); the first column of every result row is returned.
inline std::vector<std::string> execute_sql(const std::filesystem::path& file, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    auto collect = [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    return rows;
}

// A supply database whose About_Model table holds the given rows.
inline void write_supply_database(const std::filesystem::path& file,
                                  const std::vector<std::pair<std::string, std::string>>& rows = {})
{
    std::filesystem::remove(file);
    std::string sql = "CREATE TABLE About_Model (infoname TEXT NOT NULL PRIMARY KEY, infovalue TEXT NOT NULL DEFAULT '');";
    for (const auto& [name, value] : rows) sql += "INSERT INTO About_Model VALUES ('" + name + "', '" + value + "');";
    execute_sql(file, sql);
}

// An input demand database with the Demand schema: its reference tables are copied at every start.
inline void write_demand_database(const std::filesystem::path& file)
{
    std::filesystem::remove(file);
    velmora::io::create_sqlite_database(file, "Demand");
}

inline std::string quoted(const std::filesystem::path& path)
{
    std::ostringstream out;
    out << path;
    return out.str();
}
} // namespace scenario_test

