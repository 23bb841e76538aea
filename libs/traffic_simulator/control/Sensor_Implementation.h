#pragma once
// Road-side units: devices on a link that collect connected-vehicle information.
#include <cstdint>
#include <string>

#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Sensor_Components
{
namespace Implementations
{
class Road_Side_Unit_Implementation
{
public:
    virtual ~Road_Side_Unit_Implementation() = default;

    std::int32_t unit_id = 0;
    Link_Components::Implementations::Link_Implementation* link = nullptr;
    std::string name;
    float position = 0;
    float power = 0;
    std::int32_t logging_interval = 0; // seconds
};
} // namespace Implementations
} // namespace Sensor_Components
