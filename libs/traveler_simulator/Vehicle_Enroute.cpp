// En-route switching of a vehicle to a new route, the balancing over parallel restricted lanes, and the
// estimates of the remaining travel time they compare.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace
{
using Traffic_Simulator::flow_settings;
using Network = Network_Components::Implementations::Network_Implementation;
using Link = Link_Components::Implementations::Link_Implementation;
using Routable_Network = Routing_Components::Implementations::Routable_Network_Implementation;
namespace Causes = Scenario_Components::Types;

// The current simulation time in seconds, as a float; the time-dependent searches and ETA updates
// below use it as their departure time.
float now_seconds()
{
    return static_cast<float>(velmora::Current_Time_t().value());
}

// True only for a non-null link whose type is a drive link. The time sums below skip any pair that
// includes a walk, transit or missing unit, so such pairs add nothing.
bool is_road(const Link* link)
{
    return link != nullptr && Link_Components::Types::is_drive_link(link->link_type);
}

// The whole second of the day at which the network's current simulation interval starts.
std::int32_t interval_start_of_day(const Network& network)
{
    // The run's start time is cut to whole seconds before the interval offset is added, and the
    // sum is cut again. For example, a start of 3600.7 and an interval_start of 30.4 give 3600 +
    // 30.4 = 3630.4, which becomes 3630.
    const auto start = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    return static_cast<std::int32_t>(start + network.interval_start);
}

// Uses at(), so an index outside the trajectory throws std::out_of_range. A negative index such as
// -1 converts to a huge size_t and throws as well.
const Link* unit_link(const Movement_Plan_Components::Implementations::Movement_Plan_Implementation& plan,
                      std::int64_t index)
{
    return plan.trajectory.at(static_cast<std::size_t>(index))->link;
}

// The forward time of the turn between two road links: the time to cross the first link and take the turn.
float turn_time(const Network& network, const Link* inbound, const Link* outbound)
{
    // A pair of links with no turn between them contributes 0 seconds, so a missing turn shortens
    // any sum it falls in.
    const auto* turn = network.get_turn(inbound, outbound);
    return turn != nullptr ? turn->avg_link_turn_time : 0.0f;
}

// A link whose database id is at or above the restricted-lanes offset is on the managed side.
// Every other link is general purpose. The balancing code stores the managed side at index 1 and
// the general side at index 0.
bool is_managed(const Link* link)
{
    return link->dbid >= flow_settings.restricted_lanes_link_id_offset;
}

// The network of the link the vehicle is on.
Network& current_network(const Vehicle_Implementation::Movement_Plan& plan)
{
    // Requires current_position to be a valid index, since unit_link throws otherwise. It also
    // throws when the current link is null or belongs to no network.
    const Link* link = unit_link(plan, plan.current_position);
    if (link == nullptr || link->network == nullptr)
        THROW_EXCEPTION("the current link of movement plan " << plan.plan_number << " belongs to no network");
    return *link->network;
}

// The vehicle searches with the connected vehicles' information.
bool uses_connected_information(const Vehicle_Implementation& vehicle)
{
    // The setting must be on, and the vehicle must either be connected or have information_type 1,
    // the same value the switching check treats as informed.
    return flow_settings.enroute_switching_use_cv_info &&
           (vehicle.is_connected() || vehicle.information_type == 1);
}

// The routing copy of the calling thread.
const Routable_Network& thread_routable_network(const Network& network, const Vehicle_Implementation& vehicle)
{
    // Connected-information vehicles route on the connected-vehicle copies, all others on the
    // ordinary ones. The copy is picked by thread id, and at() throws if there are fewer copies
    // than threads.
    const auto& copies =
        uses_connected_information(vehicle) ? network.cv_routable_networks : network.routable_networks;
    return *copies.at(static_cast<std::size_t>(velmora::__thread_id));
}
} // namespace

