#pragma once
// Imports one service day of a GTFS feed (a zip file or a folder of its .txt files) into a Supply_Network as
// transit rows: agencies, fare zones, routes, fares and fare rules, stops, patterns with their transit links,
// trips with their stop times, and walk links.
//
// - Stops: every platform (location_type 0 or empty) becomes a Transit_Stops row, placed in metres by an
//   equirectangular projection around a centre: x = R cos(lat0) dlon, y = R dlat, R = 6371008.8 m.
//   East-west distances away from the centre's latitude are off by cos(lat) / cos(lat0), about 1 % at
//   80 km north or south of a centre at 37 degrees. Stations (location_type 1) only group their platforms.
// - Each platform gets an access node (a Node row) `access_distance` metres east of it, a walk link from
//   the platform to that node, and a TRANSIT_STOP location at the node, reached on foot through that walk
//   link (no road link serves it). The platforms of a station (parent_station) are joined pairwise by walk
//   links.
// - Routes get the program's link type of their GTFS route type (2 COMMUTER_RAIL, 3 BUS, ...; extended
//   types count as their basic type) and capacities typical of the mode; transit links keep the basic
//   GTFS type, which the network reader converts.
// - One pattern per distinct stop sequence of a route among the day's trips, one transit link per
//   consecutive pair of its stops (length: the straight distance, at least 1 m). Trips are written by
//   route, then first departure; times are seconds after midnight of the service day (beyond 86400 after
//   midnight). Times missing at inner stops are interpolated by distance; times are moved forward where
//   needed so that a vehicle leaves no earlier than it arrives and reaches the next stop at least a second
//   after leaving, as the network reader requires. A time earlier than the one before it in the feed is
//   written as it is, so that the network reader refuses the trip.
// - Fares: price and currency of fare_attributes, "transfer" 0 (every GTFS fare is a first-boarding
//   price). A fare rule row needs all five references: a rule without a route is written for every route
//   of its fare's agency, one without an origin or destination for every zone of that agency, and one
//   without "contains" contains its origin.
// - Ids: every table's ids continue after the largest the network holds (from 1), except stops and links
//   (see the options). GTFS ids are strings; Gtfs_Summary maps them to the ids written.
// - On an error the network is left as it was.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/supply_builder.h"

namespace velmora::test
{
struct Gtfs_Options
{
    // The day whose trips are imported: a weekday name ("monday" to "sunday", any case), whose services are
    // those calendar.txt runs on that weekday, whatever their date range; or a date YYYYMMDD, whose services
    // are those calendar.txt runs on its weekday within their date range, with the date's exceptions of
    // calendar_dates.txt.
    std::string service_day = "wednesday";
    // These services instead of service_day, when not empty.
    std::vector<std::string> service_ids;
    // First stop id. 0: the first multiple of 1000 above every node, stop and dock id and above the ids the
    // network reader gives stops and docks as intersections (they follow the largest node id).
    std::int64_t stop_id_base = 0;
    // First transit link id; the walk links follow the transit links. 0: the first multiple of 1000 above
    // every road, transit, walk and bike link id.
    int link_id_base = 0;
    // Zone of the stops, access nodes and locations, added at the projection centre unless the network has
    // it; 0: the next free zone id.
    int zone = 0;
    double access_distance = 30.0; // metres
    // Projection centre in degrees; NaN: the middle of the platforms' bounding box.
    double centre_lat = std::numeric_limits<double>::quiet_NaN();
    double centre_lon = std::numeric_limits<double>::quiet_NaN();
};

struct Gtfs_Summary
{
    std::set<std::string> services;
    double centre_lat = 0.0;
    double centre_lon = 0.0;
    int zone = 0;
    // GTFS ids to the ids written (an agency without agency_id under "").
    std::map<std::string, int> agencies;
    std::map<std::string, std::int64_t> routes;
    std::map<std::string, std::int64_t> transit_zones;
    std::map<std::string, std::int64_t> fares;
    std::map<std::string, std::int64_t> stops;
    std::map<std::string, std::int64_t> trips;
    // Platform to the location beside it.
    std::map<std::string, int> locations;
    int patterns = 0;
    int transit_links = 0;
    int walk_links = 0;
    int fare_rules = 0;
    int skipped_fare_rules = 0; // standing for no row: a zone of another agency, or an agency without any
    int skipped_trips = 0;      // of the day, with fewer than two stop times
    int interpolated_times = 0; // stop times without times, interpolated
    int adjusted_times = 0;     // stop times moved forward
};

// Adds the feed's day to the network; std::invalid_argument for options that do not fit the network,
// std::runtime_error for a feed that cannot be read (the message names the file and row).
Gtfs_Summary import_gtfs(const std::filesystem::path& feed, const Gtfs_Options& options,
                         Supply_Network& network);

// ---- the parts of the import ----

// The rows of a comma-separated text: a field in double quotes may hold commas, line breaks and doubled
// quotes; unquoted fields are trimmed of spaces; a leading byte-order mark is dropped; lines end with LF,
// CRLF or CR; blank lines are skipped. std::runtime_error for a quote left open.
std::vector<std::vector<std::string>> parse_csv(std::string_view text);

// Seconds after midnight of a GTFS time "H:MM:SS" or "HH:MM:SS" (hours may pass 23); nullopt for an empty
// text; std::invalid_argument for anything else.
std::optional<int> parse_gtfs_time(std::string_view text);

// The basic GTFS route type (0 to 7, 11, 12) of a basic or extended one; std::invalid_argument for a type
// without transit links in the program (air, taxi, ...).
int basic_route_type(int route_type);
} // namespace velmora::test
