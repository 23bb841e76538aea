#pragma once
// The network: every link, intersection, turn movement, zone, location and service object of a run, with the id
// maps that find them. Built by the supply-database reader, then read by every other component.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/point.hpp>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/services/Electricity_Provider_Implementation.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Types.h"
#include "traffic_simulator/network/Record_Pool.h"
#include "traffic_simulator/control/Sensor_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}
namespace Traffic_Simulator
{
class Network_Agent;
}
namespace Analyze_Link_Group_Components::Implementations
{
class Analyze_Link_Group_Implementation;
}
namespace Parking_Components::Types
{
enum class PARKING_TYPE : std::int32_t;
}
namespace Vehicle_Components::Types
{
enum Vehicle_Type_Keys : std::int32_t;
}

namespace Network_Components
{
namespace Types
{
using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
// The network's R-trees (Network_Spatial_Indexes.h).
struct Spatial_Indexes;

// The network's measures of one assignment interval. The three counts hold the run's totals at the interval
// start until the interval ends; the link fields are sums over the links, then means (the delay stays a sum).
struct Network_MOE_Data
{
    std::int32_t num_loaded_vehicle = 0;
    std::int32_t num_departed_vehicle = 0;
    std::int32_t num_arrived_vehicle = 0;
    float avg_link_time = 0;
    float total_link_delay = 0;
    float avg_link_speed = 0;
    float avg_link_density = 0;
    float avg_link_in_flow_rate = 0;
    float avg_link_out_flow_rate = 0;
    float avg_link_in_volume = 0;
    float avg_link_out_volume = 0;
    float avg_link_queue_length = 0;
    float avg_link_speed_ratio = 0;
    float avg_link_in_flow_ratio = 0;
    float avg_link_out_flow_ratio = 0;
    float avg_link_density_ratio = 0;
    float avg_link_time_ratio = 0;
    // Over the whole run: the denominator and numerator of the relative gap.
    float estimated_travel_time_sum = 0;
    float travel_time_deviation_sum = 0;
};

// One link's terms of the network's sums at an assignment-interval end, in the order they are added.
struct Link_Sum_Terms
{
    float time, delay, speed, density, in_flow_rate, out_flow_rate, in_volume, out_volume, speed_ratio,
        in_flow_ratio, out_flow_ratio, density_ratio, time_ratio, vmt, vht;
};

// What the passes over every link and movement at assignment-interval ends may skip: the measures an
// intersection keeps stay as they are until it wakes, so once taken they need no visit. Built at the first end.
struct Measure_Passes
{
    std::vector<Link_Sum_Terms> link_terms;         // by link position
    std::vector<std::int32_t> link_keeper;          // by link position: its downstream intersection's slot, or -1
    std::vector<std::int32_t> movement_keeper;      // by position among the road movements, or -1
    // By intersection position: 1 while it keeps its measures and they were taken since; its own steps clear it.
    std::vector<std::uint8_t> taken;
    // The link and movement positions grouped by keeper: those of intersection x from x_begin[x] up to
    // x_begin[x + 1], those no intersection keeps last. A pass visits the groups of the untaken keepers only.
    std::vector<std::int32_t> link_order;
    std::vector<std::int32_t> link_begin;
    std::vector<std::int32_t> movement_order;
    std::vector<std::int32_t> movement_begin;
    std::vector<std::int32_t> visits; // the positions a pass visits
};

// A machine-learning model that the electric-vehicle energy model may ask; one per worker thread. Nothing in
// this system loads a model.
class Inference_Interpreter
{
public:
    virtual ~Inference_Interpreter() = default;
    // The data of input tensor 0, of single precision, with room for the features.
    virtual float* input_data() = 0;
    // Runs the model; false when it failed.
    virtual bool invoke() = 0;
    // The data of output tensor 0, of single precision.
    virtual const float* output_data() const = 0;
};
} // namespace Types

namespace Implementations
{
class Network_DB_Reader_Implementation;

// The zone of a transit stop in zone 0 or a micromobility dock without one, and of the links leaving it: no zone
// holds them, and no zone may take the id.
constexpr std::int32_t no_zone = -1;

// Releases the transit objects that the supply reader creates (defined with the transit readers).
struct Transit_Deleter
{
    void operator()(Transit_Agency_Components::Implementations::Transit_Agency_Implementation* object) const;
    void operator()(Transit_Agency_Components::Implementations::Transit_Zone_Implementation* object) const;
    void operator()(Transit_Agency_Components::Implementations::Transit_Fare_Implementation* object) const;
    void operator()(Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation* object) const;
    void operator()(Transit_Route_Components::Implementations::Transit_Route_Implementation* object) const;
    void operator()(Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation* object) const;
    void operator()(Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation* object) const;
};

// Every transit object of the network, in creation order. Vehicle trips live in the engine's blocks, so the
// network must be destroyed before the world is terminated.
struct Transit_Objects
{
    template <class T>
    using Owned = std::vector<std::unique_ptr<T, Transit_Deleter>>;

