// The transit readers of the supply database: agencies with their fleets, fare zones, routes, fares and fare
// rules, patterns, vehicle trips with their schedules, and trip interruptions.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/links/Link_Data.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Rule_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using Transit_Agency = Transit_Agency_Components::Implementations::Transit_Agency_Implementation;
using Transit_Zone = Transit_Agency_Components::Implementations::Transit_Zone_Implementation;
using Transit_Fare = Transit_Agency_Components::Implementations::Transit_Fare_Implementation;
using Transit_Fare_Rule = Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation;
using Transit_Route = Transit_Route_Components::Implementations::Transit_Route_Implementation;
using Transit_Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;
using Transit_Vehicle_Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using Trip_Event = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Event_Implementation;
using Transit_Fleet = Fleet_Components::Implementations::Transit_Fleet_Implementation;
using units::currency::dollar_t;
using units::time::second_t;

// A new object of the network's transit objects.
template <class T>
T* create(Transit_Objects::Owned<T>& objects)
{
    // The owner list takes the object at once, so it is freed with the network's transit objects
    // even if reading throws later.
    objects.emplace_back(velmora::Allocate<T>());
    return objects.back().get();
}

// A capacity times the scale, truncated toward zero.
std::int32_t scaled(std::int32_t capacity, double scale) { return static_cast<std::int32_t>(capacity * scale); }

// The capacities of a route, pattern or trip: places of one vehicle.
void check_capacities(const std::string& row, std::int32_t seated, std::int32_t total, std::int32_t design)
{
    // Each capacity is checked on its own against the allowed range of places; how they relate to
    // each other is checked by the callers.
    velmora::check_ranges(row, {{"seated_capacity", double(seated), Supply_Ranges::places},
                                {"total_capacity", double(total), Supply_Ranges::places},
                                {"design_capacity", double(design), Supply_Ranges::places}});
}

// The seated and standing capacities of a pattern or trip row, scaled; a capacity the row leaves at 0 comes
// from its route or pattern (`parent`). Seats above the total the row gives or takes stop the run with
// `error`, naming the row.
std::pair<std::int32_t, std::int32_t> take_capacities(const std::string& error, const std::string& row,
                                                      std::int32_t row_seated, std::int32_t row_total, float scale,
                                                      const char* parent, std::int32_t parent_seated,
                                                      std::int32_t parent_standing)
{
    // A row capacity of 0 scales to 0, and 0 is read as unset. For example, seated 40 at scale 0.5
    // gives 20, but seated 0 takes the parent's seats.
    float seated = static_cast<float>(row_seated) * scale;
    if (seated <= 0) seated = static_cast<float>(parent_seated);
    const float own_total = static_cast<float>(row_total) * scale;
    // The total falls back to the parent's seats plus standing places. For example, a row total of
    // 0 under a parent with 30 seats and 50 standing places gives 80.
    const float total = own_total > 0 ? own_total : static_cast<float>(parent_seated + parent_standing);
    // The seat count compared here may come from the parent while the total comes from the row, so
    // a row that sets only a small total can still fail.
    if (seated > total)
        THROW_EXCEPTION(error << " " << row << ": seated_capacity " << seated << " exceeds total_capacity "
                              << total << (own_total > 0 ? "" : std::string(", the ") + parent + "'s"));
    // Standing places are taken from the parent unchanged only when the row gives no total. For
    // example, seated 0 with total 100 at scale 0.5 under a parent with 30 seats gives 30 seated
    // and 20 standing.
    const auto standing =
        own_total > 0 ? static_cast<std::int32_t>(total - seated) : parent_standing;
    // The float values are truncated toward zero here, after the comparison, so the comparison
    // uses the scaled values before truncation.
    return {static_cast<std::int32_t>(seated), standing};
}
} // namespace

std::string Network_DB_Reader_Implementation::_row_name(const char* table, const char* key, std::int64_t id)
{
    // This builds the row label that every reader uses in its check and error messages, for
    // example "Transit_Patterns row with pattern_id 7".
    return std::string(table) + " row with " + key + " " + std::to_string(id);
}

