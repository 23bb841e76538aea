#pragma once
// A road link with no vehicle in or at it and a state that the next intervals would leave as it is sleeps
// until the interval that closes the next assignment interval. Whatever hands it a vehicle wakes it first, as
// does a network event switching on or off on it and its ramp meter changing its rate.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Intersection_Components::Implementations
{
class Intersection_Implementation;
}

namespace Traffic_Simulator
{
// Brings a sleeping link's agent forward to its next step after the current revision; an awake link's
// schedule is left as it is. Called from handlers of other agents, never at one of the link's own
// sub-iterations.
void wake_link(Link_Components::Implementations::Link_Implementation& link);

// Brings a sleeping intersection's agent forward to its next step after the current revision: the step flow
// (10), or, when its step flow has passed, this interval's measures (51, or 52 when the interval closes an
// assignment interval). It is no longer resting. Called from the steps of its links and its control, never
// while an intersection steps.
void wake_intersection(Intersection_Components::Implementations::Intersection_Implementation& intersection);

// Brings the link forward to its next assignment-interval end (46), and its downstream intersection to its
// next assignment-interval measures (52): something it passes on at that end changed without a step of its own
// (a turn into another link opening or closing). Called from handlers of other links.
void wake_link_end(Link_Components::Implementations::Link_Implementation& link);

// Brings the intersection forward to its next assignment-interval measures (52), leaving it resting: what they
// read changed without changing what its steps read. Called from handlers of links.
void wake_end_measures(Intersection_Components::Implementations::Intersection_Implementation& intersection);

// Appends the bits of a 32-bit value to a step's state, so that two states compare bit for bit.
template <class T>
void append_bits(std::vector<std::uint32_t>& state, T value)
{
    static_assert(sizeof(T) == sizeof(std::uint32_t));
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    state.push_back(bits);
}

// The same for every value of a vector, in order.
template <class T>
void append_bits(std::vector<std::uint32_t>& state, const std::vector<T>& values)
{
    static_assert(sizeof(T) == sizeof(std::uint32_t));
    const std::size_t at = state.size();
    state.resize(at + values.size());
    if (!values.empty()) std::memcpy(state.data() + at, values.data(), values.size() * sizeof(T));
}

// Whether a value's bits are all zero: +0, not -0, as states compared bit for bit see it.
inline bool zero_bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 0;
}

// The iteration of the interval that closes the next assignment interval after the interval starting at
// interval_start (s from the run's start), or the run's last iteration when none is left.
std::uint32_t next_assignment_interval_end(float interval_start);

// Where the measures that resting intersections keep are computed again: the iteration of the network's last
// interval, which must close an assignment interval (none when it does not), or the run's last iteration when the
// period ends after the engine's last iteration (the default period runs to 48:00), as the engine then stops
// before the network's last interval and nothing computes them again.
std::optional<std::uint32_t> last_assignment_interval_end();

// The first iteration from t on in which the links step (the last second of an interval).
std::uint32_t link_step_iteration_from(std::uint32_t t);
} // namespace Traffic_Simulator
