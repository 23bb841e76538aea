#pragma once
// Pieces shared by the plan's builders of multimodal units: a first route and the part of a route that a
// rerouting replaces. Their failures are reported under the plan's methods.
#include <cstddef>
#include <cstdint>

#include "traffic_simulator/links/Link_Data.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Movement_Plan_Components::Implementations::multimodal
{
using Series = Types::Multimodal_Path_Series;

bool is_bus_link(Link_Components::Types::Link_Type_Keys type);

// The trip's database id; -1 for a transit edge that rides no trip.
std::int64_t trip_id_of(const Series::Transit_Trip* trip);

// The leg values of edge i that are its own share (the series at i minus the series at i - 1, or the value at
// 0 for the first edge; money rounded to cents), with the cumulative wait count and transfer penalty at i.
void fill_routed_shares(Types::Leg_Cost_Components& leg, const Series& s, std::size_t i);

// The unit's stop sequence from edge i on a link of the given type: a transit trip's stops count from 0 (a
// negative one is fatal); other links keep -1, -2 or -3 (anything below is fatal).
void set_sequence(Multimodal_Trajectory_Unit_Implementation& unit,
                  Link_Components::Types::Link_Type_Keys type, const Series& s, std::size_t i);

// Edge i > 0 rides on the trip of edge i - 1 without boarding again but does not reach its next stop.
bool skips_stops_on_same_trip(const Series& s, std::size_t i);
} // namespace Movement_Plan_Components::Implementations::multimodal