std::int32_t Network_DB_Reader_Implementation::_transit_id(std::int64_t id, const char* table,
                                                           const char* key, std::int64_t key_value,
                                                           const char* column)
{
    // The id must fit in 32 bits. For example, 2147483648 is one above the int32 maximum and
    // throws, naming the row by key and key_value.
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        THROW_EXCEPTION(table << " row with " << key << " " << key_value << ": " << column << " " << id
                              << " is outside the 32-bit range");
    return static_cast<std::int32_t>(id);
}

void Network_DB_Reader_Implementation::_check_transit_stop_zones() const
{
    // The smallest stop id of those in an unknown zone, so that the message does not depend on the map's
    // order.
    const Intersection_Components::Implementations::Intersection_Implementation* first = nullptr;
    // The check runs over every transit stop in the id map, so it must come after both the stops
    // and the zones have been read.
    io_maps_ref->transit_stop_id_to_ptr.for_each(
        [&](std::int32_t, const auto* stop)
        {
            // A stop with no_zone, or with a zone the network can find, passes the check.
            if (stop->zone == no_zone || _network.find_zone(stop->zone))
                return;
            // Keeping the smallest dbid makes the reported stop the same whatever order the map
            // visits its stops in.
            if (!first || stop->dbid < first->dbid)
                first = stop;
        });
    // Only one stop is reported, even if several name unknown zones.
    if (first)
        THROW_EXCEPTION("Transit_Stops row with stop_id " << first->dbid << " names zone " << first->zone
                                                          << ", which is not in the Zone table");
}

// Each overload frees with velmora::Free, matching the velmora::Allocate inside create.
void Transit_Deleter::operator()(Transit_Agency* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Zone* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Fare* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Fare_Rule* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Route* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Pattern* object) const { velmora::Free(object); }
void Transit_Deleter::operator()(Transit_Vehicle_Trip* object) const { velmora::Free(object); }

void Network_DB_Reader_Implementation::_read_transit_agency_data(db_handle& db)
{
    // Only the list of agency pointers is reset; the owned objects added by create stay in
    // transit_objects.agencies.
    _network.transit_agencies.clear();
    // The counter's count gives each agency its index.
    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Agencies>(db, "Transit_Agencies", [&](const velmora::io::Transit_Agencies& row) {
        counter.increment();
        Transit_Agency* agency = create(_network.transit_objects.agencies);
        // Every agency gets its own fleet object, initialized before any other reader uses the
        // agency.
        agency->fleet = std::make_unique<Transit_Fleet>();
        agency->fleet->_Initialize();
        agency->index = counter.count;
        agency->agency_id = row.agency_id;
        // A repeated agency_id makes the map point at the later agency, while both agencies stay
        // in transit_agencies.
        io_maps_ref->transit_agency_id_to_ptr.insert_or_assign(row.agency_id, agency);
        _network.transit_agencies.push_back(agency);
    });
}

void Network_DB_Reader_Implementation::_read_transit_zone_data(db_handle& db)
{
    // Zones hang from agencies, so this reader must run after _read_transit_agency_data, or every
    // zone's agency lookup fails.
    for (Transit_Agency* agency : _network.transit_agencies) agency->zones.clear();
    LogarithmicCountingLogger counter(Log::Log(), 1, -1);
    _for_each_row<velmora::io::Transit_Zones>(db, "Transit_Zones", [&](const velmora::io::Transit_Zones& row) {
        counter.increment();
        // _find_read resolves agency_id through the map and is given the table, key and column
        // names to name the row.
        Transit_Agency* agency = _find_read(io_maps_ref->transit_agency_id_to_ptr, row.agency_id, "Transit_Zones",
                                           "transit_zone_id", row.transit_zone_id, "agency_id");
        Transit_Zone* zone = create(_network.transit_objects.zones);
        zone->zone_id = row.transit_zone_id;
        zone->agency = agency;
        io_maps_ref->transit_zone_id_to_ptr.insert_or_assign(row.transit_zone_id, zone);
        // A zone's index is its 0-based position among its own agency's zones, not in the whole
        // table; the fare matrix uses it as the row or column.
        zone->index = static_cast<std::int32_t>(agency->zones.size());
        agency->zones.push_back(zone);
    });
}

