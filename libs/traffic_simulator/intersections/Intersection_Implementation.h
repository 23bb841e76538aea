#pragma once
// A node of the network: a road intersection, a transit stop or a micromobility dock, with its links and the
// turn movements that cross it grouped by inbound and by outbound link.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "core/Random_Engine.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Traffic_Simulator
{
class Intersection_Agent;
}
namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace velmora
{
struct API_Intersection_Configuration;
}

namespace Intersection_Components
{
namespace Types
{
enum Node_Model_Type_Keys : std::int32_t
{
    ALL_STOP = 0,
    TWO_WAY_STOP = 1,
    SIGNALIZED = 2,
    UNCONTROLLED = 3
};
} // namespace Types

namespace Implementations
{
using Link = Link_Components::Implementations::Link_Implementation;
using Movement = Turn_Movement_Components::Implementations::Movement_Implementation;

// An inbound link with the movements leaving it at this node.
class Inbound_Outbound_Movements_Implementation
{
public:
    virtual ~Inbound_Outbound_Movements_Implementation() = default;

    // Shares the discharge of an arterial or local inbound link among its movements: caps their supplies.
    void _link_capacity_allocation();

    Link* inbound_link = nullptr;
    std::vector<Movement*> outbound_movements;
    // The draws that round the shares: a stream of the link's own, seeded by the run seed and the link, so that
    // they do not depend on which worker runs the intersection.
    RNG_Components::Implementations::RandomEngine random_engine;
};

// An outbound link with the movements entering it at this node.
class Outbound_Inbound_Movements_Implementation
{
public:
    virtual ~Outbound_Inbound_Movements_Implementation() = default;

    // The merging rules: how the outbound link's supply is split among the movements feeding it.
    void _supply_allocation_based_on_driving_rule();
    void _supply_allocation_proportion_to_demand();
    void _supply_allocation_proportion_to_link();
    void _supply_allocation_proportion_to_lane();
    void _supply_allocation_priority_sequence();

    Link* outbound_link = nullptr;
    std::vector<Movement*> inbound_movements;
    std::vector<Movement*> lane_weighted_movements;
    std::int32_t round_robin_position = 0;
    float link_capacity = 0;
    float capacity_carry = 0;
};

class Intersection_Data
{
public:
    // Read in every simulation interval, on the intersection's first two cache lines (the first begins with
    // Intersection_Implementation's virtual table pointer).
    std::int32_t intersection_type = 0; // Control_Type_Keys
    std::int32_t internal_id = 0;       // position in the network's intersection list
    std::int32_t node_model_type = Types::UNCONTROLLED;
    bool uses_node_model_structure = false;
    bool is_signalized = false;
    std::vector<std::unique_ptr<Outbound_Inbound_Movements_Implementation>> outbound_movement_groups;
    Network_Components::Implementations::Network_Implementation* network = nullptr; // set for the run
    Intersection_Control_Components::Implementations::Intersection_Control_Implementation* intersection_control =
        nullptr;
    std::vector<std::unique_ptr<Inbound_Outbound_Movements_Implementation>> inbound_movement_groups;
    std::vector<Movement*> all_movements;
    std::vector<std::vector<Movement*>> priority_groups;
    std::vector<std::vector<Movement*>> lane_weighted_priority_groups;
    std::vector<std::int32_t> priority_group_positions;

    std::int32_t uuid = -1; // node id; stops and docks get ids above the largest node id
    std::int32_t dbid = 0;  // "node", "stop_id" or "dock_id"
    float x = 0;
    float y = 0;
    std::int32_t zone = 0;
    std::int32_t area_type = 0;
    float sub_step_length = 0;
    std::int32_t traffic_model = 0;
    std::int32_t junction_type = 0;
    std::map<std::pair<std::int32_t, std::int32_t>, Movement*> movement_map;
    // Road links only; the all-kind lists below also hold walk, bike and transit links.
    std::vector<Link*> inbound_links;
    std::vector<Link*> outbound_links;
    std::vector<Link*> all_inbound_links;
    std::vector<Link*> all_outbound_links;
    Traffic_Simulator::Intersection_Agent* agent = nullptr; // once scheduled

    // Transit stops and micromobility docks.
    Transit_Agency_Components::Implementations::Transit_Agency_Implementation* transit_agency = nullptr;
    Transit_Agency_Components::Implementations::Transit_Zone_Implementation* fare_zone = nullptr;
    Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation* micromobility_agency =
        nullptr;
    bool has_parking = false;
    // (regular docks, charging docks), three times.
    std::array<std::pair<std::int32_t, std::int32_t>, 3> dock_counts{};
};

class alignas(64) Intersection_Implementation : public Intersection_Data
{
public:
    Intersection_Implementation() = default;
    Intersection_Implementation(const Intersection_Implementation&) = delete;
    Intersection_Implementation& operator=(const Intersection_Implementation&) = delete;
    virtual ~Intersection_Implementation() = default;