    Owned<Transit_Agency_Components::Implementations::Transit_Agency_Implementation> agencies;
    Owned<Transit_Agency_Components::Implementations::Transit_Zone_Implementation> zones;
    Owned<Transit_Agency_Components::Implementations::Transit_Fare_Implementation> fares;
    Owned<Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation> fare_rules;
    Owned<Transit_Route_Components::Implementations::Transit_Route_Implementation> routes;
    Owned<Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation> patterns;
    Owned<Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation> vehicle_trips;
};

// What a walk, bike or transit link carries beyond the link itself.
struct Multimodal_Link_Attributes
{
    // Transit links: their pattern, their position in it, whether the first transit flag is up and whether their
    // upstream stop has parking.
    Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation* pattern = nullptr;
    std::int32_t pattern_index = -1;
    bool first_transit = false;
    bool stop_has_parking = false;
    // Bike links into a dock: its (regular, charging) dock counts, three times; 0 where the dock has none.
    std::array<std::pair<std::int32_t, std::int32_t>, 3> dock_counts{};
};

class Network_Implementation
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Intersection = Intersection_Components::Implementations::Intersection_Implementation;
    using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;
    using Intersection_Control = Intersection_Control_Components::Implementations::Intersection_Control_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;
    using Road_Side_Unit = Sensor_Components::Implementations::Road_Side_Unit_Implementation;
    using Grid_Transmission =
        Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation;
    using Electricity_Provider = Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation;
    using Routable_Network = Routing_Components::Implementations::Routable_Network_Implementation;
    using TNC_Operator = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<MasterType_IntegratedModel>;
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    Network_Implementation();
    Network_Implementation(const Network_Implementation&) = delete;
    Network_Implementation& operator=(const Network_Implementation&) = delete;
    virtual ~Network_Implementation();

    // Lookups. A miss raises a runtime error, or answers null with no_throw.
    Link* get_link_ptr(Types::Link_ID_Dir key, bool no_throw = false) const;
    Intersection* get_intersection_by_uuid(std::uint32_t uuid, bool no_throw = false) const;
    Activity_Location* get_location_by_uuid(std::int32_t id) const;
    Parking* get_parking_by_uuid(std::uint32_t id) const;
    Movement* get_turn(const Link* inbound, const Link* outbound) const;
    // The zone of a database zone id, or null; never inserts.
    Zone* find_zone(std::int32_t id) const;

    // Registration while loading. A duplicate (id, direction) is a runtime error.
    void _add_link(Link* link);
    void add_intersection(Intersection* intersection);

    // (x, y) of a positioned object; a position that is not finite is a runtime error.
    template <class Positioned>
    Types::Point cartesian_from_x(const Positioned* p) const
    {
        constexpr float largest = std::numeric_limits<float>::max();
        if (std::fabs(p->x) <= largest && std::fabs(p->y) <= largest) return Types::Point(p->x, p->y);
        velmora::Velmora_Logging_Interface::errorStream() << "x position: " << p->x << ", y position: " << p->y;
        RAISE_ERROR("libs/traffic_simulator/Network_Methods", 1455,
                    "All objects here should have geo-location information to obtain cartesian_from_x");
    }