void Network_DB_Reader_Implementation::_read_transit_route_data(db_handle& db)
{
    // Routes need agencies, and fare rules, patterns and trips need routes, so this reader must
    // run before those.
    _network.transit_routes.clear();
    LogarithmicCountingLogger counter(Log::Log(), 10, -1);
    _for_each_row<velmora::io::Transit_Routes>(db, "Transit_Routes", [&](const velmora::io::Transit_Routes& row) {
        counter.increment();
        Transit_Agency* agency = _find_read(io_maps_ref->transit_agency_id_to_ptr, row.agency_id, "Transit_Routes",
                                           "route_id", row.route_id, "agency_id");
        // Routes are found by their full id: a second row with an id already read would take the first one's place.
        if (Transit_Route* const* earlier = io_maps_ref->transit_route_id_to_ptr.find(row.route_id))
            THROW_EXCEPTION("Transit_Routes: route id " << row.route_id << " of row " << counter.count
                                                        << " collides with route id " << (*earlier)->route_id
                                                        << " of row " << (*earlier)->index);
        // This label is reused by both range checks below.
        const std::string name = _row_name("Transit_Routes", "route_id", row.route_id);
        // The route's links take their type from the same GTFS codes.
        if (!Link_Components::Types::findLinkTypeFromGtfsId(row.type))
            THROW_EXCEPTION(name << ": type " << row.type << " is an unknown GTFS type ID");
        // These checks come first, so a bad capacity throws before any route object is created.
        check_capacities(name, row.seated_capacity, row.total_capacity, row.design_capacity);
        // Patterns and trips take the route's capacities: a route must carry someone.
        velmora::check_ranges(
            name, {{"total_capacity", double(row.total_capacity), {1.0, Supply_Ranges::places.high}}});
        // The seats are compared with the total before scaling, so standing places are never
        // negative before they are scaled.
        if (row.seated_capacity > row.total_capacity)
            THROW_EXCEPTION("Transit_Routes row with route_id "
                            << row.route_id << ": seated_capacity " << row.seated_capacity
                            << " exceeds total_capacity " << row.total_capacity);
        Transit_Route* route = create(_network.transit_objects.routes);
        route->route_id = row.route_id;
        route->index = counter.count;
        route->agency = agency;
        route->type = row.type;
        route->seated_capacity = row.seated_capacity;
        // Standing places are the unscaled total minus the seats; the route keeps these two values
        // and not the total.
        route->standing_capacity = row.total_capacity - row.seated_capacity;
        // Each part is truncated on its own. For example, 30 seated and 45 standing at scale 0.25
        // give 7 and 11, so their sum can fall below the scaled total.
        if (_settings.scale_traffic_flow_to_demand)
        {
            route->seated_capacity = scaled(route->seated_capacity, _settings.traffic_scale_factor);
            route->standing_capacity = scaled(route->standing_capacity, _settings.traffic_scale_factor);
        }
        // The duplicate check above ensures this only ever inserts a new id.
        io_maps_ref->transit_route_id_to_ptr.insert_or_assign(row.route_id, route);
        _network.transit_routes.push_back(route);
    });
}

