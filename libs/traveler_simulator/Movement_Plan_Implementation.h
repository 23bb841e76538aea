#pragma once
// The movement plan: one trip's traveller, origin and destination, departure, mode, route and summary. A
// router fills it, output writers read it, and whoever disposes of it clears its trajectory and frees it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/links/Link_Data.h"
#include "traffic_simulator/network/Network_Types.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace velmora
{
struct Routing_Model_Parameters;
}
namespace Activity_Components::Implementations
{
class Activity_Plan_Base;
}

namespace Movement_Plan_Components
{
namespace Types
{
// The answer of the multimodal search: one element per path edge in travel order. The out_* series other
// than out_type, out_trip, out_seq and out_status are cumulative from the departure to the end of the edge.
struct Multimodal_Path_Series
{
    using Transit_Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;

    std::deque<velmora::global_edge_id> path; // edge id = 2 x link id + direction
    std::deque<float> out_cost;
    std::deque<Link_Components::Types::Link_Type_Keys> out_type;
    std::deque<Transit_Trip*> out_trip; // null off transit
    std::deque<std::int32_t> out_seq;   // transit: from 1; otherwise -1, -2 or -3
    std::deque<float> out_time;
    std::deque<float> out_arr_time; // simulation seconds at the end of the edge
    std::deque<float> out_bus_wait_time;
    std::deque<float> out_rail_wait_time;
    std::deque<float> out_comm_rail_wait_time;
    std::deque<float> out_walk_time;
    std::deque<float> out_bike_time;
    std::deque<float> out_bus_ivt_time;
    std::deque<float> out_rail_ivt_time;
    std::deque<float> out_comm_rail_ivt_time;
    std::deque<float> out_car_time;
    std::deque<std::int32_t> out_wait_count;
    std::deque<float> out_transfer_pen;
    std::deque<float> out_standing_pen;
    std::deque<float> out_capacity_pen;
    std::deque<std::int32_t> out_status;
    std::deque<std::int32_t> out_tnc_leg;
    std::deque<float> out_tnc_wait;
    std::deque<float> out_monetary_cost; // dollars
};
} // namespace Types

namespace Implementations
{
// Plans made so far in this process; the first plan is number 1. Plans are made on worker threads too.
extern std::atomic<std::int32_t> movementPlanCount;

class Movement_Plan_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Movement_Plan_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Network = Network_Components::Implementations::Network_Implementation;
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Unit = Trajectory_Unit_Implementation;
    using Multimodal_Unit = Multimodal_Trajectory_Unit_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Cause = std::int32_t; // an en-route switching cause of the scenario

    Movement_Plan_Implementation();
    // Releases the vectors only: the units must have been cleared (_clear_trajectory) before.
    ~Movement_Plan_Implementation() override = default;
    Movement_Plan_Implementation(const Movement_Plan_Implementation&) = delete;
    Movement_Plan_Implementation& operator=(const Movement_Plan_Implementation&) = delete;

    // Position queries: null outside the trajectory.
    Link* current_link() const;
    Unit* get_nth_unit(std::int64_t offset) const;
    Link* _next_link() const;
    // On the last unit, or the next link is no road link. Raises a runtime error for a position outside
    // -1 .. number of units - 1.
    bool is_on_last_road_link() const;

    // Frees the units [begin, end) and closes the gap; later units keep their order.
    void _clear_trajectory(std::int32_t begin, std::int32_t end);
    void _clear_trajectory();
    void _validate_multimodal_trajectory() const;

    // Sets the mode (or a failure code), records it in mode_history and returns the new value of travel time.
    // A plan of an activity copies the mode into the activity unless keep_activity_mode; plans have none yet.
    float set_mode(Mode new_mode, bool keep_activity_mode = false);
    float update_VOTT();
    // Attaches the plan to its two locations and takes its first and last links from them; false (links
    // unchanged) when a location is missing or lacks the links the mode needs.
    bool _Update_Locations(Activity_Location* origin, Activity_Location* destination);
    // The destination location's zone, else the network's zone of the destination link; null when neither.
    Zone* destination_zone() const;
    // Relative lateness: max(arrival - departure - estimate, 0) / estimate; 2 without a positive estimate, and
    // at least 2 for a vehicle whose trip was ended artificially.
    float _calculate_gap() const;
    // Whole seconds spent on the current link beyond its free-flow time, by the network's interval start.
    float _get_current_link_experienced_delay(const Network& network) const;
    void _Display_Movement() const;
    // End of a road trip at the simulation clock: the plan goes to the demand recorder (when there is one),
    // with its path when asked for and the traveller is on the last unit. A plan the recorder frees is taken
    // from its vehicle.
    void _arrive_to_destination(bool write_path);
    // End of a multimodal trip at the given time.
    void _arrive_to_mm_destination(bool detail, float arrival);

