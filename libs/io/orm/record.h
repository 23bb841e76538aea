#pragma once
// The record declaration: which table a record class maps to and which member goes to which column.
//
// A mapping is built once per class from its declaration (see orm.h for the how-to). The CREATE TABLE text,
// every statement text, binding and loading all derive from it. The machinery is type-erased, to keep the
// ~150 declarations cheap to compile: one column class per member type (columns keep member offsets), one
// container class per container, and the statements run in record.cpp.
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "io/orm/exceptions.h"
#include "io/orm/nullable.h"
#include "io/orm/query.h"
#include "io/orm/value.h"

struct sqlite3_stmt;

namespace velmora::orm
{
class database;
class mapping;
class column;

// The mapping of record class T, found through the declaration macro's function in T's namespace.
template <class T> const mapping& mapping_of()
{
    return velmora_orm_mapping(static_cast<const T*>(nullptr));
}

namespace detail
{
template <class P> struct is_shared_ptr : std::false_type
{
};
template <class Y> struct is_shared_ptr<std::shared_ptr<Y>> : std::true_type
{
};
template <class P> struct is_nullable : std::false_type
{
};
template <class V> struct is_nullable<nullable<V>> : std::true_type
{
};

// Raw statement access, kept out of the headers so that record headers need no sqlite3.h.
void bind_null(sqlite3_stmt* s, int i);
void bind_integer(sqlite3_stmt* s, int i, long long v);
void bind_real(sqlite3_stmt* s, int i, double v);
// The text must stay unchanged until the statement has been stepped.
void bind_text(sqlite3_stmt* s, int i, const std::string& v);
void bind_value(sqlite3_stmt* s, int i, const value& v);
bool column_is_null(sqlite3_stmt* s, int i);
long long column_integer(sqlite3_stmt* s, int i);
// Whether the value in column i is a whole number as stored (NULL counts as 0): text that reads whole as one,
// a real without a fraction; not other text, a fraction or a blob.
bool column_is_whole(sqlite3_stmt* s, int i);
double column_real(sqlite3_stmt* s, int i);
// The value in column i read into a floating-point member: NULL is NaN, text must read whole as a decimal
// number (" 2.5 ", "-1e3"); other text and a blob raise value_out_of_range naming the column, where they
// would read as 0 or as their leading digits.
double column_number(sqlite3_stmt* s, int i, const std::string& column);
void column_text(sqlite3_stmt* s, int i, std::string& out);
value column_value(sqlite3_stmt* s, int i);

// Whether an integer column value fits a member of type V. A 64-bit unsigned member takes every value: it is
// stored as its bit pattern.
template <class V> bool fits(long long x)
{
    if constexpr (std::is_unsigned_v<V>)
        return sizeof(V) >= sizeof(long long) ||
               (x >= 0 && static_cast<unsigned long long>(x) <= std::numeric_limits<V>::max());
    else
        return x >= static_cast<long long>(std::numeric_limits<V>::min()) &&
               x <= static_cast<long long>(std::numeric_limits<V>::max());
}
// Raises value_out_of_range for the value in column i of the current row, read into a member that holds
// low..high: outside that range, or no whole number at all.
[[noreturn]] void raise_out_of_range(sqlite3_stmt* s, int i, const std::string& column, long long low,
                                     unsigned long long high);

// An object pointer whose target is loaded once the row has been read.
struct pending_load
{
    const column* col;
    void* object;
    value key;
};
using pending_loads = std::vector<pending_load>;

// A record of m by key, through the session when one is open; nullptr when no row has the key.
std::shared_ptr<void> find_object(database& db, const mapping& m, const value& key);
// The same, raising object_not_persistent when no row has the key.
std::shared_ptr<void> load_object(database& db, const mapping& m, const value& key);
} // namespace detail

// One column: its name, its declaration text as the CREATE TABLE gives it, and the conversion of its member.
class column
{
public:
    // offset: where the member lies in the object the column reads (-1: not reachable by member pointer).
    column(const char* name, const char* declaration, std::ptrdiff_t offset);
    column(std::string name, std::string declaration, std::ptrdiff_t offset);
    virtual ~column() = default;

    const std::string& name() const { return _name; }
    const std::string& declaration() const { return _declaration; }
    bool is_key() const { return _key; }
    // A key the database assigns on insert (INTEGER PRIMARY KEY AUTOINCREMENT).
    bool is_auto() const { return _auto; }
    bool not_null() const { return _not_null; }