// Decides whether to swap the next link, and possibly a run of links after it, for their parallel
// twins on the other side. Only the first twin of the next link is considered. The method returns
// at once when the vehicle's class mask shares no bit with that twin's mode mask.
void Vehicle_Implementation::_balance_parallel_lanes(Link* next_link)
{
    Movement_Plan& plan = *movement_plan;
    Link* twin = next_link->restricted_lane_twins.front();
    if ((twin->mode_mask & class_mask) == 0)
        return;

    // Links are compared by their current travel time, the one measured over the last simulation interval.
    const auto time = [](const Link* link) { return link->link_moe_data.link_travel_time; };
    const float w = flow_settings.parallel_balancing_minimum_tt_saving;
    const bool avoid_managed_to_gp = flow_settings.parallel_balancing_avoid_managed_to_gp;
    const bool avoid_gp_to_managed = flow_settings.parallel_balancing_avoid_gp_to_managed;
    if (!avoid_managed_to_gp && !avoid_gp_to_managed)
    {
        // With no side restricted, only the next link is compared. For example, with a saving
        // threshold of w = 0.1, a next link of 100 s and a twin of 85 s give 0.9 × 100 = 90 > 85,
        // so unit 1 becomes the twin. A twin of 95 s leaves the route as it is.
        if ((1 - w) * time(next_link) > time(twin))
            plan._set_nth_link(1, twin);
        return;
    }
    // An avoided change of side is made only into the destination.
    const bool next_managed = is_managed(next_link);
    const bool twin_managed = is_managed(twin);
    const bool avoided = (avoid_managed_to_gp && next_managed && !twin_managed) ||
                         (avoid_gp_to_managed && !next_managed && twin_managed);
    // When a change of side is avoided, the swap still happens if the twin is the plan's
    // destination link; otherwise the method returns without any change.
    if (avoided && twin != plan.destination_link)
        return;

    // The chain of twins beside the route from the next link on, as long as each twin can be driven into from
    // the one before it; index 1 holds the managed side.
    std::vector<Link*> lists[2];
    float sums[2] = {0, 0};
    // own is the side of the route's next link and alternative is the other side. Both chains
    // start with the next link and its twin.
    const int own = next_managed ? 1 : 0;
    const int alternative = 1 - own;
    lists[own].push_back(next_link);
    sums[own] += time(next_link);
    lists[alternative].push_back(twin);
    sums[alternative] += time(twin);
    const Network& network = *next_link->network;
    const auto size = static_cast<std::int64_t>(plan.trajectory.size());
    // The loop starts at the unit after the next link and stops two units before the end of the
    // trajectory. The last two units therefore never join either chain.
    for (std::int64_t i = plan.current_position + 2; i < size - 2; ++i)
    {
        Link* link = plan.trajectory.at(static_cast<std::size_t>(i))->link;
        // The chain continues only through a twin on the alternative side that has a turn from the
        // chain's last link. The loop stops at the first route link with no twins or with no such
        // twin.
        const Link* previous = lists[alternative].back();
        if (link->restricted_lane_twins.empty())
            break;
        Link* beside = nullptr;
        for (Link* candidate : link->restricted_lane_twins)
            if ((is_managed(candidate) ? 1 : 0) == alternative &&
                network.get_turn(previous, candidate) != nullptr)
            {
                beside = candidate;
                break;
            }
        if (beside == nullptr)
            break;
        // Each route link's time goes to the list of the side its own id places it on, and the
        // matching twin is always appended to the alternative list.
        const int side = is_managed(link) ? 1 : 0;
        lists[side].push_back(link);
        sums[side] += time(link);
        lists[alternative].push_back(beside);
        sums[alternative] += time(beside);
    }
    // The chain sums are compared with the same saving threshold as the single-link case. For
    // example, with w = 0.1, an own chain of 200 s and an alternative chain of 170 s give 180 >
    // 170, so the switch is made. Units 1 to k are then overwritten with the alternative chain,
    // counting from 1 because unit 1 is the next link.
    if ((1 - w) * sums[own] > sums[alternative])
        for (std::size_t j = 0; j < lists[alternative].size(); ++j)
            plan._set_nth_link(static_cast<std::int32_t>(j + 1), lists[alternative][j]);
}

