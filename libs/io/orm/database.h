#pragma once
// A database: one SQLite file and exactly one connection to it, opened on first use with foreign keys on, so
// that ATTACHes and PRAGMAs made once hold for every later transaction. Held by shared pointer (the database
// handle). Record operations run in the calling thread's current transaction, which must be on this database.
#include <memory>
#include <string>
#include <unordered_map>

#include "io/orm/query.h"
#include "io/orm/record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::orm
{
namespace detail
{
void persist(database& db, const mapping& m, void* object, bool write_back);
bool find_into(database& db, const mapping& m, const value& key, void* object);
void update(database& db, const mapping& m, const void* object);
void erase(database& db, const mapping& m, const value& key);
unsigned long long erase_query(database& db, const mapping& m, const query_base& q);
std::unique_ptr<result_impl> query(database& db, const mapping& m, const query_base& q);
void session_enter(database& db, const mapping& m, const std::shared_ptr<void>& object);
} // namespace detail

class database
{
public:
    // flags: SQLite open flags (SQLITE_OPEN_READWRITE, SQLITE_OPEN_CREATE); vfs empty for SQLite's default.
    database(std::string file, int flags, bool foreign_keys = true, std::string vfs = std::string());
    ~database();
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    const std::string& name() const { return _file; }

    // The raw connection, opened on first use (database_exception when the file cannot be opened).
    sqlite3* connection();
    // Runs one statement outside the mapping; answers the number of rows it changed.
    unsigned long long execute(const std::string& sql);
    // The statement for a text of a mapping, prepared on first use and kept with the connection. The text
    // must live as long as the database (the mappings' texts do): it is the cache key.
    sqlite3_stmt* statement(const std::string& text);
    // Raises the exception for SQLite's answer rc on this connection.
    [[noreturn]] void raise(int rc);

    // Record operations.
    template <class T, std::enable_if_t<!detail::is_shared_ptr<T>::value, int> = 0> void persist(T& object)
    {
        detail::persist(*this, mapping_of<T>(), &object, true);
    }
    // A record whose key comes from the record, or that has no key: no assigned key can be written back.
    template <class T, std::enable_if_t<!detail::is_shared_ptr<T>::value, int> = 0>
    void persist(const T& object)
    {
        detail::persist(*this, mapping_of<T>(), const_cast<T*>(&object), false);
    }
    // Persists the pointed-to record and, with a session open, enters it in the session under its key.
    template <class T> void persist(const std::shared_ptr<T>& object)
    {
        if (!object)
            throw null_pointer();
        detail::persist(*this, mapping_of<T>(), object.get(), true);
        detail::session_enter(*this, mapping_of<T>(), object);
    }

    // The record with that key, or nullptr; through the session when one is open.
    template <class T, class K> std::shared_ptr<T> find(const K& key)
    {
        return std::static_pointer_cast<T>(detail::find_object(*this, mapping_of<T>(), to_value(key)));
    }
    // Loads the row into the caller's record; false (record untouched) when no row has the key.
    template <class T, class K> bool find(const K& key, T& object)
    {
        return detail::find_into(*this, mapping_of<T>(), to_value(key), &object);
    }
    // As find, raising object_not_persistent when no row has the key.
    template <class T, class K> std::shared_ptr<T> load(const K& key)
    {
        return std::static_pointer_cast<T>(detail::load_object(*this, mapping_of<T>(), to_value(key)));
    }
    // Reads the record's row again; false when it is gone.
    template <class T> bool reload(T& object)
    {
        const mapping& m = mapping_of<T>();
        if (!m.key())
            throw std::logic_error("orm: reload of a class without key");
        return detail::find_into(*this, m, m.key()->get(&object), &object);
    }
    template <class T> void update(const T& object) { detail::update(*this, mapping_of<T>(), &object); }
    template <class T, class K> void erase(const K& key)
    {
        detail::erase(*this, mapping_of<T>(), to_value(key));
    }
    template <class T> unsigned long long erase_query(const orm::query<T>& q = orm::query<T>())
    {
        return detail::erase_query(*this, mapping_of<T>(), q);
    }
    template <class T> result<T> query(const orm::query<T>& q = orm::query<T>())
    {
        return result<T>(detail::query(*this, mapping_of<T>(), q));
    }

private:
    std::string _file;
    int _flags;
    bool _foreign_keys;
    std::string _vfs;
    sqlite3* _connection = nullptr;
    std::unordered_map<const std::string*, sqlite3_stmt*> _statements;
};
} // namespace velmora::orm
