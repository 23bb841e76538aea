// The walk, bike and transit links of the supply database; the patterns' links, prior tables and trips with
// the checks of their timetables; the load priors of the patterns.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
// The source path that each RAISE_ERROR in this file reports with its line.
constexpr const char* source_path = "libs/traffic_simulator/Network_DB_Reader_Methods";

using Log = velmora::Velmora_Logging_Interface;
using Intersection = Intersection_Components::Implementations::Intersection_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using Transit_Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;
using Transit_Vehicle_Trip =
    Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using Link_Components::Types::Link_Type_Keys;

// A new link of the network given by a row of `table` (id column `key`): id, direction, type, bearing and
// length; its ends are set by the caller.
Link* add_mm_link(Network_DB_Reader_Implementation& reader, Network_Implementation& network, const char* table,
                  const char* key, std::int32_t id, std::int32_t direction, Link_Type_Keys type,
                  std::int32_t bearing, double length)
{
    // The link is created first and filled field by field; the length column is a double but is
    // kept as a float.
    Link* link = network.create_link();
    link->dbid = id;
    link->direction = direction;
    link->link_type = type;
    link->bearing = bearing;
    link->length = static_cast<float>(length);
    // The link is registered under its row name (table, id column, id), so later messages can name
    // the row it came from.
    reader._add_new_link(link, Network_DB_Reader_Implementation::_row_name(table, key, id));
    return link;
}

// The link leaves upstream, enters downstream and lies in the upstream's zone.
void connect(Link* link, Intersection* upstream, Intersection* downstream)
{
    // Both ends must be non-null here, since the zone is read from the upstream node.
    link->upstream_intersection = upstream;
    link->downstream_intersection = downstream;
    link->zone = upstream->zone;
    // Each end keeps its own list, so a link is reachable both from the node it leaves and from
    // the node it enters.
    upstream->all_outbound_links.push_back(link);
    downstream->all_inbound_links.push_back(link);
}

// Where a walk or bike link's node id is found: as a transit stop, a road node (any intersection by uuid) and
// a micromobility dock.
struct Node_Lookup
{
    // Each of the three pointers is null when the id is not found in that table.
    Intersection* stop;
    Intersection* road;
    Intersection* dock;

    // What the road lookup found: a road node, or the stop or dock numbered after the road nodes.
    std::string road_found;

    // Sums the three non-null tests, giving 0 to 3. For example, an id that is both a stop and a
    // road uuid gives 2, which the caller treats as a naming conflict.
    std::int32_t found() const { return (stop != nullptr) + (road != nullptr) + (dock != nullptr); }
    // Prefers the stop, then the road node, then the dock. Callers use it only after found() is 1,
    // so exactly one is non-null.
    Intersection* node() const { return stop ? stop : (road ? road : dock); }
    // The tables the id was found in: "a transit stop (Transit_Stops) and a road node (Node)".
    std::string tables() const
    {
        std::string text;
        // Joins the found tables with " and ", skipping any that were not found.
        const auto add = [&text](const Intersection* found, const std::string& what) {
            if (!found) return;
            text += (text.empty() ? "" : " and ") + what;
        };
        add(stop, "a transit stop (Transit_Stops)");
        add(road, road_found);
        add(dock, "a micromobility dock (Micromobility_Docks)");
        return text;
    }
};

// Looks up the same id in all three places, so one id can match several tables at once.
Node_Lookup look_up(const Network_Implementation& network, const Types::Network_IO_Maps& maps,
                    std::int32_t id)
{
    // True when the node found by uuid is the very pointer the map files under that node's own
    // dbid.
    const auto in = [](const auto& map, const Intersection* node) {
        Intersection* const* found = node ? map.find(node->dbid) : nullptr;
        return found && *found == node;
    };
    Intersection* const* stop = maps.transit_stop_id_to_ptr.find(id);
    Intersection* const* dock = maps.micromobility_dock_id_to_ptr.find(id);
    // The road lookup searches intersections by uuid, so it can return a stop or dock that the
    // network also holds.
    Intersection* road = network.get_intersection_by_uuid(static_cast<std::uint32_t>(id), true);
    std::string road_found = "a road node (Node)";
    // Renames the road hit when it is really a stop or dock; it still counts in found(). For
    // example, when id 7 is a stop and uuid 7 belongs to stop 12, the text reads "a transit stop
    // (Transit_Stops) and the uuid of transit stop 12".
    if (in(maps.transit_stop_id_to_ptr, road))
        road_found = "the uuid of transit stop " + std::to_string(road->dbid);
    else if (in(maps.micromobility_dock_id_to_ptr, road))
        road_found = "the uuid of dock " + std::to_string(road->dbid);
    // Dereferences the map hits, leaving null where an id is absent.
    return {stop ? *stop : nullptr, road, dock ? *dock : nullptr, road_found};
}