    virtual void bind(sqlite3_stmt* s, int i, const void* object) const = 0;
    virtual void load(sqlite3_stmt* s, int i, void* object, detail::pending_loads& pending) const = 0;
    // The member as a key value (for ids and for pointers to this record).
    virtual value get(const void* object) const = 0;
    // The column of the current row as a key value, converted as the member would be.
    virtual value read(sqlite3_stmt* s, int i) const = 0;
    // Writes back the key the database assigned.
    virtual void set_key(void* object, long long key) const = 0;
    // Object pointers: the target's mapping, and the loading of the target once the row has been read.
    virtual const mapping* target() const { return nullptr; }
    virtual void resolve(void* object, database& db, const value& key) const;
    std::ptrdiff_t offset() const { return _offset; }

private:
    std::string _name;
    std::string _declaration;
    bool _key;
    bool _auto;
    bool _not_null;
    std::ptrdiff_t _offset;
};

// The byte offset of a data member: what a data member pointer holds under the Itanium C++ ABI. Columns keep
// offsets rather than member pointers so that one column class per member type serves every record class.
template <class T, class M> std::ptrdiff_t member_offset(M T::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t),
                  "data member pointers are expected to be offsets");
    std::ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof offset);
    return offset;
}

// A column of member type M at a fixed offset in its object (offset 0: the object is the value itself, as in
// a container of plain values).
template <class M> class typed_column final : public column
{
public:
    using column::column;

    M& ref(void* object) const { return *reinterpret_cast<M*>(static_cast<char*>(object) + offset()); }
    const M& ref(const void* object) const
    {
        return *reinterpret_cast<const M*>(static_cast<const char*>(object) + offset());
    }

    void bind(sqlite3_stmt* s, int i, const void* object) const override
    {
        const M& v = ref(object);
        if constexpr (detail::is_shared_ptr<M>::value)
        {
            if (!v)
            {
                if (not_null())
                    throw null_pointer();
                detail::bind_null(s, i);
            }
            else
                detail::bind_value(s, i, key_of_target(v.get()));
        }
        else if constexpr (detail::is_nullable<M>::value)
        {
            if (v.null())
                detail::bind_null(s, i);
            else
                bind_plain(s, i, v.get());
        }
        else
            bind_plain(s, i, v);
    }

    void load(sqlite3_stmt* s, int i, void* object, detail::pending_loads& pending) const override
    {
        if constexpr (detail::is_shared_ptr<M>::value)
        {
            if (detail::column_is_null(s, i))
                ref(object).reset();
            else
                pending.push_back({this, object, detail::column_value(s, i)});
        }
        else
            load_member(s, i, ref(object));
    }

    value get(const void* object) const override
    {
        if constexpr (detail::is_shared_ptr<M>::value)
            return ref(object) ? key_of_target(ref(object).get()) : value();
        else
            return to_value(ref(object));
    }

    value read(sqlite3_stmt* s, int i) const override
    {
        if constexpr (detail::is_shared_ptr<M>::value)
            return detail::column_is_null(s, i) ? value() : detail::column_value(s, i);
        else
        {
            M v{};
            load_member(s, i, v);
            return to_value(v);
        }
    }

    void set_key(void* object, long long key) const override
    {
        if constexpr (std::is_integral_v<M>)
            ref(object) = static_cast<M>(key);
        else if constexpr (detail::is_nullable<M>::value)
            ref(object) = static_cast<typename M::value_type>(key);
        else
            throw std::logic_error("orm: column " + name() + " cannot take a database-assigned key");
    }

    const mapping* target() const override
    {
        if constexpr (detail::is_shared_ptr<M>::value)
            return &mapping_of<typename M::element_type>();
        else
            return nullptr;
    }

    void resolve(void* object, database& db, const value& key) const override
    {
        if constexpr (detail::is_shared_ptr<M>::value)
            ref(object) =
                std::static_pointer_cast<typename M::element_type>(detail::load_object(db, *target(), key));
        else
            column::resolve(object, db, key);
    }

private:
    static value key_of_target(const void* target_object);
    // The integer in column i of the current row, refused when a member of type V cannot hold it.
    template <class V> long long fitting(sqlite3_stmt* s, int i) const;

    void load_member(sqlite3_stmt* s, int i, M& v) const
    {
        if constexpr (detail::is_nullable<M>::value)
        {
            if (detail::column_is_null(s, i))
                v.reset();
            else
            {
                typename M::value_type x{};
                load_plain(s, i, x);
                v = x;
            }
        }
        else
            load_plain(s, i, v);
    }

    template <class V> static void bind_plain(sqlite3_stmt* s, int i, const V& v)
    {
        if constexpr (std::is_same_v<V, bool>)
            detail::bind_integer(s, i, v ? 1 : 0);
        else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
            // Signed values sign-extend, unsigned ones zero-extend (64-bit unsigned keeps its bit pattern).
            detail::bind_integer(s, i, static_cast<long long>(v));
        else if constexpr (std::is_floating_point_v<V>)
            // A NaN is stored by SQLite as NULL.
            detail::bind_real(s, i, static_cast<double>(v));
        else
            detail::bind_text(s, i, v);
    }

    template <class V> void load_plain(sqlite3_stmt* s, int i, V& v) const
    {
        if constexpr (std::is_same_v<V, bool>)
            v = fitting<bool>(s, i) != 0;
        else if constexpr (std::is_integral_v<V>)
            // NULL reads as 0; a value the member cannot hold is refused.
            v = static_cast<V>(static_cast<unsigned long long>(fitting<V>(s, i)));
        else if constexpr (std::is_enum_v<V>)
            v = static_cast<V>(fitting<std::underlying_type_t<V>>(s, i));
        else if constexpr (std::is_floating_point_v<V>)
            v = static_cast<V>(detail::column_number(s, i, name()));
        else
            detail::column_text(s, i, v);
    }
};

