#pragma once
// Transit fares of a multimodal path. An agency charges by boarding (the k-th boarding of a ticket pays the
// k-th listed amount while it departs within the k-th transfer limit of the ticket's first boarding) or by fare
// zones (a ride pays the agency's fare from its boarding zone to the zone of the stop its last edge leaves).
// The A* adds the fares to a found path's money series; the boarding and alighting steps are also what a
// search that charges fares as it goes applies to each move.
//
// The fare state of each agency travels on the multimodal edges (`_agency_boardings`, `_agency_ticket_start_time`,
// `_agency_boarding_zone`, position = agency index).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "routing/Edge_Records.h"

namespace velmora
{
using Routing_Components::Types::multimodal_attributes;

// One agency's entry of the fare state after a boarding.
struct Agency_Fare_State
{
    size_t agency = 0;              // the agency's index
    int32_t boardings = 0;          // of the current ticket
    float ticket_start_time = 0.0f; // departure of the ticket's first boarding, s
    int32_t boarding_zone = -1;     // fare zone of the current ride's boarding stop
};

// Whether e rides on with p's ride: the same trip (by index) from the next stop. A skipped stop is a new ride.
bool continues_ride(const multimodal_attributes& p, const multimodal_attributes& e);

// The zone fare of the ride ending on p, from p's recorded boarding zone to p's own fare zone; 0 unless p is a
// transit edge of a zone-fare agency with both zones known.
float alighting_fare(const multimodal_attributes& p);

// The fare of boarding e's trip (a new ride) after p, from p's fare state; `state` receives the new entry of
// e's agency.
float boarding_fare(const multimodal_attributes& p, const multimodal_attributes& e, Agency_Fare_State& state);

// Adds to each element of the path's money series the fares of the rides begun up to that edge and of the
// zone-fare rides ended up to it, and carries the fare state along the path's edges. As the fare rules have it:
// a ride begun on the first edge pays its first boarding but leaves no state, and a zone-fare ride ending on
// the last edge pays nothing.
void add_transit_fares(const std::vector<multimodal_attributes*>& path, std::deque<float>& out_monetary_cost);
} // namespace velmora
