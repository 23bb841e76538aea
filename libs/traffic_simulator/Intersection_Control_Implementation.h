#pragma once
// The control of an intersection: its plans over the day. The reader gives every intersection a no-control plan
// when the scenario reads no signal data.
#include <cstdint>
#include <memory>
#include <vector>

#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Intersection_Control_Components
{
namespace Types
{
enum Control_Type_Keys : std::int32_t
{
    NO_CONTROL = 0,
    YIELD_SIGN = 1,
    ALL_WAY_STOP_SIGN = 2,
    TWO_WAY_STOP_SIGN = 3,
    PRE_TIMED_SIGNAL = 4,
    ACTUATED_SIGNAL = 5,
    API_CONTROL = 7
};
} // namespace Types

namespace Implementations
{
class Control_Plan_Implementation
{
public:
    float starting_time = 0; // seconds of the day
    float ending_time = 0;
    std::int32_t control_type = Types::NO_CONTROL;
};

class Intersection_Control_Implementation
{
public:
    explicit Intersection_Control_Implementation(
        Intersection_Components::Implementations::Intersection_Implementation* controlled)
        : intersection(controlled)
    {
    }
    virtual ~Intersection_Control_Implementation() = default;

    Intersection_Components::Implementations::Intersection_Implementation* intersection;
    std::vector<std::unique_ptr<Control_Plan_Implementation>> control_plan_data_array;
};
} // namespace Implementations
} // namespace Intersection_Control_Components
