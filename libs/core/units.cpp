/*
 * Formats numbers and times as text: a float without trailing zeros, clock-style hh:mm:ss strings
 * from seconds or microseconds, and a UTC stamp built from a compiler-style date and time.
 */
#include "core/units.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

namespace units::detail
{
std::string to_string(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    std::string text(buffer);
    // Example: "%f" turns 1.5 into "1.500000"; the last non-zero is '5', so the text is cut to
    // "1.5". For 2.0 the last non-zero is the locale's decimal point itself, which is erased too,
    // giving "2".
    const auto last_non_zero = text.find_last_not_of('0');
    const auto decimal_point = text.find(*std::localeconv()->decimal_point);
    if (last_non_zero == decimal_point)
        text.erase(decimal_point);
    else if (last_non_zero != std::string::npos)
        text.erase(last_non_zero + 1);
    return text;
}
} // namespace units::detail

namespace
{
std::string two_digits(long long value)
{
    char buffer[32];
    // Pads to at least two digits: 5 gives "05", while 123 stays "123".
    std::snprintf(buffer, sizeof buffer, "%02lld", value);
    return buffer;
}
} // namespace

std::string convert_seconds_to_hhmmss(double seconds, bool with_milliseconds)
{
    // Example: 3725.5 seconds gives 1 hour, rest 125.5, 2 minutes, rest 5.5 and 5 whole seconds,
    // so "01:02:05", plus ".500" with milliseconds.
    const auto hours = static_cast<long long>(std::floor(seconds / 3600.0));
    double rest = std::fmod(seconds, 3600.0);
    const auto minutes = static_cast<long long>(std::floor(rest / 60.0));
    rest = std::fmod(rest, 60.0);
    const double whole_seconds = std::floor(rest);
    std::string text = two_digits(hours) + ":" + two_digits(minutes) + ":" +
                       two_digits(static_cast<long long>(whole_seconds));
    if (with_milliseconds)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ".%03lld",
                      static_cast<long long>(std::floor((rest - whole_seconds) * 1000.0)));
        text += buffer;
    }
    return text;
}

std::string humanReadableDuration(long microseconds)
{
    const long long d = microseconds;
    // Each field counts whole units minus those already taken by the larger field: 3,723,000,000
    // µs gives 1 hour, 62 - 60 = 2 minutes and 3723 - 3720 = 3 seconds, so "01:02:03".
    const long long hours = d / 3600000000LL;
    const long long minutes = d / 60000000LL - hours * 60;
    const long long seconds = d / 1000000LL - (d / 60000000LL) * 60;
    return two_digits(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds);
}

std::string build_time_utc(const std::string& date, const std::string& time)
{
    std::cout << "Date: " << date << ", Time: " << time << "\n" << std::flush;

    std::tm calendar{};
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (std::sscanf(date.c_str(), "%3s %d %d", month, &day, &year) == 3 &&
        std::sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second) == 3)
    {
        if (const char* found = std::strstr(months, month); found)
        {
            // Each name takes three characters in months, so the offset divided by 3 is the
            // zero-based month: "Mar" sits at offset 6, giving 2.
            calendar.tm_mon = static_cast<int>(found - months) / 3;
            calendar.tm_mday = day;
            calendar.tm_year = year - 1900;
            calendar.tm_hour = hour;
            calendar.tm_min = minute;
            calendar.tm_sec = second;
        }
    }
    calendar.tm_isdst = 0;
    // mktime reads calendar as local time with daylight saving off; gmtime_r then gives the same
    // instant broken down in UTC.
    const std::time_t instant = std::mktime(&calendar);
    std::tm utc{};
    gmtime_r(&instant, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return stamp;
}
