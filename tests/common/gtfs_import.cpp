/*
 * Turns a GTFS feed, from a zip file or a folder, into transit records added to a Supply_Network:
 * stops, patterns, links, trips, schedules, walk links with access nodes and locations, fare
 * zones, fares and fare rules. Table parses one CSV file and reports row errors with file and row,
 * and Feed finds each file. Import reads the tables up front, then run() calls its steps in a
 * fixed order; each step fills members that later steps read, such as platform indexes, patterns,
 * stop ids and the next free link id. import_gtfs runs the import on a copy of the network and
 * puts it in place only once every step has succeeded.
 */
#include "common/gtfs_import.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/zip_reader.h"
#include "traffic_simulator/links/Link_Data.h"

namespace velmora::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Used with the equirectangular projection in read_platforms to turn degrees into metres.
constexpr double earth_radius = 6371008.8; // metres, mean radius

// Only spaces and tabs are stripped, from both ends. An all-blank text gives "", and "  a b\t"
// gives "a b".
std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Each char goes through unsigned char because std::tolower is undefined for negative values other
// than EOF. Non-ASCII bytes are left as they are.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty text is false, and only ASCII 0-9 count, so a sign, a space or a dot makes the text fail.
bool all_digits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compass heading in whole degrees from (x0, y0) to (x1, y1), 0 for a point.
int heading(double x0, double y0, double x1, double y1)
{
    // Equal points are handled first, so the heading of a zero-length walk link is 0.
    if (x0 == x1 && y0 == y1)
        return 0;
    // The arguments are atan2(dx, dy) rather than (dy, dx), which measures clockwise from north
    // (+y) with east as +x. So (0,0)→(1,0) gives 90, (0,0)→(0,-1) gives 180 and (0,0)→(-1,0) gives
    // -90.
    const double degrees = std::atan2(x1 - x0, y1 - y0) * 180.0 / pi;
    // Negative angles are shifted up by 360, so -90 becomes 270. The final % 360 turns 359.6,
    // which rounds to 360, into 0.
    return static_cast<int>(std::lround(degrees < 0 ? degrees + 360.0 : degrees)) % 360;
}

std::int64_t round_up_to_thousand(std::int64_t value)
{
    // Uses integer division: 1 → 1000, 1000 → 1000, 1001 → 2000 and 0 → 0.
    return (value + 999) / 1000 * 1000;
}

// One GTFS file: its rows under the header's column names. A column that the file lacks reads as empty.
class Table
{
public:
    // The whole text is parsed at once. A CSV error is thrown again with the file name in front.
    // The first row becomes the header, and an empty text leaves both rows and columns empty.
    Table(std::string file, std::string_view text) : _file(std::move(file))
    {
        try
        {
            // parse_csv drops blank lines, so rows.front() below is the first line that has
            // content.
            rows = parse_csv(text);
        }
        catch (const std::runtime_error& e)
        {
            throw std::runtime_error(_file + ": " + e.what());
        }
        if (rows.empty())
            return;
        // With a repeated column name, emplace keeps the first column of that name.
        for (std::size_t i = 0; i < rows.front().size(); ++i)
            _columns.emplace(rows.front()[i], i);
        // The header is removed, so row index r is the r-th data row. fail() reports it as r + 1.
        rows.erase(rows.begin());
    }

    // Data rows only. A row may have fewer fields than the header.
    std::vector<std::vector<std::string>> rows;

    // The caller must pass row < rows.size(). An unknown column, or a row too short to reach it,
    // returns a static empty string, so the returned reference stays valid after the call.
    const std::string& get(std::size_t row, const std::string& column) const
    {
        static const std::string none;
        const auto found = _columns.find(column);
        if (found == _columns.end() || found->second >= rows[row].size())
            return none;
        return rows[row][found->second];
    }

    // An empty field counts as missing, so "" and an absent column fail in the same way.
    const std::string& need(std::size_t row, const std::string& column) const
    {
        const std::string& value = get(row, column);
        if (value.empty())
            fail(row, "no " + column);
        return value;
    }

    // need() ensures the text is not empty. std::stod skips leading blanks and reads as much as it
    // can. Values such as "inf" or "nan" parse but are rejected by the finiteness check.
    double number(std::size_t row, const std::string& column) const
    {
        const std::string& text = need(row, column);
        std::size_t used = 0;
        double value = 0;
        try
        {
            // If stod throws, on junk or on overflow, used stays 0. That is never the size of the
            // non-empty text, so the check below fails the row.
            value = std::stod(text, &used);
        }
        catch (const std::exception&)
        {
        }
        // Trailing characters are rejected: for "1.5x", used is 3 against a size of 4.
        if (used != text.size() || !std::isfinite(value))
            fail(row, column + " \"" + text + "\" is not a number");
        return value;
    }

    // The column's whole number, or `fallback` when it is empty.
    long integer(std::size_t row, const std::string& column, long fallback) const
    {
        const std::string& text = get(row, column);
        if (text.empty())
            return fallback;
        // One leading '-' is allowed. A lone "-" leaves an empty digit string, which all_digits
        // rejects.
        const bool negative = text[0] == '-';
        // The limit of 10 characters, sign included, keeps the value below 10^10 in magnitude
        // before it reaches stol.
        if (!all_digits(negative ? std::string_view(text).substr(1) : std::string_view(text)) ||
            text.size() > 10)
            fail(row, column + " \"" + text + "\" is not a whole number");
        return std::stol(text);
    }

    // Every row error of the import goes through here, so messages read as "file, row N: what",
    // with N counted from 1 over the data rows.
    [[noreturn]] void fail(std::size_t row, const std::string& what) const
    {
        throw std::runtime_error(_file + ", row " + std::to_string(row + 1) + ": " + what);
    }

private:
    std::string _file;
    // Column name to field index, taken from the header row.
    std::map<std::string, std::size_t> _columns;
};

// A feed in a zip file, or in a folder; inside a zip the files may lie one folder down.
class Feed
{
public:
    // The path must exist. Anything that is not a folder is opened as a zip file, and only then
    // does _zip become non-null.
    explicit Feed(const std::filesystem::path& path) : _path(path)
    {
        if (!std::filesystem::exists(path))
            throw std::runtime_error("no GTFS feed at " + path.string());
        if (!std::filesystem::is_directory(path))
            _zip = std::make_unique<Zip_Reader>(path);
    }

