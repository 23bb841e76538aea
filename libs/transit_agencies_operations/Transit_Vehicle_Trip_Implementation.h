#pragma once
// One timetabled run of a transit pattern: its schedule at every stop, the capacity of its vehicle and its
// interruption window. An agent of the engine's blocks that is never scheduled itself; its interruption event is.
#include <array>
#include <cstdint>
#include <vector>

#include "core/Memory_Allocation.h"
#include "transit_agencies_operations/Transit_Forward.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"

namespace Transit_Vehicle_Trip_Components
{
namespace Implementations
{
class Transit_Vehicle_Trip_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Vehicle_Trip_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Transit_Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;

    Transit_Vehicle_Trip_Implementation() = default;
    // The first stop the vehicle has not left by `time` (seconds): a stop is left once its actual departure
    // lies before that time.
    std::int32_t current_stop_index(float time) const
    {
        std::int32_t s = 0;
        const auto n = static_cast<std::int32_t>(actual_departures.size());
        while (s < n && static_cast<float>(actual_departures[static_cast<std::size_t>(s)]) < time)
            ++s;
        return s;
    }
    // The trip owns its interruption event.
    ~Transit_Vehicle_Trip_Implementation() override
    {
        if (interruption_event) velmora::Free(interruption_event);
    }

    std::int64_t trip_id = 0;
    std::int32_t index = 0;
    std::int32_t direction = 0;
    Transit_Pattern* pattern = nullptr;
    // Per stop, in whole seconds after the simulation start.
    std::vector<std::int32_t> scheduled_arrivals;
    std::vector<std::int32_t> scheduled_departures;
    std::int32_t num_stops = 0;
    // Per stop, kept by the transit simulation: the end of the simulation + 1 s, and zeros, once loaded.
    std::vector<std::int32_t> actual_arrivals;
    std::vector<std::int32_t> actual_departures;
    std::array<std::vector<std::int32_t>, 4> stop_counters;
    std::vector<float> stop_values;
    std::int32_t seated_capacity = 0;
    std::int32_t standing_capacity = 0;
    Transit_Vehicle_Trip_Event_Implementation* interruption_event = nullptr;
    // The interruption window in seconds; the trip stays pending until the window's end has passed.
    std::int32_t interruption_begin = 0;
    std::int32_t interruption_end = 0;
    bool interruption_pending = true;
};
} // namespace Implementations
} // namespace Transit_Vehicle_Trip_Components
