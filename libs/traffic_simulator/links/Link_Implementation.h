#pragma once
// A directed link: the road network's agent between two intersections, and the walk, bike and transit links.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/Simulation_Control.h"
#include "traffic_simulator/links/Link_Data.h"
#include "traffic_simulator/links/Pointer_Queue.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace Traffic_Simulator
{
class Link_Agent;
}
namespace Movement_Plan_Components::Implementations
{
class Movement_Plan_Implementation;
}

namespace Link_Components
{
namespace Implementations
{
// Asks the processor to load the cache lines of [first, last) ahead of their use: the network's links, movements
// and intersections lie apart on the heap, and their interval steps would otherwise wait for one miss after
// another.
inline void prefetch_lines(const void* first, const void* last)
{
    const auto start = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t(63);
    for (auto line = start; line < reinterpret_cast<std::uintptr_t>(last); line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Copies the lane-changing acceleration bounds into Link_Data's statics; called at start-up, before the
// network is read.
void set_link_acceleration_bounds(bool bounded_acc, float max_acc, float max_dec);

class Link_Implementation : public Link_Data
{
public:
    using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;
    using Intersection = Intersection_Components::Implementations::Intersection_Implementation;

    Link_Implementation();
    Link_Implementation(const Link_Implementation&) = delete;
    Link_Implementation& operator=(const Link_Implementation&) = delete;
    virtual ~Link_Implementation() = default;

    // Derives the fundamental diagram from the capacity (veh/s/lane), the jam density (veh/m/lane) and the
    // free-flow speed (m/s).
    void _set_traffic_parameters(float capacity_per_second, float jam_density_per_meter, float free_flow_speed_mps);
    bool _is_rail_link() const;
    // Storage, travel-time rings, pockets, turn map and measures before the run; the movement lists are complete.
    void _initialize_features(Network_Components::Implementations::Network_Implementation* owner);
    // Capacity, free-flow speed and free-flow travel time again from the weather and accident factors.
    void _reset_features();
    // Network events that reset a link's features so far: routes made ahead read the free-flow times.
    static inline std::atomic<std::uint64_t> feature_changes{0};
    // Road links: schedules the link's agent at the last second of the first simulation interval.
    void _Initialize();
    // Where a woken link's interval starts: 2 when network events may notify it, else 9.
    std::uint32_t _first_sub_iteration() const;
    // Ask the processor to load, ahead of their use, the lines that the link's step at the given
    // sub-iteration reads, and those that the step of the intersection the link enters (inbound) or leaves
    // reads.
    void _prefetch_interval_state(std::uint32_t sub_iteration) const;
    void _prefetch_node_state(std::uint32_t sub_iteration, bool inbound) const;
    // The same for the counts of the rings on the heap; reads the rings' lines, which must be loaded.
    void _prefetch_ring_counts(std::uint32_t sub_iteration) const;
    // The same for a network event's notification, which wakes the link.
    void _prefetch_notification_state() const;

    // The interval's work, in the order of its sub-iterations: pending events (2), outflow and supply (9),
    // origin loading (44), entries and state (46), at most one due override (49).
    // Pending events: the weather notification first, then the accident.
    void _handle_events();
    void _link_supply_update();
    // What the supply step would set now: supplies, capacity and backward wave speed.
    struct Supply_Values
    {
        float link_supply, link_origin_supply, capacity, backward_wave_speed;
        bool operator==(const Supply_Values& other) const
        {
            return link_supply == other.link_supply && link_origin_supply == other.link_origin_supply &&
                   capacity == other.capacity && backward_wave_speed == other.backward_wave_speed;
        }
    };
    Supply_Values _next_supply_values() const;
    Supply_Values _supply_values() const
    {
        return {link_supply, link_origin_supply, capacity, current_backward_wave_speed};
    }
    void _movement_container_update();
    void _origin_link_loading();
    // Origin queue: a vehicle starting its trip here waits for the link's supply, then moves onto it.
    void _accept_vehicle_from_origin(Vehicle* vehicle);
    void _load_vehicles(std::int32_t count);
    // Lagrangian loading: the link has room for one more vehicle at its loading point.
    bool _has_room_to_load() const;
    // Seconds the first vehicle of the origin queue has waited since its departure time.
    float _loading_delay() const;
    Vehicle* _get_first_vehicle_not_in_any_pocket() const;
    // Nearly full and its first vehicles delayed beyond the en-route switching threshold.
    bool _is_close_to_gridlock() const;
    void _link_moving();
    void _network_state_update();
    void Set_Link_Override();
    // Sets `num_lanes`: a change to or from no lanes closes or reopens the link's turns, in the movements and,
    // from the next assignment-interval end, in every routing copy. Lane overrides and network events use it.
    void _set_lanes(std::int32_t lanes);
    // Seconds the plan's vehicle has spent on its current link beyond the free-flow time.
    float get_delay_time(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan,
                         float free_flow_time) const;
    // The per-interval capacity for one vehicle class with the given extra jam spacing (metres).
    float _get_capacity(const Types::ClassSpecificImpact& impact, double spacing_shift) const;
    void _print() const;

    // Vehicles: a vehicle from an upstream movement enters the queues of the link's model, or ends its trip
    // here; congestion removal takes one out of the Lagrangian queues.
    void _accept_vehicle_from_network(Vehicle* vehicle);
    void _vehicle_arrived(Vehicle* vehicle);
    void _remove_delayed_vehicle(Vehicle* vehicle);
    // Vehicles on the link and queued in its outbound movements; the mesoscopic count must equal
    // link_num_vehicles_in_link.
    std::int32_t _get_number_of_vehicles_in_link() const;
    // The class-impact row of the vehicle's class on this link.
    const Types::ClassSpecificImpact& _get_vehicle_impact(const Vehicle* vehicle) const;
    // Turns the delay sums by entry interval into averages, once per run.
    void _calculate_moe_for_assignment_interval_by_entry();

    // Lagrangian model (Link_Lagrangian.cpp). One sub-step of the running vehicles (sub-step number within the
    // interval), then of the pockets and the exit queue; called by the downstream intersection.
    void _run_step(std::int32_t sub_step);
    // One sub-step of a downstream queue with its lanes and the global sub-step of its last exit.
    void _run_step_pocket(std::int32_t global_sub_step, velmora::Pointer_Queue<Vehicle*>& queue, std::int32_t lanes,
                          std::int32_t& last_exit);
    // Speed (m/s) for the next sub-step at the given spacing to the leader (metres, less the spacing shifts);
    // admit_controller lets an outside controller cap it through the vehicle's speed_hook.
    float _compute_speed(double spacing, std::int32_t lanes, const Types::ClassSpecificImpact& impact,
                         Vehicle* vehicle, Vehicle* leader, bool admit_controller) const;
    // Merges the vehicles of `entering` into running_vehicles by position; `entering` is left as it is.
    void _insert_entering_vehicles_in_order(const velmora::Pointer_Queue<Vehicle*>& entering);
    // False, with a NOTICE, for a queued vehicle without a plan, on another link, or without a turn to its next
    // road link.
    bool _vehicle_sanity_check(Vehicle* vehicle) const;
    // Curb stops of vehicles ending their trip mid-block, at the given global sub-step.
    void _process_curb_overtakes(std::int32_t global_sub_step);
    // Seconds a vehicle ending its trip here stops at the curb, by its plan's mode.
    float _get_curb_time(const Vehicle* vehicle) const;
    // Metres added to the jam spacing for the vehicle's plan's mode.
    double _get_vehicle_spacing_shift(const Vehicle* vehicle) const;
    // Capacity per interval for the class of the vehicle at the back of running_vehicles.
    float _get_prevailing_upstream_capacity() const;

    // Read in every simulation interval, after the per-interval lines of Link_Data: the end of their last line
    // (every step of the link), then a line for the supply step and the intersections' measure step (9, 51),
    // then one for the supply, origin loading and the intersections' transfer and measure steps (9, 44, 10, 51).
    Network_Components::Implementations::Network_Implementation* network = nullptr;
    std::vector<Vehicle*> entered_vehicles;
    velmora::Pointer_Queue<Vehicle*> turning_vehicle_queue;
    velmora::Pointer_Queue<Vehicle*> through_vehicle_queue;
    velmora::Pointer_Queue<Vehicle*> link_origin_vehicle_queue;
    std::vector<Movement*> outbound_turn_movements;
    float previous_toll_flow = 0;
    bool weather_event_pending = false;
    bool accident_event_pending = false;
    std::int32_t link_serial;
    velmora::Spin_Lock origin_queue_lock{0};
    velmora::Spin_Lock entry_lock{0};
    std::vector<Movement*> inbound_turn_movements;
    std::map<std::pair<std::int32_t, std::int32_t>, Movement*> turn_movement_map;
    Intersection* upstream_intersection = nullptr;
    Intersection* downstream_intersection = nullptr;
    Intersection_Control_Components::Implementations::Approach_Implementation* approach = nullptr;
    velmora::Pointer_Queue<Vehicle*> arrived_vehicle_queue;
    velmora::Pointer_Queue<Vehicle*> entering_vehicle_buffer;
    velmora::Pointer_Queue<Vehicle*> midblock_entering_buffer;
    velmora::Pointer_Queue<Vehicle*> running_vehicles;
    velmora::Pointer_Queue<Vehicle*> left_pocket_queue;
    velmora::Pointer_Queue<Vehicle*> exit_queue;
    velmora::Pointer_Queue<Vehicle*> right_pocket_queue;
    velmora::Pointer_Queue<Vehicle*> curb_queue;
    Vehicle* last_vehicle = nullptr;
    Link_Implementation* toll_counterpart = nullptr;
    Network_Event_Components::Implementations::Weather_Network_Event* weather_event = nullptr;
    Network_Event_Components::Implementations::Accident_Network_Event* accident_event = nullptr;
    // The network events a traveller starting here is told of before the trip; null: none.
    Network_Event_Components::Implementations::Network_Event_Manager_Implementation* network_event_record = nullptr;
    std::vector<Parking_Components::Implementations::Parking_Implementation*> parking_facilities;
    velmora::Pointer_Queue<std::shared_ptr<velmora::io::Link_Overrides>> override_records;

    // Attributes the network reader keeps for routing, zones and the connected-vehicle logic.
    std::int32_t zone = 0;        // the upstream intersection's zone id
    std::int32_t zone_index = 0;  // that zone's position in the network's zone list
    std::int32_t num_entering_turn_lanes = 0;
    Link_Implementation* restricted_lane_parent = nullptr;
    std::vector<Link_Implementation*> restricted_lane_twins;
    Traffic_Simulator::Link_Agent* agent = nullptr; // road links, once scheduled
    // Steady and not due before an assignment-interval end or an override: set and cleared by the link's own
    // steps only, read by the intersections at its ends and the ramp meters.
    bool asleep = false;
    // Fallen asleep at its supply step (9): that interval, else -1. The supply steps it skips after that interval
    // would settle its outflow carry, which it does at its next step.
    std::int32_t carry_settles_after = -1;
    std::uint64_t mode_mask = 0; // 128: every vehicle; 1: restricted use
    std::vector<Sensor_Components::Implementations::Road_Side_Unit_Implementation*> road_side_units;
    std::vector<Movement*> all_outbound_turn_movements;
    std::vector<Movement*> all_inbound_turn_movements;
    std::vector<Activity_Location_Components::Implementations::Activity_Location_Implementation*> activity_locations;
    std::vector<float> heuristic_cost_by_zone;
    float assignment_interval_vehicle_count = 0;
    float assignment_interval_speed = 0; // m/s
    // Written by the multimodal routing graph's builder: a lower bound of the link's weighted cost (s), and the
    // starting values of the walk and drive quantities that the tree routers fill in.
    float _mm_weighted_cost = 0;
    float _walk_length = 0;              // metres
    float _walk_distance_to_transit = 0; // metres
    float _drive_time = 0;               // s
    float _drive_time_to_parking = 0;    // s
    // Set by the routing set-up: a walk link meets a transit link at one of its ends.
    std::uint8_t _touches_transit = 0;
    // Parking access to transit: transit links whose upstream stop has parking, walk links touching one, and
    // the drive links the unparking trees reach first. Several trees may set it at once, hence atomic.
    std::atomic<std::uint8_t> _park_and_ride_access{0};
    // Walk links within walking range of this walk link, with the walked distance (metres).
    std::vector<std::pair<Link_Implementation*, float>> _walkable_links;

    // Network events (Link_Events.cpp). The events call these when they switch on or off, possibly from
    // several threads at once; the link applies the latest of each kind at its next interval start.
    static void Weather_Event_Notification(void* link,
                                           Network_Event_Components::Implementations::Weather_Network_Event* event);
    static void Accident_Event_Notification(void* link,
                                            Network_Event_Components::Implementations::Accident_Network_Event* event);
    // The weather table's row for the event's type and measured values.
    static std::int32_t _weather_adjustment_row(
        const Network_Event_Components::Implementations::Weather_Network_Event& event);
    // Capacity factors by weather row; free-flow speed factors by weather row and band of the initial free-flow
    // speed (< 55, < 60, < 65, < 70, >= 70 mph); accident capacity factors by lanes (1 to 8 or more) and lanes
    // closed (0 to 3 or more).
    static const std::array<float, 19> link_capacity_adjustment_factors_for_weather;
    static const std::array<std::array<float, 5>, 19> link_free_flow_speed_adjustment_factors_for_weather;
    static const std::array<std::array<float, 4>, 8> link_capacity_adjustment_factors_for_accident;
    // Guards the pending event fields against two events of one kind notifying at once.
    velmora::Spin_Lock event_notification_lock{0};
    // The ramp meters that read the link, as their ramp or their downstream link.
    std::vector<Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation*> ramp_meters;

private:
    static std::int32_t _link_count;
};
} // namespace Implementations
} // namespace Link_Components
