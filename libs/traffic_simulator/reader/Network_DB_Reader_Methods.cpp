/*
 * Builds the simulation network from the supply database. read_network_data first checks the
 * tables that routed trips need, then runs the table readers in a fixed order inside a transaction
 * that it rolls back at the end. Each reader creates intersections, links, movements, zones,
 * locations or parking in the Network_Implementation and files them in its maps, and later readers
 * look up what earlier ones made. Rows are range-checked as they are read; a bad reference or
 * value mostly stops the run naming the table and row, while toll and incident rows on unknown
 * links are warned of and skipped.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "core/Output_Files.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/control/Sensor_Implementation.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Network_DB_Reader_Methods";
// Unit conversions written as exact fractions: mph_per_mps turns metres per second into miles per
// hour, and miles_per_meter and meters_per_mile are inverses of each other.
constexpr float mph_per_mps = 3125.0f / 1397.0f;
constexpr float miles_per_meter = 125.0f / 201168.0f;
constexpr float meters_per_mile = 201168.0f / 125.0f;

using Log = velmora::Velmora_Logging_Interface;
using Intersection = Intersection_Components::Implementations::Intersection_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;
using Types::Link_ID_Dir;
using namespace Link_Components::Types;
using namespace Turn_Movement_Components::Types;

// Every row of Record's table in database order, through query_table with the given label; unlike
// _for_each_row, nothing here catches a row that fails to load.
template <class Record>
velmora::orm::result<Record> read_table(velmora::io::db_handle& db, const std::string& label)
{
    return velmora::io::query_table<void, Record>(db, label, velmora::orm::query<Record>());
}

// A table a run's trips cannot be routed without, and what its lack of rows means to them. A table with a
// need is required by the trips of that need only; one without, by every routed trip (of a run between
// locations, when so marked).
struct Required_Table
{
    const char* table;
    const char* without_rows;
    // When set, the table is checked only for runs that route trips between locations; a run
    // between links skips it.
    bool between_locations_only;
    // Empty: a table without rows stops the start-up at once. Set: its message is stored under
    // that need for _require_rows.
    std::optional<Trip_Need> need;
};
// Checked in this order, so a database with no nodes is reported through the Node table before the
// Link table is looked at.
constexpr Required_Table required_tables[] = {
    {"Node", "the network has no node, so no link can be built and no route found", false, std::nullopt},
    {"Link", "the network has no link, so no route can be found", false, std::nullopt},
    {"Connection", "no turn is allowed between links, so no road route can be found", false,
     Trip_Need::road_turns},
    // No network is read without locations (the location attributes need them), whatever the trips.
    {"Location", "the network has no activity location, so no trip between locations can be routed", true,
     std::nullopt},
    {"Location_Links", "no location reaches a link, so no trip between locations can be routed", true,
     Trip_Need::locations},
};

// Lookups key a link by its database id and its direction, 0 for the ab side of a Link row and 1
// for ba.
Link_ID_Dir link_key(std::uint32_t id, std::uint32_t dir) { return Link_ID_Dir{id, dir}; }

// Plain substring test: "speed_ab" contains both "speed" and "ab", which the override reader
// relies on.
bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Link kinds of the multimodal connections: drive, bike, walk, transit.
enum Link_Kind
{
    DRIVE,
    BIKE_KIND,
    WALK_KIND,
    TRANSIT_KIND,
    NO_KIND
};

// Classifies by the numeric order of the link-type keys: every type from FREEWAY to EXTERNAL is a
// road and every type from LIGHT_RAIL to MONO_RAIL is transit; any other type except BIKEWAY and
// WALK gives NO_KIND, which stops add_multimodal_connections.
Link_Kind kind_of(const Link* link)
{
    const auto type = static_cast<std::int32_t>(link->link_type);
    if (type >= FREEWAY && type <= EXTERNAL) return DRIVE;
    if (type == BIKEWAY) return BIKE_KIND;
    if (type == Link_Components::Types::WALK) return WALK_KIND;
    if (type >= LIGHT_RAIL && type <= MONO_RAIL) return TRANSIT_KIND;
    return NO_KIND;
}

bool is_drive(const Link* link) { return kind_of(link) == DRIVE; }
// Only links built from Restricted_Lanes rows are given a parent.
bool is_restricted_lane(const Link* link) { return link->restricted_lane_parent != nullptr; }

// The largest database id whose internal id, 2 x id + direction, fits a 32-bit signed integer.
constexpr std::int64_t largest_link_id = (std::numeric_limits<std::int32_t>::max() - 1) / 2;

// Two floats are close when they differ by less than one unit in the last place of their sum, or by less than the
// smallest normal float.
bool close(float x, float y)
{
    const float difference = std::fabs(x - y);
    // Example: near 86400 the first bound is about 172800 × 2^-23, roughly 0.02, so an entry
    // ending at 86399.99 counts as reaching 86400. The second bound lets two values near zero,
    // where the first bound shrinks to nothing, still compare equal.
    return difference < std::fabs(x + y) * std::ldexp(1.0f, -23) || difference < std::ldexp(1.0f, -126);
}
} // namespace

// The arguments of the link builder.
struct Network_DB_Reader_Implementation::Link_Description
{
    std::int32_t id;
    std::int32_t lanes;
    // 0 for a row's ab side, 1 for its ba side; a restricted-lane link takes its parent's
    // direction.
    std::int32_t direction;
    std::int32_t upstream_node;
    std::int32_t downstream_node;
    // The ab direction takes the row's bearing_b and the ba direction its bearing_a.
    std::int32_t bearing;
    float capacity; // vehicles per hour, all lanes
    float speed;    // m/s
    std::string type;
    std::int32_t area_type;
    float length; // metres
    // Database id of a counterpart link; 0 or less means none.
    std::int32_t toll_counterpart;
    // Besides linking twins, a parent switches the duplicate and range messages to name the
    // Restricted_Lanes row.
    Link* parent; // restricted-lane links only
};

// Opens the named SQLite file and hands it to the overload that does all the reading.
void Network_DB_Reader_Implementation::read_network_data(const Supply_Reader_Settings& settings)
{
    Log::infoStream() << "Open database: " << ::quoted(settings.database_name) << "...";
    auto db = velmora::io::open_sqlite_database(settings.database_name);
    read_network_data(db, settings);
}

void Network_DB_Reader_Implementation::read_network_data(db_handle& db, const Supply_Reader_Settings& settings)
{
    // Every reader called below reads the settings from this copy, so they must be stored before
    // any of them runs.
    _settings = settings;
    // The reading writes nothing: the transaction ends without a commit.
    velmora::orm::transaction transaction(*db);
    Log::info("done.");

    // Every required table must exist. One without rows stops the start-up here when every routed trip needs
    // it; otherwise it is recorded for _require_rows.
    _rowless_tables = {};
    // With no routed trips no table is required or checked here, and _require_rows then passes for
    // every need.
    if (_settings.routed_trips != Routed_Trips::none)
        for (const Required_Table& required : required_tables)
        {
            // Location and Location_Links are marked between_locations_only: a run routing between
            // links skips them.
            if (required.between_locations_only && _settings.routed_trips != Routed_Trips::between_locations)
                continue;
            // Existence is required for every listed table before its rows are counted.
            velmora::io::require_table(db, required.table);
            if (velmora::io::has_rows(db, required.table)) continue;
            std::ostringstream message;
            message << "Table " << required.table << " of supply database "
                    << ::quoted(db->name()) << " has no rows: " << required.without_rows;
            // Node, Link and Location have no need, so an empty one stops the start-up here;
            // Connection and Location_Links are only recorded.
            if (!required.need) THROW_EXCEPTION(message.str());
            _rowless_tables[static_cast<std::size_t>(*required.need)] = message.str();
        }

    // Later tables refer to objects that earlier ones created: links need intersections, turns need links.
    if (_settings.multimodal_routing)
    {
        // Agencies, fare zones, routes, fares and micromobility agencies come before the nodes
        // because stops and docks, read with the nodes, resolve their agency and fare zone through
        // them.
        _read_transit_agency_data(db);
        _read_transit_zone_data(db);
        _read_transit_route_data(db);
        _read_transit_fare_data(db);
        _read_micromobility_agency_data(db);
    }
    // Creates the road nodes and, with multimodal routing, the stops and docks as intersections
    // too.
    _read_intersection_data(db);
    if (_settings.multimodal_routing)
    {
        // Patterns and vehicle trips need the stops just created as intersections.
        _read_transit_pattern_data(db);
        _read_transit_vehicle_trip_data(db);
        if (_settings.multimodal_trip_interruption_scenario) _read_transit_vehicle_trip_interruption_data(db);
    }
    // Road links need their nodes; restricted-lane links, read in the same call, need their parent
    // links.
    _read_link_data(db);
    if (_settings.multimodal_routing)
    {
        // Walk, bike and transit links come after the road links, and the pattern links after
        // those.
        _read_mm_link_data(db);
        _add_transit_links_based_on_patterns(db);
        if (_settings.real_time_load_estimation) _read_transit_prior_data(db);
    }
    // Tolls attach to links, so they follow every reader that creates links.
    _read_toll_data(db);
    // Must precede _read_zone_data, which points each zone at a grid bus and a provider by their
    // positions in the lists filled here.
    _read_electricity_data(db);
    // Movements need every link, multimodal ones included, since add_multimodal_connections pairs
    // all of an intersection's links.
    _read_turn_movement_data(db);
    // Zones come after the links because this reader sets each link's zone index and adds road
    // lengths to the zones.
    _read_zone_data(db);
    // Needs the zones just read to check the stops' zone ids.
    if (_settings.multimodal_routing) _check_transit_stop_zones();
    // Fills land_use_by_value, which the location reader consults when it cannot allocate a land
    // use.
    _read_land_use_data(db);
    // Locations need their zones and, with multimodal routing, their walk and bike links.
    _read_activity_location_data(db);
    _read_pocket_data(db);
    if (_settings.fix_connectivity_penetration_rate_cv)
    {
        _read_traffic_incidents_data(db);
        _read_rsu_data(db);
    }
    // Parking needs links, zones and locations, and ends by computing zone and location average
    // costs.
    _read_parking_data(db);
    // Charging stations are placed at locations and in zones, so they are read after both.
    if (_settings.EV_charging) _read_EV_charging_data(db);
    // Pruning runs after every reader that attaches links to intersections and renumbers the
    // survivors' internal_id.
    if (!_settings.multimodal_network_input) prune_isolated_intersections();
    transaction.rollback();
}

void Network_DB_Reader_Implementation::_require_rows(Trip_Need need) const
{
    // The message stored at start-up for this need; it is empty when the table had rows or when
    // the run routes no trips.
    const std::string& rowless = _rowless_tables[static_cast<std::size_t>(need)];
    if (!rowless.empty()) THROW_EXCEPTION(rowless);
}

void Network_DB_Reader_Implementation::add_default_control(Intersection* intersection)
{
    using namespace Intersection_Control_Components::Implementations;
    // A default-controlled intersection gets type 0 and one control plan running from second 0 to
    // 86400.
    intersection->intersection_type = 0;
    auto* control = _network.create_intersection_control(intersection);
    auto plan = std::make_unique<Control_Plan_Implementation>();
    plan->starting_time = 0;
    plan->ending_time = 86400;
    control->control_plan_data_array.push_back(std::move(plan));
    intersection->intersection_control = control;
}

void Network_DB_Reader_Implementation::_read_intersection_data(db_handle& db)
{
    // node_control_flag 0 gives every node, stop and dock a default control plan.
    const bool default_control = _settings.node_control_flag == 0;
    // Starts below any valid id; after the nodes it holds the largest node id, from which stops
    // and docks take their uuids.
    std::int32_t largest_node_id = -1;

    LogarithmicCountingLogger nodes(Log::Log(), 10000, -1);
    for (auto& row : read_table<velmora::io::Node>(db, "Node"))
    {
        nodes.increment();
        // Only the coordinates of a node are range-checked.
        velmora::check_ranges(_row_name("Node", "node", row.node), {{"x", row.x, Supply_Ranges::coordinate},
                                                                    {"y", row.y, Supply_Ranges::coordinate}});
        Intersection* intersection = _network.create_intersection();
        // Road nodes keep their database id as uuid, which build_link looks nodes up by, and as
        // dbid.
        intersection->uuid = row.node;
        intersection->dbid = row.node;
        // The running count from the logger; prune_isolated_intersections may later renumber it to
        // the position in the list.
        intersection->internal_id = nodes.count;
        intersection->x = static_cast<float>(row.x);
        intersection->y = static_cast<float>(row.y);
        // The zone is copied as given; a link takes its zone from its upstream node.
        intersection->zone = row.zone;
        intersection->traffic_model = _settings.traffic_model;
        _network.add_intersection(intersection);
        largest_node_id = std::max(largest_node_id, row.node);
        if (default_control) add_default_control(intersection);
    }
    // Stops and docks exist only in multimodal runs.
    if (!_settings.multimodal_routing) return;

    // Stops and docks share one running index and take ids above the largest node id.
    LogarithmicCountingLogger stops_and_docks(Log::Log(), 10000, -1);
    auto add_stop_or_dock = [&](std::int32_t database_id, double x, double y, std::int32_t zone, bool has_parking) {
        stops_and_docks.increment();
        Intersection* intersection = _network.create_intersection();
        // Example: with nodes up to 5000, the first stop gets uuid 5001 and the docks continue
        // after the last stop, while dbid keeps the id of the stop or dock table.
        intersection->uuid = ++largest_node_id;
        intersection->dbid = database_id;
        // Stops and docks count separately from the nodes, so their internal_id values can repeat
        // a node's until renumbered.
        intersection->internal_id = stops_and_docks.count;
        intersection->x = static_cast<float>(x);
        intersection->y = static_cast<float>(y);
        intersection->zone = zone;
        intersection->has_parking = has_parking;
        _network.add_intersection(intersection);
        if (default_control) add_default_control(intersection);
        return intersection;
    };
    for (auto& row : read_table<velmora::io::Transit_Stops>(db, "Transit_Stops"))
    {
        // _transit_id stops the run when the 64-bit stop id does not fit 32 bits, naming the row.
        const std::int32_t stop_id =
            _transit_id(row.stop_id, "Transit_Stops", "stop_id", row.stop_id, "stop_id");
        velmora::check_ranges(
            _row_name("Transit_Stops", "stop_id", row.stop_id),
            {{"x", row.x, Supply_Ranges::coordinate}, {"y", row.y, Supply_Ranges::coordinate}});
        // Zone 0 in Transit_Stops means no zone and becomes no_zone; other ids are checked against
        // the Zone table after zones are read.
        Intersection* stop = add_stop_or_dock(stop_id, row.x, row.y, row.zone == 0 ? no_zone : row.zone, row.has_parking != 0);
        // The agency must have been read by _read_transit_agency_data, or the run stops naming
        // this row.
        stop->transit_agency = _find_read(io_maps_ref->transit_agency_id_to_ptr, row.agency_id, "Transit_Stops",
                                          "stop_id", row.stop_id, "agency_id");
        if (row.transit_zone_id != 0) // 0: in no fare zone
            stop->fare_zone = _find_read(io_maps_ref->transit_zone_id_to_ptr, row.transit_zone_id, "Transit_Stops",
                                         "stop_id", row.stop_id, "transit_zone_id");
        // Keyed by the 32-bit stop id; a repeated id replaces the earlier stop in the map.
        io_maps_ref->transit_stop_id_to_ptr.insert_or_assign(stop_id, stop);
    }
    for (auto& row : read_table<velmora::io::Micromobility_Docks>(db, "Micromobility_Docks"))
    {
        velmora::check_ranges(_row_name("Micromobility_Docks", "dock_id", row.dock_id),
                              {{"x", row.x, Supply_Ranges::coordinate},
                               {"y", row.y, Supply_Ranges::coordinate},
                               {"regular_docks", double(row.regular_docks), Supply_Ranges::places},
                               {"charging_docks", double(row.charging_docks), Supply_Ranges::places}});
        // Docks reference their zone as an object, null when none, and take no_zone then.
        Intersection* dock = add_stop_or_dock(row.dock_id, row.x, row.y, row.zone ? row.zone->zone : no_zone,
                                              row.has_parking != 0);
        // An agency id that was not read leaves the dock without an agency, whereas a stop with
        // one stops the run.
        if (row.agency_id)
            if (auto* agency = io_maps_ref->micromobility_agency_id_to_ptr.find(row.agency_id->agency_id))
                dock->micromobility_agency = *agency;
        // Every slot of dock_counts gets the same pair of regular and charging dock counts.
        dock->dock_counts.fill({row.regular_docks, row.charging_docks});
        io_maps_ref->micromobility_dock_id_to_ptr.insert_or_assign(row.dock_id, dock);
    }
}

void Network_DB_Reader_Implementation::_add_new_link(Link* link, const std::string& row)
{
    // A link already held under this database id and direction means a second row builds the same
    // link.
    const Link* earlier = _network.get_link_ptr(
        link_key(static_cast<std::uint32_t>(link->dbid), static_cast<std::uint32_t>(link->direction)), true);
    if (!earlier)
    {
        _network._add_link(link);
        return;
    }
    // Names the table the earlier link came from by its kind: walk and bike links from their
    // transit tables, links with a pattern from Transit_Links, links with a parent from
    // Restricted_Lanes, and any other from Link.
    const Multimodal_Link_Attributes* attributes = _network.multimodal_links.find(earlier->uuid);
    const char* table = earlier->link_type == Link_Components::Types::WALK      ? "Transit_Walk"
                        : earlier->link_type == Link_Components::Types::BIKEWAY ? "Transit_Bike"
                        : attributes && attributes->pattern                     ? "Transit_Links"
                        : is_restricted_lane(earlier)                           ? "Restricted_Lanes"
                                                                                : "Link";
    RAISE_ERROR(source_path, __LINE__,
                "Duplicate link added: " << link->dbid << ", " << link->direction << " (" << row
                                         << "; a link of this id and direction was read from " << table << ")");
}

Link* Network_DB_Reader_Implementation::build_link(const Link_Description& link_desc)
{
    // A direction without lanes is not built; the null return tells _read_link_data the direction
    // is missing, and an override aimed at it stops the run.
    if (link_desc.lanes < 1) return nullptr;

    Link* link = _network.create_link();
    link->dbid = link_desc.id;
    link->direction = link_desc.direction;
    link->traffic_model = static_cast<Traffic_Flow_Model_Keys>(_settings.traffic_model);
    link->bearing = link_desc.bearing;

    // Nodes are found by uuid, which for road nodes equals the database node id.
    Intersection* upstream = _network.get_intersection_by_uuid(static_cast<std::uint32_t>(link_desc.upstream_node));
    Intersection* downstream = _network.get_intersection_by_uuid(static_cast<std::uint32_t>(link_desc.downstream_node));
    link->upstream_intersection = upstream;
    link->downstream_intersection = downstream;
    // Each built link sets its downstream node's area type, so the last link read into a node
    // decides it.
    downstream->area_type = link_desc.area_type;

    // Registered before lanes, capacity and length are set, so a duplicate stops the run before
    // this row's other checks.
    _add_new_link(link, link_desc.parent ? "Restricted_Lanes row of link " + std::to_string(link_desc.parent->dbid) +
                                               " dir " + std::to_string(link_desc.parent->direction)
                                         : _row_name("Link", "link", link_desc.id));
    // A link belongs to its upstream node's zone.
    link->zone = upstream->zone;

    // Where a value of the link comes from, for the messages: "link 14 dir 0 (Link.fspd_ab)".
    const auto where = [&link_desc](const char* link_column, const char* restricted_column) {
        std::ostringstream text;
        if (link_desc.parent)
            text << "restricted-lane link " << link_desc.id << " dir " << link_desc.direction << " (Restricted_Lanes."
                 << restricted_column << " of link " << link_desc.parent->dbid << " dir "
                 << link_desc.parent->direction << ")";
        else
            text << "link " << link_desc.id << " dir " << link_desc.direction << " (Link." << link_column << ")";
        return text.str();
    };
    // ab selects the cap_ab or cap_ba column name for the capacity message.
    const bool ab = link_desc.direction == 0;
    const float speed = link_desc.speed;

    // Example: 20 m/s with 6 s intervals gives 120 m, so with the 80 m setting a 100 m link is
    // treated as 120 m; a 150 m link keeps 150.
    const float minimum_length = std::max(_settings.minimum_link_length_meters,
                                          speed * static_cast<float>(_settings.simulation_interval_length_in_second));
    const float provisional_length = link_desc.length >= minimum_length ? link_desc.length : minimum_length;

    link->num_lanes = link->initial_num_lanes = link_desc.lanes;
    link->num_entering_turn_lanes = 0;
    // The row's type string becomes the link type, which picks the default capacity below.
    link->link_type = linkTypeFromString(link_desc.type);

    // Speeds enter the class averages in miles per hour.
    const float speed_mph = speed * mph_per_mps;
    const auto capacity_expressway = static_cast<float>(_settings.capacity_expressway);
    const auto capacity_arterial = static_cast<float>(_settings.capacity_arterial);
    float default_capacity = 0;
    // Picks a default capacity per lane by type and adds the speed to the freeway class (index 0)
    // or the arterial class (index 1), whose averages become link_speed_class_mph.
    switch (link->link_type)
    {
    case FREEWAY:
    case EXPRESSWAY:
    case EXTERNAL:
        default_capacity = capacity_expressway;
        _class_speed_sum[0] += speed_mph;
        ++_class_count[0];
        break;
    case ARTERIAL:
    case LOCAL:
        default_capacity = link->link_type == ARTERIAL ? capacity_arterial : static_cast<float>(_settings.capacity_local);
        _class_speed_sum[1] += speed_mph;
        ++_class_count[1];
        break;
    case ON_RAMP:
    case OFF_RAMP:
        // Slower ramps get lower defaults. Example with the 1900 expressway setting: 20 m/s gives
        // 1800, 10 m/s gives 1600, and 8 m/s takes the arterial value.
        if (speed > 22.352f) default_capacity = capacity_expressway;
        else if (speed > 17.8816f) default_capacity = capacity_expressway - 100;
        else if (speed > 13.4112f) default_capacity = capacity_expressway - 200;
        else if (speed > 8.9408f) default_capacity = capacity_expressway - 300;
        else default_capacity = capacity_arterial;
        break;
    // Walk, bike, transit and other types keep a default of 0, so their capacity comes from the
    // row alone.
    default: break;
    }

    // A table capacity below the type's default is raised to it. Example: 3000 veh/h over 2 lanes
    // on an arterial with a 1600 default gives max(1500, 1600) = 1600 per lane.
    const float capacity_per_lane = std::max(link_desc.capacity / static_cast<float>(link_desc.lanes), default_capacity);
    // Reached only when both the table capacity and the default are 0 or less, as for a walk link
    // with capacity 0.
    if (capacity_per_lane <= 0)
        THROW_EXCEPTION("Capacity cannot be 0 or negative ("
                        << link_desc.capacity << " veh/h; the default capacity of type "
                        << escape_for_message(link_desc.type) << " is " << default_capacity << ") at "
                        << where(ab ? "cap_ab" : "cap_ba", "capacity"));
    // Capacity goes in per lane per second (1600 becomes about 0.44), and jam density from
    // vehicles per mile to vehicles per metre.
    link->_set_traffic_parameters(capacity_per_lane / 3600.0f, _settings.jam_density * miles_per_meter, speed);

    // Reads back the free-flow speed that _set_traffic_parameters stored; the thresholds below
    // compare against that value as stored.
    const float v = link->free_flow_speed;
    // Speed limit: slow the free-flow speed by 10, 7 or 5 by band, truncate, round down to a
    // multiple of 5 and add 5. Examples: 60 gives 50 and then 55; 50 gives 43 and then 45; 30
    // gives 25 and then 30.
    const float slower = v >= 57 ? v - 10 : (v >= 47 ? v - 7 : v - 5);
    const auto whole = static_cast<std::int32_t>(slower);
    link->speed_limit = link->initial_speed_limit = static_cast<float>(whole / 5 * 5 + 5);

    // A second lower bound on length: free-flow speed over the scaled per-lane capacity, converted
    // from miles to metres and divided by the lane count; a smaller traffic_scale_factor raises
    // it.
    const float spacing = v / (capacity_per_lane * static_cast<float>(_settings.traffic_scale_factor)) *
                          meters_per_mile / static_cast<float>(link_desc.lanes);
    link->length = std::max(spacing, provisional_length);
    // Network-wide maximum of free-flow speeds, raised by each built link.
    _network.max_free_flow_speed = std::max(_network.max_free_flow_speed, v);

    // Road links go into both the plain and the all_ link lists of their nodes.
    upstream->outbound_links.push_back(link);
    upstream->all_outbound_links.push_back(link);
    downstream->inbound_links.push_back(link);
    downstream->all_inbound_links.push_back(link);

    // Pooling model only: miles of links with speed limit below 54, at most three lanes and not
    // highway add to the zone's mm density; miles below 30 that are neither highway nor MAJOR add
    // to its pedestrian density. The tests use the raw type string.
    if (_settings.use_TNC_pooling_model)
    {
        const float miles = link->length * miles_per_meter;
        const bool highway = link_desc.type == "FREEWAY" || link_desc.type == "RAMP" || link_desc.type == "EXPRESSWAY";
        if (link->speed_limit < 54 && link_desc.lanes <= 3 && !highway) zone_mm_link_density[link->zone] += miles;
        if (link->speed_limit < 30 && !highway && link_desc.type != "MAJOR") zone_ped_link_density[link->zone] += miles;
    }

    // The counterpart must already be in links_by_db_id, so only a link built before this one is
    // found; the first link under that id is taken.
    if (link_desc.toll_counterpart > 0)
        if (auto* counterparts = _network.links_by_db_id.find(link_desc.toll_counterpart))
            link->toll_counterpart = counterparts->front();

    // Parent and restricted link point at each other, and the parent's twin list is replaced by
    // this link.
    if (link_desc.parent)
    {
        link->restricted_lane_parent = link_desc.parent;
        link->restricted_lane_twins = {link_desc.parent};
        link_desc.parent->restricted_lane_twins = {link};
    }
    // Every built link starts with mode mask 128; the restricted-lane reader may change it.
    link->mode_mask = 128;
    return link;
}

void Network_DB_Reader_Implementation::_read_link_data(db_handle& db)
{
    // Reset so a second read of the network does not add its speeds to the first.
    _class_speed_sum[0] = _class_speed_sum[1] = 0;
    _class_count[0] = _class_count[1] = 0;
    // Overrides by link id, in table order.
    std::multimap<std::int32_t, std::shared_ptr<velmora::io::Link_Overrides>> overrides;
    {
        // Loaded whole before any link is built so each Link row can find its overrides; rows of
        // one link keep table order in the multimap.
        velmora::io::require_table(db, "Link_Overrides");
        velmora::orm::result<velmora::io::Link_Overrides> rows = db->query<velmora::io::Link_Overrides>();
        for (auto it = rows.begin(); it != rows.end(); ++it) overrides.emplace(it->link, it.load());
    }

    // A NULL in an INTEGER column reads as 0, which these columns could hold in earnest.
    std::map<std::int64_t, std::string> null_numbers;
    // Collects the links with a NULL in a column that must hold a number, with the name of that
    // column.
    for (auto& [link, column] : velmora::io::null_values(db, "Link", "link",
                                                         {"node_a", "node_b", "lanes_ab", "cap_ab", "lanes_ba", "cap_ba"}))
        null_numbers.emplace(link, column);

    // A row is a link in one direction or two: room for one each, without the rehashes of a growing map.
    const auto rows = static_cast<std::size_t>(velmora::io::count_table(db, "Link"));
    _network.links.reserve(rows);
    _network.links_by_id_dir.reserve(rows);
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Link>(db, "Link"))
    {
        // Without multimodal network input, walk, bike, ferry and rail rows are left out before
        // counting and checking.
        if (!_settings.multimodal_network_input &&
            (row.type == "WALKWAY" || row.type == "BIKEWAY" || row.type == "FERRY" || row.type == "LIGHTRAIL" ||
             row.type == "HEAVYRAIL"))
            continue;
        counter.increment();
        // A NULL in a required column stops the run before any range check, naming the link and
        // column.
        if (const auto null = null_numbers.find(row.link); null != null_numbers.end())
            THROW_EXCEPTION("Link " << row.link << ": " << null->second << " is missing (NULL)");

        const std::string name = _row_name("Link", "link", row.link);
        // Checked for every row whichever directions it has.
        velmora::check_ranges(name, {{"length", row.length, Supply_Ranges::length},
                                     {"bearing_a", double(row.bearing_a), Supply_Ranges::bearing},
                                     {"bearing_b", double(row.bearing_b), Supply_Ranges::bearing},
                                     {"area_type", double(row.area_type), Supply_Ranges::area_type},
                                     {"lanes_ab", double(row.lanes_ab), Supply_Ranges::lanes},
                                     {"lanes_ba", double(row.lanes_ba), Supply_Ranges::lanes}});
        // A direction without lanes is not built: its speed and capacity are not read.
        if (row.lanes_ab > 0)
            velmora::check_ranges(name, {{"fspd_ab", row.fspd_ab, Supply_Ranges::speed},
                                         {"cap_ab", double(row.cap_ab), Supply_Ranges::road_capacity}});
        if (row.lanes_ba > 0)
            velmora::check_ranges(name, {{"fspd_ba", row.fspd_ba, Supply_Ranges::speed},
                                         {"cap_ba", double(row.cap_ba), Supply_Ranges::road_capacity}});

        const auto length = static_cast<float>(row.length);
        // Both directions come from one row: ab runs node_a to node_b with bearing_b, ba the
        // reverse with bearing_a; either is null when it has no lanes.
        Link* ab = build_link({row.link, row.lanes_ab, 0, row.node_a, row.node_b, row.bearing_b,
                               static_cast<float>(row.cap_ab), static_cast<float>(row.fspd_ab), row.type,
                               row.area_type, length, row.toll_counterpart, nullptr});
        Link* ba = build_link({row.link, row.lanes_ba, 1, row.node_b, row.node_a, row.bearing_a,
                               static_cast<float>(row.cap_ba), static_cast<float>(row.fspd_ba), row.type,
                               row.area_type, length, row.toll_counterpart, nullptr});

        const auto [first, last] = overrides.equal_range(row.link);
        for (auto it = first; it != last; ++it)
        {
            const velmora::io::Link_Overrides& change = *it->second;
            // A field must contain "speed" or "lanes"; anything else stops the run.
            if (!contains(change.field, "speed") && !contains(change.field, "lanes"))
                RAISE_ERROR(source_path, 1141,
                            "Link override field does not match either 'speed' or 'lanes' changes. Field '"
                                << escape_for_message(change.field) << "' is not supported.");
            // Speeds are speed limits (mph or km/h).
            velmora::check_ranges(
                _row_name("Link_Overrides", "link_change_id", change.link_change_id),
                {{"data_value", double(change.data_value),
                  contains(change.field, "lanes") ? Supply_Ranges::lanes : velmora::Value_Range{0.0, 400.0}},
                 {"from_time", double(change.from_time), Supply_Ranges::run_second}});
            // A field containing "ab" goes to the ab link and any other to ba. Example: "speed_ab"
            // targets ab and "lanes_ba" targets ba.
            const bool forward = contains(change.field, "ab");
            Link* target = forward ? ab : ba;
            // An override on a direction without lanes stops the run, naming the override row.
            if (!target)
                THROW_EXCEPTION("Link_Overrides row " << change.link_change_id << ": link " << change.link
                                                      << " has no direction " << (forward ? 0 : 1)
                                                      << " to receive the '"
                                                      << escape_for_message(change.field) << "' override");
            // The record and its start time are appended to parallel lists in table order.
            target->override_records.push_back(it->second);
            target->override_times.push_back(static_cast<std::uint32_t>(change.from_time));
        }
    }

    // Read after every Link row, so any road link can be a parent.
    for (auto& row : read_table<velmora::io::Restricted_Lanes>(db, "Restricted_Lanes"))
    {
        Link* parent = _network.get_link_ptr(link_key(static_cast<std::uint32_t>(row.link),
                                                      static_cast<std::uint32_t>(row.direction)),
                                             true);
        if (!parent)
            RAISE_ERROR(source_path, 1170,
                        "Restricted lanes must use existing links, couldn't find: "
                            << static_cast<std::uint32_t>(row.link)
                            << " dir: " << static_cast<std::uint32_t>(row.direction));
        velmora::check_ranges("Restricted_Lanes row of link " + std::to_string(row.link) + " dir " +
                                  std::to_string(row.direction),
                              {{"lanes", double(row.lanes), {1.0, Supply_Ranges::lanes.high}},
                               {"speed", row.speed, Supply_Ranges::speed},
                               {"capacity", row.capacity, Supply_Ranges::road_capacity}});
        // Example: with the default offset 10000000, link 5 gets restricted id 10000005. The
        // largest allowed id is 1073741823, since 2 × 1073741823 + 1 is the largest 32-bit signed
        // value.
        const std::int64_t restricted_id = std::int64_t{_settings.restricted_lanes_link_id_offset} + row.link;
        if (restricted_id < 0 || restricted_id > largest_link_id)
            THROW_EXCEPTION("Restricted_Lanes row of link "
                            << row.link << " dir " << row.direction << ": restricted_lanes_link_id_offset "
                            << _settings.restricted_lanes_link_id_offset << " + link " << row.link << " = "
                            << restricted_id << " is outside the link id range 0 to " << largest_link_id
                            << " (2 x id + direction must fit a 32-bit signed integer); change the About_Model "
                               "value 'restricted_lanes_link_id_offset'");
        // The restricted link copies its parent's nodes, bearing, area type and length, is typed
        // FREEWAY and has no toll counterpart, so it takes the expressway default and adds to the
        // freeway speed class. A second row on the same link and direction gets the same id and
        // stops the run in _add_new_link.
        Link* restricted = build_link({static_cast<std::int32_t>(restricted_id), row.lanes, row.direction,
                                       parent->upstream_intersection->uuid, parent->downstream_intersection->uuid,
                                       parent->bearing, static_cast<float>(row.capacity),
                                       static_cast<float>(row.speed), "FREEWAY",
                                       parent->downstream_intersection->area_type, parent->length, 0, parent});
        // Rows with use "all_vehicles" keep mask 128; any other use sets 1.
        restricted->mode_mask = row.use == "all_vehicles" ? 128 : 1;
    }

    // A class without links has no average speed.
    for (int c = 0; c < 2; ++c)
        _network.link_speed_class_mph[c] = _class_count[c] > 0 ? _class_speed_sum[c] / _class_count[c] : 0.0f;
}

void Network_DB_Reader_Implementation::_read_toll_data(db_handle& db)
{
    using units::currency::dollar_t;
    using Vehicle_Components::Types::HD_TRUCK;
    using Vehicle_Components::Types::MD_TRUCK;
    // Both truck factors must be present in the settings. With the defaults 1.5 and 2.0, a 2.00
    // toll without truck prices becomes 3.00 and 4.00.
    const float md_factor = getOrThrow(_settings.toll_mdt_hdt_factors, MD_TRUCK, std::string("Missing MDT factor"));
    const float hd_factor = getOrThrow(_settings.toll_mdt_hdt_factors, HD_TRUCK, std::string("Missing HDT factor"));

    // A row on a link the network does not hold is warned of and skipped; rows are named by position.
    std::int64_t position = -1;
    for (auto& row : read_table<velmora::io::Toll_Pricing>(db, "Toll_Pricing"))
    {
        ++position;
        // NULL truck prices are checked as 0, the actual price being derived from the factor
        // below.
        velmora::check_ranges(
            "Toll_Pricing row of link " + std::to_string(row.link) + " dir " + std::to_string(row.dir),
            {{"start_time", double(row.start_time), Supply_Ranges::day_second},
             {"end_time", double(row.end_time), Supply_Ranges::day_second},
             {"price", row.price, Supply_Ranges::price},
             {"md_price", row.md_price.null() ? 0.0 : row.md_price.get(), Supply_Ranges::price},
             {"hd_price", row.hd_price.null() ? 0.0 : row.hd_price.get(), Supply_Ranges::price}});
        Link* link = _skippable_row_link("Toll_Pricing", position, row.link, row.dir);
        if (link == nullptr) continue;
        const auto start = static_cast<float>(row.start_time);
        const auto end = static_cast<float>(row.end_time);
        const auto price = static_cast<float>(row.price);
        const float md_price = row.md_price.null() ? md_factor * price : static_cast<float>(row.md_price.get());
        const float hd_price = row.hd_price.null() ? hd_factor * price : static_cast<float>(row.hd_price.get());
        // Each schedule is sorted again after every entry, so the checks below see it in sorted
        // order.
        link->tolls_by_time.add(start, end, dollar_t(price));
        link->tolls_by_time.sort();
        link->md_truck_tolls_by_time.add(start, end, dollar_t(md_price));
        link->md_truck_tolls_by_time.sort();
        link->hd_truck_tolls_by_time.add(start, end, dollar_t(hd_price));
        link->hd_truck_tolls_by_time.sort();
    }

    // Pairs of link id and direction, one per failing schedule.
    std::vector<std::pair<int, int>> ordering_problems;
    std::vector<std::pair<int, int>> coverage_problems;
    for (Link* link : _network.links)
    {
        for (const Money_By_Time* schedule :
             {&link->tolls_by_time, &link->md_truck_tolls_by_time, &link->hd_truck_tolls_by_time})
        {
            const auto& entries = schedule->entries;
            // A link without entries in a schedule is not checked for that schedule.
            if (entries.empty()) continue;
            bool ordered = true;
            for (std::size_t i = 0; i < entries.size(); ++i)
            {
                // Example: [0, 3600) followed by [3000, 86400) overlaps, and an entry whose start
                // is not below its end also fails.
                if (entries[i].start >= entries[i].end) ordered = false;
                if (i + 1 < entries.size() && entries[i].end > entries[i + 1].start) ordered = false;
            }
            if (!ordered) ordering_problems.emplace_back(link->dbid, link->direction);

            // Coverage walks the entries from 0: each must start where the previous ended, and the
            // last must end at 86400. Example: [0, 3600) and [7200, 86400) leave a gap and fail.
            float covered_to = 0;
            bool covered = true;
            for (const auto& entry : entries)
            {
                if (!close(entry.start, covered_to))
                {
                    covered = false;
                    break;
                }
                covered_to = entry.end;
            }
            // A link is listed once for each of its three schedules that fails, so up to three
            // times.
            if (!covered || !close(covered_to, 86400)) coverage_problems.emplace_back(link->dbid, link->direction);
        }
    }
    // Ordering problems stop the run; coverage problems below are only logged.
    if (!ordering_problems.empty())
    {
        Log::errorStream() << "Toll_Pricing entries for a link should have end>start for each entry and "
                              "should not have any overlap between entries. The following links do not "
                              "meet these requirements: "
                           << to_string_container(ordering_problems, ", ");
        RAISE_ERROR(source_path, 1431, "Fatal inconsistencies found in link dynamic tolls");
    }
    if (!coverage_problems.empty())
    {
        Log::errorStream() << "If provided, the Toll_Pricing entries for a link should span the entire "
                              "period from 00:00:00 (0) to 24:00:00 (86400) without any gaps.";
        Log::errorStream() << "The following links had inconsistencies in their tolling schedules:"
                           << to_string_container(coverage_problems, ", ");
    }
}

void Network_DB_Reader_Implementation::_read_electricity_data(db_handle& db)
{
    // A row that fails is reported and skipped; the running index still counts it.
    auto report = [](const std::exception& e, int line) {
        Log::errorStream() << e.what() << ". error in " << source_path << ", line " << line;
    };

    Log::info("Reading Electric Grid Transmission");
    // Seeded from the settings, so the same seed and row order give the same hourly values in
    // every run.
    std::minstd_rand engine(_settings.electricity_seed);
    std::normal_distribution<double> standard_normal;
    std::int32_t index = 0;
    for (auto& row : read_table<velmora::io::Electricity_Grid_Transmission>(db, "Electricity_Grid_Transmission"))
    {
        try
        {
            auto bus = std::make_unique<Network_Implementation::Grid_Transmission>();
            bus->_id = row.Transmission_Bus_ID;
            bus->_index = index;
            // Each bus gets 24 values around id × 1000 + 20 spread by a normal draw with standard
            // deviation 4; bus 3 gets values near 3020.
            for (int hour = 0; hour < 24; ++hour)
                bus->_hourly_values.push_back(
                    static_cast<float>(bus->_id * 1000.0 + 20 + 4 * standard_normal(engine)));
            _network.grid_transmissions.push_back(std::move(bus));
        }
        catch (const std::exception& e)
        {
            report(e, 1916);
        }
        ++index;
    }

    Log::info("Reading Electricity Provider Data");
    Log::info("\t\tReading Prices");
    // One price row kept until its provider is read.
    struct Price_Row
    {
        std::int32_t end_seconds;
        std::string type;
        float unit_price;
    };
    // Grouped by provider so each provider row can take its prices in one lookup.
    std::map<std::int32_t, std::vector<Price_Row>> prices_by_provider;
    for (auto& row : read_table<velmora::io::Electricity_Provider_Pricing>(db, "Electricity_Provider_Pricing"))
    {
        velmora::check_ranges(_row_name("Electricity_Provider_Pricing", "id", row.id),
                              {{"end_seconds", double(row.end_seconds), Supply_Ranges::day_second},
                               {"unit_price", row.unit_price, Supply_Ranges::price}});
        try
        {
            // Kept in table order; the provider's lists receive them in this order.
            prices_by_provider[row.Provider_ID].push_back({row.end_seconds, row.type, row.unit_price});
        }
        catch (const std::exception& e)
        {
            report(e, 1947);
        }
    }

    Log::info("\t\tReading Providers");
    // Providers number from 0 by row position; _read_zone_data refers to them by position plus
    // one.
    index = 0;
    for (auto& row : read_table<velmora::io::Electricity_Provider>(db, "Electricity_Provider"))
    {
        velmora::check_ranges(_row_name("Electricity_Provider", "Provider_ID", row.Provider_ID),
                              {{"fixed_fee_per_kWh", row.fixed_fee_per_kWh, Supply_Ranges::price}});
        try
        {
            auto provider = std::make_unique<Network_Implementation::Electricity_Provider>();
            provider->_id = row.Provider_ID;
            provider->_index = index;
            provider->_name = row.name;
            provider->_fixed_fee_per_kWh = row.fixed_fee_per_kWh;
            // A provider without pricing rows gets empty price lists.
            const auto found = prices_by_provider.find(row.Provider_ID);
            if (found != prices_by_provider.end())
                for (const Price_Row& price : found->second)
                {
                    provider->_end_seconds.push_back(price.end_seconds);
                    // The type text becomes a pricing-type key, kept parallel to end_seconds and
                    // unit_prices.
                    provider->_pricing_types.push_back(
                        Electricity_Provider_Components::Types::electricity_pricing_type_from_string(price.type));
                    provider->_unit_prices.push_back(price.unit_price);
                }
            _network.electricity_providers.push_back(std::move(provider));
        }
        catch (const std::exception& e)
        {
            report(e, 1981);
        }
        ++index;
    }
}

void Network_DB_Reader_Implementation::_read_turn_movement_data(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, -1);

    // Movement ids keep the low 32 bits of "conn": two connections that share them would be confused.
    std::unordered_map<std::int32_t, std::uint64_t> conn_by_movement_id;
    // Room for a movement per row, without the rehashes of growing maps.
    const auto rows = static_cast<std::size_t>(velmora::io::count_table(db, "Connection"));
    conn_by_movement_id.reserve(rows);
    _network.turn_movements.reserve(rows);
    _network.all_turn_movements.reserve(rows);
    _network.turns_by_link_pair.reserve(rows);
    _network.all_turns_by_link_pair.reserve(rows);
    // Rows come in table order; movements are numbered in that order.
    for (auto& row : read_table<velmora::io::Connect>(db, "Connect"))
    {
        // Its INTEGER columns; speed, a REAL nothing reads, may be NULL.
        velmora::check_ranges(_row_name("Connection", "conn", static_cast<std::int64_t>(row.conn)),
                              {{"penalty", double(row.penalty), Supply_Ranges::day_second},
                               {"capacity", double(row.capacity), Supply_Ranges::road_capacity},
                               {"in_high", double(row.in_high), Supply_Ranges::lanes},
                               {"out_high", double(row.out_high), Supply_Ranges::lanes}});
        const Link_ID_Dir from_key = link_key(row.link, row.dir);
        // An unknown link stops the run naming the connection and its link, dir columns.
        Link* from =
            _row_link("Connection", "with conn " + std::to_string(row.conn), "link, dir", row.link, row.dir);
        // A from link without a downstream node is warned of and skipped, as is a to link without
        // an upstream node below.
        if (!from->downstream_intersection)
        {
            Log::warnStream() << "from link doesn't have a downstream intersection" << from_key.hash_key();
            continue;
        }
        const Link_ID_Dir to_key = link_key(row.to_link, static_cast<std::uint32_t>(row.to_dir));
        Link* to = _row_link("Connection", "with conn " + std::to_string(row.conn), "to_link, to_dir",
                             to_key.id, to_key.dir);
        if (!to->upstream_intersection)
        {
            Log::warnStream() << "to link doesn't have a upstream intersection" << to_key.hash_key();
            continue;
        }
        // The connection must turn at one node: the from link's downstream end is the to link's
        // upstream end.
        if (from->downstream_intersection != to->upstream_intersection)
            RAISE_ERROR(source_path, 1537, "Connection " << row.conn << " has inconsistent turns");
        // Only road-to-road connections become movements here; the others are created in
        // add_multimodal_connections.
        if (!is_drive(from) || !is_drive(to)) continue;

        Turn_Movement_Type_Keys type;
        // Split and merge connections count as turns of their side, and an unknown type stops the
        // run.
        if (row.type == "LEFT" || row.type == "L_SPLIT" || row.type == "L_MERGE") type = LEFT_TURN;
        else if (row.type == "THRU") type = THROUGH_TURN;
        else if (row.type == "RIGHT" || row.type == "R_SPLIT" || row.type == "R_MERGE") type = RIGHT_TURN;
        else if (row.type == "UTURN") type = U_TURN;
        else RAISE_ERROR(source_path, 1579, "Unknown connect_type: " << escape_for_message(row.type));

        // Keeps the low 32 bits of conn, read as signed. Example: conn 4294967297 gives id 1, the
        // same as conn 1.
        const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.conn));
        // The same conn twice passes, but two different conns with the same low bits stop the run.
        const auto [seen, added] = conn_by_movement_id.emplace(id, row.conn);
        if (!added && seen->second != row.conn)
            THROW_EXCEPTION("Connection ids " << seen->second << " and " << row.conn
                                              << " share their low 32 bits; movement ids would collide");

        counter.increment();
        Movement* movement = _network.create_turn_movement();
        movement->inbound_link = from;
        movement->outbound_link = to;
        movement->uuid = id;
        movement->internal_id = counter.count;
        movement->movement_type = type;
        // A through movement takes all the inbound link's lanes, a turn one lane.
        movement->num_lanes = type == THROUGH_TURN ? from->num_lanes : 1;
        // Also adds its lanes to the outbound link's entering turn lanes.
        _add_turn_movement_to_containers(movement);
    }

    // Restricted-lane links take copies of their parents' movements.
    std::map<std::int32_t, Link*> restricted_by_parent;
    for (Link* link : _network.links)
        if (link->restricted_lane_parent) restricted_by_parent[link->restricted_lane_parent->uuid] = link;
    auto twin_of = [&restricted_by_parent](const Link* link) -> Link* {
        const auto found = restricted_by_parent.find(link->uuid);
        return found == restricted_by_parent.end() ? nullptr : found->second;
    };
    // Only movements read from the table are visited; copies appended below are not copied again.
    const std::size_t road_movements = _network.turn_movements.size();
    for (std::size_t i = 0; i < road_movements; ++i)
    {
        const Movement* movement = _network.turn_movements[i];
        Link* in = movement->inbound_link;
        Link* out = movement->outbound_link;
        Link* twin_in = twin_of(in);
        Link* twin_out = twin_of(out);
        std::vector<std::pair<Link*, Link*>> pairs;
        // Example: a movement from A to B, where A and B have restricted twins A' and B', yields
        // A'→B, A→B' and A'→B'.
        if (twin_in) pairs.emplace_back(twin_in, out);
        if (twin_out) pairs.emplace_back(in, twin_out);
        if (twin_in && twin_out) pairs.emplace_back(twin_in, twin_out);
        for (const auto& [inbound, outbound] : pairs)
        {
            if (!is_drive(inbound) || !is_drive(outbound)) continue;
            // A pair already holding a road movement stops the run.
            if (_network.turns_by_link_pair.contains(Network_Implementation::link_pair_key(inbound, outbound)))
                RAISE_ERROR(source_path, 1876,
                            "ERROR, turn movement already exists!: " << inbound->uuid << " " << outbound->uuid);
            counter.increment();
            Movement* copy = _network.create_turn_movement();
            copy->inbound_link = inbound;
            copy->outbound_link = outbound;
            // The copy takes its outbound link's uuid as id, not a connection id.
            copy->uuid = outbound->uuid;
            copy->internal_id = counter.count;
            copy->movement_type = movement->movement_type;
            // Through copies take the inbound link's lanes, so a restricted inbound link passes
            // its own lane count.
            copy->num_lanes = movement->movement_type == THROUGH_TURN ? inbound->num_lanes : 1;
            _add_turn_movement_to_containers(copy);
        }
    }

    // Multimodal connections are added before the links' turn lists are filled, so they reach the
    // all_ lists.
    if (_settings.multimodal_routing) add_multimodal_connections(counter);

    Log::info("Configuring Connections");
    // Road movements fill the links' road lists; all_turn_movements, connections included, fill
    // the all_ lists.
    for (Movement* movement : _network.turn_movements)
    {
        movement->inbound_link->outbound_turn_movements.push_back(movement);
        movement->outbound_link->inbound_turn_movements.push_back(movement);
    }
    for (Movement* movement : _network.all_turn_movements)
    {
        movement->inbound_link->all_outbound_turn_movements.push_back(movement);
        movement->outbound_link->all_inbound_turn_movements.push_back(movement);
    }

    using namespace Intersection_Components::Implementations;
    Log::info("Configuring Outbound Inbound Movements");
    // One group per road outbound link of each intersection, copying that link's road inbound
    // movements, which the loops above must fill first.
    for (Intersection* intersection : _network.intersections)
        for (Link* link : intersection->outbound_links)
        {
            if (!is_drive(link)) continue;
            auto group = std::make_unique<Outbound_Inbound_Movements_Implementation>();
            group->outbound_link = link;
            group->inbound_movements = link->inbound_turn_movements;
            intersection->outbound_movement_groups.push_back(std::move(group));
        }
    Log::info("Configuring Inbound Outbound Movements");
    // The mirror image: one group per road inbound link with its road outbound movements.
    for (Intersection* intersection : _network.intersections)
        for (Link* link : intersection->inbound_links)
        {
            if (!is_drive(link)) continue;
            auto group = std::make_unique<Inbound_Outbound_Movements_Implementation>();
            group->inbound_link = link;
            group->outbound_movements = link->outbound_turn_movements;
            intersection->inbound_movement_groups.push_back(std::move(group));
        }
}

void Network_DB_Reader_Implementation::add_multimodal_connections(LogarithmicCountingLogger& counter)
{
    // Movement type by (inbound kind, outbound kind); drive to drive comes from the table alone.
    static constexpr std::int32_t connection_type[4][4] = {
        /* drive   */ {-1, DRIVE_TO_BIKE, DRIVE_TO_WALK, DRIVE_TO_TRANSIT},
        /* bike    */ {BIKE_TO_DRIVE, BIKE_TO_BIKE, BIKE_TO_WALK, BIKE_TO_TRANSIT},
        /* walk    */ {WALK_TO_DRIVE, WALK_TO_BIKE, WALK_TO_WALK, WALK_TO_TRANSIT},
        /* transit */ {TRANSIT_TO_DRIVE, TRANSIT_TO_BIKE, TRANSIT_TO_WALK, TRANSIT_TO_TRANSIT}};
    static constexpr int outbound_error_line[4] = {1730, 1679, 1655, 1703};

    Log::info("Adding multi-modal connections");
    // Pairs every inbound link of an intersection with every outbound one from the all_ lists,
    // walk, bike and transit links included.
    for (Intersection* intersection : _network.intersections)
        for (Link* in : intersection->all_inbound_links)
        {
            // A restricted-lane road link takes part in no connection, inbound or outbound.
            if (is_drive(in) && is_restricted_lane(in)) continue;
            for (Link* out : intersection->all_outbound_links)
            {
                const Link_Kind in_kind = kind_of(in);
                // Any link whose type is none of the four kinds stops the run.
                if (in_kind == NO_KIND)
                    RAISE_ERROR(source_path, 1736, "Inbound link type must match either drive, walk, bike, or transit!");
                const Link_Kind out_kind = kind_of(out);
                if (out_kind == NO_KIND)
                    RAISE_ERROR(source_path, outbound_error_line[in_kind],
                                "Outbound link type must match either drive, walk, bike, or transit!");
                if (out_kind == DRIVE && is_restricted_lane(out)) continue;
                // Road-to-road movements come from the Connection table only.
                if (in_kind == DRIVE && out_kind == DRIVE) continue;

                counter.increment();
                Movement* connection = _network.create_turn_movement();
                connection->inbound_link = in;
                connection->outbound_link = out;
                connection->internal_id = counter.count;
                // Chosen by the kinds; a walk link into a transit link gives WALK_TO_TRANSIT.
                connection->movement_type = static_cast<Turn_Movement_Type_Keys>(connection_type[in_kind][out_kind]);
                connection->movement_rule = 1;
                // These connections enter only the all_ containers, never turn_movements or
                // turns_by_link_pair.
                _network.all_turns_by_link_pair.insert_or_assign(Network_Implementation::link_pair_key(in, out),
                                                                 connection);
                _network.all_turn_movements.push_back(connection);
            }
        }
}