template <class M> template <class V> long long typed_column<M>::fitting(sqlite3_stmt* s, int i) const
{
    const long long x = detail::column_integer(s, i);
    if (!detail::column_is_whole(s, i) || (!std::is_same_v<V, bool> && !detail::fits<V>(x)))
        detail::raise_out_of_range(s, i, name(), static_cast<long long>(std::numeric_limits<V>::min()),
                                   static_cast<unsigned long long>(std::numeric_limits<V>::max()));
    return x;
}

template <class M>
std::unique_ptr<column> make_column(const char* name, const char* declaration, std::ptrdiff_t offset)
{
    return std::make_unique<typed_column<M>>(name, declaration, offset);
}

// A column of base class B seen from derived class D.
template <class D, class B> class base_column final : public column
{
public:
    explicit base_column(const column& inner) : column(inner.name(), inner.declaration(), -1), _inner(inner)
    {
    }
    void bind(sqlite3_stmt* s, int i, const void* o) const override { _inner.bind(s, i, up(o)); }
    void load(sqlite3_stmt* s, int i, void* o, detail::pending_loads& p) const override
    {
        _inner.load(s, i, up(o), p);
    }
    value get(const void* o) const override { return _inner.get(up(o)); }
    value read(sqlite3_stmt* s, int i) const override { return _inner.read(s, i); }
    void set_key(void* o, long long key) const override { _inner.set_key(up(o), key); }
    const mapping* target() const override { return _inner.target(); }

private:
    static const B* up(const void* o) { return static_cast<const B*>(static_cast<const D*>(o)); }
    static B* up(void* o) { return static_cast<B*>(static_cast<D*>(o)); }
    const column& _inner;
};

// The columns of a composite value type, as a container's element.
class composite
{
public:
    const std::vector<std::unique_ptr<column>>& columns() const { return _columns; }

protected:
    std::vector<std::unique_ptr<column>> _columns;
};

template <class V> class composite_of final : public composite
{
public:
    explicit composite_of(void (*declare)(composite_of&)) { declare(*this); }
    template <class M> void column(const char* name, M V::*member, const char* declaration)
    {
        _columns.push_back(make_column<M>(name, declaration, member_offset(member)));
    }
};

// A container member with its own table (ordered vector), or an inverse container without one.
class container
{
public:
    explicit container(std::string member) : _member(std::move(member)) {}
    virtual ~container() = default;
    const std::string& member() const { return _member; }

    // Statement texts against the owner's mapping; empty for an inverse container.
    virtual std::vector<std::string> create_statements(const mapping& owner) const = 0;
    virtual std::string table(const mapping& owner) const = 0;