    // Road route from the road search: edge ids (2 x link id + direction) and the cumulative time at the end
    // of each edge. Replaces the whole trajectory.
    template <class Edges, class Times>
    void _set_trajectory(const Network& network, const Edges& edges, const Times& times);
    // The units _set_trajectory would make, appended to `units` (the caller owns them until a plan takes them).
    template <class Edges, class Times>
    static void _make_road_units(const Network& network, const Edges& edges, const Times& times,
                                 std::vector<Unit*>& units);
    // The route length (m) of a plan with these units.
    static float _route_length(const std::vector<Unit*>& units);
    // Replaces the whole trajectory by units made with _make_road_units, of that route length, as
    // _set_trajectory would leave it; `units` gets the plan's former vector, empty.
    void _take_trajectory(std::vector<Unit*>& units, float length);
    // En-route switch: keeps the units up to the current one and appends the new route after its first edge,
    // which is the link the traveller is on.
    template <class Edges, class Times>
    void _update_trajectory(const Network& network, const Edges& edges, const Times& times, Cause cause);
    // Puts a parallel link (same downstream intersection) into the unit at current_position + n.
    void _set_nth_link(std::int32_t n, Link* new_link);
    // Inserts copies of the first count source units before index position.
    void _copy_trajectory(std::int32_t position, std::int32_t count, const std::vector<Unit*>& source);
    void _upgrade_trajectory_to_mm();
    // Multimodal route from the multimodal search: builds the units, fills the summary and its level-of-service
    // copy from the second-to-last edge, then checks the answer; an inconsistency raises a runtime error.
    void _set_multimodal_trajectory(const Network& network, const Types::Multimodal_Path_Series& series);
    // Rerouted multimodal trip: the series start at the link the traveller is on. Replaces the units from
    // current_position on (an unparking keeps them all and appends), carrying over the boardings made so far
    // and charging the time already spent on the current leg to the first new unit. The unit before
    // current_position must exist (std::out_of_range otherwise).
    void _update_multimodal_trajectory(const Network& network, Types::Multimodal_Path_Series series, Cause cause);

    std::int32_t plan_number;
    float initial_energy_level = 0;
    float final_energy_level = 0;
    std::vector<Unit*> trajectory;
    Activity_Location* origin_location = nullptr;
    Activity_Location* destination_location = nullptr;
    Link* origin_link = nullptr;
    Link* destination_link = nullptr;
    Link* park_link = nullptr;
    Link* unpark_link = nullptr;
    float departure_time = 0;
    float planning_time = 0;
    float arrival_time = 0;
    float arrival_time_offset = 0;
    float routed_travel_time = 0;
    float skim_travel_time = 0;
    float access_egress_ovtt = 0;
    // Road trips: the routed time; multimodal trips: the search's time at the summary edge.
    float estimated_travel_time = 0;
    std::int32_t number_of_switches = 0;
    float estimated_arrival_time = 0;
    float route_length = 0; // metres
    std::int32_t traveler_id = 0;
    std::int32_t tour = 0;
    std::int32_t path_id = 0;
    std::int32_t plan_uuid = 0;
    float routing_gap = 1.0f;
    std::int32_t passengers = 1;
    bool rerouted = false;
    Demand_Components::Types::Trip_Types trip_type = Demand_Components::Types::NULL_TRIP;
    std::int32_t purpose = 0;
    float tolls_act = 0;
    float tolls_est = 0;
    float total_money = 0;
    float tnc_fare = 0; // what a ride-hailing operator charged for the trip, dollars
    float value_of_travel_time = 0; // dollars per hour

    // Multimodal summary.
    float gen_cost = 0;
    float mm_arrival_time = 0;
    float bus_wait_time = 0;
    float rail_wait_time = 0;
    float comm_rail_wait_time = 0;
    float walk_time = 0;
    float bike_time = 0;
    float bus_ivt_time = 0;
    float rail_ivt_time = 0;
    float comm_rail_ivt_time = 0;
    float car_time = 0;
    std::int32_t wait_count = 0;
    float transfer_penalty = 0;
    float standing_penalty = 0;
    float capacity_penalty = 0;
    float monetary_cost = 0;
    std::int32_t tnc_leg_count = 0;
    float tnc_wait_time = 0;

