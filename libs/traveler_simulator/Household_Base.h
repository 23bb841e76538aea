#pragma once
// A household as its members' trips see it: where home is. The household agent of the person side derives
// from it.
#include <cstdint>
#include <vector>

#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Household_Components::Implementations
{
class Household_Base
{
public:
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    // The network's activity location at the home index; an index outside the list throws std::out_of_range.
    Activity_Location* Home_Location() const
    {
        return activity_locations->at(static_cast<std::size_t>(home_location_index));
    }

    std::int32_t home_location_index = -1;
    // The network's activity locations, which the home index points into.
    const std::vector<Activity_Location*>* activity_locations = nullptr;
};
} // namespace Household_Components::Implementations
