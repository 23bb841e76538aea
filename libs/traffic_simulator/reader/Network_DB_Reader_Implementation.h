#pragma once
// Builds the network from the supply database: every table reader, run in one fixed order inside one
// transaction that writes nothing.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Value_Range.h"
#include "io/Database.h"
#include "io/orm/exceptions.h"
#include "traffic_simulator/network/Network_Types.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace velmora::orm
{
class database;
}

namespace Network_Components
{
namespace Implementations
{
class Network_Implementation;

// Plausible ranges that several supply columns share; every read lists its numeric columns with their ranges
// (velmora::check_ranges), taking these or its own.
namespace Supply_Ranges
{
using velmora::Value_Range;
constexpr Value_Range coordinate{-1.0e9, 1.0e9};   // x and y in the network's projection
constexpr Value_Range length{0.0, 1.0e6};          // metres: no link or access is longer than 1000 km
constexpr Value_Range lanes{0.0, 20.0};            // 0: no such direction
constexpr Value_Range speed{0.1, 150.0};           // m/s, 540 km/h
constexpr Value_Range road_capacity{0.0, 50000.0}; // vehicles per hour, all lanes of a direction
constexpr Value_Range bearing{-720.0, 720.0};      // degrees, taken modulo 360
constexpr Value_Range area_type{-1.0, 1000.0};
constexpr Value_Range day_second{0.0, 86400.0};       // seconds of one day
constexpr Value_Range run_second{0.0, 7.0 * 86400.0}; // seconds from midnight of the first day: a week
constexpr Value_Range price{0.0, 10000.0};            // currency units
constexpr Value_Range places{0.0, 10000.0};           // seats, standing places, parking spaces, docks
constexpr Value_Range population{0.0, 1.0e8};         // persons, households, jobs of a zone
} // namespace Supply_Ranges

// The trips a reader's caller routes. With any, the tables every route needs must hold rows, and whether the
// tables of a Trip_Need hold rows is recorded for the caller to ask once its trips show that need.
enum class Routed_Trips
{
    none, // the caller routes no trips
    between_links,
    between_locations
};

// What a routed trip needs of the supply besides nodes and links: turns between road links (a route that may
// take roads), and locations that reach links (a trip given by its locations).
enum class Trip_Need
{
    road_turns,
    locations
};

// The run settings the reader uses, with the scenario's defaults. The program entry fills them from the scenario.
struct Supply_Reader_Settings
{
    std::string database_name;
    Routed_Trips routed_trips = Routed_Trips::none;
    bool multimodal_routing = false;
    bool multimodal_trip_interruption_scenario = false;
    bool multimodal_network_input = false;
    bool fix_connectivity_penetration_rate_cv = false;
    bool EV_charging = false;
    bool use_TNC_pooling_model = false;
    bool real_time_load_estimation = false; // routing option
    bool multimodal_dijkstra = false;       // routing option: size the links' per-zone heuristic tables
    bool use_link_based_routing = false;
    bool output_link_moe_for_assignment_interval = false;
    std::int32_t num_simulation_intervals_per_assignment_interval = 10;
    bool use_tnc_system = false;
    float tnc_surge_change_duration_minutes = 15;
    double EV_default_Wh_per_mile = 370;
    bool GENERATE_EVCS = false;
    bool EV_consumption_only = false;
    bool Public_Charger_Access_For_Fleets = false;
    // The run's output folder; "model_files/zone_attributes.csv" is written there. Empty: no file.
    std::filesystem::path output_directory;
    std::int32_t node_control_flag = 1;
    std::int32_t traffic_model = 0; // 1: Lagrangian
    std::int32_t simulation_interval_length_in_second = 6;
    float minimum_link_length_meters = 80;
    double capacity_expressway = 1900;
    double capacity_arterial = 1600;
    double capacity_local = 1400;
    float jam_density = 220; // vehicles per mile per lane
    double traffic_scale_factor = 1;
    bool scale_traffic_flow_to_demand = false; // transit capacities are scaled by traffic_scale_factor
    float starting_time_hh_mm = 0;             // simulation start, seconds
    float ending_time_hh_mm = 172800;          // simulation end, seconds
    std::int32_t restricted_lanes_link_id_offset = 10000000;
    // Seed of the draws that spread the grid buses' hourly values.
    std::uint32_t electricity_seed = 1;
    std::map<Vehicle_Components::Types::Vehicle_Type_Keys, float> toll_mdt_hdt_factors{
        {Vehicle_Components::Types::MD_TRUCK, 1.5f}, {Vehicle_Components::Types::HD_TRUCK, 2.0f}};
};

class Network_DB_Reader_Implementation
{
public:
    using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;
    using db_handle = std::shared_ptr<velmora::orm::database>;