    // Spatial queries, safe on worker threads: the parking searches read only the calling thread's R-trees.
    // Appends to the lists, nearest first, those of the n facilities of the type nearest to (x, y) that are not
    // full, with their straight-line distances (metres) from (x, y); when that finds none and no_fallback is
    // false, those of the n nearest of any type. A position that is not finite is a runtime error.
    void find_nearest_parking_to_xy(float x, float y, Parking_Components::Types::PARKING_TYPE type,
                                    std::vector<Parking*>& facilities, std::vector<float>& distances, std::size_t n,
                                    bool no_fallback) const;
    // The same from the link's upstream intersection (its downstream one without it) or from the location; a
    // null link or location is a runtime error.
    void find_nearest_parking(const Link* link, Parking_Components::Types::PARKING_TYPE type,
                              std::vector<Parking*>& facilities, std::vector<float>& distances, std::size_t n,
                              bool no_fallback) const;
    void find_nearest_parking(const Activity_Location* location, Parking_Components::Types::PARKING_TYPE type,
                              std::vector<Parking*>& facilities, std::vector<float>& distances, std::size_t n,
                              bool no_fallback) const;
    // Dollars for a stay of `duration` hours from `start` hours at the cheaper of the nearest free garage and the
    // nearest free street, meter or location facility (tried in that order). Above 10000, as when neither is
    // found, the location's average cost of a 1-hour stay, or of an 8-hour stay with alternative.
    float get_expected_parking_cost(const Activity_Location* location, float start, float duration,
                                    bool alternative) const;
    // The activity location nearest to the position, or null when the network has none.
    Activity_Location* get_nearest_location(const Types::XYZone* position) const;
    // Whether ride-hailing first/last-mile rides serve the link: the first person-carrying operator serving the
    // upstream zone also comes first for the downstream zone and offers them. False with ride-hailing off or an
    // end in a zone the network does not have.
    bool _Evaluate_FMLM_Availability(const Link* link) const;
    // Enters an operator made by its owner: in the list of all operators and, unless it is `mixed`, in the list
    // of its delivery type; sizes its per-zone structures for the network's zones; starts the ride-hailing
    // counters of the zones when none are set.
    void _add_tnc_operator(TNC_Operator* op);
    // The ride-hailing counters of the zones, started on first use for every zone and thread.
    TNC_Operator_Components::Implementations::TNC_Zone_Statistics* _tnc_statistics();
    // Refills the hourly ride-hailing wait series from the request records of the `person` operators; a
    // zone-hour without a picked-up request takes twice the zone's area-type wait, the wait of a search without
    // tnc_feedback. Called where no vehicle serves a request and no search runs.
    void _update_tnc_wait_series();

    // Objects of the network, owned by it and alive as long as it is.
    Link* create_link();
    Intersection* create_intersection();
    Movement* create_turn_movement();
    Intersection_Control* create_intersection_control(Intersection* intersection);
    Road_Side_Unit* create_road_side_unit();
    // Zones and parking facilities are agents: their cells come from the world's blocks, so the network must be
    // destroyed before the world is terminated.
    Zone* create_zone();
    Activity_Location* create_activity_location();
    Parking* create_parking();

    // Gives every intersection's control the network and the plan in force at the start time.
    void _initialize_intersection_control();
    // Free-flow costs of the links and the turn costs the routing graphs start from (9999999 when prohibited).
    void _construct_network_cost();