// Runs only where the link offers more than one outbound turn. Up to three triggers are tested in
// order: excessive delay, look-ahead delay and roadside-unit information. A later trigger
// overwrites the cause set by an earlier one, and any trigger that fires leads to one rerouting
// call.
void Vehicle_Implementation::_check_enroute_switching(Link* link)
{
    if (link->outbound_turn_movements.size() <= 1)
        return;
    const Movement_Plan& plan = *movement_plan;
    const Network& network = *link->network;
    const std::int64_t n = plan.current_position;
    const auto size = static_cast<std::int64_t>(plan.trajectory.size());
    // T is measured on the same clock of whole seconds of the day as last_switch_time, which makes
    // the two comparable.
    const std::int32_t T = interval_start_of_day(network);
    const bool informed = information_type == 1;

    std::int32_t cause = -1;
    bool switching = false;
    // This list of links to avoid is filled only by the link-delay trigger. The other triggers
    // search with it empty.
    std::vector<std::uint32_t> avoid;

    if (flow_settings.enroute_switching_on_excessive_delay)
    {
        switching = true;
        // e: seconds on the route so far, then until the entry of the link after next; o: the planned time of
        // that entry; u and D: the prevailing and the planned time to it from here.
        auto e = static_cast<std::int32_t>(
            network.interval_start - static_cast<float>(static_cast<std::int32_t>(plan.departure_time)));
        float o = plan.trajectory.at(static_cast<std::size_t>(n))->estimated_link_accepting_time;
        bool gridlock = false;
        float u = 0, D = 0, v = 0, t = 0;
        // All of these need the unit two ahead. Closer to the end of the trajectory, u, D, v and t
        // stay 0, and gridlock stays false.
        if (n + 2 < size)
        {
            const float w =
                plan.trajectory.at(static_cast<std::size_t>(n + 2))->estimated_link_accepting_time;
            D = w - o;
            u = _next_link_travel_time(gridlock);
            e = static_cast<std::int32_t>(static_cast<float>(e) + u);
            // v is the projected elapsed time divided by the planned entry time. For example, e =
            // 500 plus u = 100 gives 600; with w = 400 this makes v = 1.5 and e − o = 200 s, and
            // both values are tested against their thresholds.
            v = w > 0 ? static_cast<float>(e) / w : 0.0f;
            // t compares the prevailing time with the planned time over the next two links. For
            // example, u = 90 and D = 60 give t = 1.5 and u − D = 30 s.
            t = D > 0 ? u / D : 0.0f;
            o = w;
        }
        // The last switch's time is a time of the day: it is compared on that clock.
        if (flow_settings.convergence_mode || last_switch_time + flow_settings.assignment_interval_length() > T)
            v = 0;

        if (v > flow_settings.minimum_delay_ratio_for_enroute_switching &&
            static_cast<float>(e) - o > flow_settings.minimum_delay_seconds_for_enroute_switching)
        {
            cause = informed ? Causes::REALTIME_INFORMED : Causes::EXCESSIVE_DELAY;
        }
        else if ((t > flow_settings.minimum_link_delay_ratio_for_enroute_switching &&
                  u - D > flow_settings.minimum_link_delay_seconds_for_enroute_switching) ||
                 gridlock)
        {
            // The next link and the one after it are excluded from the new search, bounded by the
            // end of the trajectory.
            for (std::int64_t k = n + 1; k <= n + 2 && k < size; ++k)
                avoid.push_back(static_cast<std::uint32_t>(unit_link(plan, k)->uuid));
            // An informed vehicle always records the real-time cause. Otherwise gridlock takes
            // precedence over excessive delay.
            cause = informed   ? Causes::REALTIME_INFORMED
                    : gridlock ? Causes::GRIDLOCK
                               : Causes::EXCESSIVE_DELAY;
        }
        else
        {
            switching = false;
            cause = -1;
        }
    }

    // A roadside unit informs only a connected vehicle, on a link that has a unit, and only when
    // the setting is on.
    const bool road_side_unit =
        is_connected() && link->has_road_side_unit && flow_settings.rsu_enabled_switching;
    // Prevailing against routed time from the next link to the last one.
    const auto look_ahead_ratio = [this](float& difference)
    {
        const float routed = _get_remaining_travel_time_based_on_routed();
        const float prevailing = _get_remaining_travel_time_based_on_prevaling();
        difference = routed > 0 ? prevailing - routed : 0.0f;
        return routed > 0 ? prevailing / routed : 1.0f;
    };
    // The look-ahead test applies only to informed vehicles, at most once per minimum gap.
    // last_switch_time moves to T whenever the test runs, even if no switch follows.
    if (flow_settings.look_ahead_switching &&
        static_cast<float>(T - last_switch_time) >
            flow_settings.minimum_time_between_look_ahead_switches_seconds &&
        informed)
    {
        last_switch_time = T;
        float difference = 0;
        const float ratio = look_ahead_ratio(difference);
        if (n + 2 < size && ratio > flow_settings.minimum_delay_ratio_for_look_ahead_enroute_switching &&
            difference > flow_settings.minimum_delay_seconds_for_look_ahead_enroute_switching)
        {
            // A roadside unit may still inform the vehicle, below.
            cause = Causes::EXCESSIVE_LOOK_AHEAD_DELAY;
            switching = true;
        }
    }
    if (road_side_unit)
    {
        float difference = 0;
        const float ratio = look_ahead_ratio(difference);
        // The roadside-unit test checks only the ratio, not the seconds threshold. It overwrites
        // any cause set by the earlier triggers.
        if (n + 2 < size && ratio > flow_settings.minimum_delay_ratio_for_look_ahead_enroute_switching)
        {
            cause = Causes::RSU_INFORMED;
            switching = true;
        }
    }

    if (switching)
    {
        _enroute_switching(cause, avoid);
        // last_switch_time is set after every rerouting attempt, whether or not the new path is
        // adopted.
        last_switch_time = interval_start_of_day(network);
    }
}

