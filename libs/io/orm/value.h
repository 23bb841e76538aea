#pragma once
// Values bound to statement parameters and compared as keys.
#include <string>
#include <type_traits>
#include <variant>

#include "io/orm/nullable.h"

namespace velmora::orm
{
// A value bound to a statement parameter: NULL, integer, real or text.
using value = std::variant<std::monostate, long long, double, std::string>;

template <class V> value to_value(const V& v)
{
    if constexpr (std::is_same_v<V, bool>)
        return value(static_cast<long long>(v ? 1 : 0));
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
        return value(static_cast<long long>(v));
    else if constexpr (std::is_floating_point_v<V>)
        return value(static_cast<double>(v));
    else
        return value(std::string(v));
}
template <class V> value to_value(const nullable<V>& v)
{
    return v.null() ? value() : to_value(v.get());
}
inline value to_value(const value& v)
{
    return v;
}
} // namespace velmora::orm