    // The file's table; an empty one for an optional file the feed lacks.
    Table table(const std::string& file, bool required) const
    {
        // A missing required file throws with the feed's path. A missing optional file gives a
        // Table built from "", which has no rows or columns, so every get() on it returns "".
        std::string text;
        if (!read(file, text) && required)
            throw std::runtime_error(_path.string() + ": no " + file);
        return Table(file, text);
    }

private:
    bool read(const std::string& file, std::string& text) const
    {
        // Folder feed: the file is read straight from the folder. Binary mode hands \r\n to
        // parse_csv unchanged.
        if (!_zip)
        {
            std::ifstream in(_path / file, std::ios::binary);
            if (!in)
                return false;
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        }
        // Entries are scanned in the reader's order, and the first match wins.
        for (const auto& e : _zip->entries())
        {
            const auto& n = e.name;
            // Matches an exact name, or a name that ends in '/' followed by the file.
            // "feed/stops.txt" and "a/b/stops.txt" both match "stops.txt", but "mystops.txt" does
            // not.
            if (n == file ||
                (n.size() > file.size() && n.compare(n.size() - file.size(), file.size(), file) == 0 &&
                 n[n.size() - file.size() - 1] == '/'))
            {
                text = _zip->read(e);
                return true;
            }
        }
        return false;
    }

    std::filesystem::path _path;
    std::unique_ptr<Zip_Reader> _zip;
};

// The program's link type of a basic GTFS route type.
int link_type_of(int basic_type)
{
    using namespace Link_Components::Types;
    // basic_route_type yields only 0–7, 11 and 12, so the default branch here is reached for 12,
    // the monorail.
    switch (basic_type)
    {
    case 0:
        return LIGHT_RAIL;
    case 1:
        return RAIL;
    case 2:
        return COMMUTER_RAIL;
    case 3:
        return BUS;
    case 4:
        return FERRY;
    case 5:
        return CABLE_TRAM;
    case 6:
        return AERIAL_LIFT;
    case 7:
        return FUNICULAR;
    case 11:
        return TROLLEY_BUS;
    default:
        return MONO_RAIL;
    }
}

