/*
 * Computes the fares of a multimodal path and carries each agency's fare state along its edges.
 * add_transit_fares walks consecutive edge pairs: an edge that continues the previous ride pays
 * nothing; otherwise the previous edge's ride ends, possibly paying a zone fare through
 * alighting_fare, and if the new edge rides transit, boarding_fare prices it from the previous
 * edge's state. The running total is added to each edge's money entry. Each edge's state vectors
 * are copied from its predecessor, and only the boarded agency's entry is then overwritten.
 */
#include "routing/Transit_Fares.h"

#include <algorithm>

#include "traffic_simulator/links/Link_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace velmora
{
namespace
{
using Agency = Transit_Agency_Components::Implementations::Transit_Agency_Implementation;

bool rides_transit(const multimodal_attributes& edge)
{
    // Both a trip and a transit link type are needed; a trip pointer on a non-transit link is not
    // a ride.
    return edge._transit_trip != nullptr && Link_Components::Types::is_transit_link(edge._link->link_type);
}

const Agency& agency_of(const multimodal_attributes& edge) { return *edge._transit_trip->pattern->route->agency; }

// A zone-based agency is never charged per boarding, and an empty list charges nothing on
// boarding.
bool charges_by_boarding(const Agency& agency) { return !agency.zone_based && !agency.boarding_fares.empty(); }

void clear_fare_state(multimodal_attributes& edge)
{
    std::fill(edge._agency_boardings->begin(), edge._agency_boardings->end(), 0);
    std::fill(edge._agency_ticket_start_time->begin(), edge._agency_ticket_start_time->end(), 0.0f);
    // Zone -1 is the mark alighting_fare reads as no boarding zone.
    std::fill(edge._agency_boarding_zone->begin(), edge._agency_boarding_zone->end(), -1);
}
} // namespace

bool continues_ride(const multimodal_attributes& p, const multimodal_attributes& e)
{
    // Same trip, p at stop 4 and e at stop 5: a continuing ride; e at stop 6 starts a new one.
    return rides_transit(p) && rides_transit(e) && p._transit_trip->index == e._transit_trip->index &&
           e._stop_sequence == p._stop_sequence + 1;
}

float alighting_fare(const multimodal_attributes& p)
{
    if (!rides_transit(p) || p._fare_zone < 0)
        return 0.0f;
    const Agency& agency = agency_of(p);
    if (!agency.zone_based)
        return 0.0f;
    const int32_t boarding_zone = p._agency_boarding_zone->at(static_cast<size_t>(agency.index));
    // No boarding of this agency is recorded on the state, so there is no origin zone to price
    // from.
    if (boarding_zone < 0)
        return 0.0f;
    return agency.zone_fares(static_cast<uint64_t>(boarding_zone), static_cast<uint64_t>(p._fare_zone)).value();
}

float boarding_fare(const multimodal_attributes& p, const multimodal_attributes& e, Agency_Fare_State& state)
{
    const Agency& agency = agency_of(e);
    const auto agency_index = static_cast<size_t>(agency.index);
    // The number this boarding would have on the current ticket.
    int32_t count = p._agency_boardings->at(agency_index) + 1;
    float ticket_start = p._agency_ticket_start_time->at(agency_index);
    float fare = 0.0f;
    if (charges_by_boarding(agency))
    {
        const auto listed = static_cast<int32_t>(agency.boarding_fares.size());
        // The list restarts once it is used up.
        if (count > listed)
            count -= listed;
        // Stop sequences are 1-based; this is the departure from e's boarding stop.
        const auto stop = static_cast<size_t>(e._stop_sequence - 1);
        const float departure = static_cast<float>(e._transit_trip->scheduled_departures.at(stop));
        const auto position = static_cast<size_t>(count - 1);
        // Second boarding (position 1) departing 1800 s after the ticket start: with a limit of
        // 3600 it pays boarding_fares[1], and with a limit of 1200 a new ticket is started.
        if (count == 1 || departure - ticket_start > agency.transfer_durations.at(position).value())
        {
            // A first boarding, or the ticket has expired: a new ticket.
            fare = agency.boarding_fares.front().value();
            ticket_start = departure;
            count = 1;
        }
        else
        {
            fare = agency.boarding_fares[position].value();
        }
    }
    // Zone-fare agencies get an entry too: the count rises, the ticket start stays, and the
    // boarding zone becomes e's, for a later alighting_fare.
    state = Agency_Fare_State{agency_index, count, ticket_start, e._fare_zone};
    return fare;
}

void add_transit_fares(const std::vector<multimodal_attributes*>& path, std::deque<float>& out_monetary_cost)
{
    if (path.empty())
        return;
    multimodal_attributes& first = *path.front();
    float fares = 0.0f; // of the path up to the current edge
    // The first edge has no predecessor state, so a boarding agency's first listed fare is charged
    // directly.
    if (rides_transit(first) && charges_by_boarding(agency_of(first)))
        fares = agency_of(first).boarding_fares.front().value();
    // out_monetary_cost must hold at least one element per path edge; it is indexed without bounds
    // checks.
    out_monetary_cost[0] += fares;
    clear_fare_state(first);

    for (size_t i = 1; i < path.size(); ++i)
    {
        const multimodal_attributes& p = *path[i - 1];
        multimodal_attributes& e = *path[i];
        const bool continuing = continues_ride(p, e);
        const float alighting = continuing ? 0.0f : alighting_fare(p);
        float boarding = 0.0f;
        Agency_Fare_State state;
        const bool boarded = !continuing && rides_transit(e);
        if (boarded)
            boarding = boarding_fare(p, e, state);

        // A zone fare is charged on the ride's last edge.
        fares += alighting;
        // With running fares 2, alighting 3 and boarding 1.5, the previous edge gains 3 and this
        // edge gains 6.5.
        out_monetary_cost[i - 1] += alighting;
        fares += boarding;
        out_monetary_cost[i] += fares;

        *e._agency_boardings = *p._agency_boardings;
        *e._agency_ticket_start_time = *p._agency_ticket_start_time;
        *e._agency_boarding_zone = *p._agency_boarding_zone;
        if (boarded)
        {
            e._agency_boardings->at(state.agency) = state.boardings;
            e._agency_ticket_start_time->at(state.agency) = state.ticket_start_time;
            e._agency_boarding_zone->at(state.agency) = state.boarding_zone;
        }
    }
}
} // namespace velmora
