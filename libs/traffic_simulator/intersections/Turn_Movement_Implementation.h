#pragma once
// A turn movement: the permitted passage from one link to another at an intersection. Road movements come from
// the supply table "Connection"; the multimodal connections join links of different kinds.
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/Simulation_Control.h"
#include "traffic_simulator/links/Pointer_Queue.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Turn_Movement_Components
{
namespace Types
{
enum Turn_Movement_Type_Keys : std::int32_t
{
    LEFT_TURN = 0,
    THROUGH_TURN = 1,
    RIGHT_TURN = 2,
    U_TURN = 3,
    DRIVE_TO_TRANSIT = 4,
    DRIVE_TO_WALK = 5,
    DRIVE_TO_BIKE = 6,
    TRANSIT_TO_DRIVE = 7,
    TRANSIT_TO_TRANSIT = 8,
    TRANSIT_TO_WALK = 9,
    TRANSIT_TO_BIKE = 10,
    WALK_TO_DRIVE = 11,
    WALK_TO_TRANSIT = 12,
    WALK_TO_WALK = 13,
    WALK_TO_BIKE = 14,
    BIKE_TO_DRIVE = 15,
    BIKE_TO_TRANSIT = 16,
    BIKE_TO_WALK = 17,
    BIKE_TO_BIKE = 18
};

enum Turn_Movement_Direction_Keys : std::int32_t
{
    NORTHBOUND = 0,
    WESTBOUND = 1,
    EASTBOUND = 2,
    SOUTHBOUND = 3
};

inline bool is_road_movement(std::int32_t type) { return static_cast<std::uint32_t>(type) <= U_TURN; }

// The easy turn and the turn across opposing traffic; right-hand driving until the scenario configures them.
inline std::int32_t driving_side_turn = RIGHT_TURN;
inline std::int32_t non_driving_side_turn = LEFT_TURN;
inline bool Turn_On_Red = false;

// (turn type, direction) of a movement.
using Turn_And_Direction = std::pair<std::int32_t, std::int32_t>;
using Conflict_Table = std::map<Turn_And_Direction, std::vector<Turn_And_Direction>>;

// The movements that conflict with each (turn type, direction); empty until configured.
extern Conflict_Table Conflicting_matrix;
extern const Conflict_Table RHD_Through_Turns, RHD_Left_Turns, RHD_Right_Turns, RHD_TOR_Right_Turns;
extern const Conflict_Table LHD_Through_Turns, LHD_Right_Turns, LHD_Left_Turns, LHD_TOR_Left_Turns;

// The approach direction of an inbound link's bearing (degrees at its downstream end).
Turn_Movement_Direction_Keys direction_from_bearing(std::int32_t bearing);

// Rebuilds Conflicting_matrix and the two turn sides for the side of driving and the turn-on-red rule.
void configure_conflicting_matrix(bool left_hand_driving, bool turn_on_red);
} // namespace Types

namespace Implementations
{
class Movement_Implementation
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    Movement_Implementation();
    Movement_Implementation(const Movement_Implementation&) = delete;
    Movement_Implementation& operator=(const Movement_Implementation&) = delete;
    virtual ~Movement_Implementation() = default;

    // Zeroes the interval state and sizes the per-step and per-assignment-interval vectors, the conflict
    // history and the approach storage; called by the intersection before the run.
    void _initialize_features();
    // Vehicles allowed through in this simulation interval, from capacity, demand and supply.
    void _update_flow();
    // A node model's step ends: its allocation becomes the flow and enters the conflict history.
    void _record_allocation()
    {
        movement_flow = static_cast<float>(priority_allocated_vehicles);
        if (conflict_history_length > 0)
        {
            conflict_history[static_cast<std::size_t>(conflict_history_position)] = priority_allocated_vehicles;
            conflict_history_position = (conflict_history_position + 1) % conflict_history_length;
        }
    }
    // A node model's step starts: nothing blocked, moved or allocated; eligible up to the credit and the demand.
    void _open_node_model_step()
    {
        conflict_blocked = false;
        movement_flow = 0;
        movement_supply = 0;
        priority_allocated_vehicles = 0;
        priority_eligible_vehicles =
            static_cast<std::int32_t>(movement_demand < priority_credit ? movement_demand : priority_credit);
    }
    float _compute_signal_penalty() const;
    float _compute_sign_penalty() const;
    // Turn delays at the end of an assignment interval, and the smoothed penalty of every step. A closed
    // movement keeps its closed penalty.
    void _update_state();
    // The penalty of the movement's control at an assignment-interval end: a signal's or a sign's, else 0.
    float _control_penalty() const;
    // The fields `_update_state` writes at an assignment-interval end but the penalty history, as bits.
    void _end_state(std::vector<std::uint32_t>& state) const;
    // Whether the penalty-history writes of the later assignment-interval ends would leave it as it is: a
    // penalty that does not follow other movements' flows or a signal, already in every later slot (no slot
    // is written while the penalty is 0 and the history empty).
    bool _later_ends_keep_penalty_history() const;
    // Closed to routing: prohibited (`movement_rule` 0), or its inbound or outbound link has no lanes.
    bool _is_closed() const;
    // The `avg_turn_penalty` of a closed movement: the largest float for a link without lanes (no route takes
    // it), 9999999 for a prohibited movement on open links; the turn cost the routers receive for either is
    // `closed_turn_cost`.
    float _closed_penalty() const;
    static constexpr float closed_turn_cost = FLT_MAX;
    std::size_t num_vehicles_on_container() const { return vehicle_queue.size(); }
    // Final turn penalty of every assignment interval by the interval in which vehicles entered the inbound
    // link; at the end of the run.
    void _calculate_moe_for_assignment_interval_from_outbound_link_end();
    // With time-dependent routing, mixes the first `intervals` end-of-run turn times with the historical turn
    // table's value at each interval's start, by the skim averaging factor; `width` is the interval length (s).
    void _blend_turn_times_with_history(std::size_t intervals, float width);

    // Queue operations. Several threads may accept vehicles into one movement at once.
    void _accept_vehicle(Vehicle* vehicle);
    // Passes this interval's allowed number of vehicles and sets the interval's turn penalty.
    void _transfer_vehicles();
    void _push_vehicles_to_outbound_link(std::int32_t count);
    void _push_vehicle_to_outbound_link(Vehicle* vehicle);
    // Sends the front vehicles whose delay exceeds the scenario's ratio to the end of their trips.
    void _push_delayed_vehicles_from_network();

    // Read or written in every simulation interval, at the object's start: its first 64 bytes (with the
    // virtual table pointer) for the control's step, the intersection's steps and the inbound link's count of
    // queued vehicles; the next 64 for the capacity, supply, flow and measures of the intersection's steps.
    // Movements are not over-aligned: the gaps of aligned allocations would scatter the objects allocated
    // after them, such as the intersection controls, whose step walks them in order.
    Link* inbound_link = nullptr;
    velmora::Pointer_Queue<Vehicle*> vehicle_queue;
    std::int32_t movement_rule = 0; // 1 allowed, 0 prohibited
    std::int32_t right_of_way_flag = 0;
    float green_time = 0;
    std::int32_t num_transferred_vehicles = 0;
    Link* outbound_link = nullptr;
    float turn_flow_rate = 0;
    float movement_capacity = 0;
    float movement_supply = 0;
    float movement_demand = 0;
    float movement_flow = 0;
    float flow_carry = 0;
    float turn_penalty = 0;
    Types::Turn_Movement_Type_Keys movement_type;
    std::int32_t num_lanes = 0;
    std::int32_t signal_indication = 1;
    std::int32_t priority_eligible_vehicles = 0;
    std::int32_t priority_allocated_vehicles = 0;
    float priority_credit = 0;
    // The node models of signals and signs.
    std::int32_t conflict_history_length = 0;
    std::int32_t conflict_history_position = 0;
    bool conflict_blocked = false;
    std::vector<Movement_Implementation*> conflicting_movements;
    std::vector<std::int32_t> conflict_history;
    std::int32_t internal_id = -1; // the reader's running index
    std::int32_t movement_serial;

    float avg_turn_penalty = 0;
    float avg_turn_penalty_cv = 0;
    std::int32_t priority_group_index = -1;
    Types::Turn_Movement_Direction_Keys movement_direction = Types::NORTHBOUND;
    float avg_link_turn_time = 0;
    float avg_link_turn_time_cv = 0;
    std::vector<float> penalty_by_step;
    std::vector<float> raw_penalty_by_step;
    float delay_sum = 0;
    float last_delay_sum = 0;
    float last_delay_sum_cv = 0;
    float delay_count = 0;
    float delay_sum_cv = 0;
    float delay_count_cv = 0;
    std::int32_t movement_storage = 0;
    std::vector<std::int32_t> count_by_entry_interval;
    std::vector<float> turn_penalty_by_entry;
    std::vector<float> turn_time_by_interval;
    std::vector<float> turn_penalty_by_interval;
    std::int32_t uuid = -1;        // the "conn" of its "Connection" row
    float green_cycle_ratio = 0;
    velmora::Spin_Lock queue_lock{0};
    float previous_turn_flow_rate = 0;
    // "turn_penalty", "turn_penalty_sd", "inbound_turn_travel_time", "outbound_turn_travel_time",
    // "turn_penalty_cv", "turn_flow_rate_cv", "total_delay_interval", then the connected-vehicle delay sum.
    float turn_moe_data[8] = {};
    // Its intersection keeps its measures for the later assignment-interval ends: the network leaves them as
    // they are (set and cleared by the intersection's steps).
    bool measures_kept = false;
    // Lagrangian: the global sub-step of the last positive allocation.
    std::int32_t last_flow_sub_step = 0;

    static std::int32_t movementCount;
};
} // namespace Implementations
} // namespace Turn_Movement_Components