    // Prepares the loaded network for the run (control plans, link and intersection features, measure order,
    // costs, per-thread tables, one routable network per worker thread) and schedules the network agent; the
    // world must be initialised. Returns the wall-clock time (s) at which the agent was scheduled.
    double _simulation_initialize(const Routing_Components::Implementations::Routable_Network_Settings& routing);
    // Zeroes the interval's measures and stores the run's loaded, departed and arrived totals as baselines.
    void _initialize_moe();
    double _initialize_network_agent();
    // Interval opening: the clock t = current iteration - (L - 1).
    float _get_start_of_current_simulation_interval_relative();
    // Interval closing: measures, outputs and, after the last interval, the end of the run.
    void _End_Iteration_Handler();
    void _calculate_moe();
    void _update_moe_for_assignment_interval();
    void _reset_moe_for_assignment_interval();
    // Fills measure_passes and hands each intersection its flag (once, before the first pass).
    void _prepare_measure_passes();
    // Marks taken the measures of the intersections that keep them (after both passes).
    void _take_kept_measures();
    // The outputs of an assignment interval (result file, network measure line) and of every interval
    // (progress line, CSV lines); the summary line of the run's end. Defined with the output writers.
    void _output_moe_for_assignment_interval();
    void _printResults();
    void _write_output_summary();
    // The CSV lines of one interval (each behind its scenario switch) and the network measure line.
    void _write_node_control_state();
    // Visits, in list order, the links that noted arrivals since its last pass.
    void _write_vehicle_trajectory();
    // A link's moving step left vehicles in its arrived queue: the next trajectory pass visits it (any thread).
    void _note_arrivals(Link& link);
    void _write_network_link_flow();
    void _write_network_link_turn_time();
    void _write_network_moe_line();
    // Runs the calling worker's model on the features and returns its first output value.
    float _do_ML_inference_by_thread(const std::vector<float>* features);
    // Builds the routing graphs of the road links and their turn movements (after reading the historical link
    // and turn times when time-dependent routing is on) and fills routable_networks with one routable network
    // per worker thread: the first one built, the others its block copies. Needs link_uids, turn_uids and the
    // link costs; called once, on the main thread, before the workers run.
    void _construct_routable_networks(const Routing_Components::Implementations::Routable_Network_Settings& settings);
    // Routing snapshots and link groups (defined with them): read from the scenario's input files by the
    // simulation initialisation when the scenario asks for them.
    void _read_snapshots();
    void _read_analyze_link_groups();

    // The key of the turn maps: inbound uuid in the high half, outbound uuid in the low half.
    static std::uint64_t link_pair_key(const Link* inbound, const Link* outbound);

    Network_DB_Reader_Implementation& db_reader() { return *_db_reader; }