// Seated and total places of a vehicle of the mode, rough figures.
std::pair<int, int> capacity_of(int basic_type)
{
    // The pair is {seated, total}. Types 3 (bus) and 11 (trolleybus) take the default.
    switch (basic_type)
    {
    case 0:
        return {60, 150};
    case 1:
        return {200, 800};
    case 2:
        return {600, 900};
    case 4:
        return {300, 400};
    case 5:
        return {30, 60};
    case 6:
        return {8, 10};
    case 7:
        return {50, 100};
    case 12:
        return {100, 300};
    default:
        return {40, 70}; // buses and trolleybuses
    }
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long days_from_civil(long y, long m, long d)
{
    // Years are counted from March, so a leap day falls at the end of a counting year. Trace for
    // 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4·146097 + 135080 −
    // 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Index 0 is Monday. These are the calendar.txt column names, and the date branch of services_of
// relies on this order.
constexpr std::array<const char*, 7> weekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                 "friday", "saturday", "sunday"};

// The services of the day: by weekday name, or by date with the date's exceptions.
std::set<std::string> services_of(const std::string& day, const Table& calendar, const Table& dates)
{
    // The day is matched without regard to case or surrounding blanks.
    std::set<std::string> services;
    const std::string name = lower(trim(day));
    const auto weekday = std::find(weekdays.begin(), weekdays.end(), name);
    // A weekday name takes every calendar row with "1" in that day's column. It ignores
    // start_date, end_date and calendar_dates.
    if (weekday != weekdays.end())
    {
        for (std::size_t r = 0; r < calendar.rows.size(); ++r)
            if (calendar.get(r, *weekday) == "1")
                services.insert(calendar.need(r, "service_id"));
        return services;
    }
    // Only exactly 8 digits are read as YYYYMMDD. Otherwise y stays 0, which makes m and d 0 and
    // fails the check below, and so does a year of 0000. The check looks at month and day
    // separately, without month lengths.
    const long y = all_digits(name) && name.size() == 8 ? std::stol(name.substr(0, 4)) : 0;
    const long m = y ? std::stol(name.substr(4, 2)) : 0;
    const long d = y ? std::stol(name.substr(6, 2)) : 0;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        throw std::invalid_argument("service day \"" + day + "\" is neither a weekday nor a date YYYYMMDD");
    // 1970-01-01 was a Thursday.
    const long days = days_from_civil(y, m, d);
    // days % 7 is negative for dates before 1970, so +7 makes it non-negative, and +3 shifts
    // because index 3 is Thursday. 1970-01-01 (days 0) gives index 3, and 1970-01-05 (days 4)
    // gives 7 % 7 = 0, Monday.
    const char* column = weekdays[static_cast<std::size_t>(((days % 7) + 7 + 3) % 7)];
    // Equal-length YYYYMMDD strings sort like dates, so plain string comparison tests the range.
    // start_date and end_date are only required on rows that run that weekday, because &&
    // short-circuits.
    for (std::size_t r = 0; r < calendar.rows.size(); ++r)
        if (calendar.get(r, column) == "1" && calendar.need(r, "start_date") <= name &&
            name <= calendar.need(r, "end_date"))
            services.insert(calendar.need(r, "service_id"));
    // Exceptions are applied after the regular calendar, in row order. Type 1 adds a service, type
    // 2 removes it, and a missing type defaults to 0 and fails the row.
    for (std::size_t r = 0; r < dates.rows.size(); ++r)
        if (dates.need(r, "date") == name)
        {
            const long type = dates.integer(r, "exception_type", 0);
            if (type == 1)
                services.insert(dates.need(r, "service_id"));
            else if (type == 2)
                services.erase(dates.need(r, "service_id"));
            else
                dates.fail(r, "exception_type must be 1 or 2");
        }
    return services;
}

// x and y are metres east and north of the centre, set in read_platforms. station is the GTFS
// parent_station, and is empty when there is none.
struct Platform
{
    std::string gtfs_id;
    std::string station;
    std::string zone; // GTFS zone_id
    double x = 0;
    double y = 0;
    int agency = 0;
};

// gtfs_id is the feed's id and id is the network's route id. basic_type is one of
// basic_route_type's results.
struct Route
{
    std::string gtfs_id;
    std::int64_t id = 0;
    int agency = 0;
    int basic_type = 0;
};

// route indexes _routes. After settle_times, arrival and departure are seconds that run parallel
// to stops.
struct Day_Trip
{
    std::string gtfs_id;
    std::size_t route = 0;
    int dir = 0;
    std::vector<std::size_t> stops; // platform indexes
    std::vector<int> arrival;
    std::vector<int> departure;
};

// Starts at 0, so the result is 0 for an empty vector. Ids taken as largest + 1 therefore start at
// 1 or higher.
template <class R, class K> std::int64_t largest(const std::vector<R>& records, K R::*key)
{
    std::int64_t m = 0;
    for (const auto& r : records)
        m = std::max<std::int64_t>(m, static_cast<std::int64_t>(r.*key));
    return m;
}

// Fills times missing at inner stops by the straight distance between the nearest stops with times, then
// moves times forward so that a vehicle leaves no earlier than it arrives and reaches the next stop at least
// a second after leaving. Only times that the feed gives in order (equal ones included) move: a time earlier
// than the one before it stays as the feed has it, for the network reader to refuse. Returns the numbers of
// stop times interpolated and moved.
std::pair<int, int> settle_times(Day_Trip& trip, std::vector<std::optional<int>> arrival,
                                 std::vector<std::optional<int>> departure,
                                 const std::vector<Platform>& platforms)
{
    // along[i] is the straight-line distance from the first stop to stop i, following the trip's
    // stops in order.
    const std::size_t n = trip.stops.size();
    std::vector<double> along(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
    {
        const Platform& a = platforms[trip.stops[i - 1]];
        const Platform& b = platforms[trip.stops[i]];
        along[i] = along[i - 1] + std::hypot(b.x - a.x, b.y - a.y);
    }
    // A stop that gives only one of its two times uses it for both.
    for (std::size_t i = 0; i < n; ++i)
    {
        if (!arrival[i])
            arrival[i] = departure[i];
        if (!departure[i])
            departure[i] = arrival[i];
    }
    // After the fill above, a stop has an arrival exactly when it has a departure. The ends must
    // be timed, which guarantees that the search for `after` below stops at the last stop or
    // earlier.
    if (!arrival.front() || !arrival.back())
        throw std::runtime_error("stop_times.txt: trip " + trip.gtfs_id + " has no time at its " +
                                 (arrival.front() ? "last" : "first") + " stop");
    int interpolated = 0;
    // before is the index of the last stop with a time, and starts at 0 because the first stop is
    // timed. Stops interpolated in this loop become timed, so they then serve as before.
    for (std::size_t i = 1, before = 0; i + 1 < n; ++i)
    {
        if (arrival[i])
        {
            before = i;
            continue;
        }
        std::size_t after = i + 1;
        while (!arrival[after])
            ++after;
        const double span = along[after] - along[before];
        // Share of the distance between the timed neighbours. With a span of 0, from coincident
        // stops, the share is by stop count instead. Example: departure 100 at along 0, arrival
        // 200 at along 1000, and this stop at along 250 gives 125.
        const double share = span > 0 ? (along[i] - along[before]) / span
                                      : static_cast<double>(i - before) / static_cast<double>(after - before);
        const double t = *departure[before] + share * (*arrival[after] - *departure[before]);
        // Interpolated stops arrive and leave at the same second.
        arrival[i] = departure[i] = static_cast<int>(std::lround(t));
        ++interpolated;
    }
    int moved = 0;
    trip.arrival.resize(n);
    trip.departure.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The order test uses the feed's times after interpolation, not the adjusted ones. A stop
        // whose arrival is earlier than the previous stop's feed departure is therefore left
        // untouched.
        const bool arrives_in_order = i > 0 && *arrival[i] >= *departure[i - 1];
        // Example: the previous stop leaves at 100 and this one arrives at 100 in the feed, so
        // arrive becomes 101. A departure of 100 then becomes leave = 101, and the stop counts
        // once as moved.
        const int arrive = arrives_in_order ? std::max(*arrival[i], trip.departure[i - 1] + 1) : *arrival[i];
        const int leave = *departure[i] >= *arrival[i] ? std::max(*departure[i], arrive) : *departure[i];
        moved += arrive != *arrival[i] || leave != *departure[i];
        trip.arrival[i] = arrive;
        trip.departure[i] = leave;
    }
    return {interpolated, moved};
}

// id is the network's transit zone id. agency is the agency of the first caller of add_fare_zone.
struct Fare_Zone
{
    std::int64_t id = 0;
    int agency = 0;
};

// One import: the feed's tables, the network it extends, and what each step hands on to the next.
class Import
{
public:
    // All nine tables are read here; the first five must exist. A NaN access distance also fails,
    // because !(NaN > 0) is true. Fare zone ids continue after the network's largest transit zone
    // id.
    Import(const Feed& feed, const Gtfs_Options& options, Supply_Network& network, Gtfs_Summary& summary)
        : _options(options), _network(network), _summary(summary),
          _agency_table(feed.table("agency.txt", true)), _stop_table(feed.table("stops.txt", true)),
          _route_table(feed.table("routes.txt", true)), _trip_table(feed.table("trips.txt", true)),
          _stop_time_table(feed.table("stop_times.txt", true)), _calendar(feed.table("calendar.txt", false)),
          _calendar_dates(feed.table("calendar_dates.txt", false)),
          _fare_table(feed.table("fare_attributes.txt", false)),
          _fare_rule_table(feed.table("fare_rules.txt", false))
    {
        if (!(options.access_distance > 0))
            throw std::invalid_argument("access distance must be positive");
        _next_zone = largest(network.transit_zones, &io::Transit_Zones::transit_zone_id) + 1;
    }

    // The order is required. Agencies come before agency_of, and platforms before the stop_times
    // lookup. find_patterns fills _transit_links, which choose_ids counts. write_stops fills
    // _stop_ids, which the pattern and walk writers need.
    void run()
    {
        read_agencies();
        read_routes();
        read_platforms();
        read_day_trips();
        find_patterns();
        choose_ids();
        write_stops();
        write_patterns_and_trips();
        write_walk_links();
        write_fares();
    }

private:
    void read_agencies()
    {
        // Without a row, _agency_ids would be empty, and agency_of and read_platforms read its
        // front.
        if (_agency_table.rows.empty())
            throw std::runtime_error("agency.txt: no agency");
        int next = static_cast<int>(largest(_network.transit_agencies, &io::Transit_Agencies::agency_id)) + 1;
        for (std::size_t r = 0; r < _agency_table.rows.size(); ++r)
        {
            const std::string& id = _agency_table.get(r, "agency_id");
            // A second row with the same agency_id fails, and that includes two rows that both
            // leave it empty.
            if (!_summary.agencies.emplace(id, next).second)
                _agency_table.fail(r, "agency \"" + id + "\" twice");
            _agency_ids.push_back(next);
            _network.transit_agencies.push_back({next++});
        }
    }

    // The agency that the row names; an empty agency id names the feed's first agency.
    int agency_of(const Table& table, std::size_t r) const
    {
        // read_agencies has ensured at least one agency, so front() is valid.
        const std::string& id = table.get(r, "agency_id");
        if (id.empty())
            return _agency_ids.front();
        const auto found = _summary.agencies.find(id);
        if (found == _summary.agencies.end())
            table.fail(r, "unknown agency \"" + id + "\"");
        return found->second;
    }

    void read_routes()
    {
        // Route ids are handed out in row order, continuing after the largest route id already in
        // the network.
        std::int64_t next = largest(_network.transit_routes, &io::Transit_Routes::route_id) + 1;
        for (std::size_t r = 0; r < _route_table.rows.size(); ++r)
        {
            Route route{_route_table.need(r, "route_id"), next++, agency_of(_route_table, r), 0};
            try
            {
                // A missing route_type reads as -1, which basic_route_type rejects. Its
                // invalid_argument is rethrown as this row's failure.
                route.basic_type =
                    basic_route_type(static_cast<int>(_route_table.integer(r, "route_type", -1)));
            }
            catch (const std::invalid_argument& e)
            {
                _route_table.fail(r, e.what());
            }
            if (!_route_index.emplace(route.gtfs_id, _routes.size()).second)
                _route_table.fail(r, "route \"" + route.gtfs_id + "\" twice");
            const auto [seated, total] = capacity_of(route.basic_type);
            io::Transit_Routes record;
            record.route_id = route.id;
            record.agency_id = route.agency;
            record.type = link_type_of(route.basic_type);
            record.seated_capacity = seated;
            record.total_capacity = total;
            record.design_capacity = total;
            _network.transit_routes.push_back(record);
            // A shared copy keyed by route id, for fare rules to point at.
            _route_records[route.id] = std::make_shared<io::Transit_Routes>(record);
            _summary.routes[route.gtfs_id] = route.id;
            _routes.push_back(route);
        }
    }

    // Platforms placed around the centre, grouped by station.
    void read_platforms()
    {
        std::vector<std::pair<double, double>> degrees; // latitude, longitude
        for (std::size_t r = 0; r < _stop_table.rows.size(); ++r)
        {
            // Only stops and platforms, with location_type empty or "0", are imported. Stations
            // and other location types are skipped, so stop_times naming them fail later.
            const std::string& type = _stop_table.get(r, "location_type");
            if (!type.empty() && type != "0")
                continue;
            Platform p;
            p.gtfs_id = _stop_table.need(r, "stop_id");
            p.station = _stop_table.get(r, "parent_station");
            p.zone = _stop_table.get(r, "zone_id");
            // This is a placeholder. read_day_trips replaces it with the agency of the first trip
            // whose stop times name the platform.
            p.agency = _agency_ids.front();
            // degrees stays parallel to _platforms, which the projection loop below relies on.
            degrees.emplace_back(_stop_table.number(r, "stop_lat"), _stop_table.number(r, "stop_lon"));
            if (!_platform_index.emplace(p.gtfs_id, _platforms.size()).second)
                _stop_table.fail(r, "stop \"" + p.gtfs_id + "\" twice");
            _platforms.push_back(p);
        }
        // When either option is NaN, the centre is the middle of the bounding box of the imported
        // platforms, or 0,0 when there is none.
        double lat0 = _options.centre_lat, lon0 = _options.centre_lon;
        if (std::isnan(lat0) || std::isnan(lon0))
        {
            double south = 90, north = -90, west = 180, east = -180;
            for (const auto& [lat, lon] : degrees)
            {
                south = std::min(south, lat);
                north = std::max(north, lat);
                west = std::min(west, lon);
                east = std::max(east, lon);
            }
            lat0 = degrees.empty() ? 0.0 : (south + north) / 2;
            lon0 = degrees.empty() ? 0.0 : (west + east) / 2;
        }
        _summary.centre_lat = lat0;
        _summary.centre_lon = lon0;
        const double radians = pi / 180.0;
        for (std::size_t i = 0; i < _platforms.size(); ++i)
        {
            // Equirectangular projection: x shrinks with the cosine of the centre latitude, while
            // y is the same at every latitude. 0.001° of latitude gives about 111.2 m.
            _platforms[i].x = earth_radius * std::cos(lat0 * radians) * (degrees[i].second - lon0) * radians;
            _platforms[i].y = earth_radius * (degrees[i].first - lat0) * radians;
            if (const std::string& station = _platforms[i].station; !station.empty())
            {
                // _station_order keeps stations in first-seen order, so transfer links are written
                // in feed order rather than in map key order.
                auto& members = _station_platforms[station];
                if (members.empty())
                    _station_order.push_back(station);
                members.push_back(i);
            }
        }
    }

    // The day's trips with their stop times in sequence order; every platform's agency from the first trip
    // of the feed that stops there.
    void read_day_trips()
    {
        // Explicit service ids, when given, replace the service day and its calendar lookup.
        const std::set<std::string> services =
            _options.service_ids.empty()
                ? services_of(_options.service_day, _calendar, _calendar_dates)
                : std::set<std::string>(_options.service_ids.begin(), _options.service_ids.end());
        _summary.services = services;
        std::unordered_map<std::string, std::size_t> route_of_trip;
        std::unordered_map<std::string, std::size_t> day_trip_index;
        // Every trip row is checked, whatever its service, and route_of_trip holds them all.
        // stop_times rows of trips that do not run that day still find their trip and route.
        for (std::size_t r = 0; r < _trip_table.rows.size(); ++r)
        {
            const std::string& id = _trip_table.need(r, "trip_id");
            const auto route = _route_index.find(_trip_table.need(r, "route_id"));
            if (route == _route_index.end())
                _trip_table.fail(r, "unknown route \"" + _trip_table.get(r, "route_id") + "\"");
            if (!route_of_trip.emplace(id, route->second).second)
                _trip_table.fail(r, "trip \"" + id + "\" twice");
            if (!services.count(_trip_table.need(r, "service_id")))
                continue;
            day_trip_index.emplace(id, _day_trips.size());
            _day_trips.push_back(
                {id, route->second, static_cast<int>(_trip_table.integer(r, "direction_id", 0)), {}, {}, {}});
        }
        if (_day_trips.empty())
            throw std::runtime_error("no trip of the feed runs on " + (_options.service_ids.empty()
                                                                           ? _options.service_day
                                                                           : "the services given"));

        // Local record of one stop_times row. The arrival and departure are unset when the row
        // leaves them empty.
        struct Stop_Time
        {
            long sequence;
            std::size_t platform;
            std::optional<int> arrival, departure;
        };
        std::vector<std::vector<Stop_Time>> stop_times(_day_trips.size());
        // The agency comes from the first stop_times row naming the platform, whatever that trip's
        // service. A platform no trip stops at keeps the feed's first agency.
        std::vector<bool> agency_set(_platforms.size(), false);
        const Table& table = _stop_time_table;
        for (std::size_t r = 0; r < table.rows.size(); ++r)
        {
            const std::string& trip_id = table.need(r, "trip_id");
            const auto platform = _platform_index.find(table.need(r, "stop_id"));
            if (platform == _platform_index.end())
                table.fail(r, "stop \"" + table.get(r, "stop_id") + "\" is no platform of stops.txt");
            const auto route = route_of_trip.find(trip_id);
            if (route == route_of_trip.end())
                table.fail(r, "unknown trip \"" + trip_id + "\"");
            if (!agency_set[platform->second])
            {
                _platforms[platform->second].agency = _routes[route->second].agency;
                agency_set[platform->second] = true;
            }
            const auto day_trip = day_trip_index.find(trip_id);
            if (day_trip == day_trip_index.end())
                continue;
            // A missing stop_sequence reads as -1 and fails the row, and so does an explicit
            // negative one.
            Stop_Time st{table.integer(r, "stop_sequence", -1), platform->second, {}, {}};
            if (st.sequence < 0)
                table.fail(r, "no stop_sequence");
            try
            {
                st.arrival = parse_gtfs_time(table.get(r, "arrival_time"));
                st.departure = parse_gtfs_time(table.get(r, "departure_time"));
            }
            catch (const std::invalid_argument& e)
            {
                table.fail(r, e.what());
            }
            stop_times[day_trip->second].push_back(st);
        }

        for (std::size_t t = 0; t < _day_trips.size(); ++t)
        {
            auto& times = stop_times[t];
            // Rows may come in any order, and trips are put in sequence order here. Equal
            // sequences are rejected just after.
            std::stable_sort(times.begin(), times.end(),
                             [](const Stop_Time& a, const Stop_Time& b) { return a.sequence < b.sequence; });
            for (std::size_t i = 1; i < times.size(); ++i)
                if (times[i].sequence == times[i - 1].sequence)
                    throw std::runtime_error("stop_times.txt: trip " + _day_trips[t].gtfs_id +
                                             " has stop_sequence " + std::to_string(times[i].sequence) +
                                             " twice");
            // A trip with fewer than two stop times gets no stops and is removed below as a
            // skipped trip.
            if (times.size() < 2)
                continue;
            std::vector<std::optional<int>> arrival, departure;
            for (const auto& st : times)
            {
                _day_trips[t].stops.push_back(st.platform);
                arrival.push_back(st.arrival);
                departure.push_back(st.departure);
            }
            // settle_times writes the trip's arrival and departure and may throw for an untimed
            // first or last stop.
            const auto [interpolated, moved] = settle_times(_day_trips[t], arrival, departure, _platforms);
            _summary.interpolated_times += interpolated;
            _summary.adjusted_times += moved;
        }
        const auto short_trip = [](const Day_Trip& t) { return t.stops.size() < 2; };
        _summary.skipped_trips =
            static_cast<int>(std::count_if(_day_trips.begin(), _day_trips.end(), short_trip));
        _day_trips.erase(std::remove_if(_day_trips.begin(), _day_trips.end(), short_trip), _day_trips.end());
        // This sort needs the trips settled, because departure[0] is read. The order decides
        // pattern numbering and trip ids. _day_trips must not change after this, since
        // find_patterns keeps pointers into it.
        std::sort(_day_trips.begin(), _day_trips.end(),
                  [](const Day_Trip& a, const Day_Trip& b) {
                      return std::tie(a.route, a.departure[0], a.gtfs_id) <
                             std::tie(b.route, b.departure[0], b.gtfs_id);
                  });
    }

    // One pattern per distinct stop sequence of a route, in the order of the trips.
    void find_patterns()
    {
        // Key: route index and the exact platform sequence. Value: pattern index.
        std::map<std::pair<std::size_t, std::vector<std::size_t>>, std::size_t> pattern_of_stops;
        for (const auto& trip : _day_trips)
        {
            const auto [it, added] =
                pattern_of_stops.emplace(std::make_pair(trip.route, trip.stops), _pattern_first_trip.size());
            if (added)
            {
                // The pattern's first trip, in the route and departure order, supplies its stops
                // and link geometry.
                _pattern_first_trip.push_back(&trip);
                // A pattern of n stops needs n − 1 transit links.
                _transit_links += trip.stops.size() - 1;
            }
            // Every trip, the first one included, records its pattern index in the same position
            // as in _day_trips.
            _pattern_of_trip.push_back(it->second);
        }
    }

    // Access nodes after the largest node id; stop and link ids as the options say, checked against the
    // network.
    void choose_ids()
    {
        // Access nodes take one id per platform, right after the largest node id. After the line
        // below, largest_node is the last access node id.
        std::int64_t largest_node = largest(_network.nodes, &io::Node::node);
        _first_access_node = static_cast<int>(largest_node) + 1;
        largest_node += static_cast<std::int64_t>(_platforms.size());
        std::set<std::int64_t> taken;
        for (const auto& n : _network.nodes)
            taken.insert(n.node);
        for (const auto& s : _network.transit_stops)
            taken.insert(s.stop_id);
        for (const auto& d : _network.micromobility_docks)
            taken.insert(d.dock_id);
        // The network reader numbers stops and docks as intersections after the largest node id.
        const std::int64_t last_reader_id =
            largest_node + static_cast<std::int64_t>(_network.transit_stops.size() + _platforms.size() +
                                                     _network.micromobility_docks.size());
        // An explicit base is used as given. Base 0 means the next thousand above both the
        // reader's id range and every taken id. Example: the last access node is 260, with 5
        // existing stops, no docks and 10 platforms, so last_reader_id is 275 and the base becomes
        // 1000.
        _stop_base = _options.stop_id_base;
        if (_stop_base == 0)
            _stop_base =
                round_up_to_thousand(std::max(last_reader_id, taken.empty() ? 0 : *taken.rbegin()) + 1);
        // Each of the platforms' ids must be positive and not taken, and must avoid the access
        // node and network reader range.
        for (std::int64_t id = _stop_base; id < _stop_base + static_cast<std::int64_t>(_platforms.size());
             ++id)
            if (id <= 0 || taken.count(id) || (id >= _first_access_node && id <= last_reader_id))
                throw std::invalid_argument("stop id " + std::to_string(id) +
                                            " would name a node, stop or dock already (nodes and the network "
                                            "reader's stop ids reach " +
                                            std::to_string(last_reader_id) + ")");

        std::set<std::int64_t> taken_links;
        for (const auto& l : _network.links)
            taken_links.insert(l.link);
        for (const auto& l : _network.transit_links)
            taken_links.insert(l.transit_link);
        for (const auto& l : _network.transit_walk)
            taken_links.insert(l.walk_link);
        for (const auto& l : _network.transit_bike)
            taken_links.insert(l.bike_link);
        // Each station with k platforms needs k(k−1)/2 transfer links. For example, 4 platforms
        // give 6.
        std::size_t transfer_links = 0;
        for (const auto& [station, members] : _station_platforms)
            transfer_links += members.size() * (members.size() - 1) / 2;
        // One link id for each transit link, one access walk per platform, and one for each
        // transfer pair, all consecutive from base.
        const auto links = static_cast<std::int64_t>(_transit_links + _platforms.size() + transfer_links);
        std::int64_t base = _options.link_id_base;
        if (base == 0)
            base = round_up_to_thousand((taken_links.empty() ? 0 : *taken_links.rbegin()) + 1);
        // The last id must fit in int because _next_link is an int.
        if (base <= 0 || base + links - 1 > std::numeric_limits<int>::max())
            throw std::invalid_argument("link ids from " + std::to_string(base) + " out of range");
        // lower_bound gives the smallest taken id at or above base. If it falls below base +
        // links, the range collides.
        if (const auto it = taken_links.lower_bound(base); it != taken_links.end() && *it < base + links)
            throw std::invalid_argument("link id " + std::to_string(*it) +
                                        " taken already; the import needs " + std::to_string(links) +
                                        " link ids from " + std::to_string(base));
        _next_link = static_cast<int>(base);

        // Zone 0 means the zone after the largest existing zone.
        _zone = _options.zone;
        if (_zone == 0)
            _zone = static_cast<int>(largest(_network.zones, &io::Zone::zone)) + 1;
        _summary.zone = _zone;
    }

    Fare_Zone add_fare_zone(const std::string& gtfs_zone, int agency)
    {
        // One transit zone per GTFS zone_id. A later caller with another agency gets the existing
        // zone, which keeps its first agency.
        const auto [it, added] = _fare_zones.emplace(gtfs_zone, Fare_Zone{_next_zone, agency});
        if (added)
        {
            _network.transit_zones.push_back({_next_zone, agency});
            // Shared copy keyed by zone id, for fare rules to point at. _zones_of_agency lists the
            // zones that a rule leaving a zone open expands to.
            _zone_records[_next_zone] = std::make_shared<io::Transit_Zones>(_network.transit_zones.back());
            _zones_of_agency[agency].push_back(_next_zone);
            _summary.transit_zones[gtfs_zone] = _next_zone++;
        }
        return it->second;
    }

    void write_stops()
    {
        // The stops, access nodes and locations all go into _zone, so it is added if the network
        // lacks it.
        if (std::none_of(_network.zones.begin(), _network.zones.end(),
                         [&](const io::Zone& z) { return z.zone == _zone; }))
            _network.add_zone(_zone, 0.0, 0.0);
        for (std::size_t i = 0; i < _platforms.size(); ++i)
        {
            const Platform& p = _platforms[i];
            io::Transit_Stops stop;
            // Stop ids are consecutive from _stop_base in platform order, which keeps _stop_ids
            // parallel to _platforms.
            stop.stop_id = _stop_base + static_cast<std::int64_t>(i);
            stop.agency_id = p.agency;
            stop.zone = _zone;
            // A platform without a GTFS zone gets transit zone 0.
            stop.transit_zone_id = p.zone.empty() ? 0 : static_cast<int>(add_fare_zone(p.zone, p.agency).id);
            stop.x = p.x;
            stop.y = p.y;
            _network.transit_stops.push_back(stop);
            _stop_ids.push_back(stop.stop_id);
            _summary.stops[p.gtfs_id] = stop.stop_id;
        }
    }

    void write_patterns_and_trips()
    {
        // Pattern ids continue after the largest in the network, in _pattern_first_trip order.
        // pattern_ids maps a pattern index to its id.
        std::int64_t next_pattern = largest(_network.transit_patterns, &io::Transit_Patterns::pattern_id) + 1;
        std::vector<std::int64_t> pattern_ids;
        for (const Day_Trip* first : _pattern_first_trip)
        {
            const std::int64_t pattern = next_pattern++;
            pattern_ids.push_back(pattern);
            _network.transit_patterns.push_back({pattern, _routes[first->route].id, 0, 0, 0});
            for (std::size_t i = 0; i + 1 < first->stops.size(); ++i)
            {
                const Platform& a = _platforms[first->stops[i]];
                const Platform& b = _platforms[first->stops[i + 1]];
                io::Transit_Links link;
                link.transit_link = _next_link++;
                // Transit link ends are the stops' ids, not node ids.
                link.from_node = _stop_ids[first->stops[i]];
                link.to_node = _stop_ids[first->stops[i + 1]];
                link.pattern_id = pattern;
                // At least 1 metre, so coincident stops still get a positive length.
                link.length = std::max(1.0, std::hypot(b.x - a.x, b.y - a.y));
                // The link takes the basic GTFS type, while the route record took link_type_of.
                link.type = _routes[first->route].basic_type;
                _network.transit_links.push_back(link);
                // The second field is the link's position within the pattern, counted from 0.
                _network.transit_pattern_links.push_back(
                    {pattern, static_cast<int>(i), static_cast<unsigned>(link.transit_link)});
            }
        }
        _summary.patterns = static_cast<int>(pattern_ids.size());
        _summary.transit_links = static_cast<int>(_transit_links);

        std::int64_t next_trip = largest(_network.transit_trips, &io::Transit_Trips::trip_id) + 1;
        for (std::size_t t = 0; t < _day_trips.size(); ++t)
        {
            const Day_Trip& trip = _day_trips[t];
            const std::int64_t id = next_trip++;
            // The trip's pattern is looked up through _pattern_of_trip, which is parallel to
            // _day_trips because neither has changed since find_patterns.
            _network.transit_trips.push_back({id, trip.dir, pattern_ids[_pattern_of_trip[t]], 0, 0, 0});
            for (std::size_t i = 0; i < trip.stops.size(); ++i)
                _network.transit_schedule.push_back({id, static_cast<int>(i),
                                                     static_cast<double>(trip.arrival[i]),
                                                     static_cast<double>(trip.departure[i])});
            _summary.trips[trip.gtfs_id] = id;
        }
    }

    // Takes the next link id in the range that choose_ids reserved. bearing_b is the heading from
    // → to and bearing_a the reverse, so a link due east gets 90 and 270.
    int add_walk(std::int64_t from, double x0, double y0, std::int64_t to, double x1, double y1)
    {
        io::Transit_Walk walk;
        walk.walk_link = _next_link++;
        walk.from_node = from;
        walk.to_node = to;
        walk.bearing_a = heading(x1, y1, x0, y0);
        walk.bearing_b = heading(x0, y0, x1, y1);
        walk.length = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
        _network.transit_walk.push_back(walk);
        ++_summary.walk_links;
        return walk.walk_link;
    }

    // An access node and a location beside each platform, then the platforms of each station joined pairwise.
    void write_walk_links()
    {
        // Every location below uses the TRANSIT_STOP land use, so the import adds that land use if
        // the network lacks it.
        if (std::none_of(_network.land_uses.begin(), _network.land_uses.end(),
                         [](const io::Land_Use& u) { return u.land_use == "TRANSIT_STOP"; }))
            _network.land_uses.push_back(
                {"TRANSIT_STOP", false, false, false, false, "beside a transit platform"});
        int next_location = static_cast<int>(largest(_network.locations, &io::Location::location)) + 1;
        for (std::size_t i = 0; i < _platforms.size(); ++i)
        {
            const Platform& p = _platforms[i];
            // Matches the ids reserved in choose_ids: the first access node plus the platform
            // index.
            const int node = _first_access_node + static_cast<int>(i);
            // The access node lies access_distance metres due east of the platform, so the walk
            // link's length equals walk_offset whenever that distance is 1 m or more.
            const double x = p.x + _options.access_distance;
            _network.add_node(node, x, p.y, _zone);
            io::Location location;
            location.location = next_location++;
            location.zone = _zone;
            location.area_type = 1;
            location.popsyn_region = _zone;
            location.county = 1;
            location.x = x;
            location.y = p.y;
            location.land_use = "TRANSIT_STOP";
            location.walk_link = static_cast<unsigned>(add_walk(_stop_ids[i], p.x, p.y, node, x, p.y));
            location.walk_offset = _options.access_distance;
            _network.locations.push_back(location);
            // Every location gets an "enrolments" attribute of 0.
            _network.location_attributes[location.location]["enrolments"] = 0.0;
            _summary.locations[p.gtfs_id] = location.location;
        }
        // Each unordered pair of a station's platforms gets a single walk link, from the earlier
        // platform to the later one.
        for (const auto& station : _station_order)
        {
            const auto& members = _station_platforms.at(station);
            for (std::size_t a = 0; a < members.size(); ++a)
                for (std::size_t b = a + 1; b < members.size(); ++b)
                {
                    const Platform& p = _platforms[members[a]];
                    const Platform& q = _platforms[members[b]];
                    add_walk(_stop_ids[members[a]], p.x, p.y, _stop_ids[members[b]], q.x, q.y);
                }
        }
    }

    void write_fares()
    {
        // GTFS fare_id mapped to its record, shared with the rules that name it.
        std::map<std::string, std::shared_ptr<io::Transit_Fare_Attributes>> fares;
        std::int64_t next_fare = largest(_network.transit_fares, &io::Transit_Fare_Attributes::fare_id) + 1;
        for (std::size_t r = 0; r < _fare_table.rows.size(); ++r)
        {
            io::Transit_Fare_Attributes fare;
            fare.fare_id = next_fare++;
            fare.agency_id = agency_of(_fare_table, r);
            fare.price = _fare_table.number(r, "price");
            fare.currency = _fare_table.need(r, "currency_type");
            fare.payment_method = static_cast<int>(_fare_table.integer(r, "payment_method", 0));
            fare.transfer = 0;
            // An empty transfer_duration gives 0. A non-empty one must parse as a number.
            fare.transfer_duration = _fare_table.get(r, "transfer_duration").empty()
                                         ? 0.0
                                         : _fare_table.number(r, "transfer_duration");
            const std::string& id = _fare_table.need(r, "fare_id");
            // A repeated fare_id fails the row.
            if (!fares.emplace(id, std::make_shared<io::Transit_Fare_Attributes>(fare)).second)
                _fare_table.fail(r, "fare \"" + id + "\" twice");
            _network.transit_fares.push_back(fare);
            _summary.fares[id] = fare.fare_id;
        }

        const Table& rules = _fare_rule_table;
        // A rule naming an unknown fare fails its row. The first pass already checks this for
        // rules that name a zone.
        const auto fare_of_rule = [&](std::size_t r)
        {
            const auto fare = fares.find(rules.need(r, "fare_id"));
            if (fare == fares.end())
                rules.fail(r, "unknown fare \"" + rules.get(r, "fare_id") + "\"");
            return fare->second;
        };
        // Zones that only rules name join their fare's agency before any rule stands for all of its zones.
        for (std::size_t r = 0; r < rules.rows.size(); ++r)
            for (const char* column : {"origin_id", "destination_id", "contains_id"})
                if (const std::string& id = rules.get(r, column); !id.empty())
                    add_fare_zone(id, fare_of_rule(r)->agency_id);
        // Route ids grouped by agency, so a rule without a route_id covers every route of its
        // fare's agency.
        std::map<int, std::vector<std::int64_t>> routes_of_agency;
        for (const auto& route : _routes)
            routes_of_agency[route.agency].push_back(route.id);

        for (std::size_t r = 0; r < rules.rows.size(); ++r)
        {
            const auto fare = fare_of_rule(r);
            const int agency = fare->agency_id;
            // The default is every route of the fare's agency. A route_id narrows it to that
            // single route.
            std::vector<std::int64_t> rule_routes = routes_of_agency[agency];
            if (const std::string& id = rules.get(r, "route_id"); !id.empty())
            {
                const auto route = _route_index.find(id);
                if (route == _route_index.end())
                    rules.fail(r, "unknown route \"" + id + "\"");
                rule_routes = {_routes[route->second].id};
            }
            // A zone the rule leaves open stands for each of the agency's zones; one of another agency for
            // none.
            const auto zones_for = [&](const std::string& column)
            {
                // An empty column expands to every zone of the fare's agency, which may be none.
                const std::string& id = rules.get(r, column);
                if (id.empty())
                    return _zones_of_agency[agency];
                // The first pass added every zone named by any rule, so at() finds it.
                const Fare_Zone z = _fare_zones.at(id);
                return z.agency == agency ? std::vector<std::int64_t>{z.id} : std::vector<std::int64_t>{};
            };
            const auto origins = zones_for("origin_id");
            const auto destinations = zones_for("destination_id");
            const bool open_contains = rules.get(r, "contains_id").empty();
            // With contains_id empty, each combination below uses its origin as the contained
            // zone.
            const auto contains = open_contains ? std::vector<std::int64_t>{} : zones_for("contains_id");
            int written = 0;
            // One rule is written per combination. Example: an agency with 2 routes and 3 zones,
            // and a rule leaving everything open, gives 2·3·3 = 18 rules.
            for (const std::int64_t route : rule_routes)
                for (const std::int64_t origin : origins)
                    for (const std::int64_t destination : destinations)
                        for (const std::int64_t contained :
                             open_contains ? std::vector<std::int64_t>{origin} : contains)
                        {
                            io::Transit_Fare_Rules rule;
                            rule.fare_id = fare;
                            // Every route id in rule_routes comes from _routes, and each has an
                            // entry in _route_records.
                            rule.route_id = _route_records.at(route);
                            rule.origin = _zone_records.at(origin);
                            rule.destination = _zone_records.at(destination);
                            rule.contains = _zone_records.at(contained);
                            _network.transit_fare_rules.push_back(rule);
                            ++written;
                        }
            _summary.fare_rules += written;
            // A rule that expands to nothing is counted as skipped, for example one whose zones
            // belong to another agency.
            _summary.skipped_fare_rules += written == 0;
        }
    }

    // References held for the import's lifetime. The caller's objects must outlive run().
    const Gtfs_Options& _options;
    Supply_Network& _network;
    Gtfs_Summary& _summary;
    const Table _agency_table, _stop_table, _route_table, _trip_table, _stop_time_table, _calendar,
        _calendar_dates, _fare_table, _fare_rule_table;

    // Network agency ids in agency.txt row order. Its front is the default agency.
    std::vector<int> _agency_ids;
    std::vector<Route> _routes;
    // GTFS route_id mapped to its index in _routes.
    std::unordered_map<std::string, std::size_t> _route_index;
    std::map<std::int64_t, std::shared_ptr<io::Transit_Routes>> _route_records;
    std::vector<Platform> _platforms;
    std::unordered_map<std::string, std::size_t> _platform_index;
    // Platform indexes by parent_station. Its order is only used for counting transfer links.
    std::map<std::string, std::vector<std::size_t>> _station_platforms;
    std::vector<std::string> _station_order;
    std::vector<Day_Trip> _day_trips; // by route, then first departure
    // Points into _day_trips, one per pattern, in order of pattern index.
    std::vector<const Day_Trip*> _pattern_first_trip;
    std::vector<std::size_t> _pattern_of_trip; // parallel to _day_trips
    // Links of new patterns only, counted for choose_ids before any link is written.
    std::size_t _transit_links = 0;

    int _first_access_node = 0;
    std::int64_t _stop_base = 0;
    // The next free link id. The transit, access and transfer links all draw from the one range
    // checked in choose_ids.
    int _next_link = 0;
    int _zone = 0;
    std::vector<std::int64_t> _stop_ids; // parallel to _platforms
    std::int64_t _next_zone = 0;
    // GTFS zone_id mapped to its network transit zone, filled by stops first and then by fare
    // rules.
    std::map<std::string, Fare_Zone> _fare_zones;
    std::map<int, std::vector<std::int64_t>> _zones_of_agency;
    std::map<std::int64_t, std::shared_ptr<io::Transit_Zones>> _zone_records;
};
} // namespace

