#pragma once
// Agent and data types registered for the engine tests, and a run configuration helper.
#include <functional>
#include <string>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Engine.h"
#include "core/World.h"

namespace engine_test
{
struct Test_Master
{
};

// An agent whose handler runs the script the test sets.
class Script_Agent
    : public velmora::Velmora_Component<Test_Master, velmora::TypeList<Script_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static inline std::function<void(Script_Agent*, velmora::Event_Response&)> script;
    static void Handler(Script_Agent* self, velmora::Event_Response& response) { script(self, response); }

    int id;
    int calls;
};

// A second agent type, for objects of another manager.
class Other_Agent
    : public velmora::Velmora_Component<Test_Master, velmora::TypeList<Other_Agent, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static inline std::function<void(Other_Agent*, velmora::Event_Response&)> script;
    static void Handler(Other_Agent* self, velmora::Event_Response& response) { script(self, response); }

    int id;
    int calls;
};

inline velmora::Simulation_Configuration configuration(int threads, int iterations)
{
    velmora::Simulation_Configuration c;
    c.num_threads = threads;
    c.pre_allocation_amount = 0;
    c.num_iterations = iterations;
    c.execution_blocks_per_thread = 20;
    c.execution_objects_per_block = 100;
    c.max_execution_objects_per_block = 1000;
    c.max_free_blocks = 10;
    c.num_free_blocks_buffer = 5;
    c.core_diagnostics_interval = 0;
    return c;
}

inline const bool registered = [] {
    velmora::Register_Component<Script_Agent>();
    velmora::Register_Component<Other_Agent>();
    return true;
}();
} // namespace engine_test
