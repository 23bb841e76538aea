#pragma once
// The traveller as a vehicle sees it: the vehicle it drives, its router, its database record, its mover and
// its household. The person agent of the person side derives from it.
#include <memory>

#include "traveler_simulator/Household_Base.h"
#include "traveler_simulator/Person_Mover_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace velmora::io
{
class Person;
}

namespace Person_Components::Implementations
{
class Person_Base
{
public:
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
    using Router = Vehicle::Router;
    using Household = Household_Components::Implementations::Household_Base;

    Vehicle* vehicle = nullptr;
    Router* router = nullptr;
    std::shared_ptr<velmora::io::Person> person_record; // its first column is the person id
    Person_Mover_Base* mover = nullptr;
    Household* household = nullptr;
};
} // namespace Person_Components::Implementations