void Network_DB_Reader_Implementation::_read_transit_fare_data(db_handle& db)
{
    // The zone count must already be final, so zones must be read before fares.
    for (Transit_Agency* agency : _network.transit_agencies)
    {
        agency->fares.clear();
        const auto zones = agency->zones.size();
        // The matrix is zones by zones, indexed by the zones' per-agency indices, and starts at 0
        // dollars for every pair no rule sets.
        agency->zone_fares.resize({zones, zones}, dollar_t(0.0f));
    }

    // Fares are counted across all agencies, so fare->index is a position in the whole table, not
    // within one agency.
    LogarithmicCountingLogger fares(Log::Log(), 100, -1);
    _for_each_row<velmora::io::Transit_Fare_Attributes>(
        db, "Transit_Fare_Attributes", [&](const velmora::io::Transit_Fare_Attributes& row) {
            fares.increment();
            Transit_Agency* agency = _find_read(io_maps_ref->transit_agency_id_to_ptr, row.agency_id,
                                               "Transit_Fare_Attributes", "fare_id", row.fare_id, "agency_id");
            velmora::check_ranges(_row_name("Transit_Fare_Attributes", "fare_id", row.fare_id),
                                  {{"price", row.price, Supply_Ranges::price},
                                   {"transfer", double(row.transfer), {-1.0, 100.0}},
                                   {"transfer_duration", row.transfer_duration, Supply_Ranges::day_second}});
            Transit_Fare* fare = create(_network.transit_objects.fares);
            fare->fare_id = row.fare_id;
            fare->index = static_cast<std::uint32_t>(fares.count);
            fare->agency = agency;
            // The price passes through float before it becomes dollars.
            fare->price = dollar_t(static_cast<float>(row.price));
            fare->currency = row.currency;
            fare->payment_method = row.payment_method;
            fare->transfer = row.transfer;
            fare->transfer_duration = second_t(static_cast<float>(row.transfer_duration));
            io_maps_ref->transit_fare_id_to_ptr.insert_or_assign(row.fare_id, fare);
            agency->fares.push_back(fare);
        });

    LogarithmicCountingLogger rules(Log::Log(), 100, -1);
    _for_each_row<velmora::io::Transit_Fare_Rules>(
        db, "Transit_Fare_Rules", [&](const velmora::io::Transit_Fare_Rules& row) {
            rules.increment();
            // Rules have no id of their own, so their read position serves as their map key and
            // names them in error messages.
            const std::int32_t index = rules.count;
            if (!row.fare_id) THROW_EXCEPTION("Transit_Fare_Rules row " << index << " names no fare_id");
            // An empty zone column gives nullptr, which means the rule does not restrict that
            // zone. A zone that is named must be known from Transit_Zones.
            const auto zone = [&](const std::shared_ptr<velmora::io::Transit_Zones>& record,
                                  const char* column) -> Transit_Zone* {
                if (!record) return nullptr;
                return _find_read(io_maps_ref->transit_zone_id_to_ptr, record->transit_zone_id, "Transit_Fare_Rules",
                                 "position", index, column);
            };
            Transit_Fare* fare = _find_read(io_maps_ref->transit_fare_id_to_ptr, row.fare_id->fare_id,
                                           "Transit_Fare_Rules", "position", index, "fare_id");
            // The route is optional in the same way. When it is named, routes must already be
            // read.
            Transit_Route* route = row.route_id ? _find_read(io_maps_ref->transit_route_id_to_ptr,
                                                            row.route_id->route_id, "Transit_Fare_Rules",
                                                            "position", index, "route_id")
                                                : nullptr;
            Transit_Zone* origin = zone(row.origin, "origin");
            Transit_Zone* destination = zone(row.destination, "destination");
            Transit_Zone* contains = zone(row.contains, "contains");

            Transit_Fare_Rule* rule = create(_network.transit_objects.fare_rules);
            rule->index = index;
            rule->fare = fare;
            rule->route = route;
            rule->origin = origin;
            rule->destination = destination;
            rule->contains = contains;
            // The position is unique for each row, so every rule gets its own map entry.
            io_maps_ref->transit_fare_rule_id_to_ptr.insert_or_assign(index, rule);
            fare->rules.push_back(rule);
            // Only rules that give both an origin and a destination fill the matrix. A later rule
            // for the same pair overwrites the earlier price.
            if (origin && destination)
            {
                Transit_Agency* agency = fare->agency;
                // The agency comes from the fare, not from the zones, so the zones' indices are
                // used as they stand in that agency's matrix.
                agency->zone_fares(static_cast<std::uint64_t>(origin->index),
                                   static_cast<std::uint64_t>(destination->index)) = fare->price;
                // A single origin and destination rule switches the agency to zone-based fares,
                // and the boarding-based tables below are then skipped for it.
                agency->zone_based = true;
            }
        });

    Log::info("Constructing boarding-based fare data for agencies");
    for (Transit_Agency* agency : _network.transit_agencies)
    {
        // The boarding tables are built only for agencies with no zone pair rule.
        if (agency->zone_based) continue;
        const std::size_t count = agency->fares.size();
        // Both tables are sized to the agency's fare count, and -1 marks a transfer slot that no
        // fare fills.
        agency->boarding_fares.resize(count, dollar_t(-1.0f));
        agency->transfer_durations.resize(count, second_t(-1.0f));
        for (const Transit_Fare* fare : agency->fares)
        {
            // A transfer number picks a slot in the tables, so it must lie in 0 to count - 1. For
            // example, an agency with 3 fares accepts transfer numbers 0, 1 and 2.
            if (fare->transfer < 0 || static_cast<std::size_t>(fare->transfer) >= count)
                THROW_EXCEPTION("Transit_Fare_Attributes row with fare_id "
                                << fare->fare_id << " has transfer number " << fare->transfer << "; agency "
                                << agency->agency_id << " has " << count << " fares, so it must lie in 0 to "
                                << count - 1);
            const auto transfer = static_cast<std::size_t>(fare->transfer);
            // Two fares with the same transfer number leave the later one in the slot.
            agency->boarding_fares[transfer] = fare->price;
            agency->transfer_durations[transfer] = fare->transfer_duration;
        }
        // Each boarding pays its increment over the fare paid before it.
        for (std::size_t i = count; i-- > 1;)
        {
            // The loop runs from the last slot down to 1, so slot i - 1 still holds its full price
            // when slot i subtracts it. For example, 2.5, 3.0 and 3.0 become 2.5, 0.5 and 0.0.
            agency->boarding_fares[i] =
                dollar_t(agency->boarding_fares[i].value() - agency->boarding_fares[i - 1].value());
            // A falling full price, or a slot that no fare filled, makes an increment or a
            // duration negative. Slot 0 is not checked here.
            if (agency->boarding_fares[i].value() < 0 || agency->transfer_durations[i].value() < 0)
                THROW_EXCEPTION("Error in boarding based fare logic for agency: " << agency->agency_id
                                                                                  << " and transfer number: " << i);
        }
    }
}