void Network_DB_Reader_Implementation::_add_turn_movement_to_containers(Movement* movement)
{
    // A movement's lanes add to its outbound link: a three-lane through movement and a right turn
    // into one link give it 4 entering turn lanes.
    movement->outbound_link->num_entering_turn_lanes += movement->num_lanes;
    movement->movement_rule = 1;
    const auto key = Network_Implementation::link_pair_key(movement->inbound_link, movement->outbound_link);
    _network.turn_movements.push_back(movement);
    // Keyed by the link pair; a later movement on the same pair replaces the earlier in the maps,
    // while both stay in the lists.
    _network.turns_by_link_pair.insert_or_assign(key, movement);
    _network.all_turn_movements.push_back(movement);
    _network.all_turns_by_link_pair.insert_or_assign(key, movement);
}

void Network_DB_Reader_Implementation::_read_land_use_data(db_handle& db)
{
    for (auto& row : read_table<velmora::io::Land_Use>(db, "Land_Use"))
    {
        // A later row with the same land-use value replaces the earlier.
        const auto value = Activity_Location_Components::Types::landUseFromString(row.land_use);
        io_maps_ref->land_use_by_value.insert_or_assign(
            value, Types::Land_Use_Row{row.land_use, row.is_home, row.is_work, row.is_school, row.is_discretionary,
                                       row.notes});
    }
}

