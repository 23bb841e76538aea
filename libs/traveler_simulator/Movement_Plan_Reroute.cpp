// A multimodal trip routed again on the way: the units ahead of the traveller are rebuilt from a new search
// that starts at the link the traveller is on, joined to what has been travelled already.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/Runtime_Error.h"
#include "routing/Routing_Model_Parameters.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "traveler_simulator/Movement_Plan_Multimodal.h"

namespace Movement_Plan_Components::Implementations
{
namespace
{
namespace link_types = Link_Components::Types;
using Series = Types::Multimodal_Path_Series;

// Failures read as the plan's others do.
const char* const source_path = "libs/traveler_simulator/Movement_Plan_Methods";

// The transfer penalty after m boardings: every boarding after the first costs twice the one before, the
// second one tp.
float cumulative_transfer_penalty(std::int32_t m, float tp)
{
    return m > 1 ? (std::ldexp(1.0f, m - 1) - 1.0f) * tp : 0.0f;
}

// The penalty of the m-th boarding alone.
float marginal_transfer_penalty(std::int32_t m, float tp)
{
    return m > 1 ? std::ldexp(tp, m - 2) : 0.0f;
}

Multimodal_Trajectory_Unit_Implementation&
multimodal_unit(const std::vector<Trajectory_Unit_Implementation*>& units, std::size_t i)
{
    Trajectory_Unit_Implementation* unit = units.at(i);
    if (unit->unit_kind != Types::MULTIMODAL_UNIT)
        RAISE_ERROR(source_path, __LINE__, "Trajectory_unit is not multimodal...");
    return static_cast<Multimodal_Trajectory_Unit_Implementation&>(*unit);
}

// An element in front of the series for the unit the traveller stands on: a walk with nothing on it, reached
// at `arrival`.
void put_current_position_in_front(Series& s, float arrival)
{
    s.path.push_front({1, 1});
    s.out_cost.push_front(0);
    s.out_type.push_front(link_types::WALK);
    s.out_trip.push_front(nullptr);
    s.out_seq.push_front(0);
    s.out_time.push_front(0);
    s.out_arr_time.push_front(arrival);
    for (auto* series : {&s.out_bus_wait_time, &s.out_rail_wait_time, &s.out_comm_rail_wait_time,
                         &s.out_walk_time, &s.out_bike_time, &s.out_bus_ivt_time, &s.out_rail_ivt_time,
                         &s.out_comm_rail_ivt_time, &s.out_car_time, &s.out_transfer_pen, &s.out_standing_pen,
                         &s.out_capacity_pen, &s.out_tnc_wait, &s.out_monetary_cost})
        series->push_front(0);
    s.out_wait_count.push_front(0);
    s.out_status.push_front(2);
    s.out_tnc_leg.push_front(0);
}
} // namespace

void Movement_Plan_Implementation::_update_multimodal_trajectory(const Network& network,
                                                                 Types::Multimodal_Path_Series s, Cause cause)
{
    const bool unparking = cause == Scenario_Components::Types::UNPARKING;
    // The last unit travelled; read before anything changes, so a traveller on the first unit changes
    // nothing.
    auto& last = multimodal_unit(trajectory, static_cast<std::size_t>(current_position - 1));
    const bool boarded = current_position > 1 &&
                         multimodal_unit(trajectory, static_cast<std::size_t>(current_position - 2))
                                 .experienced_components.wait_count < last.experienced_components.wait_count;
    if (!unparking)
        _clear_trajectory(static_cast<std::int32_t>(current_position),
                          static_cast<std::int32_t>(trajectory.size()));

    const auto& parameters = routing_parameters();
    const float tp = parameters.transferPenalty;
    auto& travelled = last.experienced_components;
    const std::int32_t k = travelled.wait_count;

    // The wait that began the last leg, and its weight in the generalised cost.
    const link_types::Link_Type_Keys last_type = last.link->link_type;
    float wait = 0;
    float wait_weight = parameters._waitWeight;
    if (multimodal::is_bus_link(last_type))
    {
        wait = travelled.bus_wait_time;
    }
    else if (last.link->_is_rail_link())
    {
        wait = travelled.rail_wait_time;
        wait_weight = parameters._rail_waitWeight;
    }
    else if (last_type == link_types::COMMUTER_RAIL)
    {
        wait = travelled.comm_rail_wait_time;
        wait_weight = parameters._rail_waitWeight;
    }
    if (boarded)
        travelled.cost += wait * wait_weight + marginal_transfer_penalty(k, tp);

    // An unparking appends the new path behind the units kept; the traveller steps back onto the last one.
    float shift = 0;
    if (unparking)
    {
        --current_position;
        put_current_position_in_front(s, travelled.start_time);
        shift = last.routed_components.time;
    }
    else
    {
        ++number_of_switches;
    }

    const float travelled_until = travelled.start_time + travelled.time;
    for (std::size_t j = 1; j < s.path.size(); ++j)
    {
        // Owned by the plan from the start, so a failed check leaves nothing behind.
        auto* unit = velmora::Allocate<Multimodal_Unit>();
        trajectory.push_back(unit);
        unit->link = link_of_edge(network, s.path[j].edge_id);
        unit->transit_trip = s.out_trip[j];
        unit->routed_status = s.out_status[j];
        unit->switch_number = number_of_switches;
        unit->switch_cause = cause;
        const link_types::Link_Type_Keys type = unit->link->link_type;

        multimodal::set_sequence(*unit, type, s, j);
        if (link_types::is_transit_link(type) && multimodal::skips_stops_on_same_trip(s, j))
            RAISE_ERROR(source_path, __LINE__,
                        "Sequencing is not consistent for transit trip: "
                            << multimodal::trip_id_of(s.out_trip[j]) << " Sequences are: "
                            << s.out_seq[j - 1] - 1 << " and: " << s.out_seq[j] - 1);

        auto& leg = unit->routed_components;
        multimodal::fill_routed_shares(leg, s, j);
        // Boardings count on from those already made; the search priced its own boardings from none.
        const std::int32_t boardings = k + s.out_wait_count[j];
        leg.wait_count = boardings;
        leg.transfer_penalty = cumulative_transfer_penalty(boardings, tp);
        const float correction =
            marginal_transfer_penalty(boardings, tp) - (s.out_transfer_pen[j] - s.out_transfer_pen[j - 1]);
        leg.cost += static_cast<float>(s.out_wait_count[j] - s.out_wait_count[j - 1]) * correction;

        if (j == 1)
        {
            // The time on the current link that the travelled units do not hold yet.
            const float untravelled = s.out_arr_time[0] - travelled_until;
            leg.start_time = unit->experienced_components.start_time = travelled_until + shift;
            for (float* leg_wait : {&leg.bus_wait_time, &leg.rail_wait_time, &leg.comm_rail_wait_time})
                if (*leg_wait > 0)
                    *leg_wait += untravelled;
            leg.time += untravelled;
            leg.cost += untravelled * wait_weight;
        }
        else
        {
            leg.start_time = shift + s.out_arr_time[j - 1];
        }
        unit->estimated_arrival_time = leg.start_time;

        if (link_types::is_drive_link(type))
            unit->estimated_link_accepting_time =
                (j == 1 ? travelled_until : s.out_arr_time[j - 1]) - departure_time;
    }
    update_route_length();
}
} // namespace Movement_Plan_Components::Implementations