void Network_DB_Reader_Implementation::_read_transit_pattern_data(db_handle& db)
{
    _network.transit_patterns.clear();
    // Without demand scaling the factor is 1, so row capacities pass through unchanged.
    const float scale =
        _settings.scale_traffic_flow_to_demand ? static_cast<float>(_settings.traffic_scale_factor) : 1.0f;
    LogarithmicCountingLogger counter(Log::Log(), 100, -1);
    _for_each_row<velmora::io::Transit_Patterns>(db, "Transit_Patterns", [&](const velmora::io::Transit_Patterns& row) {
        counter.increment();
        // Patterns must be read after routes, because each pattern takes its fallback capacities
        // from its route, which are already scaled.
        Transit_Route* route = _find_read(io_maps_ref->transit_route_id_to_ptr, row.route_id, "Transit_Patterns",
                                         "pattern_id", row.pattern_id, "route_id");
        check_capacities(_row_name("Transit_Patterns", "pattern_id", row.pattern_id), row.seated_capacity,
                         row.total_capacity, row.design_capacity);
        Transit_Pattern* pattern = create(_network.transit_objects.patterns);
        // The pattern is initialized before its fields are set, so this call cannot overwrite the
        // values assigned below.
        pattern->Pattern_Initialize();
        pattern->pattern_id = row.pattern_id;
        pattern->index = counter.count;
        pattern->route = route;

        // Capacities the row leaves at 0 come from the route.
        const auto [seated, standing] =
            take_capacities("total_capacity < seated_capacity for pattern " + std::to_string(row.pattern_id),
                            _row_name("Transit_Patterns", "pattern_id", row.pattern_id), row.seated_capacity,
                            row.total_capacity, scale, "route", route->seated_capacity, route->standing_capacity);
        // Trips later fall back to these values, so trips must be read after patterns.
        pattern->seated_capacity = seated;
        pattern->standing_capacity = standing;

        io_maps_ref->transit_pattern_id_to_ptr.insert_or_assign(row.pattern_id, pattern);
        _network.transit_patterns.push_back(pattern);
    });
}

