/*
 * Derives a link's flow features from its read attributes. _initialize_features clears the
 * counters, delays and measures, then computes storage capacity, the free-flow and backward-wave
 * travel times and the lengths of both cumulative rings. It also sizes the pockets, builds the
 * turn-movement map, marks signalized and street-parking links and calls _link_supply_update. It
 * needs the lengths, lanes, speeds, movements, intersections and parking facilities to be set
 * first. _reset_features rebuilds the flow rate and free-flow speed from the speed limit and the
 * event factors, and _get_capacity rescales the link capacity for one vehicle class.
 */
#include <algorithm>
#include <cmath>

#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Intersection_Control_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;

namespace
{
// Exact metres per second in one mph; 601 is the exact miles per metre.
constexpr float mps_per_mph = 1397.0f / 3125.0f;
constexpr double miles_per_meter = 125.0 / 201168.0;

// Whole seconds, ties to even, at least 1.
float whole_seconds(float seconds) { return std::max(1.0f, std::nearbyint(seconds)); }

// Rounds up, never below 1. With 6 s intervals, 20 s becomes ceil(3.33) = 4 and 0.5 s becomes 1,
// so no ring is ever empty.
std::int32_t intervals_of(float seconds)
{
    const auto interval = static_cast<float>(flow_settings.simulation_interval_length_in_second);
    return std::max(1, static_cast<std::int32_t>(std::ceil(seconds / interval)));
}
} // namespace

void Link_Implementation::_initialize_features(Network_Components::Implementations::Network_Implementation* owner)
{
    network = owner;
    capacity = 0;
    origin_queue_size_seen = 0;
    link_origin_arrived_vehicles = link_origin_departed_vehicles = link_destination_arrived_vehicles = 0;

    // Sized when a vehicle first leaves the link.
    entry_counts_by_assignment_interval.clear();
    entry_delay_by_assignment_interval.clear();
    delay_sum = delay_count = realtime_delay_sum = realtime_delay_count = 0;
    average_delay = realtime_average_delay = 0;

    // For example, 6 s intervals with 5 sub-steps give 1.2 s sub-steps.
    sub_step_length = static_cast<float>(flow_settings.simulation_interval_length_in_second) /
                      static_cast<float>(flow_settings.lagrangian_coordinates_sub_steps);

    // Pockets add their share of the link's length per pocket lane; both lengths are metres.
    const double pocket_share = length > 0 ? double(pocket_length) / double(length) : 0.0;
    // Example: 1000 m link, 100 m pocket, one pocket lane, two lanes, jam density 200, scale 1.
    // That gives (0.1 + 2) × 0.6214 mi × 200 ≈ 261 vehicles. The floor of 2 lets even tiny links
    // hold vehicles.
    storage_capacity = static_cast<float>(std::max(
        2.0, (pocket_share * num_pocket_lanes + num_lanes) * (double(length) * miles_per_meter) * double(jam_density) *
                 flow_settings.traffic_scale_factor));
    link_supply = storage_capacity;

    link_upstream_cumulative_vehicles = link_downstream_cumulative_vehicles = 0;
    link_upstream_cumulative_vehicles_lagged = link_upstream_cumulative_arrived_vehicles = 0;
    link_origin_cumulative_arrived_vehicles = link_origin_cumulative_departed_vehicles = 0;
    link_destination_cumulative_arrived_vehicles = 0;
    link_upstream_arrived_vehicles = link_downstream_departed_vehicles = 0;
    left_pocket_last_exit = right_pocket_last_exit = exit_queue_last_exit = last_discharge_sub_step = 0;
    current_backward_wave_speed = backward_wave_speed;

    const float v_f = free_flow_speed * mps_per_mph;
    const float w = backward_wave_speed * mps_per_mph;
    // q is the triangular diagram's capacity and k_c its critical density, both per metre.
    // Expanding gives piecewise_speed = q / (k_c × beta) = v_f / beta, so gamma cancels. Other
    // links keep their earlier values of these two members.
    if (traffic_model == Types::LAGRANGIAN && _piecewise_linear_fd)
    {
        const float beta = _beta_piecewise_linear_fd;
        const float gamma = _gamma_piecewise_linear_fd;
        const float q = static_cast<float>(jam_density * miles_per_meter * flow_settings.traffic_scale_factor *
                                           num_lanes) *
                        v_f * w / (v_f + w);
        const float k_c = q / v_f;
        piecewise_density_offset = gamma * k_c * (beta - 1.0f);
        piecewise_speed = q * gamma / (gamma * k_c + piecewise_density_offset);
    }

    // For example, 1000 m at 60 mph (26.82 m/s) gives 37.28, stored as 37 s.
    free_flow_travel_time = whole_seconds(length / v_f);
    backward_wave_travel_time = whole_seconds(length / w);
    // Walk and bike links replace the drive travel time with length over the configured mode speed
    // and set the cost to match. Transit links get 1 s. Drive links leave free_flow_cost untouched
    // here.
    if (Types::is_walk_link(link_type) || Types::is_bike_link(link_type))
    {
        const float speed = Types::is_walk_link(link_type) ? flow_settings.walk_speed : flow_settings.bike_speed;
        free_flow_travel_time = free_flow_cost = whole_seconds(length / speed);
    }
    else if (Types::is_transit_link(link_type))
        free_flow_travel_time = free_flow_cost = 1;

    num_intervals_free_flow = intervals_of(free_flow_travel_time);
    num_intervals_backward_wave = intervals_of(backward_wave_travel_time);
    // assign zeroes each ring and keeps up to 13 intervals inline, putting longer rings on the
    // heap.
    downstream_cumulative_ring.assign(static_cast<std::size_t>(num_intervals_backward_wave));
    upstream_cumulative_ring.assign(static_cast<std::size_t>(num_intervals_free_flow));

    // The interval bounds and the entry queue length survive the reset; every other measure
    // returns to zero.
    const auto start = link_moe_data.start_time;
    const auto end = link_moe_data.end_time;
    const auto entry_queue = link_moe_data.entry_queue_length;
    link_moe_data = Types::Link_MOE_Data{};
    link_moe_data.start_time = start;
    link_moe_data.end_time = end;
    link_moe_data.entry_queue_length = entry_queue;
    // Event factors return to 1 and pending events are dropped, so a re-initialized link starts
    // without weather or accident effects.
    weather_free_flow_speed_factor = accident_free_flow_speed_factor = 1;
    weather_capacity_factor = accident_capacity_factor = 1;
    weather_event = nullptr;
    accident_event = nullptr;
    weather_event_pending = accident_event_pending = false;
    max_upstream_cumulative = upstream_cumulative_limit = 0;

    using Turn_Movement_Components::Types::LEFT_TURN;
    using Turn_Movement_Components::Types::RIGHT_TURN;
    bool left_turn = false;
    bool right_turn = false;
    // Keyed by (this link, outbound link); a repeated pair keeps the last movement.
    for (Movement* movement : outbound_turn_movements)
    {
        turn_movement_map[{uuid, movement->outbound_link->uuid}] = movement;
        left_turn = left_turn || movement->movement_type == LEFT_TURN;
        right_turn = right_turn || movement->movement_type == RIGHT_TURN;
    }
    // A turn without pocket lanes gets one. The pocket is then at least the free-flow distance of
    // one sub-step, for example 26.82 m/s × 1.2 s ≈ 32 m, and at least the configured minimum.
    if (left_turn && num_left_pocket_lanes == 0) num_left_pocket_lanes = 1;
    if (right_turn && num_right_pocket_lanes == 0) num_right_pocket_lanes = 1;
    if ((left_turn || right_turn) && pocket_length == 0) pocket_length = flow_settings.minimum_pocket_length_lc;
    pocket_length = std::max({pocket_length, v_f * sub_step_length, flow_settings.minimum_pocket_length_lc});

    for (Movement* movement : inbound_turn_movements) turn_movement_map[{movement->inbound_link->uuid, uuid}] = movement;

    // A link without a downstream intersection counts as unsignalized.
    downstream_is_signalized = downstream_intersection != nullptr &&
                               Intersection_Control_Components::Types::is_signal_type(
                                   downstream_intersection->intersection_type);
    // Capacity and supplies hold values before the first interval.
    _link_supply_update();

    using Parking_Type = Parking_Components::Types::PARKING_TYPE;
    // One street or meter facility is enough, unless the setting forces no street parking on all
    // links.
    has_street_parking = false;
    if (!flow_settings.force_no_street_parking_in_all_links)
        for (const auto* facility : parking_facilities)
            if (facility->_type == Parking_Type::STREET || facility->_type == Parking_Type::METER)
                has_street_parking = true;
}

