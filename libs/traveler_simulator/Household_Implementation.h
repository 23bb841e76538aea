#pragma once
// A household as its members' trips see it: where home is.
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Household_Components::Implementations
{
class Household_Implementation
{
public:
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    Activity_Location* Home_Location() const { return home_location; }

    Activity_Location* home_location = nullptr;
};
} // namespace Household_Components::Implementations