void Network_DB_Reader_Implementation::_read_pocket_data(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Pocket>(db, "Pocket"))
    {
        counter.increment();
        // An unknown link stops the run naming the pocket.
        Link* link =
            _row_link("Pocket", "with pocket " + std::to_string(row.pocket), "link, dir", row.link, row.dir);
        velmora::check_ranges(_row_name("Pocket", "pocket", static_cast<std::int64_t>(row.pocket)),
                              {{"lanes", double(row.lanes), Supply_Ranges::lanes},
                               {"length", row.length, Supply_Ranges::length}});
        // Zero lanes count as one pocket lane.
        const std::int32_t lanes = row.lanes == 0 ? 1 : row.lanes;
        link->num_pocket_lanes += lanes;
        // Every pocket counts toward num_pocket_lanes, and right or left ones also to their side;
        // any other type stops the run.
        if (row.type == "RIGHT_TURN" || row.type == "RIGHT_MERGE") link->num_right_pocket_lanes += lanes;
        else if (row.type == "LEFT_TURN" || row.type == "LEFT_MERGE") link->num_left_pocket_lanes += lanes;
        else RAISE_ERROR(source_path, 2541, "Unknown pocket type: " << escape_for_message(row.type));
        // A length of 0 gives 62; a link with several pocket rows keeps the last row's length.
        link->pocket_length = row.length == 0 ? 62.0f : static_cast<float>(row.length);
    }
}

