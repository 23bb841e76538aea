#include "io/Database.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "io/Demand-odb.h"

namespace velmora::io
{
std::vector<std::string> db_inventory{"Supply", "Result", "Demand", "System", "Network_Event", "Popsyn"};

namespace
{
// How long a statement on an input database waits for another connection's lock before SQLite answers busy:
// runs started together on one supply file read while another writes its model-information defaults.
constexpr int input_busy_timeout_ms = 10000;
// The wait of a model-information default's write, well below the readers' wait: a writer that waits for
// readers to finish holds off new readers meanwhile.
constexpr int default_write_busy_timeout_ms = 1000;

// Waits for another connection's lock as sqlite3_busy_timeout does, up to the milliseconds given as the handler's
// data, in short sleeps that a run ending on a stop signal may claim.
int wait_while_busy(void* timeout_ms, int count)
{
    constexpr int sleep_ms = 10;
    const auto timeout = static_cast<int>(reinterpret_cast<std::intptr_t>(timeout_ms));
    if (count >= timeout / sleep_ms) return 0;
    const velmora::Interruptible_Wait wait;
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    return 1;
}

void set_busy_timeout(sqlite3* connection, int timeout_ms)
{
    if (timeout_ms <= 0)
        sqlite3_busy_handler(connection, nullptr, nullptr);
    else
        sqlite3_busy_handler(connection, wait_while_busy, reinterpret_cast<void*>(std::intptr_t(timeout_ms)));
}

// An SQL identifier between double quotes, embedded quotes doubled.
std::string quote_identifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A statement prepared for one raw helper, finalised on every exit.
class raw_statement
{
public:
    raw_statement(sqlite3* connection, const std::string& text) : _connection(connection)
    {
        if (sqlite3_prepare_v2(connection, text.c_str(), -1, &_statement, nullptr) != SQLITE_OK)
            THROW_EXCEPTION("Failed to prepare \"" << text << "\": " << sqlite3_errmsg(connection));
    }
    ~raw_statement() { sqlite3_finalize(_statement); }
    raw_statement(const raw_statement&) = delete;
    raw_statement& operator=(const raw_statement&) = delete;