    Network_DB_Reader_Implementation(Network_Implementation& network, Types::Network_IO_Maps& maps)
        : io_maps_ref(&maps), _network(network)
    {
    }
    virtual ~Network_DB_Reader_Implementation() = default;

    // Opens the database set named by the settings and reads the whole network from it.
    void read_network_data(const Supply_Reader_Settings& settings);
    // Reads the whole network from an open database set.
    void read_network_data(db_handle& db, const Supply_Reader_Settings& settings);

    // Transit supply, in this order: each reader resolves ids through objects of the ones before.
    void _read_transit_agency_data(db_handle& db);
    void _read_transit_zone_data(db_handle& db);
    void _read_transit_route_data(db_handle& db);
    void _read_transit_fare_data(db_handle& db);
    void _read_micromobility_agency_data(db_handle& db);
    void _read_intersection_data(db_handle& db);
    void _read_transit_pattern_data(db_handle& db);
    void _read_transit_vehicle_trip_data(db_handle& db);
    void _read_transit_vehicle_trip_interruption_data(db_handle& db);
    // "<table> row with <key> <id>", the name of a row in the messages.
    static std::string _row_name(const char* table, const char* key, std::int64_t id);
    // The id a row holds in `column`; an id beyond 32 bits stops the run, naming the row.
    static std::int32_t _transit_id(std::int64_t id, const char* table, const char* key,
                                    std::int64_t key_value, const char* column);
    // Stops the run at the first transit stop whose zone is neither 0 (none) nor a zone that was read.
    void _check_transit_stop_zones() const;
    void _read_link_data(db_handle& db);
    // Walk, bike and transit links; then the patterns' links, prior tables, trips and timetable checks; then the
    // load priors. Each needs the ones before.
    void _read_mm_link_data(db_handle& db);
    void _add_transit_links_based_on_patterns(db_handle& db);
    void _read_transit_prior_data(db_handle& db);
    void _read_toll_data(db_handle& db);
    void _read_turn_movement_data(db_handle& db);
    void _read_electricity_data(db_handle& db);
    void _read_zone_data(db_handle& db);
    void _read_land_use_data(db_handle& db);
    void _read_activity_location_data(db_handle& db);
    void _read_pocket_data(db_handle& db);
    void _read_traffic_incidents_data(db_handle& db);
    void _read_rsu_data(db_handle& db);
    // The link a row names by link id and direction; one the network does not hold stops the run, naming the
    // table, the row (`row` follows "row ": "with conn 5", or a position) and the columns.
    Link* _row_link(const char* table, const std::string& row, const char* columns, std::uint32_t link,
                    std::uint32_t dir) const;
    // The link of a row at the position that a reader skips when the network does not hold it: null then, after
    // one WARN naming the table, the row and the link.
    Link* _skippable_row_link(const char* table, std::int64_t position, std::uint32_t link, std::uint32_t dir) const;
    // Parking facilities with their rules and prices, the locations they serve and the average parking costs.
    void _read_parking_data(db_handle& db);
    // Plug types, then the charging stations with their plugs, service bays and prices, filed in the network's
    // charging-station indexes.
    void _read_EV_charging_data(db_handle& db);

    // Stops the run when a table that trips of this need cannot do without had no rows in the last network
    // read; the message names the table, the file and what the lack of rows means.
    void _require_rows(Trip_Need need) const;

