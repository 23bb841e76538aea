/*
 * Tags each quantity at compile time with a unit made of an exact conversion factor and a
 * dimension of ten rational exponents, so the type system checks dimensions and rescales values.
 * unit_traits flattens a chain of nested units into one factor and a normalised dimension. unit_t
 * stores only the number and converts between units of one dimension through those factors.
 * Products and quotients build compound units by adding or subtracting exponents, collapsing to a
 * plain number when the exponents cancel. Named units get abbreviations for stream and string
 * output, and user literals build float quantities of time and length.
 */
#pragma once
// Dimensioned quantities: a float tagged at compile time with its unit, so that units of one dimension
// convert through the type and quantities of different dimensions never mix.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <ratio>
#include <string>
#include <type_traits>

namespace units
{
// A dimension: exact exponents of length (metre), mass (kilogram), time (second), six dimensions no quantity
// here uses, and currency (cent).
template <class Length = std::ratio<0>, class Mass = std::ratio<0>, class Time = std::ratio<0>,
          class Current = std::ratio<0>, class Temperature = std::ratio<0>, class Substance = std::ratio<0>,
          class Luminosity = std::ratio<0>, class Angle = std::ratio<0>, class Solid_Angle = std::ratio<0>,
          class Currency = std::ratio<0>>
struct base_unit
{
    using length = typename Length::type;
    using mass = typename Mass::type;
    using time = typename Time::type;
    using current = typename Current::type;
    using temperature = typename Temperature::type;
    using substance = typename Substance::type;
    using luminosity = typename Luminosity::type;
    using angle = typename Angle::type;
    using solid_angle = typename Solid_Angle::type;
    using currency = typename Currency::type;
};

// A unit: an exact fraction of the unit (or base unit) it is built from.
template <class Conversion, class Inner>
struct unit
{
};

// The stored number is the magnitude itself.
struct linear_scale
{
};

namespace detail
{
// Reached only for a base_unit. Rebuilding it from the reduced ::type exponents makes any two base
// units with equal exponents the same type, which same_dimension_v and dimensionless_v rely on.
template <class U>
struct unit_traits
{
    // A base unit: factor 1, its own dimension.
    using factor = std::ratio<1>;
    using dimension = base_unit<typename U::length, typename U::mass, typename U::time, typename U::current,
                                typename U::temperature, typename U::substance, typename U::luminosity,
                                typename U::angle, typename U::solid_angle, typename U::currency>;
};

// Factors multiply down the nesting: hours is 60 × minutes, minutes is 60 × seconds, and seconds
// is 1 × a base unit, so hours get factor 3600 and the time dimension. Likewise miles get 5280 ×
// 381/1250 metres.
template <class Conversion, class Inner>
struct unit_traits<unit<Conversion, Inner>>
{
    using factor = std::ratio_multiply<Conversion, typename unit_traits<Inner>::factor>;
    using dimension = typename unit_traits<Inner>::dimension;
};

// Op runs on each of the ten exponents separately: std::ratio_add for products,
// std::ratio_subtract for quotients. Example: velocity (length 1, time -1) times time (time 1)
// gives length 1, time 0.
template <class D1, class D2, template <class, class> class Op>
using combine_dimensions =
    base_unit<Op<typename D1::length, typename D2::length>, Op<typename D1::mass, typename D2::mass>,
              Op<typename D1::time, typename D2::time>, Op<typename D1::current, typename D2::current>,
              Op<typename D1::temperature, typename D2::temperature>,
              Op<typename D1::substance, typename D2::substance>,
              Op<typename D1::luminosity, typename D2::luminosity>, Op<typename D1::angle, typename D2::angle>,
              Op<typename D1::solid_angle, typename D2::solid_angle>,
              Op<typename D1::currency, typename D2::currency>>;

// The compound unit wraps the combined dimension in one flat factor. Example: dollars_per_hour
// (factor 1/36) times hours (factor 3600) gives factor 100 with the currency dimension.
template <class U1, class U2, template <class, class> class Op, template <class, class> class Factor_Op>
using combine_units = unit<Factor_Op<typename unit_traits<U1>::factor, typename unit_traits<U2>::factor>,
                           combine_dimensions<typename unit_traits<U1>::dimension,
                                              typename unit_traits<U2>::dimension, Op>>;

// Compares only dimensions, never factors: kilometers and feet share one and convert, while metres
// and seconds do not.
template <class U1, class U2>
inline constexpr bool same_dimension_v =
    std::is_same_v<typename unit_traits<U1>::dimension, typename unit_traits<U2>::dimension>;

// base_unit<> has every exponent std::ratio<0>, the same type as a reduced zero exponent, so an
// all-zero result compares equal to it.
template <class U>
inline constexpr bool dimensionless_v = std::is_same_v<typename unit_traits<U>::dimension, base_unit<>>;

// Magnitude in unit From expressed in unit To (same dimension).
template <class From, class To>
constexpr double convert_value(double value)
{
    using r = std::ratio_divide<typename unit_traits<From>::factor, typename unit_traits<To>::factor>;
    // An integer ratio skips the division. Example: kilometers_per_hour to meters_per_second has
    // ratio 5/18, so 36 becomes 36 × 5 / 18 = 10.
    if constexpr (r::den == 1)
        return value * static_cast<double>(r::num);
    else
        return value * static_cast<double>(r::num) / static_cast<double>(r::den);
}

// Keeps a scalar operand from taking part in deduction, so that "q * 2" works for a float quantity.
template <class T>
struct non_deduced
{
    using type = T;
};
template <class T>
using non_deduced_t = typename non_deduced<T>::type;

// Abbreviation written after a quantity's magnitude; only named units have one.
template <class U>
struct abbreviation;

// "%f" of the number, trailing zeros and a bare decimal point removed.
std::string to_string(float value);
} // namespace detail

// Holds a single T measured in Unit. The unit lives only in the type, so quantities of different
// units are different types and mix only through the converting constructor or the operators
// below.
template <class Unit, class T = float, class Scale = linear_scale>
class unit_t
{
public:
    using unit_type = Unit;
    using value_type = T;