// The table of walk or bike links: the kind the messages name ("Walk" or "Bike"), the table and its id
// column.
struct Link_Table
{
    // Used only in messages, as "Walk link ..." or "Bike link ...".
    const char* kind;
    const char* table;
    const char* key;
};
// Walk and bike links share all reading code, and these two constants hold the only difference:
// the names used for their rows.
constexpr Link_Table walk_table{"Walk", "Transit_Walk", "walk_link"};
constexpr Link_Table bike_table{"Bike", "Transit_Bike", "bike_link"};

// The numeric columns of a walk or bike link.
void check_walk_or_bike(const Link_Table& source, std::int32_t id, double length, int bearing_a,
                        int bearing_b)
{
    // Checks length against the supply length range and both bearings against the bearing range.
    // The row name identifies the failing row in any report.
    velmora::check_ranges(Network_DB_Reader_Implementation::_row_name(source.table, source.key, id),
                          {{"length", length, Supply_Ranges::length},
                           {"bearing_a", double(bearing_a), Supply_Ranges::bearing},
                           {"bearing_b", double(bearing_b), Supply_Ranges::bearing}});
}

// Sets the ends of a walk or bike link from its A (upstream) and B (downstream) node ids, held in the row's
// columns a_column and b_column; an id beyond 32 bits, or a node found in no table or in more than one, stops
// the run, the last two after a report of both ends.
void connect_walk_or_bike(Network_Implementation& network, const Types::Network_IO_Maps& maps,
                          const Link_Table& source, Link* link, std::int64_t a, std::int64_t b,
                          const char* a_column, const char* b_column)
{
    // Narrows a 64-bit node column to a 32-bit id, naming the table, row and column if it does not
    // fit.
    const auto id = [&](std::int64_t node, const char* column) {
        return Network_DB_Reader_Implementation::_transit_id(node, source.table, source.key, link->dbid,
                                                             column);
    };
    // Both ends are looked up before anything is checked, so the warning lines can show all six
    // pointers, whichever end failed.
    const Node_Lookup up = look_up(network, maps, id(a, a_column));
    const Node_Lookup down = look_up(network, maps, id(b, b_column));
    const std::string kind = source.kind;
    const auto nothing = [&](const char* end, const char* column, std::int64_t node)
    {
        std::ostringstream text;
        text << kind << " link " << link->dbid << " to node " << end << " maps to nothing: " << source.table
             << "." << column << " " << node << " is no transit stop, road node or dock";
        return text.str();
    };
    const auto conflict = [&](const char* end, const char* column, std::int64_t node, const Node_Lookup& found)
    {
        std::ostringstream text;
        text << kind << " link's node " << end
             << " maps to multiple node tables (transit, drive, micromobility). Naming conflict! "
             << Network_DB_Reader_Implementation::_row_name(source.table, source.key, link->dbid) << ": "
             << column << " " << node << " is " << found.tables();
        return text.str();
    };
    // Only the first problem found is reported. Conflicts are checked before missing ends, and end
    // A before end B.
    std::string problem;
    if (up.found() > 1)
        problem = conflict("A", a_column, a, up);
    else if (down.found() > 1)
        problem = conflict("B", b_column, b, down);
    else if (up.found() == 0)
        problem = nothing("A", a_column, a);
    else if (down.found() == 0)
        problem = nothing("B", b_column, b);
    if (!problem.empty())
    {
        // The warnings go out before RAISE_ERROR, so the pointers are logged even though the run
        // stops.
        Log::warnStream() << problem;
        Log::warnStream() << "Link ID: " << link->dbid;
        Log::warnStream() << "Node A: " << a;
        Log::warnStream() << "Node B: " << b;
        Log::warnStream() << "upstream1: " << up.stop;
        Log::warnStream() << "upstream2: " << up.road;
        Log::warnStream() << "upstream3: " << up.dock;
        Log::warnStream() << "downstream1: " << down.stop;
        Log::warnStream() << "downstream2: " << down.road;
        Log::warnStream() << "downstream3: " << down.dock;
        RAISE_ERROR(source_path, __LINE__, problem);
    }
    // Reached only when each end matched exactly one table.
    connect(link, up.node(), down.node());
}

