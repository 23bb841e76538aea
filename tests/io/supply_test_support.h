#pragma once
// Small helpers of the supply tests: raw SQL reads beside the mapping, and whole-table reads into records.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "io/Database.h"

namespace supply_test
{
// The first column of every row of a statement, as text ("NULL" for NULL).
inline std::vector<std::string> column_texts(velmora::io::db_handle& db, const std::string& sql)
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

inline std::string single_text(velmora::io::db_handle& db, const std::string& sql)
{
    const auto rows = column_texts(db, sql);
    return rows.empty() ? std::string("no row") : rows.front();
}

// Every row of T's table, each loaded with its pointers, in one transaction of its own.
template <class T> std::vector<std::shared_ptr<T>> read_all(velmora::io::db_handle& db)
{
    std::vector<std::shared_ptr<T>> out;
    velmora::orm::transaction t(*db);
    auto rows = db->query<T>();
    for (auto it = rows.begin(); it != rows.end(); ++it)
        out.push_back(it.load());
    t.commit();
    return out;
}
} // namespace supply_test
