#pragma once
// A value with a null state, mapped to a nullable column: the null state is written and read as NULL.
#include <utility>

namespace velmora::orm
{
template <class T> class nullable
{
public:
    using value_type = T;

    nullable() = default;
    nullable(const T& v) : _value(v), _null(false) {}

    nullable& operator=(const T& v)
    {
        _value = v;
        _null = false;
        return *this;
    }

    bool null() const { return _null; }
    T& get() { return _value; }
    const T& get() const { return _value; }
    T& operator*() { return _value; }
    const T& operator*() const { return _value; }
    T* operator->() { return &_value; }
    const T* operator->() const { return &_value; }

    void reset()
    {
        _value = T();
        _null = true;
    }

    friend bool operator==(const nullable& a, const nullable& b)
    {
        return a._null == b._null && (a._null || a._value == b._value);
    }
    friend bool operator!=(const nullable& a, const nullable& b) { return !(a == b); }

private:
    T _value{};
    bool _null = true;
};
} // namespace velmora::orm
