#pragma once
// Builds small but complete supply databases for tests and benchmarks. A Supply_Network is a compact
// description in code: nodes, two-way and one-way links, turns (every allowed turn generated unless given),
// zones, activity locations with their location links and attributes, signals and stop signs, and any further
// Supply rows (parking, electricity, charging stations, transit, micromobility) as record classes.
// write_supply_database creates the file through the Supply schema, adds the About_Model table every run
// reads model information from, and stores the description in one transaction.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/Database.h"
#include "io/Demand-odb.h"
#include "io/Supply-odb.h"

namespace velmora::test
{
// What a link carries in each of its directions.
struct Road
{
    std::string type = "ARTERIAL";
    int lanes = 1;
    double speed = 15.0; // metres per second
    int capacity = 1800; // vehicles per hour, whole direction
    double length = 0.0; // metres; 0: the straight distance between the end nodes
    int area_type = 1;
};

// A turn movement given explicitly: from directed link (link, dir) into (to_link, to_dir).
struct Turn
{
    int link = 0;
    int dir = 0;
    int to_link = 0;
    int to_dir = 0;
    std::string type; // empty: classified from the geometry
};

// One of a signal's plans of the day: from `start` (seconds of the day), every phase `green` long.
struct Signal_Day_Plan
{
    double start = 0.0;
    int green = 30;
};

// A signalised node: one phase per inbound approach, each serving every turn of that approach, protected.
struct Signal_Plan
{
    int node = 0;
    int green = 30;
    int yellow = 3;
    int red = 2;
    int offset = 0;
    // Its plans of the day, in this order with timing and phasing 1, 2, ...; none: one plan of `green` from
    // midnight.
    std::vector<Signal_Day_Plan> day_plans{};
};

class Supply_Network
{
public:
    // ---- the road network ----
    io::Node& add_node(int id, double x, double y, int zone = 0);
    io::Link& add_two_way(int id, int node_a, int node_b, const Road& road = {});
    io::Link& add_one_way(int id, int node_a, int node_b, const Road& road = {});
    // Turns in place of the generated ones: once one is added, only added turns are written.
    void add_turn(const Turn& turn);

    // ---- zones and activity locations ----
    io::Zone& add_zone(int id, double x, double y);
    // A location served by the link, placed at the link's middle, in the zone, with one Location_Links row,
    // and a location_attributes row whose "enrolments" is given (other attributes through
    // `location_attributes`).
    io::Location& add_location(int id, int link, int zone, const std::string& land_use = "MIX",
                               double enrolments = 0.0);

    // ---- parking ----
    // A facility open all day with one rule (id 100 + the facility's id) and one all-day price of 2 an hour.
    io::Parking& add_parking(int id, int link, int zone, int space, const std::string& type);

    // ---- intersection control ----
    void add_signal(const Signal_Plan& plan);
    // A stop sign on every inbound directed link of the node.
    void add_all_way_stop(int node);
    // Stop signs on the inbound directed links of the node that belong to the minor links.
    void add_two_way_stop(int node, const std::vector<int>& minor_links);

    // Turn movements as written: the added ones, else every turn between a directed link into a node and one
    // out of it, U-turns only where no other way out exists; types from the geometry (THRU, LEFT, RIGHT,
    // UTURN), ordered by inbound link, direction, then outbound link and direction; conn numbered from 1.
    std::vector<io::Connect> turns() const;

    const io::Node* node(int id) const;
    const io::Link* link(int id) const;

    std::vector<io::Node> nodes;
    std::vector<io::Link> links;
    std::vector<io::Zone> zones;
    std::vector<io::Location> locations;
    std::vector<io::Location_Links> location_links;
    // Land uses written: every land use of a location gets a row; rows here take precedence.
    std::vector<io::Land_Use> land_uses;
    // location_attributes columns by name, per location id; "enrolments" always written.
    std::map<int, std::map<std::string, double>> location_attributes;
    // Nodes that no generated turn passes (zone centroids that trips start and end at).
    std::set<int> no_turn_nodes;
    std::vector<Signal_Plan> signals;
    // Directed links (link, dir) with a stop sign.
    std::vector<std::pair<int, int>> signs;
    std::vector<std::pair<std::string, std::string>> about_model{{"hand_of_driving", "RIGHT"}};