std::vector<std::vector<std::string>> parse_csv(std::string_view text)
{
    // A UTF-8 byte order mark at the start is dropped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;    // the field began with a quote
    bool in_quotes = false; // between its quotes
    const auto end_field = [&]
    {
        // Unquoted fields are trimmed of spaces and tabs, while quoted ones keep their content
        // exactly.
        row.push_back(quoted ? field : trim(field));
        field.clear();
        quoted = false;
    };
    const auto end_row = [&]
    {
        // A line with no separator, no quote and only blanks adds no row, so empty lines and a
        // final newline produce nothing. A line of just "," still gives a row of two empty fields.
        const bool blank = row.empty() && !quoted && trim(field).empty();
        end_field();
        if (!blank)
            rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (in_quotes)
        {
            // Inside quotes, commas and line breaks are field text, and a doubled quote stands for
            // one quote.
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                in_quotes = false;
        }
        else if (c == '"' && !quoted && trim(field).empty())
        {
            // Blanks before the opening quote are dropped. A quote later in an unquoted field is
            // ordinary text.
            field.clear();
            quoted = in_quotes = true;
        }
        else if (c == ',')
            end_field();
        else if (c == '\r' || c == '\n')
        {
            // \r\n counts as one line break, and a lone \r or \n each ends a row. After a closing
            // quote, blanks are dropped and other characters are appended, so "a" b gives ab.
            end_row();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else if (!(quoted && (c == ' ' || c == '\t')))
            field += c;
    }
    // A text that ends inside quotes is an error rather than a field that runs to the end.
    if (in_quotes)
        throw std::runtime_error("quoted field not closed at the end of the text");
    // Ends the last line when the text has no final newline. When the text ends with a newline,
    // this call finds a blank row and adds nothing.
    end_row();
    return rows;
}

// Empty or blank text is no time. Hours may pass 24, as GTFS allows for trips running past
// midnight: "25:10:00" gives 90600 seconds.
std::optional<int> parse_gtfs_time(std::string_view text)
{
    const std::string t = trim(text);
    if (t.empty())
        return std::nullopt;
    const auto first = t.find(':');
    const auto second = first == std::string::npos ? first : t.find(':', first + 1);
    // The message quotes the text as given, before trimming.
    const auto bad = [&]
    { return std::invalid_argument("\"" + std::string(text) + "\" is no GTFS time H:MM:SS"); };
    if (second == std::string::npos)
        throw bad();
    const std::string hours = t.substr(0, first);
    const std::string minutes = t.substr(first + 1, second - first - 1);
    const std::string seconds = t.substr(second + 1);
    // Hours take 1 to 3 digits, minutes and seconds exactly 2. A third colon lands in the seconds,
    // and all_digits rejects it.
    if (!all_digits(hours) || hours.size() > 3 || !all_digits(minutes) || minutes.size() != 2 ||
        !all_digits(seconds) || seconds.size() != 2)
        throw bad();
    const int m = std::stoi(minutes), s = std::stoi(seconds);
    if (m > 59 || s > 59)
        throw bad();
    return std::stoi(hours) * 3600 + m * 60 + s;
}

int basic_route_type(int route_type)
{
    // Basic types pass through unchanged. A few extended codes get an exact basic type before the
    // general rule below.
    switch (route_type)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
        return route_type;
    case 405:
        return 12; // monorail
    case 1200:
        return 4; // ferry
    case 1400:
        return 7; // funicular
    default:
        break;
    }
    // Extended codes map by their hundreds: 715 / 100 = 7 gives a bus, and 401 gives metro. Codes
    // like -1 or 1100 land in default and throw.
    switch (route_type / 100)
    {
    case 1:
        return 2; // railway services
    case 2:
        return 3; // coaches
    case 4:
        return 1; // urban railway, metro
    case 7:
        return 3; // buses
    case 8:
        return 11; // trolleybuses
    case 9:
        return 0; // trams
    case 10:
        return 4; // water transport
    case 13:
        return 6; // aerial lifts
    default:
        throw std::invalid_argument("route type " + std::to_string(route_type) + " has no transit link type");
    }
}

Gtfs_Summary import_gtfs(const std::filesystem::path& feed, const Gtfs_Options& options,
                         Supply_Network& network)
{
    // Built on a copy, so that a feed that fails leaves the network as it was.
    Supply_Network result = network;
    // The summary records the GTFS-to-network id mappings and the counts for the caller.
    Gtfs_Summary summary;
    // The Feed temporary lives until the end of this statement, and Import has already copied its
    // tables in the constructor.
    Import(Feed(feed), options, result, summary).run();
    // The network is replaced only if run() returned. Any throw above leaves it unchanged.
    network = std::move(result);
    return summary;
}
} // namespace velmora::test