    Types::Network_IO_Maps io_maps;
    float interval_start = 0; // the clock: start of the current simulation interval, seconds from the run start
    float max_free_flow_speed = 0; // mph
    std::vector<std::int32_t> link_uids;
    std::vector<std::int32_t> turn_uids;
    Types::MOE_Output_Rows moe_output_rows;
    Types::Id_Map<std::uint64_t, Link*> links_by_id_dir; // keyed by Link_ID_Dir::hash_key
    Types::Id_Map<std::uint32_t, Intersection*> intersections_by_uuid;
    std::vector<Intersection*> intersections;
    std::vector<Link*> links;
    std::vector<Transit_Agency_Components::Implementations::Transit_Agency_Implementation*> transit_agencies;
    std::vector<Transit_Route_Components::Implementations::Transit_Route_Implementation*> transit_routes;
    std::vector<Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation*> transit_patterns;
    std::vector<Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation*>
        transit_vehicle_trips;
    Transit_Objects transit_objects;
    Types::Id_Map<std::int32_t, Multimodal_Link_Attributes> multimodal_links; // by the link's internal id (uuid)
    std::vector<Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation*>
        micromobility_agencies;
    // Frees a micromobility agency; defined with its reader.
    struct Micromobility_Agency_Deleter
    {
        void operator()(Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation* agency)
            const;
    };
    std::vector<std::unique_ptr<Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation,
                                Micromobility_Agency_Deleter>>
        owned_micromobility_agencies;
    std::vector<EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation*>
        ev_charging_stations;
    // Frees a charging station; defined with the station.
    struct EV_Charging_Station_Deleter
    {
        void operator()(EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation* station)
            const;
    };
    std::vector<std::unique_ptr<EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation,
                                EV_Charging_Station_Deleter>>
        owned_ev_charging_stations;
    std::vector<Parking*> parking_facilities;
    Types::Id_Map<std::int32_t, Parking*> parking_by_id;
    // Ids of persons' parking choices, taken on every worker thread.
    std::atomic<std::int32_t> parking_choice_counter{0};
    std::vector<std::unique_ptr<Grid_Transmission>> grid_transmissions;
    std::vector<std::unique_ptr<Electricity_Provider>> electricity_providers;
    // All operators, then those of each of the three service kinds (entered by _add_tnc_operator). The batch
    // router makes none.
    std::array<std::vector<TNC_Operator*>, 4> tnc_operators;
    std::map<std::int32_t, std::vector<TNC_Operator*>> tnc_operators_by_zone;
    // The ride-hailing system's per-zone, per-thread counters, shared with the operator chooser; null until an
    // operator is entered or the chooser is set up (_tnc_statistics).
    TNC_Operator_Components::Implementations::TNC_Zone_Statistics* tnc_zone_statistics = nullptr;
    std::unique_ptr<TNC_Operator_Components::Implementations::TNC_Zone_Statistics> owned_tnc_zone_statistics;
    // Hourly ride-hailing waits (s) by [series][zone index][hour 0..23]: the multimodal search and mode choice take
    // the larger of the two under tnc_feedback (see _update_tnc_wait_series).
    std::array<std::vector<std::vector<float>>, 2> tnc_wait_series;
    // Pooled-ride detour minutes by [origin zone index][destination zone index][hour], read by the pooling
    // models under tnc_feedback; nothing fills it.
    std::vector<std::vector<std::vector<float>>> tnc_detour_minutes;
    // More hourly feedback of the mobility services by [zone index][hour 0..23], read by mode choice under
    // tnc_feedback (a zone or hour outside a table is std::out_of_range): the first/last-mile success share and
    // attempt count, and the e-scooter value (0: no e-scooter in place of the chosen mode in that zone and hour).
    // Filled by whoever simulates the services.
    std::vector<std::vector<float>> fmlm_success_share;
    std::vector<std::vector<float>> fmlm_attempts;
    std::vector<std::vector<float>> micromobility_feedback;
    std::vector<Movement*> turn_movements; // road movements
    Types::Id_Map<std::uint64_t, Movement*> turns_by_link_pair;
    std::vector<Movement*> all_turn_movements;
    Types::Id_Map<std::uint64_t, Movement*> all_turns_by_link_pair;
    std::vector<Activity_Location*> activity_locations;
    std::map<std::string, std::vector<float>> location_attributes;
    std::map<std::int32_t, std::int32_t> location_index_by_id; // -1: the id has no location
    Types::Id_Map<std::int32_t, Zone*> zones;
    std::vector<Zone*> zones_by_index;
    std::atomic<bool> driving_tree_lock{false};
    std::unordered_map<std::int32_t, std::unordered_map<std::int32_t, float>> driving_tree_costs;
    std::unordered_map<std::int32_t, std::unordered_map<std::int32_t, std::int32_t>> driving_tree_links;
    std::vector<Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation*> ramp_meters;
    std::vector<std::int32_t> snapshot_times; // of the snapshot file's blocks, in file order
    std::vector<Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation*>
        analyze_link_groups;
    // Frees a link group; defined with the groups.
    struct Analyze_Link_Group_Deleter
    {
        void operator()(Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation* group) const;
    };
    std::vector<std::unique_ptr<Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation,
                                Analyze_Link_Group_Deleter>>
        owned_analyze_link_groups;
    std::array<float, 2> link_speed_class_mph{}; // freeway class, arterial class
    std::atomic<bool> moe_lock{false};
    std::vector<std::int32_t> thread_counters;
    // The run's counters and output streams; null when no scenario is read (the counters then read 0).
    Scenario_Components::Implementations::Scenario_Implementation* scenario = nullptr;
    float network_vmt = 0;
    float network_vht = 0;
    float accumulated_vehicle_hours = 0;
    std::vector<std::int32_t> partial_vehicle_seconds; // one per worker thread and one for the main thread
    velmora::Spin_Lock partial_vehicle_seconds_lock{0};
    // Links with vehicles in their arrived queues (a resting link has none), for the trajectory pass.
    std::vector<Link*> links_with_arrivals;
    velmora::Spin_Lock arrivals_lock{0};
    double wallclock_start = 0;
    double wallclock_now = 0;
    Types::Network_MOE_Data network_moe_data;
    std::vector<Types::Network_MOE_Data> network_moe_history;
    Types::Measure_Passes measure_passes;
    std::vector<std::unique_ptr<Types::Inference_Interpreter>> ml_interpreters; // by worker thread id
    // Set after the last interval has closed: the agents then stop re-arming.
    bool run_finished = false;
    // Set once routes with do_skimming on have been warned that the network has no skims.
    mutable std::atomic<bool> warned_without_skims{false};
    Traffic_Simulator::Network_Agent* agent = nullptr;
    Types::Id_Map<std::int32_t, std::vector<Link*>> links_by_db_id; // both directions, in the order added
    std::vector<Routable_Network*> routable_networks;                // index = thread id
    std::vector<Routable_Network*> cv_routable_networks;
    // Frees an operations agent the network owns; each overload is defined with its agent.
    struct Operations_Deleter
    {
        void operator()(Network_Event_Components::Implementations::Network_Event_Manager_Implementation* manager) const;
        void operator()(Traffic_Management_Center_Components::Implementations::Simple_TMC* centre) const;
    };
    // The network event manager when the run has network events.
    std::unique_ptr<Network_Event_Components::Implementations::Network_Event_Manager_Implementation,
                    Operations_Deleter>
        network_event_manager;
    // The traffic management centre when the run has one; with its devices.
    std::unique_ptr<Traffic_Management_Center_Components::Implementations::Simple_TMC, Operations_Deleter>
        traffic_management_center;
    std::map<std::int32_t, std::pair<double, std::string>> plug_types; // power level, power source
    // The R-trees of locations, parking facilities and charging stations.
    const std::unique_ptr<Types::Spatial_Indexes> indexes;
    // Station searches read the station list and indexes shared; the station generator appends exclusively.
    mutable std::shared_mutex evcs_index_lock;
    // The outside traffic controller's tables: vehicles by their id and traffic sensors by theirs. Nothing in
    // this system fills them; the network does not own what they point to.
    std::unordered_map<std::int64_t, Vehicle*> vehicle_table;
    std::unordered_map<std::int32_t, Sensor_Components::Implementations::Traffic_Sensor_Implementation*>
        traffic_sensor_table;

private:
    template <class T>
    struct Component_Deleter
    {
        void operator()(T* object) const { velmora::Free(object); }
    };
    template <class T>
    using Owned_Component = std::unique_ptr<T, Component_Deleter<T>>;