// The ERROR lines that name a trip and its pattern, and those of stop i: its link when the pattern has one,
// and its time.
void log_trip(const Transit_Vehicle_Trip& trip)
{
    // trip.pattern is dereferenced without a check, so every trip passed here must have a pattern.
    Log::errorStream() << "Trip ID: " << trip.trip_id;
    Log::errorStream() << "Pattern ID: " << trip.pattern->pattern_id;
}
void log_stop(const Transit_Pattern& pattern, std::size_t i, const char* time_label, std::int32_t time)
{
    Log::errorStream() << "Internal sequence number (0 start): " << i;
    // A trip has one stop more than its pattern has links, so the last stop (i equal to
    // links.size()) has no link to print.
    if (i < pattern.links.size())
        Log::errorStream() << "Link ID: " << pattern.links[i]->dbid;
    Log::errorStream() << time_label << time;
}

// The schedule rows of stops i and j of a trip, as the messages name them.
std::string schedule_rows(const Transit_Vehicle_Trip& trip, std::size_t i, std::size_t j)
{
    std::ostringstream text;
    // "row" when both indexes are the same stop, "rows" when they differ.
    text << "Transit_Trips_Schedule " << (j == i ? "row" : "rows") << " with trip_id " << trip.trip_id
         << " and index " << i;
    if (j != i)
        text << " and " << j;
    return text.str();
}

// Stops the run when stop i and the next one are not in strictly increasing order of the times (`column` of
// the schedule, in seconds after the simulation start).
void check_sequence(const Transit_Vehicle_Trip& trip, const std::vector<std::int32_t>& times, std::size_t i,
                    const char* error, const char* time_label, const char* column)
{
    // Strict order: equal times fail too. For example, times 300 and 300 give "300 is not after
    // 300".
    if (times[i] < times[i + 1])
        return;
    Log::errorStream() << error;
    log_trip(trip);
    log_stop(*trip.pattern, i, time_label, times[i]);
    log_stop(*trip.pattern, i + 1, time_label, times[i + 1]);
    // The message names both schedule rows and the later time that broke the order.
    RAISE_ERROR(source_path, __LINE__,
                error << " " << schedule_rows(trip, i, i + 1) << ": " << column << " " << times[i + 1]
                      << " is not after " << times[i]);
}
} // namespace