void Network_DB_Reader_Implementation::_read_traffic_incidents_data(db_handle& db)
{
    LogarithmicCountingLogger counter(Log::Log(), 100000, 0);
    // A row on a link the network does not hold is warned of and skipped; rows are named by position.
    std::int64_t position = -1;
    for (auto& row : read_table<velmora::io::Traffic_Incident>(db, "Traffic_Incident"))
    {
        // The first row is position 0, and skipped rows still advance it.
        ++position;
        velmora::check_ranges("Traffic_Incident row of link " + std::to_string(row.link) + " dir " +
                                  std::to_string(row.dir),
                              {{"start_time", double(row.start_time), Supply_Ranges::run_second},
                               {"end_time", double(row.end_time), Supply_Ranges::run_second},
                               {"capacity_scale", row.capacity_scale, {0.0, 1.0}}});
        Link* link = _skippable_row_link("Traffic_Incident", position, row.link, row.dir);
        if (link == nullptr) continue;
        // A link can have any number of incidents, appended in table order.
        link->incidents.push_back({row.start_time, row.end_time, static_cast<std::int32_t>(row.link),
                                   static_cast<std::int32_t>(row.dir), static_cast<float>(row.capacity_scale)});
        counter.increment();
    }
}

Network_DB_Reader_Implementation::Link* Network_DB_Reader_Implementation::_row_link(const char* table,
                                                                                   const std::string& row,
                                                                                   const char* columns,
                                                                                   std::uint32_t link,
                                                                                   std::uint32_t dir) const
{
    // Otherwise the message reads, for example, "Connection row with conn 5 names link, dir 14,0,
    // which is no link of the network".
    if (Link* found = _network.get_link_ptr(link_key(link, dir), true)) return found;
    THROW_EXCEPTION(table << " row " << row << " names " << columns << " " << link << "," << dir
                          << ", which is no link of the network");
}

