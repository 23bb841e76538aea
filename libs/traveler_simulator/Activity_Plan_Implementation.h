#pragma once
// A planned activity as a trip reads it: where it takes place, what it is and how long it lasts.
#include <cstdint>

#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Activity_Components::Implementations
{
class Basic_Activity_Plan_Implementation
{
public:
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    Activity_Location* location = nullptr;
    std::int32_t activity_type = -1; // 11 PICKUP-DROPOFF, 23 EV_CHARGING, ...
    float duration = 0;              // seconds
};
} // namespace Activity_Components::Implementations
