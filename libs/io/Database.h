#pragma once
// Database access: naming, opening, attaching and creating the SQLite databases of a run, whole-table reads,
// bulk writes, the model-information lookup and three raw helpers (table existence, row count, a table as
// float columns).
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "io/orm/orm.h"

namespace velmora::io
{
// A database handle: the one connection to a database file (with its attached files), shared by its holders.
using db_handle = std::shared_ptr<orm::database>;

// Database kinds of a run in attach order: "Supply", "Result", "Demand", "System", "Network_Event", "Popsyn".
extern std::vector<std::string> db_inventory;

// prefix + "-" + name + ".sqlite".
std::string make_name(std::string prefix, std::string name);

// " (table <tables> of "<database file>")": the place a failed write names.
std::string table_place(const std::string& tables, const db_handle& db);

// The Supply file of the prefix (must exist), with every other kind of db_inventory whose file exists
// attached under the kind's name. A file that is empty or no SQLite database raises a runtime error naming
// it; other errors are logged and propagate as the mapping layer's exceptions, their message naming the file.
// Statements wait for other connections' locks a while before answering busy. The handle serves one thread at a
// time (the connection takes no lock of its own).
db_handle open_sqlite_database(const std::string& prefix);
// The files "<prefix>-<name>.sqlite" beside the supply file that open_sqlite_database neither opens nor
// attaches (an ITS database of their own, say), in name order, each as "\"<file>\" is not read" or, when it
// is no SQLite database either, "\"<file>\" is not an SQLite database and is not read".
std::vector<std::string> unread_database_files(const std::string& prefix);
// One existing file, nothing attached; a failure is raised as a runtime error naming the file, what it is
// (`role`, when given: "the input freight database, scenario key input_freight_database_name") and the
// error. Only the opening waits for other connections' locks.
db_handle open_sqlite_database_single(const std::filesystem::path& path, const std::string& role = {});
// Creates the file when missing, drops and recreates the named schema's tables; an unknown schema name only
// warns.
db_handle create_sqlite_database(std::filesystem::path path, const std::string& schema_name);

// Stops the run when neither the database nor one attached to it has the table (or a view of that name); the
// message names the table and the database's file.
void require_table(db_handle& db, const std::string& table);
// Whether the table (or view), as an unqualified query finds it, has a row; it must exist.
bool has_rows(db_handle& db, const std::string& table);

// Runs T's query in the caller's transaction; a missing table (T's own, or one of its containers' when T's
// table has rows to load them for), and any mapping-layer error, becomes a runtime error naming the table. The
// result is read lazily: iterate it before the transaction ends.
template <class MasterType, class T>
orm::result<T> query_table(db_handle& db, std::string label, orm::query<T> query)
{
    const auto& tables = orm::mapping_of<T>().tables();
    require_table(db, tables.front());
    if (tables.size() > 1 && has_rows(db, tables.front()))
        for (auto container = tables.begin() + 1; container != tables.end(); ++container)
            require_table(db, *container);
    try
    {
        Velmora_Logging_Interface::info("Reading table: " + label);
        auto result = db->query<T>(query);
        result.cache();
        return result;
    }
    catch (const orm::exception& e)
    {
        RAISE_ERROR("libs/io/Database", 267,
                    "Encountered an error while reading '" << label << "' table. Try upgrading your db."
                                                           << "\nDB error: " << e.what() << "\n");
    }
}

// Stores one row of a buffer: a record, a pointed-to record, or a pair of them (first, then second, so that
// a row's parts land together).
template <class R> void persist_row(orm::database& db, R& record)
{
    db.persist(record);
}
template <class A, class B> void persist_row(orm::database& db, std::pair<A, B>& records)
{
    persist_row(db, records.first);
    persist_row(db, records.second);
}

// The table a row of a buffer goes to (see persist_row): a pair's two as "A and B".
template <class R> struct row_tables
{
    static std::string name() { return orm::mapping_of<R>().table(); }
};
template <class R> struct row_tables<std::shared_ptr<R>> : row_tables<R>
{
};
template <class A, class B> struct row_tables<std::pair<A, B>>
{
    static std::string name() { return row_tables<A>::name() + " and " + row_tables<B>::name(); }
};

// Persists every row (see persist_row) in vector order in one transaction, then empties the vector.
// On failure nothing is stored, the vector keeps its records and a runtime error names the label, the table
// and the database file.
template <class R> void persist_vector(db_handle db, std::vector<R>& records, std::string label)
{
    const auto where = [&] { return table_place(row_tables<R>::name(), db); };
    try
    {
        orm::transaction t(*db);
        for (auto& record : records)
            persist_row(*db, record);
        t.commit();
    }
    catch (const orm::exception& e)
    {
        RAISE_ERROR("libs/io/Database", 77, e.what() << ". DB error in " << label << where());
    }
    catch (const std::exception& e)
    {
        RAISE_ERROR("libs/io/Database", 81, e.what() << ". DB error in " << label << where());
    }
    catch (...)
    {
        RAISE_ERROR("libs/io/Database", 85, "Unknown DB error in " << label << where());
    }
    records.clear();
}

// The About_Model value of the key, in the caller's transaction; a missing key gets the default stored and
// returned. Where the file cannot take the write (read-only file or folder, locked by another connection) the
// default is returned after a warning naming the file and the key; another refusal stops the run naming the key,
// the table and the file.
std::string read_about_model(db_handle& db, std::string key, std::string default_value);
// The same in a transaction of its own, waiting for other connections' locks from then on as the handles of
// open_sqlite_database do (the write of a default waits less); a begin or a commit refused for those reasons
// also leaves the default in memory only, with the warning.
std::string read_about_model_tx(db_handle& db, std::string key, std::string default_value);

// Whether the main database holds a table of exactly that name (letter case aside).
bool table_exists(db_handle& db, const std::string& name);
// The file of the connection's first database that holds the table, as an unqualified statement finds it: the
// main file, then the attached files in attach order. Empty when none holds it.
std::string table_file(db_handle& db, const std::string& table);
// The rows of a table of the main database; 0 when it has no such table.
std::int64_t count_table(db_handle& db, std::string table);
// The rows of a main-database table that hold NULL in one of the columns, in key order: the key column's
// value and the first of the columns that is NULL. Empty when the table or one of the columns is missing.
std::vector<std::pair<std::int64_t, std::string>> null_values(db_handle& db, const std::string& table,
                                                              const std::string& key_column,
                                                              const std::vector<std::string>& columns);
// Every column of the table as floats, rows ordered by the order column; empty for a missing or empty table.
std::map<std::string, std::vector<float>> read_table_as_df(db_handle& db, const std::string& table,
                                                           const std::string& order_column);
} // namespace velmora::io