    // Level-of-service copy of the summary, read by the mode chooser.
    float los_gen_cost = 0;
    float los_travel_time = 0;
    float los_arrival_time = 0;
    float los_bus_wait_time = 0;
    float los_rail_wait_time = 0;
    float los_comm_rail_wait_time = 0;
    float los_walk_time = 0;
    float los_bike_time = 0;
    float los_bus_ivt_time = 0;
    float los_rail_ivt_time = 0;
    float los_comm_rail_ivt_time = 0;
    float los_car_time = 0;
    std::int32_t los_wait_count = 0;
    float los_transfer_penalty = 0;
    float los_standing_penalty = 0;
    float los_capacity_penalty = 0;
    float los_monetary_cost = 0; // rounded to cents
    std::int32_t los_tnc_leg_count = 0;
    float los_tnc_wait_time = 0;

    std::int64_t current_position = -1; // -1 before the first link
    // Connected vehicles: the trajectory position from which link delays are still to be reported.
    std::int64_t cv_reported_position = 0;
    bool routed = false;
    // The trajectory may be driven: set by a found route, cleared when the trip is replanned.
    bool valid_trajectory = false;
    Mode mode = Vehicle_Components::Types::SOV;
    std::vector<Mode> mode_history;
    Vehicle* vehicle = nullptr; // the vehicle that carries the trip, once it has one
    // The activity the trip leads to; null for trips of no activity.
    Activity_Components::Implementations::Activity_Plan_Base* activity_plan = nullptr;

    // The routable network's process-wide routing parameters: values of time and the base transfer penalty.
    static velmora::Routing_Model_Parameters& routing_parameters();

private:
    // The link of a road or multimodal edge; a link the network does not hold is a runtime error.
    static Link* link_of_edge(const Network& network, std::uint64_t edge_id);
    static float free_flow_travel_time(const Link* link);
    void append_road_unit(Link* link, float estimated_link_accepting_time, std::int32_t switch_number, Cause cause);
    static Unit* make_road_unit(Link* link, float estimated_link_accepting_time, std::int32_t switch_number,
                                Cause cause);
    void update_route_length();
};

// Clears the plan's trajectory, frees the plan through its manager and nulls the pointer.
void Release_Movement_Plan(Movement_Plan_Implementation*& plan);

template <class Edges, class Times>
void Movement_Plan_Implementation::_set_trajectory(const Network& network, const Edges& edges, const Times& times)
{
    std::vector<Unit*> units;
    _make_road_units(network, edges, times, units);
    _take_trajectory(units, _route_length(units));
}

template <class Edges, class Times>
void Movement_Plan_Implementation::_make_road_units(const Network& network, const Edges& edges, const Times& times,
                                                   std::vector<Unit*>& units)
{
    const std::size_t first = units.size();
    units.reserve(first + edges.size());
    try
    {
        for (std::size_t i = 0; i < edges.size(); ++i)
        {
            Link* link = link_of_edge(network, edges[i].edge_id);
            // The first link is entered at the departure; later ones when the cumulative time minus their own
            // traversal has passed.
            const float accepting = i == 0 ? 0.0f : times[i] - free_flow_travel_time(link);
            units.push_back(make_road_unit(link, accepting, 0, Types::NO_SWITCHING));
        }
    }
    catch (...)
    {
        // An edge of no link: the units made for this route go back before the error travels on.
        for (std::size_t i = first; i < units.size(); ++i)
            velmora::Free(units[i]);
        units.resize(first);
        throw;
    }
}

template <class Edges, class Times>
void Movement_Plan_Implementation::_update_trajectory(const Network& network, const Edges& edges,
                                                       const Times& times, Cause cause)
{
    const auto n = static_cast<std::int32_t>(current_position);
    const auto s = static_cast<std::int32_t>(trajectory.size());
    if (s > n + 1) _clear_trajectory(n + 1, s);
    const float offset = trajectory.at(static_cast<std::size_t>(current_position))->enter_time - departure_time;
    ++number_of_switches;
    for (std::size_t i = 1; i < edges.size(); ++i)
    {
        Link* link = link_of_edge(network, edges[i].edge_id);
        append_road_unit(link, offset + times[i] - free_flow_travel_time(link), number_of_switches, cause);
    }
    update_route_length();
}
} // namespace Implementations
} // namespace Movement_Plan_Components