    // Movement map by (inbound uuid, outbound uuid) and the Lagrangian sub-step length; an intersection with
    // inbound and outbound movements also gets its and its control's agents, first due in the last second of
    // the first simulation interval. The world must be initialised.
    void _Initialize();
    // Node model, movement preparation, conflict lists and priority structure; after the plans are selected.
    void _initialize_features();
    void _initialize_node_model_structure();
    void _initialize_node_model_structure_all_stop();
    // Appends a message per road movement that some plan of the control serves in no phase; true when none.
    bool _Validate_Control(std::ostream& messages) const;
    // Describes the intersection to an outside controller: appends one connection per movement and one phase
    // record per phase of the current plan. A movement of unknown direction or turn type is a runtime error.
    void _get_intersection_configuration(velmora::API_Intersection_Configuration& configuration) const;

    // The events of every simulation interval's last second: 10 step flow, then origin loading and transfer,
    // 51 interval measures, 52 assignment-interval measures.
    static void Newells_Conditional(Intersection_Implementation* intersection, velmora::Event_Response& response);
    // The same under the Lagrangian model: 10 step flow, 11 origin loading, 12 to 41 the sub-steps (three
    // sub-iterations each), 42 node transfer, then the measures.
    static void Newells_Conditional_Lagrangian(Intersection_Implementation* intersection,
                                               velmora::Event_Response& response);

    // Movement capacities and demands of the step.
    void _Compute_Step_Flow();
    void _turn_movement_capacity_update();
    // Supply split, discharge sharing, then (mesoscopic) flows and vehicle hand-over.
    void _Origin_Loading_Step();
    void _turn_movement_supply_allocation();
    void _supply_allocation_based_on_merging_model();
    // Mesoscopic: the node model of the interval. Lagrangian: the sub-iteration of the engine's current revision.
    void _turn_movement_flow_calculation();
    // One Lagrangian sub-iteration, 12 to 41: phase 0 pockets, 1 the inbound links' sub-steps, 2 their origin
    // loading and the hand-over of entering vehicles to their movements.
    void _lagrangian_sub_iteration(std::uint32_t sub_iteration);
    // The pocket model of a sub-step (local sub-step number): demands of the ready queue heads, receiving space
    // of the outbound links, the node model one vehicle at a time, and the carries.
    void _process_pockets(std::int32_t sub_step);
    // The signal node model: protected, then permitted, then stop-permit movements take the receiving supply.
    void _compute_signalized_intersection_flows();
    // The priority-group node model of stop-controlled nodes: round robin over lanes, group after group.
    void _compute_general_model_flows();
    void _node_transfer();

    // Interval accumulations of the links meeting here and, at assignment-interval ends, their measures.
    void _calculate_moe_for_simulation_interval();
    void _Intersection_MOE_Update();
    void _calculate_moe_for_assignment_interval();

    // Seconds since the simulation start at the start of the interval being simulated.
    float simulation_time() const;
    // Whether the interval being simulated is the last of an assignment interval.
    bool _closes_assignment_interval() const;
    // Asks the processor to load what the following intersections of the network's list will read in their
    // interval steps, in stages, each using only what the previous call has loaded (see its definition).
    void _prefetch_following() const;

    // A mesoscopic, unsignalised intersection may sleep when its step cannot change anything: every road link
    // at its ends asleep (constant), no vehicle at a movement, nothing for its interval measures to add, and a
    // control whose values change only at its plan's end. It sleeps once a step flow leaves its state as it
    // found it (so every following one would), until a step of one of its links wakes it or its measures of
    // the assignment interval (52) are due.
    bool _may_sleep() const;
    // What the step flow, the origin-loading step and the hand-over write, in a fixed order, as bit patterns.
    void _step_state(std::vector<std::uint32_t>& state) const;
    // Puts a state _step_state took back into the members it was taken from.
    void _set_step_state(const std::vector<std::uint32_t>& state);

    // Asleep after a step flow that left its state as it found it, and not woken since: that state is still
    // the step flow's fixed point. Set by the intersection's own steps, cleared by every wake.
    std::atomic<bool> rested{false};
    // Whether the assignment-interval measures it is about to compute may be kept for the later ends: resting
    // and able to sleep, not the run's last interval (which closes an assignment interval), no parallel-lane twin among its inbound links (vehicles
    // compare the twins' travel times between the ends), and nothing counted into the sums its measures read
    // (vehicles through its movements or into its links, queue and density sums; asleep, its links add zeros
    // to them).
    bool _measures_may_stay() const;
    // After its measures: keeps them for the later ends when they leave every sum at zero, as the network's
    // reset would; the network then neither resets them nor needs them computed again until it is woken.
    // Returns whether it keeps them.
    bool _keep_measures();
    // Hands its links' and movements' measures back to the network's reset (any step of its own).
    void _release_measures();
    // Its measures are kept: set and cleared by its own steps.
    bool measures_kept = false;
    // The network's flag that it took the kept measures; cleared whenever they are kept or released.
    std::uint8_t* measures_taken = nullptr;
};
} // namespace Implementations
} // namespace Intersection_Components
