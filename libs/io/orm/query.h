#pragma once
// Query conditions and query results.
//
// A condition is built from query columns (orm::col(&Record::member), see record.h) and values; the values
// are always bound as statement parameters, never spliced into the text. Native text (ORDER BY, LIMIT) can
// follow:
//   orm::query<Zone> q = orm::col(&Zone::area_type) == 3 && orm::col(&Zone::x) > 0.5;
//   auto o = orm::query<Location_Links>::true_expr() + "ORDER BY" + orm::col(&Location_Links::location);
// An empty query (or true_expr) selects every row.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "io/orm/value.h"

namespace velmora::orm
{
// A condition, optionally followed by native text; the untyped core of query<T>.
class query_base
{
public:
    query_base() = default;
    // Native SQL text, taken as it stands (for ORDER BY and the like; never for values).
    explicit query_base(std::string native) : _tail(std::move(native)) {}

    static query_base true_expr() { return query_base(); }
    static query_base condition(std::string text, std::vector<value> parameters)
    {
        query_base q;
        q._condition = std::move(text);
        q._parameters = std::move(parameters);
        return q;
    }

    bool empty() const { return _condition.empty() && _tail.empty(); }
    const std::string& condition_text() const { return _condition; }
    // The text appended to a statement: "WHERE <condition>" and the native text, or "" for every row.
    std::string clause() const
    {
        std::string c = _condition.empty() ? std::string() : "WHERE " + _condition;
        if (!_tail.empty())
        {
            if (!c.empty())
                c += ' ';
            c += _tail;
        }
        return c;
    }
    const std::vector<value>& parameters() const { return _parameters; }

    // Appends native text (a blank in between, none before a comma).
    query_base& append(const std::string& native)
    {
        if (!_tail.empty() && native.compare(0, 1, ",") != 0)
            _tail += ' ';
        _tail += native;
        return *this;
    }

    friend query_base operator&&(const query_base& a, const query_base& b) { return combine(a, b, "AND"); }
    friend query_base operator||(const query_base& a, const query_base& b)
    {
        // Either side being every row makes the whole condition every row.
        if (a._condition.empty() || b._condition.empty())
            return true_expr();
        return combine(a, b, "OR");
    }
    friend query_base operator!(const query_base& a)
    {
        return a._condition.empty() ? condition("0", {})
                                    : condition("NOT (" + a._condition + ")", a._parameters);
    }

private:
    static query_base combine(const query_base& a, const query_base& b, const char* op)
    {
        if (a._condition.empty())
            return b;
        if (b._condition.empty())
            return a;
        std::vector<value> p = a._parameters;
        p.insert(p.end(), b._parameters.begin(), b._parameters.end());
        return condition("(" + a._condition + ") " + op + " (" + b._condition + ")", std::move(p));
    }

    std::string _condition;
    std::string _tail;
    std::vector<value> _parameters;
};

// A condition over the rows of record class T.
template <class T> class query : public query_base
{
public:
    query() = default;
    query(const query_base& q) : query_base(q) {}
    explicit query(std::string native) : query_base(std::move(native)) {}
    static query true_expr() { return query(); }
};

// A column of record class T in a condition: its table-qualified, quoted name.
template <class T> class query_column
{
public:
    explicit query_column(std::string qualified_name) : _name(std::move(qualified_name)) {}
    const std::string& name() const { return _name; }

    template <class V> query<T> compare(const char* op, const V& v) const
    {
        return query_base::condition(_name + op + "?", {to_value(v)});
    }
    query<T> is_null() const { return query_base::condition(_name + " IS NULL", {}); }
    query<T> is_not_null() const { return query_base::condition(_name + " IS NOT NULL", {}); }

private:
    std::string _name;
};

template <class T, class V> query<T> operator==(const query_column<T>& c, const V& v)
{
    return c.compare("=", v);
}
template <class T, class V> query<T> operator!=(const query_column<T>& c, const V& v)
{
    return c.compare("!=", v);
}
template <class T, class V> query<T> operator<(const query_column<T>& c, const V& v)
{
    return c.compare("<", v);
}
template <class T, class V> query<T> operator>(const query_column<T>& c, const V& v)
{
    return c.compare(">", v);
}
template <class T, class V> query<T> operator<=(const query_column<T>& c, const V& v)
{
    return c.compare("<=", v);
}
template <class T, class V> query<T> operator>=(const query_column<T>& c, const V& v)
{
    return c.compare(">=", v);
}

template <class T> query<T> operator&&(const query<T>& a, const query<T>& b)
{
    return static_cast<const query_base&>(a) && static_cast<const query_base&>(b);
}
template <class T> query<T> operator||(const query<T>& a, const query<T>& b)
{
    return static_cast<const query_base&>(a) || static_cast<const query_base&>(b);
}
template <class T> query<T> operator!(const query<T>& a)
{
    return !static_cast<const query_base&>(a);
}

// Native text and column names after a condition: q + "ORDER BY" + col(&T::a) + "," + col(&T::b).
template <class T> query<T> operator+(query<T> q, const std::string& native)
{
    q.append(native);
    return q;
}
template <class T> query<T> operator+(query<T> q, const char* native)
{
    q.append(native);
    return q;
}
template <class T> query<T> operator+(query<T> q, const query_column<T>& c)
{
    q.append(c.name());
    return q;
}

namespace detail
{
// The open statement of a query and the loading of its rows (record.cpp).
class result_impl
{
public:
    virtual ~result_impl() = default;
    // Steps to the next row; false at the end.
    virtual bool next() = 0;
    // The record of the current row, loaded on first use.
    virtual std::shared_ptr<void> current() = 0;
};
} // namespace detail

// The rows a query selects, fetched one at a time while the caller iterates, inside the transaction that made
// it. Single pass: iterating twice does not re-run the query.
template <class T> class result
{
public:
    class iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        iterator() = default;
        explicit iterator(detail::result_impl* impl) : _impl(impl) { advance(); }

        T& operator*() const { return *load(); }
        T* operator->() const { return load().get(); }
        // The record as a shared pointer (the same record on every call for one row).
        std::shared_ptr<T> load() const { return std::static_pointer_cast<T>(_impl->current()); }

        iterator& operator++()
        {
            advance();
            return *this;
        }
        bool operator==(const iterator& o) const { return _impl == o._impl; }
        bool operator!=(const iterator& o) const { return _impl != o._impl; }

    private:
        void advance()
        {
            if (_impl && !_impl->next())
                _impl = nullptr;
        }
        detail::result_impl* _impl = nullptr;
    };

    result() = default;
    explicit result(std::unique_ptr<detail::result_impl> impl) : _impl(std::move(impl)) {}

    iterator begin() { return _impl ? iterator(_impl.get()) : iterator(); }
    iterator end() { return iterator(); }
    // Rows are never held in memory: caching does nothing.
    void cache() {}

private:
    std::shared_ptr<detail::result_impl> _impl;
};
} // namespace velmora::orm
