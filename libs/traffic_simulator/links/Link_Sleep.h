#pragma once
// A road link with no vehicle in or at it and a state that the next intervals would leave as it is sleeps
// until the interval that closes the next assignment interval. Whatever hands it a vehicle wakes it first.
#include <cstdint>

namespace Link_Components::Implementations
{
class Link_Implementation;
}

namespace Traffic_Simulator
{
// Brings a sleeping link's agent forward to its next step after the current revision; an awake link's
// schedule is left as it is. Called from handlers of other agents, never at one of the link's own
// sub-iterations.
void wake_link(Link_Components::Implementations::Link_Implementation& link);
} // namespace Traffic_Simulator
