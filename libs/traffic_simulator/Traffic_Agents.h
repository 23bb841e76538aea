#pragma once
// The engine agents of the traffic model. The network reader builds the network and its links before the
// engine is set up, so they stay plain objects; each one that runs events gets a small agent in the engine's
// blocks that points at it. The blocks then hold only the agents, which keeps the scan of a step compact.
#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace Traffic_Simulator
{
// Opens the network's simulation interval at sub-iteration 1 and closes it at 53.
class Network_Agent
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Network_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void End_Iteration_Conditional(Network_Agent* self, velmora::Event_Response& response);

    Network_Components::Implementations::Network_Implementation* network;
};

// Runs a road link's interval at sub-iterations 2, 9, 44, 46 and 49.
class Link_Agent
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Link_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static void Newells_Conditional_Meso(Link_Agent* self, velmora::Event_Response& response);
    static void Newells_Conditional(Link_Agent* self, velmora::Event_Response& response);

    Link_Components::Implementations::Link_Implementation* link;
};

// Registers the agent types with the engine (network first, then links, zones and parking facilities); before
// the world is initialised. Repeated calls do nothing.
void register_traffic_agents();
} // namespace Traffic_Simulator
