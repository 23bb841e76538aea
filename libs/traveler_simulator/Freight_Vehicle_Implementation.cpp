/*
 * Gives the revisions and times that schedule a freight truck's events: a terminal revision, a new
 * leg's departure, and its route-computation revision. Each revision packs the iteration into the
 * upper 32 bits and the sub-iteration into the lower.
 */
#include "traveler_simulator/Freight_Vehicle_Implementation.h"

#include <cmath>
#include <limits>

namespace Vehicle_Components::Types
{
velmora::Revision freight_done_revision()
{
    const std::uint64_t end = velmora::World::Instance()->num_iterations();
    // With 100 iterations this is iteration 100, sub-iteration 0xFFFFFFFF.
    return velmora::Revision::from_value((end << 32) | 0xFFFFFFFFu);
}

float next_leg_departure()
{
    const std::uint64_t next = std::uint64_t(velmora::World::Instance()->current_revision()._iteration) + 1;
    // Iteration 9 at 1000 ms per iteration gives 10 s.
    return static_cast<float>(next * std::uint64_t(velmora::miliseconds_per_iteration)) / 1000.0f;
}

velmora::Revision leg_route_revision(float now, float departure)
{
    // At time 0 the route is computed from the departure, one iteration on.
    const float t = std::fabs(now) < std::numeric_limits<float>::min() ? departure : now;
    const std::uint64_t step = velmora::Time_To_Timestep(units::time::second_t(t));
    return velmora::Revision::from_value((step << 32) | 3u);
}
} // namespace Vehicle_Components::Types