    // Calls handle(record) for every row the query selects, in query order. The load of each row's record
    // runs inside guard(position, fetch), the row's 0-based position, which runs fetch and answers whether it
    // succeeded (or raises): a record that failed to load skips its row. A row the database cannot step to (a
    // value it cannot compute) stops the run naming the table and the row, since no row after it can be read.
    template <class Record, class Handle, class Guard>
    static void _for_each_row(db_handle& db, const char* table, const velmora::orm::query<Record>& query,
                              Handle&& handle, Guard&& guard)
    {
        auto rows = velmora::io::query_table<void, Record>(db, table, query);
        typename velmora::orm::result<Record>::iterator row;
        for (std::int64_t position = 0;; ++position)
        {
            try
            {
                if (position == 0)
                    row = rows.begin();
                else
                    ++row;
            }
            catch (const velmora::orm::exception& e)
            {
                _stop_reading<Record>(db, table, query, position, e);
            }
            if (row == rows.end())
                return;
            std::shared_ptr<Record> record;
            if (guard(position, [&] { record = row.load(); }))
                handle(*record);
        }
    }
    // Stops the run at a row of a pass over the table that cannot be read: a sorted or filtered pass names
    // the first row that cannot be read in table order.
    template <class Record>
    [[noreturn]] static void _stop_reading(db_handle& db, const char* table,
                                           const velmora::orm::query<Record>& query, std::int64_t position,
                                           const velmora::orm::exception& e)
    {
        const std::int64_t unreadable = query.empty() ? position : _unreadable_row<Record>(db, position);
        THROW_EXCEPTION("Encountered an error while reading row " << unreadable << " of the '" << table
                                                                  << "' table: " << e.what());
    }
    // The 0-based position, in table order, of the first row of Record's table that the database cannot step
    // to or whose record fails to load; `otherwise` when every row can be read.
    template <class Record> static std::int64_t _unreadable_row(db_handle& db, std::int64_t otherwise)
    {
        std::int64_t position = 0;
        try
        {
            auto rows = db->query<Record>(velmora::orm::query<Record>());
            for (auto row = rows.begin(); row != rows.end(); ++row)
            {
                row.load();
                ++position;
            }
        }
        catch (const velmora::orm::exception&)
        {
            return position;
        }
        return otherwise;
    }
    // The same where a row that cannot be fetched or loaded stops the run, naming the table and the row's
    // position; over the whole table unless a query is given.
    template <class Record, class Handle>
    static void _for_each_row(db_handle& db, const char* table, Handle&& handle,
                              const velmora::orm::query<Record>& query = {})
    {
        _for_each_row<Record>(db, table, query, handle,
                              [&](std::int64_t position, auto&& fetch)
                              {
                                  try
                                  {
                                      fetch();
                                      return true;
                                  }
                                  catch (const velmora::orm::exception& e)
                                  {
                                      _stop_reading<Record>(db, table, query, position, e);
                                  }
                              });
    }

    // The object read under the id. A row that names an id that was not read stops the run: `table`, `key` and
    // `key_value` say which row, `column` which of its references.
    template <class Key, class Object>
    static Object* _find_read(const Types::Id_Map<Key, Object*>& map, Key id, const char* table, const char* key,
                              std::int64_t key_value, const char* column)
    {
        if (Object* const* found = map.find(id)) return *found;
        THROW_EXCEPTION(table << " row with " << key << " " << key_value << " names " << column << " " << id
                              << ", which was not read");
    }

    // Adds a new link to the network; a link id and direction the network holds already stop the run, naming
    // the row that gives the link (`row`: "Transit_Walk row with walk_link 7") and the table of the first one.
    void _add_new_link(Link* link, const std::string& row);

    // Registers a road movement: its links' lanes and rule, the road and all-movement lists and maps.
    void _add_turn_movement_to_containers(Movement* movement);

    Types::Network_IO_Maps* io_maps_ref;
    // Miles of road per zone, kept for the ride-hailing pooling model.
    std::map<std::int32_t, float> zone_mm_link_density;
    std::map<std::int32_t, float> zone_ped_link_density;

private:
    struct Link_Description;
    Link* build_link(const Link_Description& link_desc);
    void add_default_control(Intersection_Components::Implementations::Intersection_Implementation* intersection);
    void add_multimodal_connections(LogarithmicCountingLogger& counter);
    void prune_isolated_intersections();
    void write_zone_attributes() const;

    Network_Implementation& _network;
    Supply_Reader_Settings _settings;
    // By need: the message naming the table it requires when that had no rows; empty when it had rows.
    std::array<std::string, 2> _rowless_tables;
    // Speed sums of the freeway and arterial classes, kept by the link builder.
    float _class_speed_sum[2] = {0, 0};
    std::int32_t _class_count[2] = {0, 0};
};
} // namespace Implementations
} // namespace Network_Components
