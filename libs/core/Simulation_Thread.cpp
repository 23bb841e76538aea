/*
 * Runs each worker's loop. A worker arrives at the world's finish gate, waits at the ready gate to
 * be released, and takes its share of an engine step. It repeats until the world stops running. A
 * step that throws is caught by Run_On_Worker, and the world's Throw_Exception is called in place
 * of arriving at the finish gate.
 */
#include "core/Simulation_Thread.h"

#include <cstdint>

#include "core/Logger.h"
#include "core/Simulation_Engine.h"
#include "core/Step_Profile.h"
#include "core/World.h"

namespace velmora
{
__thread int __thread_id = 0;

void Report_Worker_Exception(const std::string& what)
{
    // Logged first, then noted in the world so that the run ends.
    Velmora_Logging_Interface::error(what);
    World::Instance()->Note_Worker_Error(what);
}

void* Simulation_Loop(int thread_id)
{
    __thread_id = thread_id;
    World* world = World::Instance();
    Simulation_Engine* engine = World::simulation_engine();

    world->Arrive_At_Finish_Gate();
    std::uint64_t released = world->Wait_At_Ready_Gate(thread_id, 0);

    Revision r = __revision_omega;
    while (world->running())
    {
        const bool profile = Step_Profile::on();
        const std::uint64_t calls = profile ? world->thread_handler_calls() : 0;
        const std::uint64_t start = profile ? Step_Profile::thread_cpu_ns() : 0;
        const bool failed =
            !Run_On_Worker("Worker thread " + std::to_string(thread_id), [&] { engine->Step(r); });
        // A step in which this thread's handler-call counter did not move counts as an idle share.
        if (profile && world->thread_handler_calls() == calls)
            Step_Profile::idle_shares.add(Step_Profile::thread_cpu_ns() - start, 0);
        if (failed)
            world->Throw_Exception();
        else
            world->Arrive_At_Finish_Gate();
        const std::uint64_t waited = profile ? Step_Profile::thread_cpu_ns() : 0;
        released = world->Wait_At_Ready_Gate(thread_id, released);
        if (profile) Step_Profile::waits.add(Step_Profile::thread_cpu_ns() - waited, 0);
    }
    world->Thread_Terminated();
    return nullptr;
}
} // namespace velmora
