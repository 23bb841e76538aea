#include "io/Database.h"

#include <sqlite3.h>

#include "io/Demand-odb.h"

namespace velmora::io
{
std::vector<std::string> db_inventory{"Supply", "Result", "Demand", "System", "Network_Event", "Popsyn"};

namespace
{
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
} // namespace

std::string make_name(std::string prefix, std::string name)
{
    return prefix + "-" + name + ".sqlite";
}

db_handle open_sqlite_database(const std::string& prefix)
{
    auto db = std::make_shared<orm::database>(make_name(prefix, db_inventory[0]), SQLITE_OPEN_READWRITE);
    {
        // The first use of the database: a missing or unreadable Supply file fails here.
        orm::transaction t(*db);
        t.commit();
    }
    db->execute("PRAGMA synchronous = OFF");
    for (std::size_t i = 1; i < db_inventory.size(); ++i)
    {
        const std::string file = make_name(prefix, db_inventory[i]);
        Velmora_Logging_Interface::debug(file);
        if (!std::filesystem::exists(std::filesystem::status(file)))
            continue;
        // The file name is bound, never pasted into the text; the kind comes from the fixed list.
        const std::string attach = "ATTACH DATABASE ? AS " + quote_identifier(db_inventory[i]);
        Velmora_Logging_Interface::debug(attach + " (" + file + ")");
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
    }
    return db;
}

db_handle open_sqlite_database_single(const std::filesystem::path& path)
{
    try
    {
        auto db = std::make_shared<orm::database>(path.string(), SQLITE_OPEN_READWRITE);
        db->execute("PRAGMA synchronous = OFF");
        return db;
    }
    catch (const orm::exception& e)
    {
        std::ostringstream failed;
        failed << "Failed to open database" << path;
        Velmora_Logging_Interface::error(failed.str());
        Velmora_Logging_Interface::error(e.what());
        RAISE_ERROR("libs/io/Database", 149, "Failed to open database");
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
                    "Exception in create_sqlite_database while creating database: " << path << "\n Exception:"
                                                                                    << e.what() << "\n");
    }
    catch (const orm::database_exception& e)
    {
        RAISE_ERROR("libs/io/Database", 213,
                    "Exception in create_sqlite_database while creating database: " << path << "\n Exception:"
                                                                                    << e.what() << "\n");
    }
}

std::string read_about_model(db_handle& db, std::string key, std::string default_value)
{
    for (auto& row : db->query<About_Model>(orm::col(&About_Model::infoname) == key))
        return row.infovalue;

    const std::string label = "About_Model key " + key + " - " + default_value;
    try
    {
        About_Model record;
        record.infoname = key;
        record.infovalue = default_value;
        db->persist(record);
    }
    catch (const orm::database_exception& e)
    {
        RAISE_ERROR("libs/io/Database", 96,
                    "DB error " << e.what() << ":" << e.message() << " in writing " << label);
    }
    catch (const std::exception& e)
    {
        RAISE_ERROR("libs/io/Database", 100, e.what() << ". ERROR when writing " << label);
    }
    catch (...)
    {
        RAISE_ERROR("libs/io/Database", 104, "Some other ERROR in writing " << label);
    }
    return default_value;
}

std::string read_about_model_tx(db_handle& db, std::string key, std::string default_value)
{
    orm::transaction t(*db);
    std::string value = read_about_model(db, std::move(key), std::move(default_value));
    t.commit();
    return value;
}

bool table_exists(db_handle& db, const std::string& name)
{
    return !stored_table_name(db->connection(), name).empty();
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