Network_DB_Reader_Implementation::Link* Network_DB_Reader_Implementation::_skippable_row_link(const char* table,
                                                                                             std::int64_t position,
                                                                                             std::uint32_t link,
                                                                                             std::uint32_t dir) const
{
    // Example WARN: "Toll_Pricing row 3 names link, dir 14,1, which is no link of the network: the
    // row is skipped".
    Link* found = _network.get_link_ptr(link_key(link, dir), true);
    if (found == nullptr)
        Log::warn(std::string(table) + " row " + std::to_string(position) + " names link, dir " + std::to_string(link) +
                  "," + std::to_string(dir) + ", which is no link of the network: the row is skipped");
    return found;
}

void Network_DB_Reader_Implementation::_read_rsu_data(db_handle& db)
{
    for (auto& row : read_table<velmora::io::RoadSideUnit>(db, "RoadSideUnit"))
    {
        Link* link = _row_link("RoadSideUnit", "with unit_id " + std::to_string(row.unit_id), "link, dir",
                               row.link, row.dir);
        velmora::check_ranges(
            _row_name("RoadSideUnit", "unit_id", row.unit_id),
            {{"position", row.position, Supply_Ranges::length},
             {"power", row.power, {0.0, 1.0e6}},
             {"logging_interval_seconds", double(row.logging_interval_seconds), Supply_Ranges::day_second}});
        // The link is flagged and keeps every unit placed on it.
        link->has_road_side_unit = true;
        auto* unit = _network.create_road_side_unit();
        unit->unit_id = row.unit_id;
        unit->link = link;
        unit->position = row.position;
        unit->power = row.power;
        unit->logging_interval = row.logging_interval_seconds;
        link->road_side_units.push_back(unit);
    }
}