// Searches from the current link to the destination, excluding avoid_links. The new path replaces
// the route only if a path is found and it is faster than the current route's ETA, or if the cause
// or connected information forces the switch.
void Vehicle_Implementation::_enroute_switching(std::int32_t cause,
                                                const std::vector<std::uint32_t>& avoid_links)
{
    Movement_Plan& plan = *movement_plan;
    float eta = 0;
    // eta starts at 0 and receives the remaining time of the current route. _update_eta also
    // rewrites the plan's arrival and routed times, and those stay in place if the new path is
    // rejected.
    _update_eta(eta);

    Network& network = current_network(plan);
    const Routable_Network& graph = thread_routable_network(network, *this);

    std::vector<std::uint32_t> origins{
        static_cast<std::uint32_t>(unit_link(plan, plan.current_position)->uuid)};
    const std::vector<float> origin_delays{0.0f};
    std::vector<std::uint32_t> destinations;
    const bool from_location = plan.destination_location != nullptr;
    // The destination location's links take precedence over the destination link. A plan with
    // neither raises an error.
    if (from_location)
    {
        for (const Link* link : plan.destination_location->destination_links)
            destinations.push_back(static_cast<std::uint32_t>(link->uuid));
    }
    else if (plan.destination_link != nullptr)
    {
        destinations.push_back(static_cast<std::uint32_t>(plan.destination_link->uuid));
    }
    else
    {
        RAISE_ERROR("libs/traveler_simulator/Vehicle_Methods", __LINE__,
                    "Movement plan with no destination location and no destination link");
    }

    velmora::Routable_Agent_Implementation agent;
    const auto& parameters = Routable_Network::_routing_model_parameters;
    // The value of time comes from the plan when heterogeneous values of time are on. Otherwise it
    // is the freight or single-occupancy parameter, chosen by the plan's mode.
    if (flow_settings.use_heterogenous_VOT)
        agent._value_of_time = plan.value_of_travel_time;
    else
        agent._value_of_time =
            Types::is_freight_vehicle(plan.mode) ? parameters.VOT_freight : parameters.VOT_sov;
    const Vehicle_Implementation* carrier = plan.vehicle;
    // Without a vehicle on the plan, the cost per mile is fuel price divided by fuel efficiency,
    // and the mode mask is 128, the same as the class_mask default.
    agent._cost_per_mile = carrier != nullptr ? carrier->vehicle_characteristics.operating_cost_per_mile
                                              : flow_settings.fuel_price / flow_settings.fuel_efficiency;
    agent._mode_mask = carrier != nullptr ? carrier->class_mask : 128;
    agent._gap = plan.routing_gap;

    std::vector<velmora::global_edge_id> path;
    std::vector<float> times;
    // money starts at -1, and the search writes the path's tolls into it.
    float money = -1;
    const float now = now_seconds();
    const float travel_time =
        flow_settings.time_dependent_routing
            ? graph._compute_time_dependent_network_path(agent, origins, origin_delays, destinations,
                                                         avoid_links, now, plan.mode, path, times, money, now)
            : graph._compute_static_network_path(agent, origins, origin_delays, destinations, avoid_links,
                                                 plan.mode, path, times, money);

    // A search counts as found only if its cost is non-negative, below the failed-search cost, and
    // comes with a non-empty path.
    const bool found = travel_time >= 0 && travel_time < velmora::FAILED_SEARCH_COST && !path.empty();
    const bool taken_whatever_its_time = cause == Causes::GRIDLOCK || cause == Causes::PARKING_SEARCH ||
                                         cause == Causes::ENROUTE_CHARGING ||
                                         uses_connected_information(*this);
    // For example, a current ETA of 900 s against a new path of 850 s adopts the new path. A new
    // path of 950 s is taken only for gridlock, parking search, en-route charging or a
    // connected-information vehicle.
    if (!found || !(eta > travel_time || taken_whatever_its_time))
        return;

    // Counts the switched decision by cause and thread when a scenario is attached.
    if (network.scenario != nullptr)
        network.scenario->increase_network_cumulative_switched_decisions(cause, velmora::__thread_id);
    plan._update_trajectory(network, path, times, cause);
    plan.tolls_est += money;
    const std::int32_t T = interval_start_of_day(network);
    // For example, with a start time of 0, a departure at 100, T = 700 and a new time of 300 s,
    // the arrival is 1000 and the routed travel time is 700 − 100 + 300 = 900.
    plan.estimated_arrival_time = travel_time + static_cast<float>(T);
    plan.routed_travel_time =
        static_cast<float>(T) - (flow_settings.simulation_start_time + plan.departure_time) + travel_time;
    // The destination_link is set to the destination location's link whose uuid matches the first
    // entry of the destination list.
    if (from_location && !destinations.empty())
        for (Link* link : plan.destination_location->destination_links)
            if (static_cast<std::uint32_t>(link->uuid) == destinations.front())
            {
                plan.destination_link = link;
                break;
            }
}

