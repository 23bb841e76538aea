/*
 * Keeps one SQLite connection per database object, opened lazily, and turns SQLite result codes
 * into this layer's exceptions. Every method reaches SQLite through connection(), so nothing is
 * opened before first use. execute runs ad-hoc text and discards its rows, while statement
 * prepares the mapping texts once and caches them until the destructor.
 */
#include "io/orm/database.h"

#include <sqlite3.h>

namespace velmora::orm
{
database::database(std::string file, int flags, bool foreign_keys, std::string vfs)
    : _file(std::move(file)), _flags(flags), _foreign_keys(foreign_keys), _vfs(std::move(vfs))
{
}

database::~database()
{
    // The cached statements are finalized first; closing with statements still open would only
    // defer the close.
    for (auto& entry : _statements)
        sqlite3_finalize(entry.second);
    if (_connection)
        sqlite3_close_v2(_connection);
}

sqlite3* database::connection()
{
    if (_connection)
        return _connection;
    sqlite3* c = nullptr;
    int rc = sqlite3_open_v2(_file.c_str(), &c, _flags, _vfs.empty() ? nullptr : _vfs.c_str());
    // A failed open can still return a handle, so the message is read from it before it is closed.
    if (rc != SQLITE_OK)
    {
        // The handle carries the message even when the open failed.
        database_exception e(rc & 0xff, c ? sqlite3_extended_errcode(c) : rc,
                             c ? sqlite3_errmsg(c) : sqlite3_errstr(rc));
        sqlite3_close_v2(c);
        throw e;
    }
    // Extended codes are enabled here, which is why raise masks rc with 0xff to recover the
    // primary code.
    sqlite3_extended_result_codes(c, 1);
    _connection = c;
    if (_foreign_keys)
        execute("PRAGMA foreign_keys=ON");
    return _connection;
}

void database::raise(int rc)
{
    sqlite3* c = connection();
    const int primary = rc & 0xff;
    const int extended = sqlite3_extended_errcode(c);
    const std::string message = sqlite3_errmsg(c);
    // Busy and locked are split off as recoverable, so callers can retry just those.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw recoverable(primary, extended, message);
    throw database_exception(primary, extended, message);
}

unsigned long long database::execute(const std::string& sql)
{
    sqlite3* c = connection();
    sqlite3_stmt* s = nullptr;
    // Only the first statement in sql is compiled; any text after it is ignored.
    int rc = sqlite3_prepare_v2(c, sql.c_str(), static_cast<int>(sql.size() + 1), &s, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    {
    }
    if (rc != SQLITE_DONE)
    {
        sqlite3_finalize(s);
        raise(rc);
    }
    sqlite3_finalize(s);
    return static_cast<unsigned long long>(sqlite3_changes64(c));
}

sqlite3_stmt* database::statement(const std::string& text)
{
    // The cache is keyed by the string's address, not its content: equal texts held at two
    // addresses get two statements.
    auto it = _statements.find(&text);
    if (it != _statements.end())
        return it->second;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(connection(), text.c_str(), static_cast<int>(text.size() + 1),
                                SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    // A failed prepare throws before this point, so nothing is cached for it.
    _statements.emplace(&text, s);
    return s;
}
} // namespace velmora::orm
