/*
 * Allows one open session per thread through a thread-local pointer and keeps objects in a map
 * keyed by database address, mapping address and key value.
 */
#include "io/orm/session.h"

#include "io/orm/exceptions.h"

namespace velmora::orm
{
namespace
{
thread_local session* current_session = nullptr;
}

session::session()
{
    if (current_session)
        throw already_in_session();
    current_session = this;
}

session::~session()
{
    // Only the session that registered itself clears the pointer.
    if (current_session == this)
        current_session = nullptr;
}

session* session::current()
{
    return current_session;
}

std::shared_ptr<void> session::find(const database& db, const mapping& m, const value& key) const
{
    auto it = _cache.find(cache_key(&db, &m, key));
    // A miss returns an empty pointer.
    return it == _cache.end() ? nullptr : it->second;
}

void session::insert(const database& db, const mapping& m, const value& key, std::shared_ptr<void> object)
{
    _cache[cache_key(&db, &m, key)] = std::move(object);
}

void session::erase(const database& db, const mapping& m, const value& key)
{
    _cache.erase(cache_key(&db, &m, key));
}
} // namespace velmora::orm
