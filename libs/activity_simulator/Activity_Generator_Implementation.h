#pragma once
// The person's activity generator: it creates the person's activity plans and counts the pick-ups and
// drop-offs it has made for the person, which limits how often the person serves as an escort.
#include <cstdint>

namespace Person_Components::Implementations
{
template <class MasterType> class General_Activity_Generator_Implementation
{
public:
    using Planner = typename MasterType::person_planner_type;

    Planner* planner = nullptr;
    std::int32_t pickup_dropoff_count = 0; // PICKUP-DROPOFF activities created for the person
};
} // namespace Person_Components::Implementations