    sqlite3_stmt* get() const { return _statement; }
    void bind(int i, const std::string& text) const
    {
        sqlite3_bind_text(_statement, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // True for a row, false at the end; a failing step raises.
    bool step() const
    {
        int rc = sqlite3_step(_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        THROW_EXCEPTION("SQLite error " << rc << ": " << sqlite3_errmsg(_connection));
    }

private:
    sqlite3* _connection;
    sqlite3_stmt* _statement = nullptr;
};

// The stored name of a main-database table matching `name` exactly (letter case aside); empty when there is
// none.
std::string stored_table_name(sqlite3* connection, const std::string& name)
{
    raw_statement s(connection,
                    "SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    s.bind(1, name);
    if (!s.step())
        return std::string();
    return reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
}

bool has_column(sqlite3* connection, const std::string& table, const std::string& column)
{
    raw_statement s(connection, "SELECT 1 FROM pragma_table_info(?) WHERE name=? COLLATE NOCASE");
    s.bind(1, table);
    s.bind(2, column);
    return s.step();
}

// A file that exists but holds nothing: SQLite would take it for a database without tables.
bool is_empty_file(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
           !error;
}

// Reads the schema of the named database of the connection: SQLite checks a file's header on first read only.
void read_schema(db_handle& db, const std::string& schema)
{
    db->execute("SELECT COUNT(*) FROM " + quote_identifier(schema) + ".sqlite_master");
}

// Raises when a database file to be read is empty or not an SQLite database; other errors propagate.
void check_database_file(db_handle& db, const std::string& schema, const std::filesystem::path& path)
{
    if (is_empty_file(path))
        THROW_EXCEPTION("Database file " << ::quoted(path) << " is empty (0 bytes): it is not an SQLite database");
    try
    {
        read_schema(db, schema);
    }
    catch (const orm::database_exception& e)
    {
        if (e.error() == SQLITE_NOTADB)
            THROW_EXCEPTION("Database file " << ::quoted(path) << " is not an SQLite database (" << e.message() << ")");
        throw;
    }
}

// A schema that a file records at a version newer than this program's is read as this program's version: said
// once per file and schema. A file without a version table of the usual columns is left alone.
void warn_newer_schemas(db_handle& db, const std::string& schema, const std::filesystem::path& path)
{
    static std::mutex lock;
    static std::set<std::string> warned;
    raw_statement columns(db->connection(), "SELECT count(*) FROM pragma_table_info('schema_version', ?) "
                                            "WHERE name IN ('name', 'version')");
    columns.bind(1, schema);
    if (!columns.step() || sqlite3_column_int64(columns.get(), 0) != 2)
        return;
    raw_statement rows(db->connection(), "SELECT name, version FROM " + quote_identifier(schema) +
                                             ".schema_version WHERE name IS NOT NULL");
    while (rows.step())
    {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
        const sqlite3_int64 version = sqlite3_column_int64(rows.get(), 1);
        if (!orm::schema_catalog::exists(name)) continue;
        const auto known = static_cast<sqlite3_int64>(orm::schema_catalog::current_version(name));
        if (version <= known) continue;
        const std::lock_guard<std::mutex> guard(lock);
        if (!warned.insert(path.string() + '\n' + name).second) continue;
        Velmora_Logging_Interface::warn("Database file " + ::quoted(path) + " records its " + name +
                                        " schema at version " + std::to_string(version) + ", newer than version " +
                                        std::to_string(known) + ", the one this program reads: it is read as version " +
                                        std::to_string(known) + ", and what later versions add or change is not "
                                        "read");
    }
}

// The same exception with the file named in its message, logged: these errors do not pass the runtime-error
// protocol.
[[noreturn]] void raise_naming(const orm::database_exception& e, const std::string& what,
                               const std::filesystem::path& path)
{
    const std::string message = what + " " + ::quoted(path) + ": " + e.message();
    Velmora_Logging_Interface::error(message);
    if (e.error() == SQLITE_BUSY || e.error() == SQLITE_LOCKED)
        throw orm::recoverable(e.error(), e.extended_error(), message);
    throw orm::database_exception(e.error(), e.extended_error(), message);
}

// Errors of a file that cannot take a write now or at all: read-only file or folder, or a lock held by
// another connection.
bool cannot_write(const orm::database_exception& e)
{
    switch (e.error())
    {
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

void warn_default_not_stored(db_handle& db, const std::string& key, const std::string& default_value,
                             const std::string& reason)
{
    Velmora_Logging_Interface::warn("About_Model key '" + key + "' of " + ::quoted(db->name()) +
                                    " keeps its default '" + default_value + "' in memory only: " + reason);
}

// Sets the busy timeout of the default's write, and the readers' one back when it ends.
class write_timeout
{
public:
    explicit write_timeout(db_handle& db) : _connection(db->connection())
    {
        set_busy_timeout(_connection, default_write_busy_timeout_ms);
    }
    ~write_timeout() { set_busy_timeout(_connection, input_busy_timeout_ms); }
    write_timeout(const write_timeout&) = delete;
    write_timeout& operator=(const write_timeout&) = delete;

private:
    sqlite3* _connection;
};

// The stored value of the key, in the caller's transaction; nothing when no row has it.
std::optional<std::string> stored_value(db_handle& db, const std::string& key)
{
    require_table(db, orm::mapping_of<About_Model>().table());
    for (auto& row : db->query<About_Model>(orm::col(&About_Model::infoname) == key))
        return row.infovalue;
    return std::nullopt;
}

// What a failed write of a default names: the key, the value, the table and the file.
std::string default_label(db_handle& db, const std::string& key, const std::string& default_value)
{
    return "About_Model key " + key + " - " + default_value + table_place(orm::mapping_of<About_Model>().table(), db);
}

[[noreturn]] void raise_default_not_written(const orm::database_exception& e, const std::string& label)
{
    RAISE_ERROR("libs/io/Database", 96, "DB error " << e.what() << ":" << e.message() << " in writing " << label);
}

// Inserts the default in the caller's transaction. A file that cannot take the write answers false after a
// warning; any other error stops the run.
bool store_default(db_handle& db, const std::string& key, const std::string& default_value)
{
    const std::string label = default_label(db, key, default_value);
    try
    {
        About_Model record;
        record.infoname = key;
        record.infovalue = default_value;
        db->persist(record);
        return true;
    }
    catch (const orm::database_exception& e)
    {
        if (cannot_write(e))
        {
            warn_default_not_stored(db, key, default_value,
                                    "the file cannot be written (" + e.message() + ")");
            return false;
        }
        raise_default_not_written(e, label);
    }
    catch (const std::exception& e)
    {
        RAISE_ERROR("libs/io/Database", 100, e.what() << ". ERROR when writing " << label);
    }
    catch (...)
    {
        RAISE_ERROR("libs/io/Database", 104, "Some other ERROR in writing " << label);
    }
}
} // namespace

std::string make_name(std::string prefix, std::string name)
{
    return prefix + "-" + name + ".sqlite";
}

std::string table_place(const std::string& tables, const db_handle& db)
{
    return " (table " + tables + " of " + ::quoted(db->name()) + ")";
}

db_handle open_sqlite_database(const std::string& prefix)
{
    const std::string supply = make_name(prefix, db_inventory[0]);
    // One thread at a time uses the handle: without the connection's own lock, reading every column of the
    // network's tables no longer takes and releases it.
    auto db = std::make_shared<orm::database>(supply, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    try
    {
        // The first use of the database: a missing or unreadable Supply file fails here.
        set_busy_timeout(db->connection(), input_busy_timeout_ms);
        {
            orm::transaction t(*db);
            t.commit();
        }
        check_database_file(db, "main", supply);
        warn_newer_schemas(db, "main", supply);
        db->execute("PRAGMA synchronous = OFF");
    }
    catch (const orm::database_exception& e)
    {
        raise_naming(e, "Failed to open database", supply);
    }
    for (std::size_t i = 1; i < db_inventory.size(); ++i)
    {
        const std::string file = make_name(prefix, db_inventory[i]);
        Velmora_Logging_Interface::debug(::quoted(file));
        if (!std::filesystem::exists(std::filesystem::status(file)))
            continue;
        // The file name is bound, never pasted into the text; the kind comes from the fixed list.
        const std::string attach = "ATTACH DATABASE ? AS " + quote_identifier(db_inventory[i]);
        Velmora_Logging_Interface::debug(attach + " (" + ::quoted(file) + ")");
        try
        {
            sqlite3_stmt* raw = nullptr;
            int rc = sqlite3_prepare_v2(db->connection(), attach.c_str(), -1, &raw, nullptr);
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
            if (rc == SQLITE_OK)
            {
                sqlite3_bind_text(raw, 1, file.c_str(), static_cast<int>(file.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(raw);
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE)
                db->raise(rc);
            check_database_file(db, db_inventory[i], file);
            warn_newer_schemas(db, db_inventory[i], file);
        }
        catch (const orm::database_exception& e)
        {
            if (e.error() == SQLITE_NOTADB)
                THROW_EXCEPTION("Database file " << ::quoted(file)
                                                 << " is not an SQLite database (" << e.message() << ")");
            raise_naming(e, "Failed to attach database", file);
        }
    }
    return db;
}

std::vector<std::string> unread_database_files(const std::string& prefix)
{
    const std::filesystem::path set(prefix);
    const std::string start = set.filename().string() + "-";
    const std::string end = ".sqlite";
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path folder = set.has_parent_path() ? set.parent_path() : ".";
    for (std::filesystem::directory_iterator entry(folder, error), last; !error && entry != last;
         entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - end.size(), end.size(), end) != 0)
            continue;
        const std::string kind = name.substr(start.size(), name.size() - start.size() - end.size());
        if (std::find(db_inventory.begin(), db_inventory.end(), kind) == db_inventory.end())
            files.push_back(std::filesystem::absolute(entry->path()));
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> unread;
    for (const auto& file : files)
    {
        // Every SQLite database begins with this header.
        char header[16] = {};
        std::ifstream(file, std::ios::binary).read(header, sizeof header);
        const bool sqlite = std::string(header, sizeof header) == std::string("SQLite format 3", 16);
        unread.push_back(::quoted(file) + (sqlite ? " is not read" : " is not an SQLite database and is not read"));
    }
    return unread;
}

db_handle open_sqlite_database_single(const std::filesystem::path& path, const std::string& role)
{
    try
    {
        auto db = std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READWRITE);
        // The check reads the file: it waits for a write of another connection, later statements do not.
        set_busy_timeout(db->connection(), input_busy_timeout_ms);
        check_database_file(db, "main", path);
        set_busy_timeout(db->connection(), 0);
        db->execute("PRAGMA synchronous = OFF");
        return db;
    }
    catch (const orm::exception& e)
    {
        const auto* sqlite_error = dynamic_cast<const orm::database_exception*>(&e);
        RAISE_ERROR("libs/io/Database", 149,
                    "Failed to open database " << ::quoted(path) << (role.empty() ? "" : " (" + role + ")") << ": "
                                               << (sqlite_error ? sqlite_error->message() : e.what()));
    }
}

db_handle create_sqlite_database(std::filesystem::path path, const std::string& schema_name)
{
    try
    {
        auto db = std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Outside any transaction: SQLite ignores this pragma inside one.
        db->execute("PRAGMA foreign_keys=OFF");
        {
            orm::transaction t(*db);
            if (orm::schema_catalog::exists(schema_name))
                orm::schema_catalog::create_schema(*db, schema_name, true);
            else
                Velmora_Logging_Interface::warn(orm::unknown_schema(schema_name).what());
            t.commit();
        }
        db->execute("PRAGMA foreign_keys=ON");
        return db;
    }
    catch (const orm::unknown_schema& e)
    {
        RAISE_ERROR("libs/io/Database", 204,
                    "Exception in create_sqlite_database while creating database: " << ::quoted(path) << "\n Exception:"
                                                                                    << e.what() << "\n");
    }
    catch (const orm::database_exception& e)
    {
        RAISE_ERROR("libs/io/Database", 213,
                    "Exception in create_sqlite_database while creating database: " << ::quoted(path) << "\n Exception:"
                                                                                    << e.what() << "\n");
    }
}

std::string read_about_model(db_handle& db, std::string key, std::string default_value)
{
    if (auto value = stored_value(db, key))
        return *value;
    store_default(db, key, default_value);
    return default_value;
}

std::string read_about_model_tx(db_handle& db, std::string key, std::string default_value)
{
    set_busy_timeout(db->connection(), input_busy_timeout_ms);
    std::optional<orm::transaction> t;
    try
    {
        t.emplace(*db);
    }
    catch (const orm::database_exception& e)
    {
        if (!cannot_write(e))
            throw;
        warn_default_not_stored(db, key, default_value, "no transaction could begin (" + e.message() + ")");
        return default_value;
    }
    if (auto value = stored_value(db, key))
    {
        t->commit();
        return *value;
    }

    write_timeout timeout(db);
    if (!store_default(db, key, default_value))
    {
        // A refused statement may have ended the transaction already.
        try
        {
            t->rollback();
        }
        catch (const orm::exception&)
        {
        }
        return default_value;
    }
    try
    {
        t->commit();
    }
    catch (const orm::database_exception& e)
    {
        // The refused commit has rolled the insert back.
        if (!cannot_write(e))
            raise_default_not_written(e, default_label(db, key, default_value));
        warn_default_not_stored(db, key, default_value, "the file cannot be written (" + e.message() + ")");
    }
    return default_value;
}

void require_table(db_handle& db, const std::string& table)
{
    // Tables and views alike, in the main file or an attached one, as an unqualified query finds them.
    raw_statement columns(db->connection(), "SELECT count(*) FROM pragma_table_info(?)");
    columns.bind(1, table);
    if (columns.step() && sqlite3_column_int64(columns.get(), 0) == 0)
        THROW_EXCEPTION("Database " << ::quoted(db->name()) << " has no table " << table
                                    << "; every table the run reads must exist, even without rows");
}

bool has_rows(db_handle& db, const std::string& table)
{
    raw_statement any(db->connection(), "SELECT EXISTS (SELECT 1 FROM " + quote_identifier(table) + ")");
    return any.step() && sqlite3_column_int64(any.get(), 0) != 0;
}

bool table_exists(db_handle& db, const std::string& name)
{
    return !stored_table_name(db->connection(), name).empty();
}

std::string table_file(db_handle& db, const std::string& table)
{
    sqlite3* connection = db->connection();
    std::vector<std::pair<std::string, std::string>> databases; // name, file; in search order
    {
        raw_statement list(connection, "PRAGMA database_list");
        while (list.step())
        {
            const auto* file = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 2));
            databases.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)),
                                   file ? file : "");
        }
    }
    for (const auto& [name, file] : databases)
    {
        if (name == "temp")
            continue;
        raw_statement s(connection, "SELECT 1 FROM " + quote_identifier(name) +
                                        ".sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
        s.bind(1, table);
        if (s.step())
            return file;
    }
    return std::string();
}

std::int64_t count_table(db_handle& db, std::string table)
{
    sqlite3* connection = db->connection();
    const std::string stored = stored_table_name(connection, table);
    if (stored.empty())
        return 0;
    raw_statement s(connection, "SELECT COUNT(*) FROM " + quote_identifier(stored));
    return s.step() ? sqlite3_column_int64(s.get(), 0) : 0;
}

std::vector<std::pair<std::int64_t, std::string>> null_values(db_handle& db, const std::string& table,
                                                              const std::string& key_column,
                                                              const std::vector<std::string>& columns)
{
    std::vector<std::pair<std::int64_t, std::string>> rows;
    sqlite3* connection = db->connection();
    const std::string stored = stored_table_name(connection, table);
    if (stored.empty() || columns.empty() || !has_column(connection, stored, key_column))
        return rows;
    std::string flags;
    std::string any;
    for (const auto& column : columns)
    {
        if (!has_column(connection, stored, column))
            return rows;
        flags += ", " + quote_identifier(column) + " IS NULL";
        any += (any.empty() ? "" : " OR ") + quote_identifier(column) + " IS NULL";
    }
    raw_statement s(connection, "SELECT " + quote_identifier(key_column) + flags + " FROM " +
                                    quote_identifier(stored) + " WHERE " + any + " ORDER BY " +
                                    quote_identifier(key_column));
    while (s.step())
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (sqlite3_column_int(s.get(), static_cast<int>(i + 1)) != 0)
            {
                rows.emplace_back(sqlite3_column_int64(s.get(), 0), columns[i]);
                break;
            }
    return rows;
}

std::map<std::string, std::vector<float>> read_table_as_df(db_handle& db, const std::string& table,
                                                           const std::string& order_column)
{
    std::map<std::string, std::vector<float>> columns;
    const std::int64_t n = count_table(db, table);
    if (n == 0)
        return columns;

    sqlite3* connection = db->connection();
    // A quoted name that matches no column would be taken as a string literal: check the column first.
    if (!has_column(connection, table, order_column))
        throw std::runtime_error("Failed to prepare statement for table: " + table);
    sqlite3_stmt* raw = nullptr;
    const std::string text =
        "SELECT * FROM " + quote_identifier(table) + " ORDER BY " + quote_identifier(order_column);
    if (sqlite3_prepare_v2(connection, text.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(raw);
        throw std::runtime_error("Failed to prepare statement for table: " + table);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);

    std::vector<std::vector<float>*> by_index;
    const int count = sqlite3_column_count(raw);
    for (int i = 0; i < count; ++i)
    {
        auto& values = columns[sqlite3_column_name(raw, i)];
        values.resize(static_cast<std::size_t>(n));
        by_index.push_back(&values);
    }
    std::size_t r = 0;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
    {
        velmora::stop_point();
        // Rows beyond the count (the table grew since) are not stored.
        if (r < static_cast<std::size_t>(n))
            for (int i = 0; i < count; ++i)
            {
                float v = 0.0f;
                switch (sqlite3_column_type(raw, i))
                {
                case SQLITE_FLOAT:
                    v = static_cast<float>(sqlite3_column_double(raw, i));
                    break;
                case SQLITE_INTEGER:
                    v = static_cast<float>(sqlite3_column_int64(raw, i));
                    break;
                default:
                    break;
                }
                (*by_index[static_cast<std::size_t>(i)])[r] = v;
            }
        ++r;
    }
    if (rc != SQLITE_DONE)
        THROW_EXCEPTION("Failed to read table " << table << ": " << sqlite3_errmsg(connection));
    return columns;
}
} // namespace velmora::io