    // Further rows, written as they are (keys of parking prices, service bays and station prices kept).
    std::vector<io::Area_Type> area_types;
    std::vector<io::Link_Overrides> link_overrides;
    std::vector<io::Restricted_Lanes> restricted_lanes;
    std::vector<io::Toll_Pricing> tolls;
    std::vector<io::Traffic_Incident> incidents;
    std::vector<io::Pocket> pockets;
    std::vector<io::RoadSideUnit> roadside_units;
    std::vector<io::Parking> parking;
    std::vector<io::Parking_Rule> parking_rules;
    std::vector<io::Parking_Pricing> parking_pricing;
    std::vector<io::Location_Parking> location_parking;
    std::vector<io::Electricity_Grid_Transmission> grid_transmission;
    std::vector<io::Electricity_Provider> electricity_providers;
    std::vector<io::Electricity_Provider_Pricing> electricity_pricing;
    std::vector<io::EV_Charging_Stations> charging_stations;
    std::vector<io::EV_Charging_Station_Plugs> charging_plugs;
    std::vector<io::EV_Charging_Station_Plug_Types> plug_types;
    std::vector<io::EV_Charging_Station_Service_Bays> service_bays;
    std::vector<io::EV_Charging_Station_Pricing> charging_pricing;
    std::vector<io::Transit_Agencies> transit_agencies;
    std::vector<io::Transit_Zones> transit_zones;
    std::vector<io::Transit_Routes> transit_routes;
    std::vector<io::Transit_Fare_Attributes> transit_fares;
    std::vector<io::Transit_Fare_Rules> transit_fare_rules;
    std::vector<io::Transit_Stops> transit_stops;
    std::vector<io::Transit_Links> transit_links;
    std::vector<io::Transit_Walk> transit_walk;
    std::vector<io::Transit_Bike> transit_bike;
    std::vector<io::Transit_Patterns> transit_patterns;
    std::vector<io::Transit_Pattern_Links> transit_pattern_links;
    std::vector<io::Transit_Trips> transit_trips;
    std::vector<io::Transit_Trips_Schedule> transit_schedule;
    std::vector<io::Micromobility_Agencies> micromobility_agencies;
    std::vector<io::Micromobility_Docks> micromobility_docks;

private:
    io::Link& add_link(int id, int node_a, int node_b, const Road& ab, const Road* ba);
    std::vector<Turn> _turns;
    // Positions by id, rebuilt when a lookup misses (the vectors are public and may change behind them).
    mutable std::unordered_map<int, std::size_t> _node_index;
    mutable std::unordered_map<int, std::size_t> _link_index;
};

// Creates (or recreates) the supply database at `path` and writes the network into it; returns its handle.
io::db_handle write_supply_database(const Supply_Network& network, const std::filesystem::path& path);

// A Link_Overrides row: the link's field (e.g. "lanes_ab") takes the value from from_time (s) on.
io::Link_Overrides link_override(int id, int link, const std::string& field, int value, int from_time);

// A grid of nx × ny nodes `spacing` metres apart, ids from 1 row by row from (0, 0); two-way links between
// neighbours, ids from 1, horizontal ones first; every node in zone 1.
Supply_Network grid_network(int nx, int ny, double spacing = 200.0, const Road& road = {});

// Traffic operations for a supply file: a new Network_Event database with snow on every link over
// [snow_start, snow_end) s and an accident closing one of two lanes of `link` over [accident_start,
// accident_end) s, and, in the supply file, the Supply_ITS tables with a speed sign and a radio on `link`.
struct Operations_Times
{
    int snow_start, snow_end, accident_start, accident_end;
};
void write_network_operations(const std::filesystem::path& network_event_file, const std::filesystem::path& supply_file,
                              int link, const Operations_Times& times);
} // namespace velmora::test
