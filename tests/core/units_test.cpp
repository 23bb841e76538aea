/*
 * Tests the units library's typed quantities: conversions within a dimension, arithmetic that
 * changes dimension, approximate equality and text forms. It also tests the time-text helpers,
 * build_time_utc, and by_time, which is a list of time ranges that each carry a value.
 */
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/by_time.h"
#include "core/units.h"

using namespace units;

namespace
{
template <class Q>
std::string streamed(const Q& q)
{
    std::ostringstream out;
    out << q;
    return out.str();
}

TEST(Units, ConversionsWithinADimension)
{
    EXPECT_FLOAT_EQ(time::second_t(time::minute_t(2)).value(), 120.f);
    EXPECT_FLOAT_EQ(time::second_t(time::hour_t(1.5f)).value(), 5400.f);
    EXPECT_FLOAT_EQ(time::minute_t(time::hour_t(2)).value(), 120.f);
    EXPECT_FLOAT_EQ(time::second_t(time::millisecond_t(1500)).value(), 1.5f);
    EXPECT_FLOAT_EQ(time::millisecond_t(time::second_t(2)).value(), 2000.f);
    EXPECT_FLOAT_EQ(length::meter_t(length::mile_t(1)).value(), 1609.344f);
    EXPECT_FLOAT_EQ(length::meter_t(length::foot_t(1)).value(), 0.3048f);
    EXPECT_FLOAT_EQ(length::kilometer_t(length::meter_t(2500)).value(), 2.5f);
    EXPECT_FLOAT_EQ(velocity::meters_per_second_t(velocity::kilometers_per_hour_t(36)).value(), 10.f);
    EXPECT_FLOAT_EQ(energy::joule_t(energy::watt_hour_t(1)).value(), 3600.f);
    EXPECT_FLOAT_EQ(currency::cent_t(currency::dollar_t(1.25f)).value(), 125.f);
    using square_meter_t = unit_t<unit<std::ratio<1>, dimension::area>>;
    // One square foot is 0.3048² = 0.09290304 square meters.
    EXPECT_FLOAT_EQ(square_meter_t(area::square_foot_t(1)).value(), 0.09290304f);
    // Energy per length has the dimension of force, so multiplying it by a length gives energy. 1
    // Wh/mi is 3600 J / 1609.344 m, and 1609.344 / 3600 = 1397 / 3125, so one meter of it is
    // 3125/1397 J.
    EXPECT_FLOAT_EQ(energy::joule_t(length::meter_t(1) * units::unit_t<unit<std::ratio<1>, dimension::force>>(
                                        energy_per_length::watt_hours_per_mile_t(1)))
                        .value(),
                    3125.f / 1397.f);
    // convert works on a plain double, given two unit types: 0.5 h is 1800 s.
    EXPECT_DOUBLE_EQ((convert<time::hours, time::seconds>(0.5)), 1800.0);
    // Quantities of different dimensions, or an amount and its rate, do not convert into each
    // other.
    static_assert(!std::is_convertible_v<time::second_t, length::meter_t>);
    static_assert(!std::is_convertible_v<currency::dollar_t, currency::dollars_per_hour_t>);
    static_assert(sizeof(time::second_t) == sizeof(float));
}

TEST(Units, Arithmetic)
{
    using namespace units::literals;
    EXPECT_EQ(time::second_t(1_min + 30_s), 90_s);
    EXPECT_EQ(1_hr - 30_min, 30_min);
    EXPECT_EQ(2.f * 3_s, 6_s);
    EXPECT_TRUE(59_s < 1_min);
    EXPECT_FLOAT_EQ(30_min / 1_hr, 0.5f);
    const velocity::meters_per_second_t v = 100_m / 10_s;
    EXPECT_FLOAT_EQ(v.value(), 10.f);
    // 60 km/h for half an hour is 30 km; the hour in the rate cancels against the time.
    const length::kilometer_t d = velocity::kilometers_per_hour_t(60) * 30_min;
    EXPECT_FLOAT_EQ(d.value(), 30.f);
    const currency::dollar_t cost = currency::dollars_per_hour_t(12) * 15_min;
    EXPECT_FLOAT_EQ(cost.value(), 3.f);
}

TEST(Units, ApproximateEquality)
{
    // 1.0000001f is one float step above 1 and counts as equal, while 1.001 does not.
    EXPECT_EQ(time::second_t(1.0f), time::second_t(1.0000001f));
    EXPECT_NE(time::second_t(1.0f), time::second_t(1.001f));
    EXPECT_EQ(time::second_t(0.f), time::second_t(0.f));
    // A tiny nonzero value still differs from zero, so no absolute margin as wide as 1e-30
    // applies.
    EXPECT_NE(time::second_t(0.f), time::second_t(1e-30f));
    EXPECT_EQ(time::minute_t(1), time::second_t(60));
}

TEST(Units, Text)
{
    EXPECT_EQ(detail::to_string(3.f), "3");
    EXPECT_EQ(detail::to_string(0.5f), "0.5");
    EXPECT_EQ(detail::to_string(10.f), "10");
    EXPECT_EQ(detail::to_string(0.f), "0");
    EXPECT_EQ(detail::to_string(100.f), "100");
    // The plain outputs fit six fixed decimals with the trailing zeros, and then a bare point,
    // dropped: 0.000000123 keeps nothing but 0.
    EXPECT_EQ(detail::to_string(0.000000123f), "0");
    EXPECT_EQ(detail::to_string(-0.25f), "-0.25");
    // The nearest float to 1234.5678 lies just below 1234.56775, and six decimals show it as
    // 1234.567749.
    EXPECT_EQ(detail::to_string(1234.5678f), "1234.567749");

    EXPECT_EQ(to_string(time::hour_t(1.5f)), "1.5 hr");
    EXPECT_EQ(to_string(time::minute_t(2)), "2 mins");
    EXPECT_EQ(time::to_string(time::second_t(30)), "30 s");
    EXPECT_EQ(streamed(time::second_t(0.1f)), "0.1 s");
    // Streaming uses the stream's default of six significant digits, so large values switch to
    // exponent form.
    EXPECT_EQ(streamed(time::second_t(1234567)), "1.23457e+06 s");
    EXPECT_EQ(streamed(length::mile_t(2)), "2 mi");
    EXPECT_EQ(streamed(length::kilometer_t(2)), "2 km");
    EXPECT_EQ(streamed(length::meter_t(2)), "2 m");
    EXPECT_EQ(streamed(area::square_foot_t(2)), "2 sq_ft");
    EXPECT_EQ(streamed(velocity::meters_per_second_t(2)), "2 mps");
    EXPECT_EQ(streamed(velocity::kilometers_per_hour_t(2)), "2 kph");
    EXPECT_EQ(streamed(energy::watt_hour_t(2)), "2 Wh");
    EXPECT_EQ(streamed(energy_per_length::watt_hours_per_mile_t(2)), "2 whpm");
    EXPECT_EQ(streamed(currency::dollar_t(2)), "2 dollars");
    EXPECT_EQ(streamed(currency::dollars_per_hour_t(2)), "2 dph");
}

TEST(TimeText, SecondsToHhmmss)
{
    EXPECT_EQ(convert_seconds_to_hhmmss(0, false), "00:00:00");
    EXPECT_EQ(convert_seconds_to_hhmmss(3661, false), "01:01:01");
    EXPECT_EQ(convert_seconds_to_hhmmss(86399, false), "23:59:59");
    // Hours are not wrapped at 24: 90000 s is 25 hours.
    EXPECT_EQ(convert_seconds_to_hhmmss(90000, false), "25:00:00");
    // With the flag set, the fraction is shown as milliseconds: .25 s becomes .250.
    EXPECT_EQ(convert_seconds_to_hhmmss(3661.25, true), "01:01:01.250");
}

TEST(TimeText, HumanReadableDuration)
{
    EXPECT_EQ(humanReadableDuration(0), "00:00:00");
    // The argument is in microseconds; 3723 s plus 999999 µs still shows 01:02:03, because the
    // fraction is dropped.
    EXPECT_EQ(humanReadableDuration((3600L + 2 * 60 + 3) * 1000000L + 999999), "01:02:03");
    EXPECT_EQ(humanReadableDuration(100L * 3600 * 1000000), "100:00:00");
}

TEST(TimeText, BuildTimeUtc)
{
    // Pinning the process time zone to UTC keeps the expected stamp the same on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(build_time_utc("Mar  5 2024", "08:30:00"), "20240305-083000");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Date: Mar  5 2024, Time: 08:30:00\n");
}

TEST(ByTime, FirstCoveringEntry)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    by_time<currency::dollar_t> tolls;
    tolls.add(3600, 86400, currency::dollar_t(2.0f));
    // Entries are added out of order and looked up before sort(), so lookup does not depend on
    // sorted entries.
    tolls.add(0, 3600, currency::dollar_t(1.5f));
    EXPECT_EQ(tolls.get_value(0), currency::dollar_t(1.5f));
    EXPECT_EQ(tolls.get_value(3599.9f), currency::dollar_t(1.5f));
    // A range's end is excluded: 3599.9 still falls in [0, 3600), while 3600 starts the next
    // entry.
    EXPECT_EQ(tolls.get_value(3600), currency::dollar_t(2.0f));
    tolls.sort();
    EXPECT_EQ(tolls.entries.front().start, 0.f);
    testing::internal::CaptureStdout();
    try
    {
        tolls.get_value(86400);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: Given time is outside range: 86400 s");
    }
    // A NaN time, which compares false with every bound, is refused too.
    EXPECT_THROW(tolls.get_value(std::nanf("")), std::runtime_error);
    testing::internal::GetCapturedStdout();
}
} // namespace