float Vehicle_Implementation::_reroute_to_destination(bool force_static)
{
    Movement_Plan& plan = *movement_plan;
    Network& network = current_network(plan);
    // Always uses the ordinary routing copy for this thread, never the connected-vehicle one.
    const Routable_Network& graph = *network.routable_networks.at(static_cast<std::size_t>(velmora::__thread_id));

    std::vector<std::uint32_t> origins{static_cast<std::uint32_t>(unit_link(plan, plan.current_position)->uuid)};
    const std::vector<float> origin_delays{0.0f};
    std::vector<std::uint32_t> destinations;
    // Unlike _enroute_switching, this adds both the destination link and every link of the
    // destination location, so the list can contain one id twice.
    if (plan.destination_link != nullptr)
        destinations.push_back(static_cast<std::uint32_t>(plan.destination_link->uuid));
    if (plan.destination_location != nullptr)
        for (const Link* link : plan.destination_location->destination_links)
            destinations.push_back(static_cast<std::uint32_t>(link->uuid));

    velmora::Routable_Agent_Implementation agent;
    agent._value_of_time = Routable_Network::_routing_model_parameters.VOT_sov;
    agent._cost_per_mile = vehicle_characteristics.operating_cost_per_mile;
    agent._mode_mask = class_mask;
    agent._gap = plan.routing_gap;

    std::vector<velmora::global_edge_id> path;
    std::vector<float> times;
    float money = -1;
    const float now = now_seconds();
    const float cost =
        flow_settings.time_dependent_routing && !force_static
            ? graph._compute_time_dependent_network_path(agent, origins, origin_delays, destinations, {}, now,
                                                         plan.mode, path, times, money, now)
            : graph._compute_static_network_path(agent, origins, origin_delays, destinations, {}, plan.mode, path,
                                                 times, money);
    if (cost < 0 || cost >= velmora::FAILED_SEARCH_COST || path.empty()) return -1;

    if (network.scenario != nullptr)
        network.scenario->increase_network_cumulative_switched_decisions(5, velmora::__thread_id);
    // Cause 5 is used both for the scenario counter and for the trajectory update.
    plan._update_trajectory(network, path, times, 5);
    const float start_of_day = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    // The arrival is the floored current time plus the run's whole-second start and the cost. The
    // routed time is the time since departure plus the cost.
    plan.estimated_arrival_time = std::floor(now) + start_of_day + cost;
    plan.routed_travel_time = (now - plan.departure_time) + cost;
    return cost;
}