void Network_DB_Reader_Implementation::_read_transit_vehicle_trip_data(db_handle& db)
{
    _network.transit_vehicle_trips.clear();
    const float scale =
        _settings.scale_traffic_flow_to_demand ? static_cast<float>(_settings.traffic_scale_factor) : 1.0f;
    // Times the transit simulation has not reached yet.
    const std::int32_t after_end = static_cast<std::int32_t>(_settings.ending_time_hh_mm) + 1;

    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Trips>(db, "Transit_Trips", [&](const velmora::io::Transit_Trips& row) {
        counter.increment();
        Transit_Pattern* pattern = _find_read(io_maps_ref->transit_pattern_id_to_ptr, row.pattern_id, "Transit_Trips",
                                             "trip_id", row.trip_id, "pattern_id");
        check_capacities(_row_name("Transit_Trips", "trip_id", row.trip_id), row.seated_capacity,
                         row.total_capacity, row.design_capacity);
        Transit_Vehicle_Trip* trip = create(_network.transit_objects.vehicle_trips);
        trip->trip_id = row.trip_id;
        trip->index = counter.count;
        trip->direction = row.dir;
        trip->pattern = pattern;
        // A trip with no Transit_Trip_Mods row keeps this window: from 0 to a time past the end of
        // the run.
        trip->interruption_begin = 0;
        trip->interruption_end = after_end;
        trip->interruption_pending = true;
        // Each trip owns one event object, which points back to its trip. The interruption reader
        // loads an event only for trips that have a mods row.
        trip->interruption_event = velmora::Allocate<Trip_Event>();
        trip->interruption_event->trip = trip;

        // Capacities the row leaves at 0 come from the pattern.
        const auto [seated, standing] = take_capacities(
            "Total capacity must be greater than seated capacity!", _row_name("Transit_Trips", "trip_id", row.trip_id),
            row.seated_capacity, row.total_capacity, scale, "pattern", pattern->seated_capacity,
            pattern->standing_capacity);
        // Trips take from their pattern whatever the row leaves at 0, and a pattern may itself
        // have taken its value from its route.
        trip->seated_capacity = seated;
        trip->standing_capacity = standing;

        io_maps_ref->transit_vehicle_trip_id_to_ptr.insert_or_assign(row.trip_id, trip);
        _network.transit_vehicle_trips.push_back(trip);
    });

    // Schedule rows of one trip come in index order; rows of different trips may interleave.
    const auto start = static_cast<std::int32_t>(_settings.starting_time_hh_mm);
    // Schedule rows need trips, so this pass comes after the trip loop above.
    LogarithmicCountingLogger schedule(Log::Log(), 1000, -1);
    _for_each_row<velmora::io::Transit_Trips_Schedule>(
        db, "Transit_Trips_Schedule", [&](const velmora::io::Transit_Trips_Schedule& row) {
            schedule.increment();
            // The per-stop vectors grow by one entry per schedule row, so every trip's vectors
            // stay the same length.
            Transit_Vehicle_Trip* trip = _find_read(io_maps_ref->transit_vehicle_trip_id_to_ptr, row.trip_id,
                                                   "Transit_Trips_Schedule", "index", row.index, "trip_id");
            velmora::check_ranges("Transit_Trips_Schedule row with trip_id " + std::to_string(row.trip_id) +
                                      " and index " + std::to_string(row.index),
                                  {{"arrival", row.arrival, Supply_Ranges::run_second},
                                   {"departure", row.departure, Supply_Ranges::run_second}});
            // Times are stored relative to the run's start. For example, with a start of 3600, an
            // arrival of 3900 is stored as 300.
            trip->scheduled_arrivals.push_back(static_cast<std::int32_t>(static_cast<float>(row.arrival - start)));
            // Actual times start at after_end, a time the run never reaches, so a stop not yet
            // served can be told from one that has been served.
            trip->actual_arrivals.push_back(after_end);
            trip->scheduled_departures.push_back(
                static_cast<std::int32_t>(static_cast<float>(row.departure - start)));
            trip->actual_departures.push_back(after_end);
            // Each counter series gets a zero slot for the new stop.
            for (auto& counters : trip->stop_counters) counters.push_back(0);
            trip->stop_values.push_back(0.0f);
            // num_stops is the count of rows read so far for this trip.
            trip->num_stops = static_cast<std::int32_t>(trip->scheduled_arrivals.size());
            // The index must equal the count minus one. For example, a trip's third row must have
            // index 2; a row with index 3 there throws, as does a missing or repeated index.
            if (row.index + 1 != trip->num_stops)
                THROW_EXCEPTION("The trip "
                                << trip->trip_id << " has an index inconsistency: Transit_Trips_Schedule "
                                << "row with trip_id " << row.trip_id << " has index " << row.index
                                << " where " << trip->num_stops - 1 << " comes next");
        });
}

