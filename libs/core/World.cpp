#include "core/World.h"

#include <chrono>
#include <stdexcept>

#include "core/Execution_Component_Manager.h"
#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/Step_Profile.h"

namespace velmora
{
void Simulation_Configuration::Check_Configuration()
{
    // At least one worker: with none, the main thread would wait for ever at the main gate.
    if (num_threads < 1) RAISE_ERROR("libs/core/World", 24, "num_threads not configured");
    if (pre_allocation_amount < 0) RAISE_ERROR("libs/core/World", 29, "pre_allocation_amount not configured");
    if (num_iterations < 1) RAISE_ERROR("libs/core/World", 34, "num_iterations not configured");
    if (execution_blocks_per_thread < 1)
        RAISE_ERROR("libs/core/World", 39, "execution_blocks_per_thread not configured");
    if (execution_objects_per_block < 1)
        RAISE_ERROR("libs/core/World", 44, "execution_objects_per_block not configured");
    if (max_execution_objects_per_block < 1)
        RAISE_ERROR("libs/core/World", 49, "max_execution_objects_per_block not configured");
    if (max_free_blocks < 1) RAISE_ERROR("libs/core/World", 54, "max_free_blocks not configured");
    if (num_free_blocks_buffer < 1) RAISE_ERROR("libs/core/World", 59, "num_free_blocks_buffer not configured");
}

void Gate::open()
{
    _generation.fetch_add(1);
    // A waiter counts itself as sleeping under the mutex before it tests the generation a last time, so
    // either it sees the new generation or this sees it and takes the mutex before notifying.
    if (_sleepers.load() == 0) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
    }
    _condition.notify_all();
}

std::uint64_t Gate::wait(std::uint64_t seen)
{
    // A step of a busy run lasts microseconds to a few milliseconds, and a sleeping waiter costs a futex
    // wake-up (tens of microseconds on a virtual machine) on the path of every step. So the waiter spins
    // briefly, then yields, which costs little while the core is otherwise idle and lets other threads run
    // when threads outnumber cores, and sleeps only when the gate stays closed for longer.
    std::uint64_t g;
    for (int i = 0; i < 2048; ++i)
    {
        if ((g = _generation.load(std::memory_order_acquire)) != seen) return g;
        __builtin_ia32_pause();
    }
    for (int i = 0; i < 64; ++i)
    {
        if ((g = _generation.load(std::memory_order_acquire)) != seen) return g;
        std::this_thread::yield();
    }
    if (_patience.count() > 0)
    {
        const auto until = std::chrono::steady_clock::now() + _patience;
        do
        {
            if ((g = _generation.load(std::memory_order_acquire)) != seen) return g;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < until);
    }
    std::unique_lock<std::mutex> lock(_mutex);
    _sleepers.fetch_add(1);
    while ((g = _generation.load()) == seen) _condition.wait(lock);
    _sleepers.fetch_sub(1);
    return g;
}

World* World::Instance()
{
    static World world;
    return &world;
}

Simulation_Engine* World::simulation_engine()
{
    static Simulation_Engine engine;
    return &engine;
}

World::~World() { Terminate(); }

void World::Initialize(Simulation_Configuration& configuration)
{
    configuration.Check_Configuration();
    _num_iterations = static_cast<std::uint32_t>(configuration.num_iterations);
    _num_threads = static_cast<std::uint32_t>(configuration.num_threads);
    _pre_allocation_amount = configuration.pre_allocation_amount;
    _execution_blocks_per_thread = configuration.execution_blocks_per_thread;
    _execution_objects_per_block = configuration.execution_objects_per_block;
    _max_execution_objects_per_block = configuration.max_execution_objects_per_block;
    _max_free_blocks = configuration.max_free_blocks;
    _num_free_blocks_buffer = configuration.num_free_blocks_buffer;

    Simulation_Engine* engine = simulation_engine();
    engine->Initialize();
    if (configuration.core_diagnostics_interval > 0)
        engine->Enable_Core_Diagnostics(static_cast<std::uint32_t>(configuration.core_diagnostics_interval));

    _running.exchange(false);
    _worker_exception.exchange(false);
    _worker_error.clear();
    _run_aborted = false;

    _current_revision = Revision(0, 0);
    _step_count = 0;
    _handler_calls = std::make_unique<Call_Counter[]>(_num_threads + 1);
    __thread_id = static_cast<int>(_num_threads);

    _finish_countdown.exchange(_num_threads);
    _terminated_threads.exchange(0);
    // With a core for every worker and the main thread, waiters yield for longer before they block: the
    // wake-up would cost more than the wait. With more threads than cores they block soon, leaving the
    // cores to the threads that have work.
    const auto patience = _num_threads + 1 <= std::thread::hardware_concurrency() ? std::chrono::milliseconds(2)
                                                                                   : std::chrono::milliseconds(0);
    _main_gate.set_patience(patience);
    _ready_gates.clear();
    for (std::uint32_t i = 0; i < _num_threads; ++i)
    {
        _ready_gates.push_back(std::make_unique<Gate>());
        _ready_gates.back()->set_patience(patience);
    }
    _step_workers = 0;
    const std::uint64_t seen = _main_gate.generation();
    for (std::uint32_t i = 0; i < _num_threads; ++i) _threads.emplace_back(Simulation_Loop, static_cast<int>(i));
    _main_gate.wait(seen);
}

void World::Initialize_Simulation(Simulation_Configuration& configuration)
{
    Instance()->Initialize(configuration);
    if (__all_components == nullptr) return;
    for (auto& entry : *__all_components) entry.second->Initialize();
}

