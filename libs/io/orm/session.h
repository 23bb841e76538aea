#pragma once
// An object cache for the calling thread: while a session is open, every record the mapping loads or persists
// through a shared pointer is kept under (database, class, key), and a later load of that key answers the
// same record. Cycles of object pointers resolve to the one record.
#include <map>
#include <memory>
#include <tuple>

#include "io/orm/value.h"

namespace velmora::orm
{
class database;
class mapping;

class session
{
public:
    // Opens the session for this thread; raises already_in_session when one is open.
    session();
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // The thread's open session, or nullptr.
    static session* current();

    std::shared_ptr<void> find(const database& db, const mapping& m, const value& key) const;
    void insert(const database& db, const mapping& m, const value& key, std::shared_ptr<void> object);
    void erase(const database& db, const mapping& m, const value& key);

private:
    using cache_key = std::tuple<const database*, const mapping*, value>;
    std::map<cache_key, std::shared_ptr<void>> _cache;
};
} // namespace velmora::orm