void Network_DB_Reader_Implementation::prune_isolated_intersections()
{
    auto& intersections = _network.intersections;
    // Drops intersections with neither inbound nor outbound links; the rest keep their order.
    intersections.erase(std::remove_if(intersections.begin(), intersections.end(),
                                       [](const Intersection* i) {
                                           return i->inbound_links.empty() && i->outbound_links.empty();
                                       }),
                        intersections.end());
    // internal_id becomes the position in the pruned list, so three kept intersections get 0, 1
    // and 2.
    for (std::size_t i = 0; i < intersections.size(); ++i) intersections[i]->internal_id = static_cast<std::int32_t>(i);
}

void Network_DB_Reader_Implementation::_read_zone_data(db_handle& db)
{
    using Zone = Network_Implementation::Zone;
    using Zone_Components::Types::Zone_Event_Settings;

    Zone_Event_Settings event_settings;
    event_settings.simulation_interval_length = static_cast<float>(_settings.simulation_interval_length_in_second);
    event_settings.output_link_moe_for_assignment_interval = _settings.output_link_moe_for_assignment_interval;
    // With the defaults, 6 s intervals × 10 per assignment interval give 60 s.
    event_settings.assignment_interval_length =
        _settings.simulation_interval_length_in_second * _settings.num_simulation_intervals_per_assignment_interval;
    event_settings.use_tnc_system = _settings.use_tnc_system;
    event_settings.tnc_surge_change_duration_minutes = _settings.tnc_surge_change_duration_minutes;
    // Checked before it is stored.
    Zone_Components::Types::check_zone_event_settings(event_settings);
    // Static, shared by every zone, and set before any zone is created.
    Zone::event_settings = event_settings;

    // Both zone containers start empty, so indexes start again at 0.
    _network.zones.clear();
    _network.zones_by_index.clear();
    // The time step of the first zone event, scheduled on every zone below.
    const auto first_event = static_cast<int>(velmora::Time_To_Timestep(units::time::second_t(Zone::first_event_time)));
    std::int32_t n = 0;
    // A zone row that fails to load stops the run with "Error reading zone data" instead of being
    // skipped.
    const auto unreadable = [](std::int64_t, auto&& fetch) {
        try
        {
            fetch();
            return true;
        }
        catch (const velmora::orm::exception& e)
        {
            Log::errorStream() << e.what() << ". error in " << source_path << ", line " << 2091;
            RAISE_ERROR(source_path, 2092, "Error reading zone data");
        }
    };
    const auto read_zone = [&](const velmora::io::Zone& row) {
        // no_zone is kept for stops and docks outside every zone, so a Zone row may not use it.
        if (row.zone == no_zone)
            THROW_EXCEPTION("Zone " << row.zone << ": the id is kept for stops and docks that lie in no zone");
        // Areas are in the network's square units; percentages 0 to 100.
        constexpr velmora::Value_Range area{0.0, 1.0e12};
        constexpr velmora::Value_Range percent{0.0, 100.0};
        velmora::check_ranges(
            _row_name("Zone", "zone", row.zone),
            {{"x", row.x, Supply_Ranges::coordinate},
             {"y", row.y, Supply_Ranges::coordinate},
             {"area_type", double(row.area_type), Supply_Ranges::area_type},
             {"percent_white", row.percent_white, percent},
             {"percent_black", row.percent_black, percent},
             {"hh_inc_avg", row.hh_inc_avg, {0.0, 1.0e7}},
             {"area", row.area, area},
             {"entertainment_area", row.entertainment_area, area},
             {"industrial_area", row.industrial_area, area},
             {"institutional_area", row.institutional_area, area},
             {"mixed_use_area", row.mixed_use_area, area},
             {"office_area", row.office_area, area},
             {"other_area", row.other_area, area},
             {"residential_area", row.residential_area, area},
             {"retail_area", row.retail_area, area},
             {"school_area", row.school_area, area},
             {"pop_households", double(row.pop_households), Supply_Ranges::population},
             {"pop_persons", double(row.pop_persons), Supply_Ranges::population},
             {"pop_group_quarters", double(row.pop_group_quarters), Supply_Ranges::population},
             {"employment_total", double(row.employment_total), Supply_Ranges::population},
             {"employment_retail", double(row.employment_retail), Supply_Ranges::population},
             {"employment_government", double(row.employment_government), Supply_Ranges::population},
             {"employment_manufacturing", double(row.employment_manufacturing), Supply_Ranges::population},
             {"employment_services", double(row.employment_services), Supply_Ranges::population},
             {"employment_industrial", double(row.employment_industrial), Supply_Ranges::population},
             {"employment_other", double(row.employment_other), Supply_Ranges::population}});
        Zone* zone = _network.create_zone();
        zone->simulation_interval = event_settings.simulation_interval_length;
        // Every zone gets its first conditional event at the same step.
        zone->Load_Event<Zone>(&Zone::Default_Zone_Conditional, first_event, Zone::first_event_sub_iteration);
        zone->uuid = row.zone;
        // internal_id equals the position in zones_by_index.
        zone->internal_id = n++;
        zone->x = static_cast<float>(row.x);
        zone->y = static_cast<float>(row.y);
        zone->area_type = row.area_type;
        // A zone names its grid bus and provider by 1-based position; out of range stops the run.
        if (!_network.grid_transmissions.empty())
            zone->grid_transmission =
                _network.grid_transmissions.at(static_cast<std::size_t>(row.electric_grid_transmission - 1)).get();
        // The same for the provider: electricity_provider 1 is the first provider read, and 0
        // converts to the largest size_t, so at() throws.
        if (!_network.electricity_providers.empty())
            zone->electricity_provider =
                _network.electricity_providers.at(static_cast<std::size_t>(row.electricity_provider - 1)).get();
        // Waiting and pooling times follow the zone's area type.
        zone->tnc_wait_time = Zone::tnc_wait_time_for(row.area_type);
        zone->tnc_pooling_extra_time = Zone::tnc_pooling_extra_time_for(row.area_type);
        zone->hh_inc_avg = row.hh_inc_avg;
        zone->percent_white = row.percent_white;
        zone->percent_black = row.percent_black;
        zone->area = row.area;
        zone->entertainment_area = row.entertainment_area;
        zone->industrial_area = row.industrial_area;
        zone->institutional_area = row.institutional_area;
        zone->mixed_use_area = row.mixed_use_area;
        zone->office_area = row.office_area;
        zone->other_area = row.other_area;
        zone->residential_area = row.residential_area;
        zone->retail_area = row.retail_area;
        zone->school_area = row.school_area;
        zone->pop_households = row.pop_households;
        zone->pop_persons = row.pop_persons;
        zone->pop_group_quarters = row.pop_group_quarters;
        zone->employment_total = row.employment_total;
        zone->employment_retail = row.employment_retail;
        zone->employment_government = row.employment_government;
        zone->employment_manufacturing = row.employment_manufacturing;
        zone->employment_services = row.employment_services;
        zone->employment_industrial = row.employment_industrial;
        zone->employment_other = row.employment_other;
        // Every zone starts with an average speed of 25.
        zone->avg_speed = 25;
        // A repeated zone id keeps the first zone in the id map, yet both enter zones_by_index.
        if (!_network.zones.contains(zone->uuid)) _network.zones.insert_or_assign(zone->uuid, zone);
        _network.zones_by_index.push_back(zone);
    };
    _for_each_row<velmora::io::Zone>(db, "Zone", velmora::orm::query<velmora::io::Zone>(), read_zone, unreadable);

    // A link whose node names no zone lies in none: it keeps zone index -1 and adds to no zone.
    std::int32_t links_without_zone = 0;
    for (Link* link : _network.links)
    {
        Zone* zone = _network.find_zone(link->zone);
        // A link whose node names zone 42 gets zone 42's internal_id, or -1 when Zone has no row
        // 42.
        link->zone_index = zone ? zone->internal_id : -1;
        if (!zone)
            ++links_without_zone;
        else if (is_drive(link))
            zone->road_length += link->length;
    }
    if (links_without_zone > 0)
        Log::warnStream() << links_without_zone << " links lie in no zone of the Zone table (their node's zone is "
                                                   "unknown); they belong to no zone";

    // Multimodal runs list every link that has a zone, of any kind, in its zone.
    if (_settings.multimodal_routing)
        for (Link* link : _network.links)
        {
            if (Zone* zone = _network.find_zone(link->zone)) zone->links.push_back(link);
            // One entry per zone, each starting at 1.7014117e38, only when multimodal_dijkstra is
            // set; otherwise the list is emptied.
            if (_settings.multimodal_dijkstra)
                link->heuristic_cost_by_zone.assign(_network.zones_by_index.size(), 1.7014117e38f);
            else
                link->heuristic_cost_by_zone.clear();
        }

    for (Zone* zone : _network.zones_by_index)
    {
        // operator[] gives 0 to a zone whose links added no miles, build_link having filled these
        // maps only with the pooling model.
        zone->mm_link_density = zone_mm_link_density[zone->uuid];
        zone->ped_link_density = zone_ped_link_density[zone->uuid];
    }

    // Written once all zone values are known.
    write_zone_attributes();
}

void Network_DB_Reader_Implementation::write_zone_attributes() const
{
    // An empty output directory writes no file.
    if (_settings.output_directory.empty()) return;
    const std::filesystem::path folder = _settings.output_directory / "model_files";
    // create_directory makes only the last level, so output_directory itself must exist.
    if (!std::filesystem::exists(folder)) std::filesystem::create_directory(folder);
    const std::filesystem::path path = folder / "zone_attributes.csv";
    // A file that cannot be opened is named, from the WARN at its opening to the run's end.
    velmora::Output_Stream file(path);
    if (!file.is_open()) return;
    file << "uuid,road_length (m),mm_link_density,ped_link_density,area(sq. mi)\n";
    for (const Network_Implementation::Zone* zone : _network.zones_by_index)
    {
        // Converts the zone area with a fixed factor for the square-mile column.
        const float square_miles = zone->area * 15625.0f / 40468566016.0f;
        file << zone->uuid << "," << static_cast<double>(zone->road_length) << ","
             << static_cast<double>(zone->mm_link_density) << "," << static_cast<double>(zone->ped_link_density)
             << "," << static_cast<double>(square_miles) << "\n";
    }
    file.close();
}