    virtual void persist(database& db, const mapping& owner, const void* object, const value& key) const = 0;
    virtual void erase(database& db, const mapping& owner, const value& key) const = 0;
    virtual void load(database& db, const mapping& owner, void* object, const value& key) const = 0;

private:
    std::string _member;
};

// A vector member stored one row per element: object_id, index, then the value column(s).
class ordered_container : public container
{
public:
    ordered_container(std::string member, std::vector<std::pair<std::string, const column*>> values)
        : container(std::move(member)), _values(std::move(values))
    {
    }

    std::vector<std::string> create_statements(const mapping& owner) const override;
    std::string table(const mapping& owner) const override;
    void persist(database& db, const mapping& owner, const void* object, const value& key) const override;
    void erase(database& db, const mapping& owner, const value& key) const override;
    void load(database& db, const mapping& owner, void* object, const value& key) const override;

    std::string insert_statement(const mapping& owner) const;
    std::string select_statement(const mapping& owner) const;
    std::string delete_statement(const mapping& owner) const;

protected:
    virtual std::size_t size(const void* object) const = 0;
    virtual const void* element(const void* object, std::size_t i) const = 0;
    virtual void* element(void* object, std::size_t i) const = 0;
    virtual void clear(void* object) const = 0;
    // Appends a default element; answers its position.
    virtual std::size_t append(void* object) const = 0;

private:
    struct texts
    {
        std::string insert, select, erase;
    };
    const texts& statements(const mapping& owner) const;

    std::vector<std::pair<std::string, const column*>> _values;
    mutable std::once_flag _once;
    mutable texts _texts;
};

template <class T, class V> class vector_container final : public ordered_container
{
public:
    vector_container(std::string member, std::vector<std::pair<std::string, const column*>> values,
                     std::vector<V> T::*field, std::unique_ptr<column> owned)
        : ordered_container(std::move(member), std::move(values)), _field(field), _owned(std::move(owned))
    {
    }

protected:
    std::size_t size(const void* o) const override { return vec(o).size(); }
    const void* element(const void* o, std::size_t i) const override { return &vec(o)[i]; }
    void* element(void* o, std::size_t i) const override { return &vec(o)[i]; }
    void clear(void* o) const override { vec(o).clear(); }
    std::size_t append(void* o) const override
    {
        vec(o).emplace_back();
        return vec(o).size() - 1;
    }

private:
    const std::vector<V>& vec(const void* o) const { return static_cast<const T*>(o)->*_field; }
    std::vector<V>& vec(void* o) const { return static_cast<T*>(o)->*_field; }
    std::vector<V> T::*_field;
    std::unique_ptr<column> _owned;
};

// A vector of weak pointers mirroring the object pointer of another class; loaded only, needs a session.
class inverse_container : public container
{
public:
    inverse_container(std::string member, const mapping& (*target)())
        : container(std::move(member)), _target(target)
    {
    }
    std::vector<std::string> create_statements(const mapping&) const override { return {}; }
    std::string table(const mapping&) const override { return {}; }
    void persist(database&, const mapping&, const void*, const value&) const override {}
    void erase(database&, const mapping&, const value&) const override {}
    void load(database& db, const mapping& owner, void* object, const value& key) const override;
    const std::string& select_statement(const mapping& owner) const;

protected:
    virtual void clear(void* object) const = 0;
    virtual void append(void* object, const std::shared_ptr<void>& target) const = 0;
    // The pointing column of the target class (found by the pointer member).
    virtual const column& pointer_column() const = 0;
    const mapping& target() const { return _target(); }

private:
    const mapping& (*_target)();
    mutable std::once_flag _once;
    mutable std::string _select;
};

// The erased mapping of one record class: table, columns in order, key, containers, indexes, statement texts.
class mapping
{
public:
    virtual ~mapping() = default;

    const std::string& table() const { return _table; }
    const std::vector<const column*>& columns() const { return _columns; }
    // The key column, or nullptr for a class without key.
    const column* key() const { return _key; }
    int key_index() const { return _key_index; }
    const std::vector<std::unique_ptr<container>>& containers() const { return _containers; }
    // A class with a key and object pointers queries through LEFT JOINs of its pointers' tables.
    bool joined_query() const;

