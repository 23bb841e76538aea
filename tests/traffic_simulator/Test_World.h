#pragma once
// A world for tests that read networks: the network's agent types registered, the engine initialised with a
// few workers and terminated again when the object goes. Declare it before the network that it outlives.
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "traffic_simulator/Traffic_Agents.h"

namespace traffic_test
{
class Test_World
{
public:
    explicit Test_World(int workers = 1, int iterations = 86400)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        Traffic_Simulator::register_traffic_agents();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
    }
    ~Test_World() { velmora::World::Instance()->Terminate_Simulation(); }
    Test_World(const Test_World&) = delete;
    Test_World& operator=(const Test_World&) = delete;
};
} // namespace traffic_test
