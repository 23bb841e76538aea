#pragma once
// Map from a database id to an object, on sparsehash's dense_hash_map.
//
// dense_hash_map reserves two key values (its empty and deleted keys) and misbehaves when asked for them.
// Database ids may take any value, so the two reserved ids are kept in side slots: every id can be stored and
// looked up, and a lookup never inserts.
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <sparsehash/dense_hash_map>

namespace Network_Components
{
namespace Types
{
template <class Key, class Value>
class Id_Map
{
    static_assert(std::is_integral_v<Key>, "ids are integers");

public:
    // -1 and -2 for signed ids, the two largest values for unsigned ones.
    static constexpr Key empty_key = std::is_signed_v<Key> ? Key(-1) : std::numeric_limits<Key>::max();
    static constexpr Key deleted_key = std::is_signed_v<Key> ? Key(-2) : Key(std::numeric_limits<Key>::max() - 1);

    Id_Map()
    {
        _map.set_empty_key(empty_key);
        _map.set_deleted_key(deleted_key);
    }

    // The value stored under the id, or null.
    Value* find(Key id)
    {
        if (auto* slot = reserved_slot(id)) return *slot ? &**slot : nullptr;
        auto it = _map.find(id);
        return it == _map.end() ? nullptr : &it->second;
    }
    const Value* find(Key id) const { return const_cast<Id_Map*>(this)->find(id); }

    bool contains(Key id) const { return find(id) != nullptr; }

    // The value stored under the id, default-constructed first when the id is new.
    Value& get_or_create(Key id)
    {
        if (auto* slot = reserved_slot(id))
        {
            if (!*slot) slot->emplace();
            return **slot;
        }
        return _map[id];
    }

    // Stores the value under the id, replacing an earlier one.
    void insert_or_assign(Key id, Value value) { get_or_create(id) = std::move(value); }

    bool erase(Key id)
    {
        if (auto* slot = reserved_slot(id))
        {
            const bool had = slot->has_value();
            slot->reset();
            return had;
        }
        return _map.erase(id) > 0;
    }

    // Room for `count` ids without a rehash (the map grows past it as before).
    void reserve(std::size_t count) { _map.resize(count); }

    std::size_t size() const { return _map.size() + (_empty_slot ? 1 : 0) + (_deleted_slot ? 1 : 0); }
    bool empty() const { return size() == 0; }

    void clear()
    {
        _map.clear();
        _empty_slot.reset();
        _deleted_slot.reset();
    }

    // Calls f(id, value) for every entry, in no particular order.
    template <class F>
    void for_each(F&& f) const
    {
        for (const auto& [id, value] : _map) f(id, value);
        if (_empty_slot) f(empty_key, *_empty_slot);
        if (_deleted_slot) f(deleted_key, *_deleted_slot);
    }

private:
    std::optional<Value>* reserved_slot(Key id)
    {
        if (id == empty_key) return &_empty_slot;
        if (id == deleted_key) return &_deleted_slot;
        return nullptr;
    }

    google::dense_hash_map<Key, Value> _map;
    std::optional<Value> _empty_slot;
    std::optional<Value> _deleted_slot;
};
} // namespace Types
} // namespace Network_Components
