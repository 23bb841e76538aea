/*
 * Holds the moves of the multimodal searches. The A*'s Multimodal_Search::visit and the skim
 * tree's Visit_Multimodal_Neighbors_Skim decide, per neighbour link and mode, whether it is
 * boarded as transit, walked, cycled, driven or taken by ride-hailing, and hand it to an
 * Evaluate_* function. Each of these computes a generalised cost from the edge u it leaves and
 * calls improve. improve writes the label into v only when strictly cheaper, sets its predecessor
 * and queues v. A Move_Form carries what differs between the callers. Multimodal_Search_Marks
 * keeps settled marks and zone heuristics across searches by generation number, so they need no
 * clearing per search.
 */
#include "routing/Multimodal_Neighbors.h"

#include <algorithm>
#include <cmath>

#include "routing/Transit_Fares.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace velmora
{
namespace
{
namespace Link_Types = Link_Components::Types;
namespace Modes = Vehicle_Components::Types;
using Link = Link_Components::Implementations::Link_Implementation;
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using Entry = Multimodal_Connection_Group::Entry;

// What a move reads besides the edges and the working record. The skim tree's moves add no heuristic, charge
// transit fares as they go and carry the per-agency fare state along every move; the A*'s take the heuristic
// from its search.
struct Move_Form
{
    const Routable_Agent_Implementation& agent;
    const Multimodal_Search_Context& context;
    // Time-dependent drive cost parameters of the calling agent class.
    const Time_Dependent_Cost_Parameters& drive_parameters;
    float current_time;
    bool skim;
    Multimodal_Search* search; // null for the skim tree
};

// The heuristic from the zone lower-bound tables of the destination links.
float zone_heuristic(int32_t zone, const std::vector<A_Star_Edge_Implementation*>& end_edges)
{
    // A negative zone, or one beyond a destination's table, counts as UNREACHED_COST for that
    // destination before mean_over_destinations combines them.
    return mean_over_destinations(end_edges, [zone](const A_Star_Edge_Implementation& destination) {
        const std::vector<float>& table =
            static_cast<const multimodal_attributes&>(destination)._link->heuristic_cost_by_zone;
        return zone >= 0 && static_cast<size_t>(zone) < table.size() ? table[static_cast<size_t>(zone)]
                                                                     : UNREACHED_COST;
    });
}

Link_Types::Link_Type_Keys type_of(const multimodal_attributes& edge)
{
    return static_cast<Link_Types::Link_Type_Keys>(edge._link_type);
}

// Transit other than buses, trolley buses and ferries.
bool is_rail_type(Link_Types::Link_Type_Keys type)
{
    return Link_Types::is_transit_link(type) && type != Link_Types::BUS && type != Link_Types::TROLLEY_BUS &&
           type != Link_Types::FERRY;
}

bool rides_transit(const multimodal_attributes& edge)
{
    return edge._transit_trip != nullptr && Link_Types::is_transit_link(type_of(edge));
}

bool has_docks(uint32_t flags) { return (flags & Multimodal_Edge_Facts::has_docks) != 0; }

// A transit link whose upstream stop has parking.
bool has_park_and_ride_access(uint32_t flags) { return (flags & Multimodal_Edge_Facts::stop_has_parking) != 0; }

bool fmlm_available(const Multimodal_Search_Context& context, const Link& link)
{
    return context.fmlm_available && context.fmlm_available(link);
}

// A trip no longer runs once its interruption event has cleared it.
bool is_running(const Trip& trip) { return trip.interruption_pending; }

// Penalty factor of the n-th vehicle of a trip, transit or ride-hailing: 0 for the first, then 1, 2, 4, ...
float transfer_factor(int32_t vehicles) { return vehicles >= 2 ? std::ldexp(1.0f, vehicles - 2) : 0.0f; }

float in_vehicle_time(const multimodal_attributes& edge)
{
    return edge._bus_ivt + edge._rail_ivt + edge._comm_rail_ivt;
}

// The label fields a move may change, copied from the edge it leaves.
void copy_label(multimodal_attributes& v, const multimodal_attributes& u)
{
    // The agency fare arrays are not copied here; improve copies their contents for the skim tree
    // only.
    v._time_from_origin = u._time_from_origin;
    v._money_from_origin = u._money_from_origin;
    v._distance_from_origin = u._distance_from_origin;
    v._bus_ivt = u._bus_ivt;
    v._rail_ivt = u._rail_ivt;
    v._comm_rail_ivt = u._comm_rail_ivt;
    v._car_time = u._car_time;
    v._walk_time = u._walk_time;
    v._bike_time = u._bike_time;
    v._bus_wait_time = u._bus_wait_time;
    v._rail_wait_time = u._rail_wait_time;
    v._comm_rail_wait_time = u._comm_rail_wait_time;
    v._transfer_penalty = u._transfer_penalty;
    v._standing_penalty = u._standing_penalty;
    v._capacity_penalty = u._capacity_penalty;
    v._wait_count = u._wait_count;
    v._tnc_leg_count = u._tnc_leg_count;
    v._tnc_wait_time = u._tnc_wait_time;
    v._transit_trip = u._transit_trip;
    v._stop_sequence = u._stop_sequence;
}

// v takes u's label changed by `write` when `cost` is strictly below v's cost, and (re)enters the open set.
template <class Write>
void improve(multimodal_attributes& u, multimodal_attributes& v, float cost, Routing_Data& data, const Move_Form& form,
             Write&& write)
{
    // The negated test means a NaN cost never replaces a label, and a tie keeps the existing label
    // and predecessor.
    if (!(v._cost_from_origin > cost))
        return;
    v._cost_from_origin = cost;
    touch(v, data);
    copy_label(v, u);
    // Contents are copied through the pointers, so v's arrays must already exist; the A* leaves
    // them untouched.
    if (form.skim)
    {
        *v._agency_boardings = *u._agency_boardings;
        *v._agency_ticket_start_time = *u._agency_ticket_start_time;
        *v._agency_boarding_zone = *u._agency_boarding_zone;
    }
    write(v);
    v._came_from = &u;
    // The skim tree orders by cost alone; the A* adds v's heuristic, cached per zone by the
    // search.
    v._estimated_cost_origin_destination = form.skim ? cost : cost + form.search->heuristic(v);
    enter_open_set(v, data);
}

// The skim tree's zone fare of the ride u ends by leaving transit, 0 elsewhere.
float fare_on_leaving(const multimodal_attributes& u, const Move_Form& form)
{
    return form.skim ? alighting_fare(u) : 0.0f;
}

// A walk or bike move: `active_time` is the label's running walk or bike time, bounded by `limit`; `sequence`
// marks the move on the label (-1 on foot or own bicycle, -2 dockless, -3 docked micromobility vehicle).
void Evaluate_Active_Neighbor(multimodal_attributes& u, multimodal_attributes& v, Routing_Data& data,
                              const Move_Form& form, float multimodal_attributes::*active_time, float limit,
                              float weight, int32_t sequence)
{
    // The move's time is v's whole time cost; e.g. 1,150 s already walked plus a 60 s link over a
    // 1,200 s limit drops the move.
    const float t = v._time_cost;
    if (u.*active_time + t > limit)
        return;
    const float fare = fare_on_leaving(u, form);
    float cost = u._cost_from_origin + t * weight;
    // Only the skim tree turns a fare into cost, at value of time per hour.
    if (form.skim)
        cost += fare / data._value_of_time * 3600.0f;
    improve(u, v, cost, data, form, [&](multimodal_attributes& label) {
        label._money_from_origin = u._money_from_origin + fare;
        label._time_from_origin = u._time_from_origin + t;
        label.*active_time = u.*active_time + t;
        label._distance_from_origin = u._distance_from_origin + v._length;
        // Walking or cycling ends any transit ride, so the next boarding counts as a new vehicle.
        label._transit_trip = nullptr;
        label._stop_sequence = sequence;
    });
}

void Evaluate_Walk_Neighbor(multimodal_attributes& u, multimodal_attributes& v, Routing_Data& data,
                            const Move_Form& form)
{
    Evaluate_Active_Neighbor(u, v, data, form, &multimodal_attributes::_walk_time, data.maxWalkTime, data.walkWeight,
                             -1);
}

void Evaluate_Bike_Neighbor(multimodal_attributes& u, multimodal_attributes& v, Routing_Data& data, int32_t state,
                            const Move_Form& form)
{
    Evaluate_Active_Neighbor(u, v, data, form, &multimodal_attributes::_bike_time, data.maxBikeTime, data.bikeWeight,
                             state);
}

// Time of driving onto the entry's neighbour at the clock time the path reaches it.
float drive_time(const multimodal_attributes& u, const Entry& entry, const Routing_Data& data, const Move_Form& form)
{
    // Link and turn times are read at the clock time the path leaves u: departure plus time from
    // origin.
    return time_dep_cost_between(form.agent, u, *entry._neighbor, entry._attributes._turn_penalty_series,
                                 entry._attributes._turn_penalty,
                                 static_cast<float>(data._start_time) + u._time_from_origin,
                                 Routing_Components::Types::multimodal_to_multimodal::_turn_moe_data,
                                 form.drive_parameters, form.current_time);
}

void Evaluate_Drive_Neighbor(multimodal_attributes& u, Entry& entry, Routing_Data& data, const Move_Form& form)
{
    multimodal_attributes& v = *entry._neighbor;
    const float tau = drive_time(u, entry, data, form);
    // The car part of a drive-access trip is at most half the direct travel time; the skim tree bounds every
    // mode.
    if ((form.skim || data._mode != Modes::SOV) && u._car_time + tau > 0.5f * data._direct_time_estimate)
        return;
    // edge_money gives v's charge for the trip mode; it enters cost at value of time per hour and
    // money as is.
    const float money = edge_money(form.agent, v, data._mode);
    const float cost = u._cost_from_origin + data.carWeight * tau + money / data._value_of_time * 3600.0f;
    improve(u, v, cost, data, form, [&](multimodal_attributes& label) {
        label._time_from_origin = u._time_from_origin + tau;
        label._car_time = u._car_time + tau;
        label._money_from_origin = u._money_from_origin + money;
        label._distance_from_origin = u._distance_from_origin + v._length;
        label._transit_trip = nullptr;
        label._stop_sequence = -1;
    });
}

void Evaluate_TNC_Drive_Neighbor(multimodal_attributes& u, Entry& entry, Routing_Data& data, const Move_Form& form)
{
    const Multimodal_Search_Context& context = form.context;
    multimodal_attributes& v = *entry._neighbor;
    const float tau = drive_time(u, entry, data, form);
    // Ride-hailing car time is bounded by fmlmProportion of the direct estimate instead of half of
    // it.
    if (u._car_time + tau > data.fmlmProportion * data._direct_time_estimate)
        return;
    // Leaving a walk, bike or transit edge starts a new leg, with its wait and base fare.
    float wait = 0.0f;
    float base_fare = 0.0f;
    int32_t starts = 0;
    // Going on from a road edge continues the same leg: no wait, no base fare and no added leg
    // count.
    if (!Link_Types::is_drive_link(type_of(u)))
    {
        if (!fmlm_available(context, *v._link))
            return;
        const std::optional<float> zone_wait =
            tnc_wait_time(context, u._zone_index, static_cast<float>(data._start_time) + u._time_from_origin);
        if (!zone_wait)
            return;
        wait = *zone_wait;
        base_fare = context.tncandride_base_fare;
        starts = 1;
    }
    const int32_t legs = u._tnc_leg_count + starts;
    // Legs accumulate along the path, and the move is dropped once they exceed the threshold.
    if (static_cast<float>(legs) > data.tncWaitCountThreshold)
        return;
    const auto s = static_cast<float>(starts);
    // Ride-hailing legs and transit boardings share one count; e.g. a second leg after one bus
    // boarding is the third vehicle, factor 2.
    const float factor = transfer_factor(legs + u._wait_count);
    // 16764 / 625 x 125 / 201168 turns seconds into minutes.
    const float money = (v._length * context.tncandride_cost_per_mile +
                         context.tncandride_cost_per_minute * tau * 16764.0f / 625.0f) *
                            125.0f / 201168.0f +
                        s * base_fare + fare_on_leaving(u, form);
    // s is 0 or 1, so only a new leg pays the transfer penalty and the wait.
    const float transfer_penalty = factor * s * data.transferPenalty;
    const float cost = u._cost_from_origin + data.tncWeight * tau + transfer_penalty + data.waitWeight * s * wait +
                       money / data._value_of_time * 3600.0f;
    improve(u, v, cost, data, form, [&](multimodal_attributes& label) {
        label._tnc_leg_count = legs;
        label._time_from_origin = u._time_from_origin + tau; // the wait is not travel time
        label._car_time = u._car_time + tau;
        label._money_from_origin = u._money_from_origin + money;
        label._tnc_wait_time = u._tnc_wait_time + s * wait;
        label._transfer_penalty = u._transfer_penalty + transfer_penalty;
        label._distance_from_origin = u._distance_from_origin + v._length;
        label._transit_trip = nullptr;
        label._stop_sequence = -1;
    });
}

// The skim tree's estimate of the first wait for trip k of the list, when the wait x to it is positive: half
// the gap to the trip before, a quarter of the gap between its neighbours, half of x for the first trip.
float headway_wait(const std::vector<Trip*>& trips, size_t k, size_t stop, float x)
{
    // Example: departures 600, 900 and 1,500 s at the stop give 0.25 x (1,500 - 600) = 225 s for
    // the middle trip and 0.5 x (1,500 - 900) = 300 s for the last.
    if (k == 0)
        return 0.5f * x;
    const auto departure = [&](size_t i) { return trips[i]->scheduled_departures.at(stop); };
    if (k + 1 == trips.size())
        return 0.5f * static_cast<float>(departure(k) - departure(k - 1));
    return 0.25f * static_cast<float>(departure(k + 1) - departure(k - 1));
}

// Boards (or stays on) the first trip of v's pattern, in the pattern's order, that can be taken at v's stop.
// The skim tree takes interrupted trips too, sets no wait limit, estimates the first wait from the headway,
// counts twice the seats as room and charges the fares of a new ride.
void Evaluate_Transit_Neighbor(multimodal_attributes& u, multimodal_attributes& v, Routing_Data& data,
                               const Move_Form& form)
{
    const Link_Types::Link_Type_Keys type = type_of(v);
    const bool rail = is_rail_type(type);
    const float wait_weight = rail ? data.rail_waitWeight : data.waitWeight;
    const float ivt_weight = rail ? data.rail_ivtWeight : data.ivtWeight;
    // A link with no pattern, or a negative index in it, cannot be boarded.
    if (v._pattern == nullptr || v._pattern_index < 0)
        return;
    const auto stop = static_cast<size_t>(v._pattern_index);
    // The clock time the path reaches v's stop.
    const float now = static_cast<float>(data._start_time) + u._time_from_origin;
    const int32_t boardings = u._wait_count;
    const bool on_board = rides_transit(u);
    const std::vector<Trip*>& trips = v._pattern->trips;
    // The A* passes over the trips gone from the stop in its flat copy of their departures, while the pattern
    // has the trips the copy was made of.
    const int32_t* const departures =
        form.search != nullptr && v._departure_count == trips.size() ? form.search->departures(v) : nullptr;

    Trip* taken = nullptr;
    float wait = 0.0f;
    float in_vehicle = 0.0f;
    float crowding = 0.0f;
    float load = 0.0f;
    int32_t boards = 0;
    for (size_t k = 0; k < trips.size(); ++k)
    {
        // Trips already gone by the flat copy are skipped without reading the trip itself.
        if (departures != nullptr && static_cast<float>(departures[k]) - now < 0.0f)
            continue;
        Trip* trip = trips[k];
        if (!form.skim && !is_running(*trip))
            continue;
        const auto departure = trip->scheduled_departures.at(stop);
        float x = static_cast<float>(departure) - now;
        if (x < 0.0f)
            continue;
        // Later trips of the list are not looked at once one waits too long.
        if (!form.skim && ((x > data.waitThreshold && boardings > 0) || x > 2.0f * data.waitThreshold))
            return;
        const float o = trip->stop_values.at(stop);
        const auto total = form.skim ? 2.0f * static_cast<float>(trip->seated_capacity)
                                     : static_cast<float>(trip->seated_capacity + trip->standing_capacity);
        const auto arrival = trip->scheduled_arrivals.at(stop + 1);
        if (on_board && u._transit_trip->index == trip->index)
        {
            // Staying on board, from the stop before only.
            if (static_cast<int32_t>(stop) + 1 - u._stop_sequence != 1)
                return;
            // Staying on board, the time runs from now instead of the departure, and no wait is
            // charged since boards is 0.
            in_vehicle = static_cast<float>(arrival) - now;
            boards = 0;
            crowding = 0.0f;
        }
        else if (o < total && o > data.capacityBeta * total)
        {
            // Example: beta 0.8, capacity 100 and load 90 give rho = 10 / 90, about 0.111, and a
            // penalty of exp(alpha x 0.111) / 0.889.
            const float rho = (o - data.capacityBeta * total) / o;
            crowding = std::exp(data.capacityAlpha * rho) / (1.0f - rho);
            in_vehicle = static_cast<float>(arrival - departure);
            boards = 1;
        }
        else if (o + 1.0f > total)
        {
            // A trip with no room for one more rider is passed over for the next in the list.
            continue; // full
        }
        else
        {
            crowding = 0.0f;
            in_vehicle = static_cast<float>(arrival - departure);
            boards = 1;
        }
        // Only a first boarding's positive wait is replaced by the headway estimate; transfers
        // keep the scheduled wait.
        if (form.skim && boardings == 0 && x > 0.0f)
            x = headway_wait(trips, k, stop, x);
        taken = trip;
        wait = x;
        load = o;
        break;
    }
    if (taken == nullptr)
        return;

    // Standing is charged over the whole ride once the load exceeds the seats.
    const float standing = load > static_cast<float>(taken->seated_capacity) ? data.standWeight * in_vehicle : 0.0f;
    const int32_t vehicles = boardings + boards;
    // Boardings so far plus this one; over the threshold the link is not taken.
    if (static_cast<float>(vehicles) > data.transitWaitCountThreshold)
        return;
    const auto b = static_cast<float>(boards);
    // Ride-hailing legs count toward the factor too; staying on board pays nothing since b is 0.
    const float transfer_penalty =
        transfer_factor(vehicles + u._tnc_leg_count) * b * data.transferPenalty;
    // Ride-hailing-with-transit drops the move once transit in-vehicle time would exceed twice
    // fmlmProportion of the direct estimate.
    if (!form.skim && data._mode == Modes::TNC_AND_RIDE &&
        in_vehicle_time(u) + in_vehicle > 2.0f * data.fmlmProportion * data._direct_time_estimate)
        return;
    // The skim tree pays for a new ride: the zone fare of the ride left and the boarding fare of this one.
    float fare = 0.0f;
    Agency_Fare_State fare_state;
    if (form.skim && boards == 1)
    {
        // A copy of v with the trip and stop set lets boarding_fare price the ride without
        // changing v; fare_state collects the agency state stored if the label improves.
        multimodal_attributes boarded = v;
        boarded._transit_trip = taken;
        boarded._stop_sequence = static_cast<int32_t>(stop) + 1;
        fare = alighting_fare(u) + boarding_fare(u, boarded, fare_state);
    }
    float cost = wait_weight * b * wait + u._cost_from_origin + ivt_weight * in_vehicle + transfer_penalty +
                 standing + crowding;
    if (form.skim)
        cost += fare / data._value_of_time * 3600.0f;
    improve(u, v, cost, data, form, [&](multimodal_attributes& label) {
        label._stop_sequence = static_cast<int32_t>(stop) + 1;
        label._transit_trip = taken;
        label._wait_count = vehicles;
        // The wait counts in travel time only for a new boarding.
        label._time_from_origin = u._time_from_origin + b * wait + in_vehicle;
        label._distance_from_origin = u._distance_from_origin + v._length;
        // Ferries count in the time and cost only.
        if (type == Link_Types::BUS || type == Link_Types::TROLLEY_BUS)
        {
            label._bus_wait_time = u._bus_wait_time + b * wait;
            label._bus_ivt = u._bus_ivt + in_vehicle;
        }
        else if (type == Link_Types::COMMUTER_RAIL)
        {
            label._comm_rail_wait_time = u._comm_rail_wait_time + b * wait;
            label._comm_rail_ivt = u._comm_rail_ivt + in_vehicle;
        }
        else if (rail)
        {
            label._rail_wait_time = u._rail_wait_time + b * wait;
            label._rail_ivt = u._rail_ivt + in_vehicle;
        }
        label._transfer_penalty = u._transfer_penalty + transfer_penalty;
        label._standing_penalty = u._standing_penalty + standing;
        label._capacity_penalty = u._capacity_penalty + crowding;
        if (form.skim && boards == 1)
        {
            label._money_from_origin = u._money_from_origin + fare;
            // Indexed with at, so an agency outside the arrays raises std::out_of_range.
            label._agency_boardings->at(fare_state.agency) = fare_state.boardings;
            label._agency_ticket_start_time->at(fare_state.agency) = fare_state.ticket_start_time;
            label._agency_boarding_zone->at(fare_state.agency) = fare_state.boarding_zone;
        }
    });
}

// `v_flags`: the Multimodal_Edge_Facts flags of the neighbour's link.
bool boards_transit(Modes::Vehicle_Type_Keys mode, Link_Types::Link_Type_Keys type, const multimodal_attributes& u,
                    uint32_t v_flags)
{
    if (!Link_Types::is_transit_link(type))
        return false;
    // At least one transit vehicle taken so far on this path.
    const bool boarded = u._wait_count > 0;
    switch (mode)
    {
    case Modes::BUS:
    case Modes::TNC_AND_RIDE:
        return true;
    case Modes::RAIL:
        return is_rail_type(type);
    // Drive-access trips board first at a rail stop with parking.
    case Modes::PARK_AND_RIDE:
    case Modes::KISS_AND_RIDE:
        return boarded || (is_rail_type(type) && has_park_and_ride_access(v_flags));
    case Modes::PARK_AND_RAIL:
    case Modes::KISS_AND_RAIL:
        return is_rail_type(type) && (boarded || has_park_and_ride_access(v_flags));
    case Modes::MICROM_AND_TRANSIT:
    case Modes::MICROM_NODOCK_AND_TRANSIT:
        // Micromobility with transit boards from any state except a docked vehicle.
        return u._stop_sequence != -3;
    default:
        return false;
    }
}

bool walks(Modes::Vehicle_Type_Keys mode, const multimodal_attributes& u, const Routing_Data& data,
           const Multimodal_Search_Context& context)
{
    switch (mode)
    {
    case Modes::BUS:
    case Modes::RAIL:
    case Modes::WALK:
    case Modes::MICROM_NODOCK:
    case Modes::MICROM_NODOCK_AND_TRANSIT:
        return true;
    case Modes::PARK_AND_RIDE:
    case Modes::KISS_AND_RIDE:
    case Modes::PARK_AND_RAIL:
    case Modes::KISS_AND_RAIL:
        // Drive-access modes walk only after more than 180 s of driving.
        return u._car_time > 180.0f;
    // A docked vehicle is left only where there are docks.
    case Modes::MICROM:
    case Modes::MICROM_AND_TRANSIT:
        return has_docks(u._link_flags) || u._stop_sequence != -3;
    case Modes::TNC_AND_RIDE:
        // Example: two legs with a 300 s minimum drive need over 600 s of car time before walking,
        // and a road edge also needs fmlm available there.
        return u._tnc_leg_count == 0 ||
               (u._car_time > static_cast<float>(u._tnc_leg_count) * data.fmlmMinDriveTimeSeconds &&
                (!Link_Types::is_drive_link(type_of(u)) || fmlm_available(context, *u._link)));
    default:
        return false;
    }
}

// The bike move's state for the mode, 0 when the mode does not cycle onto v.
int32_t bike_state(Modes::Vehicle_Type_Keys mode, const multimodal_attributes& u, uint32_t v_flags)
{
    switch (mode)
    {
    case Modes::BIKE:
        return -1;
    case Modes::MICROM_NODOCK:
    case Modes::MICROM_NODOCK_AND_TRANSIT:
        return -2;
    case Modes::MICROM:
    case Modes::MICROM_AND_TRANSIT:
        // A docked vehicle in use rides on anywhere; picking one up needs docks on v's link,
        // otherwise the mode does not cycle onto v.
        return u._stop_sequence == -3 || has_docks(v_flags) ? -3 : 0;
    default:
        return 0;
    }
}
} // namespace

float _estimated_cost_between(const multimodal_attributes& edge,
                              const std::vector<A_Star_Edge_Implementation*>& end_edges, bool use_tables)
{
    // Without tables the base edge estimate is used; with them, the mean of the destinations' zone
    // tables.
    if (!use_tables)
        return _estimated_cost_between(static_cast<const A_Star_Edge_Implementation&>(edge), end_edges);
    return zone_heuristic(edge._zone_index, end_edges);
}

std::optional<float> tnc_wait_time(const Multimodal_Search_Context& context, int32_t zone_index, float clock_time)
{
    // No zone gives no wait, which callers take as ride-hailing unavailable.
    if (zone_index < 0)
        return std::nullopt;
    const auto zone = static_cast<size_t>(zone_index);
    if (context.tnc_feedback)
    {
        // Rounded to the nearest hour and capped at 23; e.g. 5,400 s gives hour 2 and 90,000 s
        // gives 23.
        const auto hour = static_cast<size_t>(std::min(std::round(clock_time / 3600.0f), 23.0f));
        static const Multimodal_Search_Context::Wait_Series none;
        const auto& series = context.tnc_wait_series != nullptr ? *context.tnc_wait_series : none;
        // The larger of the two series' values for the zone and hour, rounded to a whole number.
        return std::round(std::max(series[0].at(zone).at(hour), series[1].at(zone).at(hour)));
    }
    // Without feedback, the zone's own wait doubled.
    return 2.0f * context.network->zones_by_index.at(zone)->tnc_wait_time;
}

void Multimodal_Search_Marks::start(size_t edges)
{
    // Grows only; older entries stay but cannot equal the new generation unless the counter wraps.
    if (settled.size() < edges)
        settled.resize(edges, 0);
    // A wrapped counter would match stale marks, so both mark arrays are zeroed and counting
    // restarts at 1; 0 is never a live generation.
    if (++generation == 0)
    {
        std::fill(settled.begin(), settled.end(), 0);
        std::fill(zone_generation.begin(), zone_generation.end(), 0);
        generation = 1;
    }
}

Multimodal_Search::Multimodal_Search(const Routable_Agent_Implementation& agent,
                                     const Multimodal_Search_Context& context, Routing_Data& data,
                                     float current_time, const Routing_Graphs::Multimodal_Graph& graph,
                                     Multimodal_Search_Marks& marks)
    : _agent(agent), _context(context), _data(data),
      _drive_parameters(Routable_Agent_Implementation::_time_dependent_parameters), _current_time(current_time),
      _facts(graph.edge_facts()),
      _departures(graph._departures ? graph._departures->data() : nullptr), _marks(marks)
{
    // start runs before the pointer is taken because its resize may move the array.
    marks.start(graph.edge_count());
    _settled = marks.settled.data();
    _generation = marks.generation;
}

float Multimodal_Search::heuristic(const multimodal_attributes& edge)
{
    // With _multimodal_dijkstra off the base edge estimate is used, uncached.
    if (!_data._multimodal_dijkstra)
        return _estimated_cost_between(static_cast<const A_Star_Edge_Implementation&>(edge), _data._end_edges);
    const int32_t zone = edge._zone_index;
    // A negative zone is not cached; zone_heuristic gives the UNREACHED_COST mean for it.
    if (zone < 0)
        return zone_heuristic(zone, _data._end_edges);
    const auto z = static_cast<size_t>(zone);
    // New entries hold generation 0, which start never hands out, so each is computed on first
    // use.
    if (z >= _marks.zone_generation.size())
    {
        _marks.zone_generation.resize(z + 1, 0);
        _marks.zone_heuristic.resize(z + 1, 0.0f);
    }
    if (_marks.zone_generation[z] != _generation)
    {
        _marks.zone_heuristic[z] = zone_heuristic(zone, _data._end_edges);
        _marks.zone_generation[z] = _generation;
    }
    return _marks.zone_heuristic[z];
}

void Multimodal_Search::visit(multimodal_attributes& u)
{
    const Move_Form form{_agent, _context, _drive_parameters, _current_time, false, this};
    Routing_Data& data = _data;
    const Modes::Vehicle_Type_Keys mode = data._mode;
    const bool from_road = Link_Types::is_drive_link(type_of(u));
    // Drivers are SOV and the modes from PARK_AND_RIDE to KISS_AND_RAIL, which relies on the
    // enumeration's order.
    const bool drives = mode == Modes::SOV || (mode >= Modes::PARK_AND_RIDE && mode <= Modes::KISS_AND_RAIL);
    // Asks for the records of the neighbours not yet settled before the first one is needed.
    for_each_connection_group(u, [&](Multimodal_Connection_Group& group) {
        for (const Entry& entry : group)
            if (_settled[entry._attributes._neighbor_rank] != _generation)
                __builtin_prefetch(entry._neighbor);
    });
    for_each_connection_group(u, [&](Multimodal_Connection_Group& group) {
        for (Entry& entry : group)
        {
            const uint32_t v_rank = entry._attributes._neighbor_rank;
            // Settled neighbours are skipped, and so is u's predecessor, so the path does not step
            // straight back.
            if (_settled[v_rank] == _generation)
                continue;
            multimodal_attributes& v = *entry._neighbor;
            if (&v == u._came_from)
                continue;
            // Type and flags come from the compact facts array by rank, not from v's record.
            const Multimodal_Edge_Facts facts = _facts[v_rank];
            const auto type = static_cast<Link_Types::Link_Type_Keys>(facts.link_type);
            // Transit is tested first, so a boardable transit link never reaches the walk, bike or
            // drive branches.
            if (boards_transit(mode, type, u, facts.flags))
            {
                Evaluate_Transit_Neighbor(u, v, data, form);
            }
            else if (Link_Types::is_walk_link(type))
            {
                if (walks(mode, u, data, _context))
                    Evaluate_Walk_Neighbor(u, v, data, form);
            }
            else if (Link_Types::is_bike_link(type))
            {
                if (const int32_t state = bike_state(mode, u, facts.flags); state != 0)
                    Evaluate_Bike_Neighbor(u, v, data, state, form);
            }
            else if (Link_Types::is_drive_link(type))
            {
                // Driving continues only from a road edge; ride-hailing may start from a road or
                // from an edge with transit in-vehicle time.
                if (drives && from_road)
                    Evaluate_Drive_Neighbor(u, entry, data, form);
                else if (mode == Modes::TNC_AND_RIDE && (from_road || in_vehicle_time(u) > 0.0f))
                    Evaluate_TNC_Drive_Neighbor(u, entry, data, form);
            }
        }
    });
}

std::byte* Visit_Multimodal_Neighbors_Skim(Multimodal_Connection_Group& group,
                                           const Multimodal_Skim_Tree_Agent_Implementation& agent,
                                           multimodal_attributes& u, Routing_Data& data,
                                           const Multimodal_Search_Context& context, float current_time)
{
    const Move_Form form{agent, context, Multimodal_Skim_Tree_Agent_Implementation::time_dependent_parameters(),
                         current_time, true, nullptr};
    const Modes::Vehicle_Type_Keys mode = data._mode;
    const Link_Types::Link_Type_Keys from = type_of(u);
    const bool from_road = Link_Types::is_drive_link(from);
    const bool drive_access = mode >= Modes::PARK_AND_RIDE && mode <= Modes::KISS_AND_RAIL;
    const bool drive_egress = mode >= Modes::RIDE_AND_UNPARK && mode <= Modes::RAIL_AND_REKISS;
    for (Entry& entry : group)
    {
        multimodal_attributes& v = *entry._neighbor;
        // The skim tree skips _closed edges instead of reading settled marks.
        if (v._closed || &v == u._came_from)
            continue;
        const Link_Types::Link_Type_Keys type = type_of(v);
        bool boards = false;
        // Drive-egress modes board any transit (RIDE_*) or rail only (RAIL_*), with no further
        // condition.
        if (mode == Modes::RIDE_AND_UNPARK || mode == Modes::RIDE_AND_REKISS)
            boards = Link_Types::is_transit_link(type);
        else if (mode == Modes::RAIL_AND_UNPARK || mode == Modes::RAIL_AND_REKISS)
            boards = is_rail_type(type);
        else if (mode == Modes::BUS || mode == Modes::TNC_AND_RIDE || mode == Modes::RAIL || drive_access)
            boards = boards_transit(mode, type, u, v._link_flags);
        if (boards)
        {
            Evaluate_Transit_Neighbor(u, v, data, form);
        }
        else if (drive_access)
        {
            // In the skim tree, drive-access modes walk or drive but neither cycle nor take
            // ride-hailing.
            if (Link_Types::is_walk_link(type) && walks(mode, u, data, context))
                Evaluate_Walk_Neighbor(u, v, data, form);
            else if (Link_Types::is_drive_link(type) && from_road)
                Evaluate_Drive_Neighbor(u, entry, data, form);
        }
        else if (Link_Types::is_walk_link(type))
        {
            const bool walker = mode == Modes::BUS || mode == Modes::RAIL || mode == Modes::WALK ||
                                mode == Modes::TNC_AND_RIDE || drive_egress;
            // Walking is judged as WALK, which always walks, except for ride-hailing trips, which
            // keep their leg rules.
            if (walker && walks(mode == Modes::TNC_AND_RIDE ? mode : Modes::WALK, u, data, context))
                Evaluate_Walk_Neighbor(u, v, data, form);
        }
        else if (Link_Types::is_bike_link(type))
        {
            if (mode == Modes::BIKE)
                Evaluate_Bike_Neighbor(u, v, data, -1, form);
        }
        else if (Link_Types::is_drive_link(type))
        {
            // Back in a car once the ride is long enough: parked at the stop, or already driving.
            if (drive_egress)
            {
                // Driving after transit needs over 180 s in vehicle and either a walk edge onto a
                // link with park-and-ride access or a road edge already being driven.
                if (in_vehicle_time(u) > 180.0f &&
                    ((Link_Types::is_walk_link(from) && v._link->_park_and_ride_access.load(std::memory_order_relaxed)) ||
                     from_road))
                    Evaluate_Drive_Neighbor(u, entry, data, form);
            }
            else if (mode == Modes::TNC_AND_RIDE && (from_road || in_vehicle_time(u) > 0.0f))
            {
                Evaluate_TNC_Drive_Neighbor(u, entry, data, form);
            }
        }
    }
    // Returns the next group so the caller can walk the chain of groups.
    return group.Next_Connection_Group();
}

void clear_transit_label(multimodal_attributes& edge)
{
    edge._transit_trip = nullptr;
    edge._bus_ivt = 0.0f;
    edge._rail_ivt = 0.0f;
    edge._comm_rail_ivt = 0.0f;
    edge._bus_wait_time = 0.0f;
    edge._rail_wait_time = 0.0f;
    edge._comm_rail_wait_time = 0.0f;
    edge._transfer_penalty = 0.0f;
    edge._standing_penalty = 0.0f;
    edge._capacity_penalty = 0.0f;
    edge._wait_count = 0;
    // The agency arrays are reset in place through their pointers, with the boarding zones set to
    // -1.
    std::fill(edge._agency_boardings->begin(), edge._agency_boardings->end(), 0);
    std::fill(edge._agency_ticket_start_time->begin(), edge._agency_ticket_start_time->end(), 0.0f);
    std::fill(edge._agency_boarding_zone->begin(), edge._agency_boarding_zone->end(), -1);
}
void set_search_weights(Routing_Data& data, const Routing_Model_Parameters& p, uint32_t start_time, bool rail_access)
{
    data.transferPenalty = p.transferPenalty;
    data.waitWeight = p._waitWeight;
    data.rail_waitWeight = p._rail_waitWeight;
    data.walkWeight = rail_access ? p._rail_walkWeight : p._walkWeight;
    data.bikeWeight = rail_access ? p._rail_bikeWeight : p._bikeWeight;
    data.ivtWeight = p._ivtWeight;
    // Start times from 23,400 to 34,200 s (6.5 to 9.5 h) take the am-peak weight, 55,800 to 66,600
    // s (15.5 to 18.5 h) the pm-peak one, both ends inclusive.
    if (start_time >= 23400 && start_time <= 34200)
        data.rail_ivtWeight = p._rail_ivtWeight_ampeak;
    else if (start_time >= 55800 && start_time <= 66600)
        data.rail_ivtWeight = p._rail_ivtWeight_pmpeak;
    else
        data.rail_ivtWeight = p._rail_ivtWeight;
    data.standWeight = p._standWeight;
    data.capacityAlpha = p._capacityAlpha;
    data.capacityBeta = p._capacityBeta;
    data.carWeight = p._carWeight;
    data.tncWeight = p._tncWeight;
}
} // namespace velmora
