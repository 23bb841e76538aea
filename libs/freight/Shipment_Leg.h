#pragma once
// A leg of a shipment as a truck drives it: from one activity location to another, from a start time on.
#include <cstdint>

namespace Freight_Components
{
namespace Types
{
struct Shipment_Leg
{
    std::int32_t origin_location = -1;      // uuid of the activity location
    std::int32_t destination_location = -1; // uuid of the activity location
    float start_time = 0;                   // seconds
};
} // namespace Types
} // namespace Freight_Components