void World::Arrive_At_Finish_Gate()
{
    if (--_finish_countdown != 0) return;
    // The last worker to arrive ends the step itself: handing the update to the main thread and back would
    // add two wake-ups to every step, and a step whose one worker goes straight on to the next costs none.
    if (_running.load() && !_worker_exception.load())
        End_Step();
    else
        _main_gate.open();
}

void World::End_Step()
{
    Simulation_Engine* engine = simulation_engine();
    // The last worker runs the update: an exception here ends the run as one raised in a step does.
    const bool profile = Step_Profile::on();
    const std::uint64_t start = profile ? Step_Profile::thread_cpu_ns() : 0;
    const bool updated = Run_On_Worker("The step update", [engine] { engine->Update(); });
    if (profile) Step_Profile::updates.add(Step_Profile::thread_cpu_ns() - start, 0);
    if (!updated)
    {
        _worker_exception.exchange(true);
        _main_gate.open();
        return;
    }
    // A stop signal ends the run here, between steps, so no handler is left half done.
    if (_current_revision._iteration >= _num_iterations || stop_signal() != 0)
        _main_gate.open();
    else
        Move_Threads_From_Finished_To_Ready(engine->step_workers(_num_threads));
}

void World::Release_And_Wait(std::uint32_t workers)
{
    // Read before any release: the worker that opens the main gate opens it past this generation.
    const std::uint64_t seen = _main_gate.generation();
    Move_Threads_From_Finished_To_Ready(workers);
    _main_gate.wait(seen);
}

void World::Thread_Terminated()
{
    if (++_terminated_threads == _num_threads) _main_gate.open();
}

void World::Move_Threads_From_Finished_To_Ready(std::uint32_t workers)
{
    if (_running.load()) ++_step_count;
    _step_workers = workers;
    _finish_countdown.exchange(workers);
    for (std::uint32_t i = 0; i < workers; ++i) _ready_gates[i]->open();
}

void World::Throw_Exception()
{
    // Running stays set until the main thread has seen the whole step: a worker that had not yet tested
    // it for this step would otherwise leave without arriving, and the step would never end.
    _worker_exception.exchange(true);
    Arrive_At_Finish_Gate();
}

void World::Note_Worker_Error(const std::string& what)
{
    const std::lock_guard<std::mutex> guard(_worker_error_lock);
    if (_worker_error.empty()) _worker_error = what;
}

void World::Start_Turning(const std::filesystem::path& output_folder)
{
    if (_running.load()) RAISE_ERROR("libs/core/World", 242, "Simulation Has Already Started!");
    _running.exchange(true);
    _output_folder = output_folder;

    Simulation_Engine* engine = simulation_engine();
    engine->Update();

    // From here the workers run the steps and the updates between them; the main gate opens when the run
    // reaches its last iteration or a worker has failed.
    Release_And_Wait(engine->step_workers(_num_threads));
    if (_worker_exception.load())
    {
        // Every worker is released and leaves its loop, and the last one opens the main gate, so no worker
        // is left inside a step when the error reaches the caller.
        _running.exchange(false);
        Release_And_Wait(_num_threads);
    }
    else
    {
        Stop_Turning();
    }
    if (_worker_exception.load())
    {
        _run_aborted = true;
        const std::lock_guard<std::mutex> guard(_worker_error_lock);
        throw std::runtime_error("There was an exception on a worker thread - aborting simulation" +
                                 (_worker_error.empty() ? std::string() : ": " + _worker_error));
    }
}

void World::Stop_Turning()
{
    _running.exchange(false);
    Release_And_Wait(_num_threads);
    Velmora_Logging_Interface::notice("Stop_Turning finished at iteration " + to_string(_current_revision) + "/" +
                                      std::to_string(_num_iterations));
}

void World::Terminate()
{
    // Workers of a run that never turned still wait at their ready gates: release them so they leave.
    if (!_threads.empty() && _terminated_threads.load() < _threads.size())
    {
        _running.exchange(false);
        Move_Threads_From_Finished_To_Ready(static_cast<std::uint32_t>(_threads.size()));
    }
    for (auto& thread : _threads)
        if (thread.joinable()) thread.join();
    _threads.clear();
    _step_workers = 0;
    _finish_countdown.exchange(0);
    _terminated_threads.exchange(0);
    _running.exchange(false);
    _worker_exception.exchange(false);
}

void World::Terminate_Simulation()
{
    Instance()->Terminate();
    simulation_engine()->Terminate();
    if (__all_components == nullptr) return;
    for (auto& entry : *__all_components) entry.second->Terminate();
}

void World::Stop_Mid_Simulation()
{
    Velmora_Logging_Interface::notice("Stop Mid Simulation called at iteration " + to_string(_current_revision));
    if (!_running.load()) RAISE_ERROR("libs/core/World", 152, "Can't stop, simulation is not running");
    _num_iterations = _current_revision._iteration - 1;
}

void World::count_handler_calls(std::uint64_t calls)
{
    _handler_calls[static_cast<std::size_t>(__thread_id)].calls.fetch_add(calls, std::memory_order_relaxed);
}

std::uint64_t World::handler_calls() const
{
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; _handler_calls != nullptr && i <= _num_threads; ++i)
        sum += _handler_calls[i].calls.load(std::memory_order_relaxed);
    return sum;
}

void World::Update_Num_Iterations(int n)
{
    if (_running.load())
        RAISE_ERROR("libs/core/World", 138, "Don't try to change the number of iterations while simulation is running");
    _num_iterations = static_cast<std::uint32_t>(n);
}
} // namespace velmora