    // Statement texts.
    const std::string& persist_statement() const { return texts().persist; }
    const std::string& find_statement() const { return texts().find; }
    // Empty for a class whose only column is its key.
    const std::string& update_statement() const { return texts().update; }
    const std::string& erase_statement() const { return texts().erase; }
    const std::string& query_statement() const { return texts().query; }
    const std::string& erase_query_statement() const { return texts().erase_query; }
    // CREATE TABLE, its indexes, then each container table with its indexes, in creation order.
    const std::vector<std::string>& create_statements() const { return texts().create; }
    // Owner table, then container tables.
    const std::vector<std::string>& tables() const { return texts().tables; }

    // A new default-constructed record (nullptr for a class without default constructor).
    virtual std::shared_ptr<void> create() const = 0;
    // The column of the member at this offset (nullptr when none).
    const column* column_at(std::ptrdiff_t offset) const;

protected:
    explicit mapping(std::string table) : _table(std::move(table)) {}
    // Takes the column as the next one of the table.
    void adopt(std::unique_ptr<column> c);
    using column_factory = std::unique_ptr<column> (*)(const char*, const char*, std::ptrdiff_t);
    // The same, made out of line: a declaration's many columns cost one call each to compile.
    void add_column(const char* name, const char* declaration, std::ptrdiff_t offset, column_factory make);
    void add_index(std::string name, std::string column_name);
    void add_container(std::unique_ptr<container> c) { _containers.push_back(std::move(c)); }

private:
    struct statement_texts
    {
        std::string persist, find, update, erase, query, erase_query;
        std::vector<std::string> create, tables;
    };
    const statement_texts& texts() const;

    std::string _table;
    std::vector<std::unique_ptr<column>> _owned;
    std::vector<const column*> _columns;
    const column* _key = nullptr;
    int _key_index = -1;
    std::vector<std::pair<std::string, std::string>> _indexes;
    std::vector<std::unique_ptr<container>> _containers;
    mutable std::once_flag _once;
    mutable statement_texts _texts;
};

// The declaration builder of record class T (the `t` of a VELMORA_ORM_MAP body).
template <class T> class table final : public mapping
{
public:
    table(const char* name, void (*declare)(table&)) : mapping(name) { declare(*this); }

    std::shared_ptr<void> create() const override
    {
        if constexpr (std::is_default_constructible_v<T>)
            return std::make_shared<T>();
        else
            return nullptr;
    }

    // A column: its name, the member, and its declaration exactly as the CREATE TABLE text gives it. "PRIMARY
    // KEY" in the declaration makes it the key, "AUTOINCREMENT" a key the database assigns; a std::shared_ptr
    // member is an object pointer stored as its target's key, with a deferred foreign key.
    template <class M> void column(const char* name, M T::*member, const char* declaration)
    {
        add_column(name, declaration, member_offset(member), &make_column<M>);
    }

    // The columns of base class B, first; call before the class's own columns.
    template <class B> void base()
    {
        static_assert(std::is_base_of_v<B, T>, "base<B>(): B must be a base class of the record");
        for (const auto* c : mapping_of<B>().columns())
            adopt(std::make_unique<base_column<T, B>>(*c));
    }

    // An index on one column, named "<table>_<column>_i".
    void index(const char* column_name)
    {
        add_index(mapping::table() + "_" + column_name + "_i", column_name);
    }

    // A vector of plain values or object pointers in the table "<table>_<member>", value column "value".
    template <class V>
    void container(const char* member, std::vector<V> T::*field, const char* value_declaration)
    {
        auto value_column = std::make_unique<typed_column<V>>("value", value_declaration, 0);
        std::vector<std::pair<std::string, const orm::column*>> values{{"value", value_column.get()}};
        add_container(std::make_unique<vector_container<T, V>>(member, std::move(values), field,
                                                               std::move(value_column)));
    }

    // A vector of a composite value type (declared with VELMORA_ORM_COMPOSITE): columns "value_<member>".
    template <class V> void container(const char* member, std::vector<V> T::*field)
    {
        std::vector<std::pair<std::string, const orm::column*>> values;
        for (const auto& c : velmora_orm_composite(static_cast<const V*>(nullptr)).columns())
            values.emplace_back("value_" + c->name(), c.get());
        add_container(std::make_unique<vector_container<T, V>>(member, std::move(values), field, nullptr));
    }

    // A vector of weak pointers to the Y records whose `pointer` member points to this record; it has no
    // table and is never written, and its records live in the current session (loading without one raises
    // session_required).
    template <class Y>
    void inverse(const char* member, std::vector<std::weak_ptr<Y>> T::*field, std::shared_ptr<T> Y::*pointer)
    {
        add_container(std::make_unique<inverse_of<Y>>(member, field, pointer));
    }

private:
    template <class Y> class inverse_of final : public inverse_container
    {
    public:
        inverse_of(const char* member, std::vector<std::weak_ptr<Y>> T::*field,
                   std::shared_ptr<T> Y::*pointer)
            : inverse_container(member, &mapping_of<Y>), _field(field), _pointer(pointer)
        {
        }

    protected:
        void clear(void* o) const override { (static_cast<T*>(o)->*_field).clear(); }
        void append(void* o, const std::shared_ptr<void>& y) const override
        {
            (static_cast<T*>(o)->*_field).push_back(std::static_pointer_cast<Y>(y));
        }
        const orm::column& pointer_column() const override
        {
            const orm::column* c = target().column_at(member_offset(_pointer));
            if (!c)
                throw std::logic_error("orm: inverse member " + member() + " names an unmapped pointer");
            return *c;
        }

    private:
        std::vector<std::weak_ptr<Y>> T::*_field;
        std::shared_ptr<T> Y::*_pointer;
    };
};