    std::unique_ptr<Network_DB_Reader_Implementation> _db_reader;
    Types::Record_Pool<Link> _owned_links;
    std::vector<std::unique_ptr<Intersection>> _owned_intersections;
    Types::Record_Pool<Movement> _owned_turn_movements;
    std::vector<std::unique_ptr<Intersection_Control>> _owned_intersection_controls;
    std::vector<std::unique_ptr<Road_Side_Unit>> _owned_road_side_units;
    std::vector<Owned_Component<Zone>> _owned_zones;
    std::vector<Owned_Component<Activity_Location>> _owned_locations;
    std::vector<Owned_Component<Parking>> _owned_parking;
    std::vector<std::unique_ptr<Routable_Network>> _owned_routable_networks;
};

// The network type the program allocates: the network and the skims handed over at start-up.
class Integrated_Network_Implementation : public Network_Implementation
{
public:
    using Skims = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Skimmed seconds from origin to destination by the mode at the time (seconds); 0 from an object to itself.
    // Drive-from-transit modes ask for the RIDE_AND_UNPARK skims, and so do drive-to-transit modes with
    // reverse_access. With average: the mean of the time t1 at `time` and the time at `time` - t1, each used only
    // while below a day. Without skims a runtime error.
    float Get_TTime(const Zone* origin, const Zone* destination, Mode mode, float time, bool average,
                    bool reverse_access) const;
    float Get_TTime(const Link* origin, const Link* destination, Mode mode, float time, bool average,
                    bool reverse_access) const;
    float Get_TTime(const Activity_Location* origin, const Activity_Location* destination, Mode mode, float time,
                    bool average, bool reverse_access) const;
    // Over the whole hours start, start + 1, ... before end: (mean generalised cost in minutes, the spread of the
    // travel time (maximum - minimum) over that mean). The cost of an hour is its skimmed minutes plus its skimmed
    // money at the value of time (dollars per hour). (largest float, 0) for no hour or a zero total.
    std::pair<float, float> _Get_GenCost_Statistics(const Zone* origin, const Zone* destination, Mode mode,
                                                    float start, float end, float value_of_time) const;

    Skims* skims = nullptr; // null when the run has no skims
};
} // namespace Implementations
} // namespace Network_Components