void Network_DB_Reader_Implementation::_read_transit_vehicle_trip_interruption_data(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);
    _for_each_row<velmora::io::Transit_Trip_Mods>(db, "Transit_Trip_Mods", [&](const velmora::io::Transit_Trip_Mods& row) {
        counter.increment();
        // Unlike the other readers, the trip is a foreign key that can be empty, so a row without
        // one is rejected before the lookup.
        if (!row.trip_id) THROW_EXCEPTION("Transit_Trip_Mods row with id " << row.id << " names no trip_id");
        Transit_Vehicle_Trip* trip = _find_read(io_maps_ref->transit_vehicle_trip_id_to_ptr, row.trip_id->trip_id,
                                               "Transit_Trip_Mods", "id", row.id, "trip_id");
        velmora::check_ranges(_row_name("Transit_Trip_Mods", "id", row.id),
                              {{"begin", double(row.begin), Supply_Ranges::run_second},
                               {"end", double(row.end), Supply_Ranges::run_second}});
        // begin equal to end is allowed; only a reversed window throws.
        if (row.begin > row.end)
            THROW_EXCEPTION(_row_name("Transit_Trip_Mods", "id", row.id)
                            << ": begin " << row.begin << " is after end " << row.end);
        // A later row for the same trip overwrites the window set by an earlier one.
        trip->interruption_begin = row.begin;
        trip->interruption_end = row.end;
        // The window ends at sub-iteration 19 of the iteration that holds its end.
        velmora::Revision end;
        // The iteration is the timestep that holds the window's end, in seconds.
        end._iteration = velmora::Time_To_Timestep(second_t(static_cast<float>(row.end)));
        end._sub_iteration = 19;
        // The trip event's conditional is loaded to run at that revision, so the event fires once
        // the window has closed.
        trip->interruption_event->privLoad_Event(
            reinterpret_cast<velmora::Conditional>(&Trip_Event::manage_transit_vehicle_events_in_transit_network_conditional),
            end, Trip_Event::component_manager);
    });
}
} // namespace Implementations
} // namespace Network_Components