namespace
{
using Activity_Location = Network_Implementation::Activity_Location;

// The zone lists a location joins by its land use: home, work, discretionary, and a school type or -1.
struct Land_Use_Allocation
{
    bool home;
    bool work;
    bool discretionary;
    // Index into the zone's school_locations, 0 to 3, or -1 for a location that is no school.
    int school_type;
};

// Null for a land use that joins no zone list; the caller then only logs it.
const Land_Use_Allocation* allocation_of(Activity_Location_Components::Types::LAND_USE land_use)
{
    namespace Land = Activity_Location_Components::Types;
    // Static, so the returned pointers stay valid after the call.
    static const Land_Use_Allocation everything{true, true, true, -1};
    static const Land_Use_Allocation residential{true, false, true, -1};
    static const Land_Use_Allocation commercial{false, true, true, -1};
    static const Land_Use_Allocation school[4] = {
        {false, true, false, 0}, {false, true, false, 1}, {false, true, false, 2}, {false, true, false, 3}};
    switch (land_use)
    {
    case Land::ALL:
    case Land::MIX: return &everything;
    case Land::RES:
    case Land::RESIDENTIAL_MULTI: return &residential;
    case Land::BUSINESS:
    case Land::CIVIC:
    case Land::CULTURE:
    case Land::INDUSTRY:
    case Land::MAJ_SHOP:
    case Land::MEDICAL:
    case Land::SERVICES:
    case Land::RETAIL:
    case Land::RESTAURANT: return &commercial;
    case Land::EDUCATION_PREK: return &school[0];
    case Land::EDUCATION_K_8: return &school[1];
    case Land::EDUCATION_9_12: return &school[2];
    case Land::HIGHER_EDUCATION: return &school[3];
    default: return nullptr;
    }
}

// The walk (or bike) links of a location: the link in direction 0 and, unless routing is link based, its
// opposite, with the distance covered on each when leaving (to the downstream end) and arriving (from the
// upstream end), at least 1 m.
void attach_access_links(Network_Implementation& network, Activity_Location* location, std::uint32_t link_id,
                         double offset, double setback, bool both_directions, std::vector<Link*>& origin_links,
                         std::vector<Link*>& destination_links, std::vector<float>& origin_distances,
                         std::vector<float>& destination_distances)
{
    // The caller has checked that direction 0 exists.
    Link* link = network.get_link_ptr(link_key(link_id, 0));
    origin_links.push_back(link);
    destination_links.push_back(link);
    link->activity_locations.push_back(location);
    const auto o = static_cast<float>(offset);
    const auto s = static_cast<float>(setback);
    // Example: on a 100 m link with offset 30 and setback 5, arriving takes 35 m and leaving 75 m;
    // offset and setback 0 give the 1 m minimum.
    const float to_upstream_end = std::max(1.0f, o + s);
    const float to_downstream_end = std::max(1.0f, link->length - o + s);
    origin_distances.push_back(to_downstream_end);
    destination_distances.push_back(to_upstream_end);
    // Without both directions only the dir 0 link is attached.
    if (!both_directions) return;
    // A missing opposite direction is passed over; when present it takes the two distances
    // swapped, its ends being reversed.
    if (Link* opposite = network.get_link_ptr(link_key(link_id, 1), true))
    {
        origin_links.push_back(opposite);
        destination_links.push_back(opposite);
        opposite->activity_locations.push_back(location);
        origin_distances.push_back(to_upstream_end);
        destination_distances.push_back(to_downstream_end);
    }
}
} // namespace

void Network_DB_Reader_Implementation::_read_activity_location_data(db_handle& db)
{
    using Location_Links = velmora::io::Location_Links;
    namespace orm = velmora::orm;

    _network.activity_locations.clear();
    // Applies to the bike link as well as the walk link.
    const bool walk_both_directions = !_settings.use_link_based_routing;
    LogarithmicCountingLogger locations(Log::Log(), 10000, 0);
    _for_each_row<velmora::io::Location>(
        db, "Location",
        [&](const velmora::io::Location& row)
        {
            velmora::check_ranges(_row_name("Location", "location", row.location),
                                  {{"x", row.x, Supply_Ranges::coordinate},
                                   {"y", row.y, Supply_Ranges::coordinate},
                                   {"avg_parking_cost", row.avg_parking_cost, Supply_Ranges::price},
                                   {"res_charging", row.res_charging, {0.0, 1.0e6}},
                                   {"walk_offset", row.walk_offset, Supply_Ranges::length},
                                   {"walk_setback", row.walk_setback, Supply_Ranges::length},
                                   {"bike_offset", row.bike_offset, Supply_Ranges::length},
                                   {"bike_setback", row.bike_setback, Supply_Ranges::length}});
            // A location in an unread zone stops the run.
            auto* zone = _network.find_zone(row.zone);
            if (!zone)
                THROW_EXCEPTION("Location " << row.location << " lies in zone " << row.zone << ", which does not exist");
            Activity_Location* location = _network.create_activity_location();
            if (_settings.multimodal_routing)
            {
                using Reference = std::pair<const char*, unsigned>;
                // Both links must exist in direction 0 before either is attached; id 0 means none.
                for (const auto& [column, id] :
                     {Reference{"walk_link", row.walk_link}, Reference{"bike_link", row.bike_link}})
                    if (id != 0 && !_network.get_link_ptr(link_key(id, 0), true))
                        THROW_EXCEPTION("Location " << row.location << " names " << column << " " << id
                                                    << ", which was not read");
                if (row.walk_link != 0)
                    attach_access_links(_network, location, row.walk_link, row.walk_offset, row.walk_setback,
                                        walk_both_directions, location->origin_walk_links,
                                        location->destination_walk_links, location->origin_walk_distances,
                                        location->destination_walk_distances);
                if (row.bike_link != 0)
                    attach_access_links(_network, location, row.bike_link, row.bike_offset, row.bike_setback,
                                        walk_both_directions, location->origin_bike_links,
                                        location->destination_bike_links, location->origin_bike_distances,
                                        location->destination_bike_distances);
            }
            location->zone = zone;
            location->uuid = row.location;
            // The counter is read before its increment at the end of the row, and the same number
            // goes to location_index_by_id and the rtree.
            location->internal_id = locations.count;
            // The id map that Location_Links and the charging stations resolve locations through.
            io_maps_ref->activity_location_id_to_ptr.insert_or_assign(location->uuid, location);
            location->x = static_cast<float>(row.x);
            location->y = static_cast<float>(row.y);
            location->avg_parking_cost = static_cast<float>(row.avg_parking_cost);
            location->res_charging = static_cast<float>(row.res_charging);
            location->popsyn_region = row.popsyn_region;
            location->county = row.county;
            zone->activity_locations.push_back(location);

            location->land_use = Activity_Location_Components::Types::landUseFromString(row.land_use);
            // Example: a RESIDENTIAL_MULTI location joins the home and discretionary lists;
            // EDUCATION_9_12 joins work and school_locations[2].
            if (const Land_Use_Allocation* allocation = allocation_of(location->land_use))
            {
                if (allocation->home)
                    zone->home_locations.push_back(location);
                if (allocation->work)
                    zone->work_locations.push_back(location);
                if (allocation->discretionary)
                    zone->discretionary_locations.push_back(location);
                if (allocation->school_type >= 0)
                    zone->school_locations[static_cast<std::size_t>(allocation->school_type)].push_back(location);
            }
            else
            {
                // The debug line adds the land-use name when Land_Use had a row for it.
                const Types::Land_Use_Row* known = io_maps_ref->land_use_by_value.find(location->land_use);
                Log::debugStream() << "Don't know how to allocate a location with land use: "
                                   << static_cast<std::int32_t>(location->land_use) << ", "
                                   << (known ? known->land_use : std::string());
            }

            _network.activity_locations.push_back(location);
            _network.location_index_by_id[location->uuid] = location->internal_id;
            // The rtree entry carries internal_id, which equals the location's position in
            // activity_locations.
            _network.indexes->location_rtree.insert({_network.cartesian_from_x(location), location->internal_id});
            locations.increment();
        });

    // Each location's links nearest first; then each link's locations nearest first. The database sorts.
    using Column = orm::query_column<Location_Links>;
    const Column location_column = orm::col(&Location_Links::location);
    const Column distance_column = orm::col(&Location_Links::distance);
    const Column link_column = orm::col(&Location_Links::link);
    LogarithmicCountingLogger links_by_location(Log::Log(), 100000, 0);
    // The database sorts by location, distance and link, so each location receives its links
    // nearest first.
    auto by_location = orm::query<Location_Links>::true_expr() + "ORDER BY" + location_column + "," +
                       distance_column + "," + link_column;
    _for_each_row<Location_Links>(
        db, "Location_Links",
        [&](const Location_Links& row)
        {
            Activity_Location* location = _network.get_location_by_uuid(row.location);
            const auto link_id = static_cast<std::uint32_t>(row.link);
            Link* ab = _network.get_link_ptr(link_key(link_id, 0), true);
            Link* ba = _network.get_link_ptr(link_key(link_id, 1), true);
            // A link with neither direction stops the run.
            if (!ab && !ba)
                RAISE_ERROR(source_path, 2413,
                            "Neither direction of link " << link_id << " exist for location " << row.location);
            // Present directions are added ab first, then ba, to both origin and destination
            // lists.
            for (Link* link : {ab, ba})
                if (link)
                {
                    location->origin_links.push_back(link);
                    location->destination_links.push_back(link);
                }
            links_by_location.increment();
        },
        by_location);

    LogarithmicCountingLogger locations_by_link(Log::Log(), 100000, 0);
    // Sorted the other way, so each link receives its locations nearest first.
    auto by_link = orm::query<Location_Links>::true_expr() + "ORDER BY" + link_column + "," + distance_column + "," +
                   location_column;
    _for_each_row<Location_Links>(
        db, "Location_Links",
        [&](const Location_Links& row)
        {
            Activity_Location* location = _network.get_location_by_uuid(row.location);
            const auto link_id = static_cast<std::uint32_t>(row.link);
            // Each existing direction of the link gets the location.
            for (std::uint32_t dir : {0u, 1u})
                if (Link* link = _network.get_link_ptr(link_key(link_id, dir), true))
                    link->activity_locations.push_back(location);
            locations_by_link.increment();
        },
        by_link);

    auto& attributes = _network.location_attributes;
    // Without the table, location_attributes keep what they held, and the enrolments check below
    // decides whether the run goes on.
    if (!velmora::io::table_exists(db, "location_attributes"))
    {
        Log::notice("No location_attributes table found, skipping.");
    }
    else
    {
        attributes = velmora::io::read_table_as_df(db, "location_attributes", "location");
        if (attributes.empty())
        {
            Log::notice("No data in location_attributes, skipping.");
        }
        else
        {
            std::string names;
            for (const auto& [name, column] : attributes)
            {
                // Every column needs exactly one value per location read.
                if (column.size() != _network.activity_locations.size())
                    RAISE_ERROR(source_path, 2473,
                                "Location attributes not defined for all locations, expected: "
                                    << _network.activity_locations.size() << ", found: " << column.size());
                names += (names.empty() ? "" : ", ") + escape_for_message(name);
            }
            Log::notice("Loaded the following location attributes: [" + names + "]");
        }
    }
    // Required for school choice: a missing table, an empty one or a missing column stops the run
    // here.
    const auto enrolments = attributes.find("enrolments");
    if (enrolments == attributes.end())
        RAISE_ERROR(source_path, 2491, "Error: location attribute 'enrolments' not found, required for school choice");

    std::ostringstream zones_without_locations;
    for (auto* zone : _network.zones_by_index)
    {
        // Zones without locations are collected so one message names them all.
        if (zone->activity_locations.empty())
            zones_without_locations << "Zone '" << zone->uuid
                                    << "' has no activity locations, correct by adding a Location row in that zone "
                                       "with its Location_Links and location_attributes rows.";
        // Every zone, empty ones included, gets school weights from the enrolments before any
        // error is raised.
        zone->Update_School_Weights(enrolments->second);
    }
    if (!zones_without_locations.str().empty()) RAISE_ERROR(source_path, 2503, zones_without_locations.str());
    Log::info("Done.");
}