template <class M> value typed_column<M>::key_of_target(const void* target_object)
{
    const column* k = mapping_of<typename M::element_type>().key();
    if (!k)
        throw std::logic_error("orm: an object pointer needs a target class with a key");
    return k->get(target_object);
}

// A query column of record class T from its member: col(&Zone::area_type) stands for "Zone"."area_type".
template <class T, class M> query_column<T> col(M T::*member)
{
    const mapping& m = mapping_of<T>();
    const column* c = m.column_at(member_offset(member));
    if (!c)
        throw std::logic_error("orm: member is not a mapped column of " + m.table());
    return query_column<T>("\"" + m.table() + "\".\"" + c->name() + "\"");
}

// A column of a pointer's target in the joined query form: col(&Person_Gaps::person, &Person::age) stands for
// "person"."age".
template <class T, class Y, class M> query_column<T> col(std::shared_ptr<Y> T::*pointer, M Y::*member)
{
    const column* p = mapping_of<T>().column_at(member_offset(pointer));
    const column* c = mapping_of<Y>().column_at(member_offset(member));
    if (!p || !c)
        throw std::logic_error("orm: member is not a mapped column");
    return query_column<T>("\"" + p->name() + "\".\"" + c->name() + "\"");
}
} // namespace velmora::orm

// Declares the mapping of record class T; place it after the class, in the class's namespace.
#define VELMORA_ORM_RECORD(T) const ::velmora::orm::mapping& velmora_orm_mapping(const T*)

// Defines the mapping of record class T on table TABLE; the body that follows declares the columns through
// `t`. Place it in the mapping unit, in the class's namespace.
#define VELMORA_ORM_MAP(T, TABLE)                                                                            \
    static void velmora_orm_declare_##T(::velmora::orm::table<T>& t);                                        \
    const ::velmora::orm::mapping& velmora_orm_mapping(const T*)                                             \
    {                                                                                                        \
        static const ::velmora::orm::table<T> m(TABLE, &velmora_orm_declare_##T);                            \
        return m;                                                                                            \
    }                                                                                                        \
    static void velmora_orm_declare_##T([[maybe_unused]] ::velmora::orm::table<T>& t)

// The same pair for a composite value type stored in containers; the body declares its members through `c`.
#define VELMORA_ORM_COMPOSITE(T) const ::velmora::orm::composite& velmora_orm_composite(const T*)
#define VELMORA_ORM_MAP_COMPOSITE(T)                                                                         \
    static void velmora_orm_declare_##T(::velmora::orm::composite_of<T>& c);                                 \
    const ::velmora::orm::composite& velmora_orm_composite(const T*)                                         \
    {                                                                                                        \
        static const ::velmora::orm::composite_of<T> m(&velmora_orm_declare_##T);                            \
        return m;                                                                                            \
    }                                                                                                        \
    static void velmora_orm_declare_##T([[maybe_unused]] ::velmora::orm::composite_of<T>& c)
