#pragma once
// Link vocabulary (link types, flow models, incidents) and the link's plain data.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/by_time.h"
#include "core/units.h"
#include "traffic_simulator/links/Pointer_Queue.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Link_Components
{
namespace Types
{
// Road links are FREEWAY to EXTERNAL; BIKEWAY and WALK are the active-mode network; the rest are transit.
enum Link_Type_Keys : std::int32_t
{
    FREEWAY = 0,
    ON_RAMP = 1,
    OFF_RAMP = 2,
    EXPRESSWAY = 3,
    ARTERIAL = 4,
    LOCAL = 5,
    EXTERNAL = 6,
    BIKEWAY = 7,
    WALK = 8,
    LIGHT_RAIL = 9,
    RAIL = 10,
    COMMUTER_RAIL = 11,
    BUS = 12,
    FERRY = 13,
    CABLE_TRAM = 14,
    AERIAL_LIFT = 15,
    FUNICULAR = 16,
    TROLLEY_BUS = 17,
    MONO_RAIL = 18
};

enum Traffic_Flow_Model_Keys : std::int32_t
{
    MESOSCOPIC = 0,
    LAGRANGIAN = 1
};

// The type of a supply-database "Link" row's "type" text (exact, case-sensitive).
Link_Type_Keys linkTypeFromString(const std::string& text);
std::string_view linkTypeToString(Link_Type_Keys type);
Link_Type_Keys linkTypeFromGtfsId(int route_type);
// The same without raising: empty for a route type that has no link type.
std::optional<Link_Type_Keys> findLinkTypeFromGtfsId(int route_type);
Traffic_Flow_Model_Keys trafficFlowModelFromString(const std::string& text);

bool is_highway(Link_Type_Keys type);
bool is_ramp(Link_Type_Keys type);
inline bool is_drive_link(Link_Type_Keys type) { return type >= FREEWAY && type <= EXTERNAL; }
inline bool is_bike_link(Link_Type_Keys type) { return type == BIKEWAY; }
inline bool is_walk_link(Link_Type_Keys type) { return type == WALK; }
inline bool is_transit_link(Link_Type_Keys type) { return type >= LIGHT_RAIL && type <= MONO_RAIL; }

// One row of the supply table "Traffic_Incident".
struct TrafficIncident
{
    std::int32_t start_time;
    std::int32_t end_time;
    std::int32_t link;
    std::int32_t dir;
    float capacity_scale;
};

struct ClassSpecificImpact
{
    float speed_factor = 1.0f;
    float reaction_factor = 1.0f;
};

// The measures of one assignment interval, named as their HDF5 datasets.
struct Link_MOE_Data
{
    // The sums that the intersections' measure step adds to in every simulation interval come first.
    float link_queue_length = 0;
    float link_density = 0;
    float link_in_volume = 0;
    float link_out_volume = 0;
    std::int32_t start_time = 0;
    std::int32_t end_time = 0;
    float link_travel_time = 0;
    float link_travel_time_standard_deviation = 0;
    float link_travel_delay = 0;
    float link_travel_delay_standard_deviation = 0;
    float link_speed = 0;
    float link_in_flow_rate = 0;
    float link_out_flow_rate = 0;
    float link_speed_ratio = 0;
    float link_in_flow_ratio = 0;
    float link_out_flow_ratio = 0;
    float link_density_ratio = 0;
    float link_travel_time_ratio = 0;
    float num_vehicles_in_link = 0;
    float entry_queue_length = 0;
    float volume_cum_MDT = 0;
    float volume_cum_HDT = 0;
};

using Money_By_Time = by_time<units::currency::dollar_t>;
} // namespace Types

namespace Implementations
{
// The link's cumulative vehicle counts of its last intervals, indexed by interval modulo the ring's length.
// Rings of up to inline_length intervals live inside the link, on one cache line; longer ones on the heap.
class alignas(64) Cumulative_Ring
{
public:
    static constexpr std::size_t inline_length = 13;

    // Zero counts for the given number of intervals.
    void assign(std::size_t length)
    {
        _length = static_cast<std::uint32_t>(length);
        _inline.fill(0);
        _heap = length > inline_length ? std::make_unique<std::int32_t[]>(length) : nullptr;
    }
    std::size_t size() const { return _length; }
    std::int32_t& operator[](std::size_t i) { return _heap != nullptr ? _heap[i] : _inline[i]; }
    std::int32_t operator[](std::size_t i) const { return _heap != nullptr ? _heap[i] : _inline[i]; }
    // Asks the processor to load count i of a ring on the heap; an inline ring lies on its own line.
    void prefetch(std::size_t i) const
    {
        if (_heap != nullptr) __builtin_prefetch(&_heap[i]);
    }

private:
    std::unique_ptr<std::int32_t[]> _heap;
    std::uint32_t _length = 0;
    std::array<std::int32_t, inline_length> _inline{};
};
static_assert(sizeof(Cumulative_Ring) == 64);

// The link's attributes and flow state. Every member starts at zero, empty or null.
class Link_Data
{
public:
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    std::int32_t uuid = 0; // 2 x database id + direction
    std::int32_t dbid = 0;
    std::int32_t direction = 0;
    float speed_limit = 0;
    float initial_speed_limit = 0; // mph
    std::int32_t bearing = 0;
    float backward_wave_travel_time = 0;
    std::int32_t num_cacc_vehicles = 0;
    bool has_street_parking = false;
    std::int32_t num_entered_class_a = 0;
    std::int32_t num_entered_class_b = 0;
    float initial_maximum_flow_rate = 0; // veh/h/lane
    float backward_wave_speed = 0;
    float current_backward_wave_speed = 0; // mph
    float piecewise_density_offset = 0;
    float piecewise_speed = 0;
    float jam_density = 0; // per mile per lane
    float free_flow_speed = 0;
    float initial_free_flow_speed = 0; // mph
    std::int32_t initial_num_lanes = 0;
    bool has_sign = false;
    bool downstream_is_signalized = false;
    bool moe_by_entry_computed = false;
    bool has_road_side_unit = false;
    std::int32_t left_pocket_last_exit = 0;
    std::int32_t right_pocket_last_exit = 0;
    std::int32_t exit_queue_last_exit = 0;
    std::int32_t last_discharge_sub_step = 0;
    std::int32_t current_sub_step = 0;
    float weather_free_flow_speed_factor = 0;
    float accident_free_flow_speed_factor = 0;
    float weather_capacity_factor = 0;
    float accident_capacity_factor = 0;
    float accident_lanes_removed = 0;
    std::vector<std::int32_t> entry_counts_by_assignment_interval;
    std::vector<float> entry_delay_by_assignment_interval;
    float realtime_delay_sum = 0;
    float realtime_delay_count = 0;
    float average_delay = 0;
    float realtime_average_delay = 0;
    float interval_vehicle_miles = 0;
    std::int32_t num_pocket_lanes = 0;
    float interval_vehicle_hours = 0;
    float sub_step_length = 0;
    float free_flow_cost = 0;
    float link_toll = 0;
    float link_toll_md_truck = 0;
    float link_toll_hd_truck = 0;
    Types::Money_By_Time tolls_by_time;
    Types::Money_By_Time md_truck_tolls_by_time;
    Types::Money_By_Time hd_truck_tolls_by_time;
    float free_flow_travel_time = 0;
    float delay_sum = 0;
    float delay_count = 0;

    // Read or written in every simulation interval: grouped by cache line (64 bytes), each line by the steps
    // that use it, so that a step loads few lines of the link. The last line ends in Link_Implementation's
    // first members.
    // Origin loading (link step 44) and the intersections' transfer and measure steps (10, 51).
    alignas(64) Types::Traffic_Flow_Model_Keys traffic_model = Types::MESOSCOPIC;
    float pocket_length = 0; // metres, as read from "Pocket"
    std::int32_t num_left_pocket_lanes = 0;
    std::int32_t num_right_pocket_lanes = 0;
    float inflow_carry = 0;
    float inflow_remaining = 0;
    float inflow_allocated = 0;
    std::int32_t origin_queue_size_seen = 0;
    std::int32_t link_origin_waiting_vehicles = 0;
    std::int32_t link_origin_departed_vehicles = 0;
    std::int32_t link_origin_arrived_vehicles = 0;
    std::int32_t link_origin_cumulative_arrived_vehicles = 0;
    Types::Link_MOE_Data link_moe_data;
    // Its downstream intersection keeps the measures in link_moe_data for the later assignment-interval ends:
    // the network leaves them as they are (set and cleared by that intersection's steps).
    bool measures_kept = false;
    // The state update (link step 46).
    alignas(64) std::int32_t link_origin_cumulative_departed_vehicles = 0;
    std::int32_t link_upstream_cumulative_arrived_vehicles = 0;
    std::int32_t link_destination_cumulative_arrived_vehicles = 0;
    std::int32_t link_upstream_cumulative_vehicles = 0;
    std::int32_t link_downstream_cumulative_vehicles = 0;
    std::int32_t link_upstream_cumulative_vehicles_lagged = 0;
    float max_upstream_cumulative = 0;
    float upstream_cumulative_limit = 0;
    velmora::Pointer_Queue<std::uint32_t> override_times; // iteration at which each queued override applies
    // A line each: the supply and state steps (9, 46).
    Cumulative_Ring upstream_cumulative_ring;
    Cumulative_Ring downstream_cumulative_ring;
    // The supply step (9) and the intersections' transfer step (10).
    std::vector<Types::TrafficIncident> incidents;
    std::int32_t num_lanes = 0;
    float link_supply = 0;
    float link_origin_supply = 0;
    float outflow_carry = 0;
    float maximum_flow_rate = 0;
    std::int32_t link_upstream_arrived_vehicles = 0;
    std::int32_t link_downstream_departed_vehicles = 0;
    std::int32_t link_destination_arrived_vehicles = 0;
    float length = 0; // metres
    float link_origin_loading_carry = 0;
    // Every step of the link, and the intersections' capacity step (10).
    std::int32_t internal_id = 0; // position in the network's link list
    Types::Link_Type_Keys link_type = Types::FREEWAY;
    std::int32_t num_intervals_free_flow = 0;
    std::int32_t num_intervals_backward_wave = 0;
    float capacity = 0;
    float storage_capacity = 0;
    std::int32_t link_num_vehicles_in_link = 0;
    std::int32_t link_queue_length = 0;

    // Set once while the scenario is read, before the links are built.
    static std::vector<Types::ClassSpecificImpact> _multi_class_impacts;
    static std::int32_t _impact_definition_type;
    static bool _bounded_acc;
    static float _max_acc;
    static float _max_dec;
    // The fundamental diagram's shape: triangular unless piecewise linear is switched on.
    static bool _piecewise_linear_fd;
    static float _beta_piecewise_linear_fd;
    static float _gamma_piecewise_linear_fd;
};
} // namespace Implementations
} // namespace Link_Components
