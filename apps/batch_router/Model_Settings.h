#pragma once
// The scenario's values handed to the components that keep their own copy of the run settings: the supply
// reader, the traffic flow, the demand recorder and the routed trips.
#include <string>

#include "Result_Files.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace Batch_Router_Components
{
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;

// The prefix that names the run's database set: the supply file's path without "-Supply.sqlite".
std::string supply_database_prefix(const Scenario& scenario);

Network_Components::Implementations::Supply_Reader_Settings supply_reader_settings(const Scenario& scenario);
Traffic_Simulator::Flow_Settings traffic_flow_settings(const Scenario& scenario);
// Hands the driving side, the turn-on-red rule and the acceleration bounds to the links and turn movements.
void configure_traffic_rules(const Scenario& scenario);
Demand_Components::Types::Demand_Settings demand_settings(const Scenario& scenario);
// Needs the routing model parameters loaded (the values of travel time).
Batch_Router_Settings batch_router_settings(const Scenario& scenario);
} // namespace Batch_Router_Components