namespace
{
using Parking = Network_Implementation::Parking;

// The capacity-weighted average price of an h-hour stay from 8:00 over the facilities; prices above 1000 leave
// their facility out, and an average that is not a number or reaches 1000 counts as 0.
float average_parking_cost(const std::vector<Parking*>& facilities, float hours)
{
    float weight = 0;
    float cost = 0;
    for (const Parking* facility : facilities)
    {
        // Cost of an hours-long stay entering at second 28800 (8:00), asked with no traveller.
        const float price = facility->_get_cost(nullptr, 28800, hours);
        // A facility priced above 1000 adds neither weight nor cost.
        if (price > 1000) continue;
        weight += static_cast<float>(facility->_capacity);
        cost += price * static_cast<float>(facility->_capacity);
    }
    // Example: capacities 100 and 300 at prices 2 and 4 give (200 + 1200) / 400 = 3.5.
    const float average = cost / weight;
    // No facilities, no usable weight, or an average that is not a number or is 1000 or more all
    // give 0.
    if (facilities.empty() || std::isnan(average) || average >= 1000 || weight <= 0) return 0;
    return average;
}

// True only below the smallest normal float, so any real cost counts as nonzero.
bool is_zero(float value) { return std::fabs(value) < std::ldexp(1.0f, -126); }
} // namespace

void Network_DB_Reader_Implementation::_read_parking_data(db_handle& db)
{
    using Rule = Parking::Parking_Rule;
    using Parking_Components::Types::Price_Table;

    _network.parking_facilities.clear();
    // Each worker thread gets its own copy of the parking rtrees.
    const std::size_t workers = velmora::World::Instance()->num_threads();
    _network.indexes->parking_rtrees_by_type.resize(workers);
    _network.indexes->parking_rtrees.resize(workers);

    // Rules grouped by facility id until the facilities are read.
    std::map<std::int32_t, std::vector<std::shared_ptr<Rule>>> rules_by_parking;
    LogarithmicCountingLogger rule_rows(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Parking_Rule>(db, "Parking_Rule"))
    {
        velmora::check_ranges(_row_name("Parking_Rule", "parking_rule", row.parking_rule),
                              {{"min_cost", row.min_cost, Supply_Ranges::price},
                               {"min_duration", row.min_duration, Supply_Ranges::run_second},
                               {"max_duration", row.max_duration, Supply_Ranges::run_second}});
        auto rule = std::make_shared<Rule>();
        rule->parking_rule = row.parking_rule;
        rule->rule_type = row.rule_type;
        rule->rule_priority = row.rule_priority;
        rule->min_cost = row.min_cost;
        // Seconds become hours: 7200 becomes 2.
        rule->min_duration = row.min_duration / 3600;
        rule->max_duration = row.max_duration / 3600;
        rules_by_parking[row.parking].push_back(std::move(rule));
        rule_rows.increment();
    }
    Log::info("Done.");

    std::map<std::int32_t, std::map<std::int32_t, Price_Table>> prices_by_parking;
    LogarithmicCountingLogger price_rows(Log::Log(), 10000, 0);
    for (auto& row : read_table<velmora::io::Parking_Pricing>(db, "Parking_Pricing"))
    {
        velmora::check_ranges(_row_name("Parking_Pricing", "parking", row.parking),
                              {{"entry_start", double(row.entry_start), Supply_Ranges::run_second},
                               {"entry_end", double(row.entry_end), Supply_Ranges::run_second},
                               {"price", row.price, Supply_Ranges::price}});
        // One price table per facility and rule, sorted again after every entry.
        Price_Table& prices = prices_by_parking[row.parking][row.parking_rule];
        prices.add(static_cast<float>(row.entry_start), static_cast<float>(row.entry_end),
                   units::currency::dollar_t(row.price));
        prices.sort();
        price_rows.increment();
    }
    Log::info("Done.");

    std::int32_t without_zone = 0;
    LogarithmicCountingLogger facilities(Log::Log(), 1000, 0);
    for (auto& row : read_table<velmora::io::Parking>(db, "Parking"))
    {
        velmora::check_ranges(_row_name("Parking", "parking", row.parking),
                              {{"space", double(row.space), {0.0, 1.0e5}},
                               {"offset", row.offset, Supply_Ranges::length},
                               {"walk_offset", row.walk_offset, Supply_Ranges::length},
                               {"num_escooters", double(row.num_escooters), Supply_Ranges::places},
                               {"close_time", double(row.close_time), Supply_Ranges::run_second}});
        // The facility is attached to every existing direction of its link; with neither, the run
        // stops.
        Link* ab = _network.get_link_ptr(link_key(row.link, 0), true);
        Link* ba = _network.get_link_ptr(link_key(row.link, 1), true);
        if (!ab && !ba)
            RAISE_ERROR(source_path, 2779, "Parking: Bad linkage from parkink to link. Neither direction exist.");
        Parking* facility = _network.create_parking();
        for (Link* link : {ab, ba})
            if (link)
            {
                link->parking_facilities.push_back(facility);
                facility->_links.push_back(link);
            }
        // With multimodal routing a walk link, if given, must exist in direction 0.
        if (_settings.multimodal_routing && row.walk_link != 0)
        {
            Link* walk = _network.get_link_ptr(link_key(row.walk_link, 0), true);
            if (!walk)
                THROW_EXCEPTION("Parking " << row.parking << " names walk_link " << row.walk_link
                                           << ", which was not read");
            facility->_walk_link = walk;
            walk->parking_facilities.push_back(facility);
        }
        facility->_id = row.parking;
        // The counter before its increment, and the value the rtree entries carry.
        facility->_index = facilities.count;
        // A facility in a zone the Zone table does not have joins no zone.
        facility->_zone = _network.find_zone(row.zone);
        if (facility->_zone)
            facility->_zone->parking_facilities.push_back(facility);
        else
            ++without_zone;
        // Spaces scale with traffic_scale_factor and truncate, at least 1. Example: 150 × 0.25 =
        // 37.5 gives 37; 2 × 0.25 = 0.5 gives 1.
        const float spaces = static_cast<float>(row.space) * static_cast<float>(_settings.traffic_scale_factor);
        facility->_capacity = spaces > 1 ? static_cast<std::int32_t>(spaces) : 1;

        const auto rules = rules_by_parking.find(row.parking);
        // Every facility needs at least one rule.
        if (rules == rules_by_parking.end())
            RAISE_ERROR(source_path, 2814, "Parking: No rules by parking for parking uuid " << row.parking);
        // Rules are visited in priority order.
        std::sort(rules->second.begin(), rules->second.end(),
                  [](const auto& a, const auto& b) { return a->rule_priority < b->rule_priority; });
        for (const auto& rule : rules->second)
        {
            // Every rule needs a price table for this facility and rule id, or the run stops.
            const auto prices = prices_by_parking.find(row.parking);
            if (prices == prices_by_parking.end())
                RAISE_ERROR(source_path, 2821, "Parking: No pricing rules defined for parking uuid " << row.parking);
            const auto schedule = prices->second.find(rule->parking_rule);
            if (schedule == prices->second.end())
                RAISE_ERROR(source_path, 2824,
                            "Parking: No pricing defined for parking rule " << rule->parking_rule << " at parking "
                                                                            << row.parking);
            // Rules keyed by priority, prices by rule id.
            facility->_rules[rule->rule_priority] = rule;
            facility->_pricing[rule->parking_rule] = schedule->second;
        }

        // Every space is free at start.
        facility->_free_spaces = facility->_capacity;
        facility->_offset = static_cast<float>(row.offset);
        facility->_walk_offset = static_cast<float>(row.walk_offset);
        facility->_num_escooters = row.num_escooters;
        facility->_close_time = static_cast<float>(row.close_time);
        facility->_type = Parking_Components::Types::parkingTypeFromString(row.type);
        _network.parking_facilities.push_back(facility);
        _network.parking_by_id.insert_or_assign(facility->_id, facility);

        // Placed at the start of its first link, else at its end.
        constexpr float nowhere = std::numeric_limits<float>::max();
        // Placed at the upstream node of its first link, else its downstream node; with neither,
        // the point lies at the largest float.
        Types::Point point(nowhere, nowhere);
        const Link* first = facility->_links.front();
        if (const auto* node = first->upstream_intersection ? first->upstream_intersection
                                                            : first->downstream_intersection)
            point = Types::Point(node->x, node->y);
        // The same entry goes into every worker's typed and untyped trees.
        for (std::size_t i = 0; i < workers; ++i)
        {
            _network.indexes->parking_rtrees_by_type[i][static_cast<std::int32_t>(facility->_type)].insert(
                {point, facility->_index});
            _network.indexes->parking_rtrees[i].insert({point, facility->_index});
        }
        facilities.increment();
    }
    if (without_zone > 0)
        Log::warnStream() << without_zone << " parking facilities name a zone the Zone table does not have; they "
                                             "belong to no zone";
    Log::info("Done.");

    Log::info("Linking Parking to Locations...");
    // The simulation clock when this runs decides whether a facility counts as free.
    const float now = velmora::Current_Time_t().value();
    LogarithmicCountingLogger location_parking(Log::Log(), 100000, 0);
    for (auto& row : read_table<velmora::io::Location_Parking>(db, "Location_Parking"))
    {
        Parking* facility = _network.get_parking_by_uuid(static_cast<std::uint32_t>(row.parking));
        auto* location = _network.get_location_by_uuid(row.location);
        velmora::check_ranges("Location_Parking row of location " + std::to_string(row.location) +
                                  " and parking " + std::to_string(row.parking),
                              {{"distance", row.distance, Supply_Ranges::length}});
        const auto distance = static_cast<float>(row.distance);
        // A facility whose 24-hour stay from now costs 0 or less is free for the location;
        // distances stay parallel to the facilities.
        if (facility->_get_cost(nullptr, now, 24) <= 0)
        {
            location->free_parking_facilities.push_back(facility);
            location->free_parking_distances.push_back(distance);
        }
        else
        {
            location->paid_parking_facilities.push_back(facility);
            location->paid_parking_distances.push_back(distance);
        }
        location_parking.increment();
    }

    Log::info("Setting average zone parking cost");
    // Zone averages over the zone's facilities for stays of 1 and 8 hours, computed before the
    // locations that fall back on them.
    for (auto* zone : _network.zones_by_index)
    {
        zone->avg_parking_cost = average_parking_cost(zone->parking_facilities, 1);
        zone->avg_parking_cost_8h = average_parking_cost(zone->parking_facilities, 8);
    }
    Log::info("Setting average location parking cost");
    for (auto* location : _network.activity_locations)
    {
        // A location's average covers its paid and free facilities together.
        std::vector<Parking*> serving = location->paid_parking_facilities;
        serving.insert(serving.end(), location->free_parking_facilities.begin(),
                       location->free_parking_facilities.end());
        float one_hour = average_parking_cost(serving, 1);
        // A zero average, as for a location without facilities, takes the zone's value instead.
        if (is_zero(one_hour)) one_hour = location->zone->avg_parking_cost;
        float eight_hours = average_parking_cost(serving, 8);
        if (is_zero(eight_hours)) eight_hours = location->zone->avg_parking_cost_8h;
        location->avg_parking_cost = one_hour;
        location->avg_parking_cost_8h = eight_hours;
    }
}
} // namespace Implementations
} // namespace Network_Components
