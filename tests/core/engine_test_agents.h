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
    return velmora::Simulation_Configuration::Standard(threads, iterations);
}

inline const bool registered = [] {
    velmora::Register_Component<Script_Agent>();
    velmora::Register_Component<Other_Agent>();
    return true;
}();
} // namespace engine_test