void Link_Implementation::_reset_features()
{
    // For example, 1800 × 0.93 accident × 0.98 weather ≈ 1640.5.
    maximum_flow_rate = accident_capacity_factor * initial_maximum_flow_rate * weather_capacity_factor;
    const float s = speed_limit;
    float base;
    // A limit of 40 to 49 adds 7 mph, any other positive limit adds 5: 35 → 40, 45 → 52, 65 → 70.
    // A zero or negative limit gets a tiny speed so the division below stays finite.
    if (s <= 0) base = 0.0001f;
    else if (s < 40) base = s + 5;
    else if (s < 50) base = s + 7;
    else base = s + 5;
    free_flow_speed = accident_free_flow_speed_factor * base * weather_free_flow_speed_factor;
    // Uses the speed-limit base, not initial_free_flow_speed, so the result can differ from the
    // travel time the link was read with.
    free_flow_travel_time = whole_seconds(length / (free_flow_speed * mps_per_mph));
}

float Link_Implementation::_get_capacity(const Types::ClassSpecificImpact& impact, double spacing_shift) const
{
    // A link overridden to no lanes has no capacity for any class (the ratio below would be 0 / 0).
    if (num_lanes <= 0) return 0;
    // Metres per vehicle per lane, from a jam density given per mile per lane.
    const float jam_spacing = 1609.0f / jam_density;
    const float v_f = free_flow_speed * mps_per_mph;
    const float w = backward_wave_speed * mps_per_mph;
    const double lanes = num_lanes * flow_settings.traffic_scale_factor;
    const float a = impact.speed_factor;
    const float b = impact.reaction_factor;
    // The class widens the jam spacing by spacing_shift, scales free-flow speed by a and divides
    // wave speed by b. The result is the class's triangular capacity over the base one, times
    // capacity. With a = b = 1 and no shift it equals capacity, and a positive shift lowers it.
    const auto class_factor = static_cast<float>(1.0 / (jam_spacing + spacing_shift) * lanes);
    const auto base_factor = static_cast<float>(1.0 / jam_spacing * lanes);
    const float class_capacity = class_factor * (a * v_f * w / b) / (a * v_f + w / b);
    const float base_capacity = base_factor * (v_f * w) / (v_f + w);
    return class_capacity / base_capacity * capacity;
}
} // namespace Implementations
} // namespace Link_Components