    constexpr unit_t() = default;
    // explicit, so a bare number never silently becomes a quantity.
    constexpr explicit unit_t(T value) : _value(value) {}

    // Quantities of one dimension convert by the ratio of their factors.
    template <class Other, std::enable_if_t<detail::same_dimension_v<Other, Unit>, int> = 0>
    constexpr unit_t(const unit_t<Other, T, Scale>& other)
        : _value(static_cast<T>(detail::convert_value<Other, Unit>(other.value())))
    {
    }

    // Returns the magnitude in Unit with no conversion, and to<R>() only casts it: a 90-minute
    // minute_t gives 90, not 1.5.
    constexpr T value() const { return _value; }
    template <class R>
    constexpr R to() const
    {
        return static_cast<R>(_value);
    }

    // other is taken by value and the converting constructor is not explicit, so another unit of
    // the same dimension is converted to Unit first: an hour quantity += 30 minutes adds 0.5. A
    // different dimension does not compile.
    constexpr unit_t& operator+=(unit_t other)
    {
        _value += other._value;
        return *this;
    }
    constexpr unit_t& operator-=(unit_t other)
    {
        _value -= other._value;
        return *this;
    }
    constexpr unit_t& operator*=(T factor)
    {
        _value *= factor;
        return *this;
    }
    constexpr unit_t& operator/=(T divisor)
    {
        _value /= divisor;
        return *this;
    }
    constexpr unit_t operator-() const { return unit_t(-_value); }

private:
    // A default-constructed quantity is zero.
    T _value{0};
};

template <class R, class U, class T>
constexpr R unit_cast(const unit_t<U, T>& q)
{
    // Casts the magnitude as stored in U, without converting to any other unit.
    return static_cast<R>(q.value());
}

// Magnitude in unit From expressed in unit To.
template <class From, class To, class T = double>
constexpr T convert(T value)
{
    // Different dimensions fail at compile time; otherwise the arithmetic runs in double and is
    // cast to T at the end. Example: convert<time::hours, time::seconds>(1.5) gives 5400.
    static_assert(detail::same_dimension_v<From, To>, "units of different dimensions do not convert");
    return static_cast<T>(detail::convert_value<From, To>(value));
}

// Approximate equality: within single-precision epsilon of the sum, or below the smallest normal float.
template <class U, class T>
constexpr bool operator==(const unit_t<U, T>& a, const unit_t<U, T>& b)
{
    const T diff = std::abs(a.value() - b.value());
    // Example: 1 and the next float above it differ by about 1.2e-7, which is under 1.19e-7 × 2,
    // so they compare equal; two zeros pass through the second test.
    return diff < T(1.1920929e-7) * std::abs(a.value() + b.value()) || diff < T(1.1754944e-38);
}
template <class U1, class U2, class T, std::enable_if_t<!std::is_same_v<U1, U2>, int> = 0>
constexpr bool operator==(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    // b is converted into a's unit first, so the tolerance scales with the magnitudes in a's unit.
    // The enable_if keeps this overload out when the units match, so the same-unit version is
    // chosen.
    return a == unit_t<U1, T>(b);
}
template <class U1, class U2, class T>
constexpr bool operator!=(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    return !(a == b);
}
template <class U1, class U2, class T>
constexpr bool operator<(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    // b is converted to U1 before the raw magnitudes are compared; unlike ==, there is no
    // tolerance.
    return a.value() < unit_t<U1, T>(b).value();
}
template <class U1, class U2, class T>
constexpr bool operator>(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    return unit_t<U1, T>(b).value() < a.value();
}
template <class U1, class U2, class T>
constexpr bool operator<=(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    // Built from the exact > and <, so these are not the negations of the approximate ==.
    return !(a > b);
}
template <class U1, class U2, class T>
constexpr bool operator>=(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    return !(a < b);
}

// Sums and differences come out in the left operand's unit.
template <class U1, class U2, class T>
constexpr unit_t<U1, T> operator+(unit_t<U1, T> a, const unit_t<U2, T>& b)
{
    // Example: hour_t(1) + minute_t(30) converts 30 minutes to 0.5 hours and gives hour_t(1.5);
    // swapping the operands gives minute_t(90).
    return a += unit_t<U1, T>(b);
}
template <class U1, class U2, class T>
constexpr unit_t<U1, T> operator-(unit_t<U1, T> a, const unit_t<U2, T>& b)
{
    return a -= unit_t<U1, T>(b);
}

template <class U, class T>
constexpr unit_t<U, T> operator*(unit_t<U, T> a, detail::non_deduced_t<T> factor)
{
    return a *= factor;
}
template <class U, class T>
constexpr unit_t<U, T> operator*(detail::non_deduced_t<T> factor, unit_t<U, T> a)
{
    return a *= factor;
}
template <class U, class T>
constexpr unit_t<U, T> operator/(unit_t<U, T> a, detail::non_deduced_t<T> divisor)
{
    return a /= divisor;
}

// Products and quotients of quantities: a plain number when the dimensions cancel, else a compound unit.
template <class U1, class U2, class T>
constexpr auto operator*(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    using product = detail::combine_units<U1, U2, std::ratio_add, std::ratio_multiply>;
    // When the exponents cancel, the factor is applied so the plain number is in base terms.
    // Otherwise the result keeps a compound unit: dollars_per_hour_t(10) * hour_t(2) gives 20 in a
    // unit of factor 100 with the currency dimension, which converts to cent_t as 2000.
    if constexpr (detail::dimensionless_v<product>)
        return static_cast<T>(detail::convert_value<product, unit<std::ratio<1>, base_unit<>>>(a.value() * b.value()));
    else
        return unit_t<product, T>(a.value() * b.value());
}
template <class U1, class U2, class T>
constexpr auto operator/(const unit_t<U1, T>& a, const unit_t<U2, T>& b)
{
    using quotient = detail::combine_units<U1, U2, std::ratio_subtract, std::ratio_divide>;
    // Example: kilometer_t(2) / meter_t(500) cancels to no dimension with factor 1000, so the
    // result is 2 / 500 × 1000 = 4.
    if constexpr (detail::dimensionless_v<quotient>)
        return static_cast<T>(
            detail::convert_value<quotient, unit<std::ratio<1>, base_unit<>>>(a.value() / b.value()));
    else
        return unit_t<quotient, T>(a.value() / b.value());
}

// The magnitude in the stream's current format, a blank and the abbreviation.
template <class U, class T>
std::ostream& operator<<(std::ostream& os, const unit_t<U, T>& q)
{
    // Compiles only for units with an abbreviation specialisation, so compound units from * or /
    // must be converted to a named unit before streaming.
    return os << q.value() << ' ' << detail::abbreviation<U>::value;
}

// The magnitude without trailing zeros, a blank and the abbreviation: 1.5 hours give "1.5 hr".
template <class U, class T>
std::string to_string(const unit_t<U, T>& q)
{
    // The magnitude passes through float, so a double magnitude loses precision in the text.
    return detail::to_string(static_cast<float>(q.value())) + ' ' + detail::abbreviation<U>::value;
}

namespace dimension
{
using length = base_unit<std::ratio<1>>;
using time = base_unit<std::ratio<0>, std::ratio<0>, std::ratio<1>>;
using frequency = base_unit<std::ratio<0>, std::ratio<0>, std::ratio<-1>>;
using area = base_unit<std::ratio<2>>;
using velocity = base_unit<std::ratio<1>, std::ratio<0>, std::ratio<-1>>;
using energy = base_unit<std::ratio<2>, std::ratio<1>, std::ratio<-2>>;
using force = base_unit<std::ratio<1>, std::ratio<1>, std::ratio<-2>>;
using currency = base_unit<std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<0>,
                           std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<1>>;
using currency_rate = base_unit<std::ratio<0>, std::ratio<0>, std::ratio<-1>, std::ratio<0>, std::ratio<0>,
                                std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<0>, std::ratio<1>>;
} // namespace dimension

namespace time
{
using seconds = unit<std::ratio<1>, dimension::time>;
using minutes = unit<std::ratio<60>, seconds>;
using hours = unit<std::ratio<60>, minutes>;
using milliseconds = unit<std::milli, seconds>;
using second_t = unit_t<seconds>;
using minute_t = unit_t<minutes>;
using hour_t = unit_t<hours>;
using millisecond_t = unit_t<milliseconds>;
using units::operator<<;
using units::to_string;
} // namespace time

namespace length
{
using meters = unit<std::ratio<1>, dimension::length>;
using kilometers = unit<std::kilo, meters>;
using feet = unit<std::ratio<381, 1250>, meters>;
using miles = unit<std::ratio<5280>, feet>;
using meter_t = unit_t<meters>;
using kilometer_t = unit_t<kilometers>;
using foot_t = unit_t<feet>;
using mile_t = unit_t<miles>;
using units::operator<<;
using units::to_string;
} // namespace length

namespace area
{
using square_feet = unit<std::ratio<145161, 1562500>, dimension::area>;
using square_foot_t = unit_t<square_feet>;
using units::operator<<;
using units::to_string;
} // namespace area

namespace velocity
{
using meters_per_second = unit<std::ratio<1>, dimension::velocity>;
using kilometers_per_hour = unit<std::ratio<5, 18>, meters_per_second>;
using meters_per_second_t = unit_t<meters_per_second>;
using kilometers_per_hour_t = unit_t<kilometers_per_hour>;
using units::operator<<;
using units::to_string;
} // namespace velocity

namespace energy
{
using joules = unit<std::ratio<1>, dimension::energy>;
using watt_hours = unit<std::milli, unit<std::ratio<36, 10>, unit<std::mega, joules>>>;
using joule_t = unit_t<joules>;
using watt_hour_t = unit_t<watt_hours>;
using units::operator<<;
using units::to_string;
} // namespace energy

namespace energy_per_length
{
// Joules per metre (newtons) to watt-hours per mile.
using watt_hours_per_mile = unit<std::ratio<3125, 1397>, dimension::force>;
using watt_hours_per_mile_t = unit_t<watt_hours_per_mile>;
using units::operator<<;
using units::to_string;
} // namespace energy_per_length

namespace currency
{
using cents = unit<std::ratio<1>, dimension::currency>;
using dollars = unit<std::ratio<100>, cents>;
using dollars_per_hour = unit<std::ratio<1, 36>, dimension::currency_rate>;
using cent_t = unit_t<cents>;
using dollar_t = unit_t<dollars>;
using dollars_per_hour_t = unit_t<dollars_per_hour>;
using units::operator<<;
using units::to_string;
} // namespace currency

// Specialises detail::abbreviation for one named unit. The primary template is only declared, so
// << and to_string compile only for the units listed below. Matching is by exact type: a compound
// unit with the same factor and dimension as dollars is a different type and has no abbreviation.
#define VELMORA_UNIT_ABBREVIATION(unit_name, text)                                                                 \
    template <>                                                                                                     \
    struct detail::abbreviation<unit_name>                                                                          \
    {                                                                                                               \
        static constexpr const char* value = text;                                                                  \
    };
VELMORA_UNIT_ABBREVIATION(time::seconds, "s")
VELMORA_UNIT_ABBREVIATION(time::minutes, "mins")
VELMORA_UNIT_ABBREVIATION(time::hours, "hr")
VELMORA_UNIT_ABBREVIATION(time::milliseconds, "ms")
VELMORA_UNIT_ABBREVIATION(length::meters, "m")
VELMORA_UNIT_ABBREVIATION(length::kilometers, "km")
VELMORA_UNIT_ABBREVIATION(length::feet, "ft")
VELMORA_UNIT_ABBREVIATION(length::miles, "mi")
VELMORA_UNIT_ABBREVIATION(area::square_feet, "sq_ft")
VELMORA_UNIT_ABBREVIATION(velocity::meters_per_second, "mps")
VELMORA_UNIT_ABBREVIATION(velocity::kilometers_per_hour, "kph")
VELMORA_UNIT_ABBREVIATION(energy::joules, "J")
VELMORA_UNIT_ABBREVIATION(energy::watt_hours, "Wh")
VELMORA_UNIT_ABBREVIATION(energy_per_length::watt_hours_per_mile, "whpm")
VELMORA_UNIT_ABBREVIATION(currency::cents, "cents")
VELMORA_UNIT_ABBREVIATION(currency::dollars, "dollars")
VELMORA_UNIT_ABBREVIATION(currency::dollars_per_hour, "dph")
#undef VELMORA_UNIT_ABBREVIATION

namespace frequency
{
using per_second = unit<std::ratio<1>, dimension::frequency>;
// Link traffic rates: 3600 times a per-hour unit, one per second; never written as text.
using traffic_rate = unit<std::ratio<3600>, unit<std::ratio<1, 3600>, per_second>>;
using traffic_rate_t = unit_t<traffic_rate>;
} // namespace frequency

namespace literals
{
// Each literal narrows to float, whether it is written as an integer or a decimal, so 90_min and
// 1.5_hr both give float quantities in the named unit.
constexpr time::second_t operator""_s(long double v) { return time::second_t(static_cast<float>(v)); }
constexpr time::second_t operator""_s(unsigned long long v) { return time::second_t(static_cast<float>(v)); }
constexpr time::minute_t operator""_min(long double v) { return time::minute_t(static_cast<float>(v)); }
constexpr time::minute_t operator""_min(unsigned long long v) { return time::minute_t(static_cast<float>(v)); }
constexpr time::hour_t operator""_hr(long double v) { return time::hour_t(static_cast<float>(v)); }
constexpr time::hour_t operator""_hr(unsigned long long v) { return time::hour_t(static_cast<float>(v)); }
constexpr time::millisecond_t operator""_ms(long double v) { return time::millisecond_t(static_cast<float>(v)); }
constexpr time::millisecond_t operator""_ms(unsigned long long v)
{
    return time::millisecond_t(static_cast<float>(v));
}
constexpr length::meter_t operator""_m(long double v) { return length::meter_t(static_cast<float>(v)); }
constexpr length::meter_t operator""_m(unsigned long long v) { return length::meter_t(static_cast<float>(v)); }
constexpr length::kilometer_t operator""_km(long double v) { return length::kilometer_t(static_cast<float>(v)); }
constexpr length::kilometer_t operator""_km(unsigned long long v)
{
    return length::kilometer_t(static_cast<float>(v));
}
constexpr length::mile_t operator""_mi(long double v) { return length::mile_t(static_cast<float>(v)); }
constexpr length::mile_t operator""_mi(unsigned long long v) { return length::mile_t(static_cast<float>(v)); }
} // namespace literals
} // namespace units

// A time of day as hh:mm:ss (hours not reduced modulo 24), optionally with ".mmm".
std::string convert_seconds_to_hhmmss(double seconds, bool with_milliseconds);

// A duration in microseconds as hh:mm:ss.
std::string humanReadableDuration(long microseconds);

// The build date ("Mar  5 2024") and time ("08:30:00"), read as local time, as a UTC stamp "%Y%m%d-%H%M%S".
std::string build_time_utc(const std::string& date, const std::string& time);