// Adds the remaining time of the current route to the caller's remaining value, so its starting
// value is kept. It then sets the plan's arrival and routed times and returns the routed time.
float Vehicle_Implementation::_update_eta(float& remaining)
{
    Movement_Plan& plan = *movement_plan;
    const Network& network = current_network(plan);
    const auto size = static_cast<std::int64_t>(plan.trajectory.size());
    if (flow_settings.time_dependent_routing)
    {
        std::vector<std::uint32_t> route;
        // The time-dependent estimate needs at least two road links from the current position
        // onward. With fewer, remaining is left unchanged.
        for (std::int64_t i = plan.current_position; i < size; ++i)
            if (const Link* link = unit_link(plan, i); is_road(link))
                route.push_back(static_cast<std::uint32_t>(link->uuid));
        if (route.size() >= 2)
            remaining += thread_routable_network(network, *this)
                             ._update_time_dependent_network_eta(now_seconds(), route, plan.routing_gap);
    }
    else
    {
        // The static estimate sums turn times over consecutive pairs of road links, starting with
        // the current link.
        for (std::int64_t i = plan.current_position; i + 1 < size; ++i)
        {
            const Link* link = unit_link(plan, i);
            const Link* next = unit_link(plan, i + 1);
            if (is_road(link) && is_road(next))
                remaining += turn_time(network, link, next);
        }
    }
    const auto T = static_cast<float>(interval_start_of_day(network));
    plan.estimated_arrival_time = remaining + T;
    // For example, with a start time of 0, a departure at 100, T = 700 and remaining = 300, the
    // arrival is 1000 and the routed travel time is 900.
    plan.routed_travel_time = T - (flow_settings.simulation_start_time + plan.departure_time) + remaining;
    return plan.routed_travel_time;
}

// Sums the turn times of the pairs (n, n+1) and (n+1, n+2), which covers crossing the current link
// and the next link. gridlock becomes true when both links of any pair are close to gridlock.
float Vehicle_Implementation::_next_link_travel_time(bool& gridlock) const
{
    gridlock = false;
    const Movement_Plan& plan = *movement_plan;
    const std::int64_t n = plan.current_position;
    const auto size = static_cast<std::int64_t>(plan.trajectory.size());
    float sum = 0;
    for (std::int64_t i = n; i <= n + 1; ++i)
    {
        // Near the end of the trajectory, only one pair or none is summed, so the result can be 0.
        if (i + 1 >= size)
            break;
        const Link* first = unit_link(plan, i);
        const Link* second = unit_link(plan, i + 1);
        if (!is_road(first) || !is_road(second))
            continue;
        if (first->_is_close_to_gridlock() && second->_is_close_to_gridlock())
            gridlock = true;
        sum += turn_time(*first->network, first, second);
    }
    return sum;
}

// The differences telescope to the planned accepting time of the last unit minus that of the next
// unit. For example, times of 100, 160 and 250 from the next unit on give 150. The result is 0
// when the next unit is the last one or beyond it.
float Vehicle_Implementation::_get_remaining_travel_time_based_on_routed() const
{
    const Movement_Plan& plan = *movement_plan;
    const std::int64_t next = plan.current_position + 1;
    const auto last = static_cast<std::int64_t>(plan.trajectory.size()) - 1;
    if (next >= last)
        return 0;
    float sum = 0;
    for (std::int64_t j = next + 1; j <= last; ++j)
        sum += plan.trajectory.at(static_cast<std::size_t>(j))->estimated_link_accepting_time -
               plan.trajectory.at(static_cast<std::size_t>(j - 1))->estimated_link_accepting_time;
    return sum;
}

// Sums prevailing turn times over the road pairs from the next unit up to the last one. The result
// is 0 when no such pair exists.
float Vehicle_Implementation::_get_remaining_travel_time_based_on_prevaling() const
{
    const Movement_Plan& plan = *movement_plan;
    const auto size = static_cast<std::int64_t>(plan.trajectory.size());
    if (plan.current_position + 1 >= size - 1)
        return 0;
    float sum = 0;
    for (std::int64_t j = plan.current_position + 1; j <= size - 2; ++j)
    {
        const Link* link = unit_link(plan, j);
        const Link* next = unit_link(plan, j + 1);
        if (is_road(link) && is_road(next))
            sum += turn_time(*link->network, link, next);
    }
    return sum;
}
} // namespace Vehicle_Components::Implementations
