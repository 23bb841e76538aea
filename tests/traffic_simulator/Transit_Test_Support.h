#pragma once
// What the transit reader tests share: the engine types of the transit objects and a bus line's supply.
#include "common/supply_builder.h"
#include "core/Memory_Allocation.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "routing/One_Shot_Trees.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"

namespace transit_test
{
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using Trip_Event = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Event_Implementation;

// The engine types of the transit objects, the micromobility agencies beside them and the tree routers that the
// multimodal set-up creates; registered before the world is initialised.
struct Transit_Types
{
    Transit_Types()
    {
        velmora::Register_Component<Trip>();
        velmora::Register_Component<Trip_Event>();
        velmora::Register_Component<Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation>();
        using namespace Routing_Components::Implementations;
        velmora::Register_Component<Dijkstra_for_Unparking_Implementation>();
        velmora::Register_Component<Dijkstra_for_Walk_to_Transit_Implementation>();
        velmora::Register_Component<Dijkstra_for_Walking_Truncated_Implementation>();
        velmora::Register_Component<Dijkstra_for_Driving_Implementation>();
        velmora::Register_Component<Dijkstra_for_Heuristics_Implementation>();
    }
};

// Road nodes 1 and 2 of a 2 × 1 grid with location 1; agency 1 runs bus route 10 (30 seated, 50 in all),
// pattern 100 on it and trip 1000 on the pattern, the last two taking their capacities from above.
inline velmora::test::Supply_Network bus_line_network()
{
    velmora::test::Supply_Network supply = velmora::test::grid_network(2, 1);
    supply.add_location(1, 1, 1);
    supply.transit_agencies.push_back({1});
    supply.transit_routes.push_back({10, 1, 3, 30, 50, 0});
    supply.transit_patterns.push_back({100, 10, 0, 0, 0});
    supply.transit_trips.push_back({1000, 0, 100, 0, 0, 0});
    return supply;
}
} // namespace transit_test
