#pragma once
// The traveller as a vehicle sees it: the vehicle it drives and its router.
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Person_Components::Implementations
{
class Person_Implementation
{
public:
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
    using Router = Vehicle::Router;

    Vehicle* vehicle = nullptr;
    Router* router = nullptr;
};
} // namespace Person_Components::Implementations