// Reads the Transit_Walk, Transit_Bike and Transit_Links tables in that order. The stop, dock,
// node and pattern maps must already be filled, because every end and pattern is looked up in
// them.
void Network_DB_Reader_Implementation::_read_mm_link_data(db_handle& db)
{
    using namespace Link_Components::Types;

    // Each walk row adds two links, direction 0 from from_node to to_node and direction 1 the
    // reverse. Both share the row's id and length, and the counter is incremented once per link.
    LogarithmicCountingLogger walk_links(Log::Log(), 100000, 0);
    _for_each_row<velmora::io::Transit_Walk>(
        db, "Transit_Walk",
        [&](const velmora::io::Transit_Walk& row)
        {
            check_walk_or_bike(walk_table, row.walk_link, row.length, row.bearing_a, row.bearing_b);
            // The forward bearing is bearing_b mod 360. The backward link adds 180; for example,
            // bearing_b 90 gives 90 forward and 270 backward.
            Link* forward = add_mm_link(*this, _network, walk_table.table, walk_table.key, row.walk_link, 0, WALK, row.bearing_b % 360, row.length);
            connect_walk_or_bike(_network, *io_maps_ref, walk_table, forward, row.from_node, row.to_node,
                                 "from_node", "to_node");
            walk_links.increment();
            Link* backward =
                add_mm_link(*this, _network, walk_table.table, walk_table.key, row.walk_link, 1, WALK, (row.bearing_b + 180) % 360, row.length);
            connect_walk_or_bike(_network, *io_maps_ref, walk_table, backward, row.to_node, row.from_node,
                                 "to_node", "from_node");
            walk_links.increment();
        });

    LogarithmicCountingLogger bike_links(Log::Log(), 100000, -1);
    // Copies the dock counts of the link's downstream node into the link's multimodal attributes,
    // after the link has been connected.
    const auto take_dock_counts = [this](const Link* link)
    {
        // Only the first pair of the node's dock counts is read, as (regular, charging).
        const auto [regular, charging] = link->downstream_intersection->dock_counts[0];
        // When neither count is positive, no attributes are created, so bike links that end away
        // from docks get no multimodal entry from this step.
        if (regular <= 0 && charging <= 0)
            return;
        auto& counts = _network.multimodal_links.get_or_create(link->uuid).dock_counts;
        for (auto& count : counts)
        {
            // Only positive counts overwrite. For example, regular 5 and charging 0 set every
            // entry's first value to 5 and leave each second value as it was.
            if (regular > 0)
                count.first = regular;
            if (charging > 0)
                count.second = charging;
        }
    };
    _for_each_row<velmora::io::Transit_Bike>(
        db, "Transit_Bike",
        [&](const velmora::io::Transit_Bike& row)
        {
            check_walk_or_bike(bike_table, row.bike_link, row.length, row.bearing_a, row.bearing_b);
            Link* forward = add_mm_link(*this, _network, bike_table.table, bike_table.key, row.bike_link, 0, BIKEWAY, row.bearing_b % 360, row.length);
            connect_walk_or_bike(_network, *io_maps_ref, bike_table, forward, row.from_node, row.to_node,
                                 "from_node", "to_node");
            // Must come after connect_walk_or_bike, which sets the downstream node read here.
            take_dock_counts(forward);
            bike_links.increment();
            Link* backward =
                add_mm_link(*this, _network, bike_table.table, bike_table.key, row.bike_link, 1, BIKEWAY, (row.bearing_a + 180) % 360, row.length);
            connect_walk_or_bike(_network, *io_maps_ref, bike_table, backward, row.to_node, row.from_node,
                                 "to_node", "from_node");
            take_dock_counts(backward);
            bike_links.increment();
        });

    LogarithmicCountingLogger transit_links(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Links>(
        db, "Transit_Links",
        [&](const velmora::io::Transit_Links& row)
        {
            // Counted before the checks, so a row that fails is still counted.
            transit_links.increment();
            velmora::check_ranges(_row_name("Transit_Links", "transit_link", row.transit_link),
                                  {{"length", row.length, Supply_Ranges::length}});
            // Maps the row's GTFS route type to a link type. An unknown type stops the run before
            // any link is created.
            const auto type = findLinkTypeFromGtfsId(row.type);
            if (!type)
                THROW_EXCEPTION("Transit_Links row with transit_link " << row.transit_link << ": type "
                                                                       << row.type
                                                                       << " is an unknown GTFS type ID");
            // Transit links get only direction 0 and bearing 0. The type is set to the
            // GTFS-derived value once the ends are connected.
            Link* link = add_mm_link(*this, _network, "Transit_Links", "transit_link", row.transit_link, 0, BUS, 0,
                                     row.length);
            // Unlike walk and bike ends, transit link ends must be transit stops. _find_read
            // reports an id missing from the stop map, naming the row and column.
            const auto stop = [&](std::int64_t node, const char* column)
            {
                return _find_read(
                    io_maps_ref->transit_stop_id_to_ptr,
                    _transit_id(node, "Transit_Links", "transit_link", row.transit_link, column),
                    "Transit_Links", "transit_link", row.transit_link, column);
            };
            // The upstream stop is kept for its parking flag.
            Intersection* upstream = stop(row.from_node, "from_node");
            connect(link, upstream, stop(row.to_node, "to_node"));
            link->link_type = *type;
            // Creates the link's multimodal attributes, or reuses existing ones.
            // _add_transit_links_based_on_patterns later requires this pattern to match.
            Multimodal_Link_Attributes& attributes = _network.multimodal_links.get_or_create(link->uuid);
            attributes.pattern = _find_read(io_maps_ref->transit_pattern_id_to_ptr, row.pattern_id,
                                            "Transit_Links", "transit_link", row.transit_link, "pattern_id");
            attributes.first_transit = false;
            attributes.stop_has_parking = upstream->has_parking;
        });
}

// Must run after _read_mm_link_data and after patterns and trips are read. It appends each
// pattern's links in order, sizes the prior matrices, then checks each trip against its pattern
// and files it in its pattern's trip list.
void Network_DB_Reader_Implementation::_add_transit_links_based_on_patterns(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Pattern_Links>(
        db, "Transit_Pattern_Links",
        [&](const velmora::io::Transit_Pattern_Links& row)
        {
            counter.increment();
            Transit_Pattern* pattern = _find_read(io_maps_ref->transit_pattern_id_to_ptr, row.pattern_id,
                                                  "Transit_Pattern_Links", "index", row.index, "pattern_id");
            // Transit links exist only in direction 0, so that is the direction looked up.
            Link* link = _network.get_link_ptr(Types::Link_ID_Dir{row.transit_link, 0}, true);
            if (!link)
                THROW_EXCEPTION("Transit_Pattern_Links row with pattern_id "
                                << row.pattern_id << " and index " << row.index << " names transit_link "
                                << row.transit_link << ", which was not read");
            pattern->links.push_back(link);
            // The rows of a pattern must arrive with indexes 0, 1, 2 and so on, in order. For
            // example, a pattern holding two links that gets index 3 grows to three links; 3 + 1
            // is not 3, so the run stops, saying index 2 comes next.
            if (static_cast<std::size_t>(row.index) + 1 != pattern->links.size())
                RAISE_ERROR(source_path, __LINE__,
                            "The pattern " << pattern->pattern_id << " has an index inconsistency: " << row.index
                                           << " (Transit_Pattern_Links row with pattern_id " << row.pattern_id
                                           << " and index " << row.index << ", where index "
                                           << pattern->links.size() - 1 << " comes next)");
            Multimodal_Link_Attributes* attributes = _network.multimodal_links.find(link->uuid);
            const Transit_Pattern* link_pattern = attributes ? attributes->pattern : nullptr;
            // The pattern given on the Transit_Links row must be the same pattern object as on
            // this row; a link with no attributes counts as "none".
            if (link_pattern != pattern)
            {
                std::ostringstream named;
                if (link_pattern)
                    named << link_pattern->pattern_id;
                else
                    named << "none";
                RAISE_ERROR(source_path, __LINE__,
                            "The pattern link on link table:"
                                << named.str() << " does not match the pattern on the pattern links table: "
                                << pattern->pattern_id);
            }
            // Records the link's position in the pattern. num_links always equals the number of
            // links appended so far.
            attributes->pattern_index = row.index;
            pattern->num_links = row.index + 1;
        });

    // Every pattern gets 24 hourly rows by one column per link, including patterns with no links,
    // which get 0 columns. _read_transit_prior_data relies on these sizes.
    for (Transit_Pattern* pattern : _network.transit_patterns)
    {
        const auto columns = static_cast<matrix<float>::size_type>(pattern->num_links);
        pattern->prior_alpha = matrix<float>(24, columns);
        pattern->prior_beta = matrix<float>(24, columns);
    }

    // Checks that arrivals and departures have the same count n, that n is the pattern's link
    // count plus one, and that num_stops is num_links plus one. For example, a pattern with 4
    // links needs 5 schedule rows. Passing this check also guarantees n is at least 1.
    for (Transit_Vehicle_Trip* trip : _network.transit_vehicle_trips)
    {
        Transit_Pattern& pattern = *trip->pattern;
        const std::vector<std::int32_t>& arrivals = trip->scheduled_arrivals;
        const std::vector<std::int32_t>& departures = trip->scheduled_departures;
        const std::size_t n = arrivals.size();
        if (departures.size() != n || pattern.links.size() + 1 != n ||
            pattern.num_links + 1 != trip->num_stops)
        {
            Log::errorStream() << "Inconsistency between at least two of the following:";
            Log::errorStream()
                << "Number of links of the pattern; number of arrival times, or departure times of the trip!";
            log_trip(*trip);
            Log::errorStream() << "Links sequence size of the pattern: " << pattern.links.size();
            Log::errorStream() << "Arrival times sequence size of the trip: " << n;
            Log::errorStream() << "Departure times sequence size of the trip: " << departures.size();
            RAISE_ERROR(source_path, __LINE__,
                        "Inconsistency between the pattern's links and the trip's stops: Transit_Trips row with "
                        "trip_id "
                            << trip->trip_id << " has " << n << " Transit_Trips_Schedule row(s), its pattern "
                            << pattern.pattern_id << " has " << pattern.links.size()
                            << " Transit_Pattern_Links row(s): a trip stops once more than its pattern has links");
        }

        // After every trip that leaves its first stop no later.
        const auto later = std::upper_bound(pattern.trips.begin(), pattern.trips.end(), departures[0],
                                            [](std::int32_t departure, const Transit_Vehicle_Trip* other)
                                            { return departure < other->scheduled_departures[0]; });
        // upper_bound needs pattern.trips sorted by first departure; inserting there keeps that
        // order, and trips with equal departures stay in reading order.
        pattern.trips.insert(later, trip);

        // Each stop may depart at its arrival time but not before it. Arrivals and departures must
        // each strictly increase from stop to stop.
        for (std::size_t i = 0; i < n; ++i)
        {
            if (departures[i] < arrivals[i])
            {
                Log::errorStream() << "Departure before arrival error!";
                log_trip(*trip);
                log_stop(pattern, i, "Arrival: ", arrivals[i]);
                Log::errorStream() << "Departure: " << departures[i];
                RAISE_ERROR(source_path, __LINE__,
                            "Departure before arrival error! " << schedule_rows(*trip, i, i) << ": departure "
                                                               << departures[i] << " is before arrival "
                                                               << arrivals[i]);
            }
            // The last stop has no next stop to compare with.
            if (i + 1 == n)
                break;
            check_sequence(*trip, arrivals, i, "Arrival sequence timing error!", "Arrival: ", "arrival");
            check_sequence(*trip, departures, i, "Departure sequence timing error!", "Departure: ", "departure");
        }
    }
}

// Must run after _add_transit_links_based_on_patterns, because each row writes one cell of the
// prior matrices sized there. Rows have no id column, so the running count names the row.
void Network_DB_Reader_Implementation::_read_transit_prior_data(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Priors>(
        db, "Transit_Priors",
        [&](const velmora::io::Transit_Priors& row)
        {
            counter.increment();
            // A missing pattern_id stops the run, giving the row's position in the table.
            if (!row.pattern_id)
                THROW_EXCEPTION("Transit_Priors row " << counter.count << " names no pattern_id");
            Transit_Pattern* pattern =
                _find_read(io_maps_ref->transit_pattern_id_to_ptr, row.pattern_id->pattern_id,
                           "Transit_Priors", "position", counter.count, "pattern_id");
            // seq_num must be a column of the pattern's matrices, that is, below its link count.
            velmora::check_ranges(
                _row_name("Transit_Priors", "position", counter.count),
                {{"arrival_hour", row.arrival_hour, {0.0, 23.999}}, // within one of the 24 hours
                 {"seq_num", double(row.seq_num), {0.0, double(pattern->prior_alpha.columns()) - 1.0}},
                 {"cnt", double(row.cnt), Supply_Ranges::population},
                 {"alpha", row.alpha, {0.0, 1.0e6}},
                 {"beta", row.beta, {0.0, 1.0e6}}});
            // The hour is truncated toward zero, so arrival_hour 13.7 fills row 13.
            const auto hour =
                static_cast<matrix<float>::size_type>(static_cast<std::int64_t>(row.arrival_hour));
            const auto sequence =
                static_cast<matrix<float>::size_type>(static_cast<std::int64_t>(row.seq_num));
            // A later row for the same hour and seq_num overwrites an earlier one.
            pattern->prior_alpha(hour, sequence) = static_cast<float>(row.alpha);
            pattern->prior_beta(hour, sequence) = static_cast<float>(row.beta);
        });
}
} // namespace Implementations
} // namespace Network_Components
