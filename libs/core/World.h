#pragma once
// The world: one simulation run. Checks the run configuration and starts the worker threads; the main
// thread starts the run and the workers carry it from step to step through the gates: one ready gate per
// worker, and the main gate at which the main thread waits for the end of the run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"

namespace velmora
{
class Simulation_Engine;

struct Simulation_Configuration
{
    int num_threads = 1;
    int pre_allocation_amount = 0;
    int num_iterations = 0;
    int execution_blocks_per_thread = 0;
    int execution_objects_per_block = 0;
    int max_execution_objects_per_block = 0;
    int max_free_blocks = 0;
    int num_free_blocks_buffer = 0;
    int core_diagnostics_interval = 0;

    // Raises a runtime error ("libs/core/World") for the first field out of range, in field order.
    void Check_Configuration();

    // The run's block geometry: 20 blocks per thread of 100 objects (at most 1000), at most 10 free blocks
    // and a free-block buffer of 5, no pre-allocation, diagnostics off.
    static Simulation_Configuration Standard(int num_threads, int num_iterations)
    {
        Simulation_Configuration c;
        c.num_threads = num_threads;
        c.num_iterations = num_iterations;
        c.execution_blocks_per_thread = 20;
        c.execution_objects_per_block = 100;
        c.max_execution_objects_per_block = 1000;
        c.max_free_blocks = 10;
        c.num_free_blocks_buffer = 5;
        return c;
    }
};

// A gate: a generation counter that opening advances, a count of sleeping waiters, a mutex and a condition
// variable. A waiter waits until the generation differs from the one it last saw, so a gate never needs
// closing and an opening that comes before the wait is not lost. Waiters first spin briefly and yield a
// few times (steps are often only microseconds long), then go on yielding for the gate's patience, then
// sleep on the condition variable; an opening takes the mutex only when someone sleeps.
class alignas(64) Gate
{
public:
    std::uint64_t generation() const { return _generation.load(); }
    void open();
    // Returns the generation that ended the wait.
    std::uint64_t wait(std::uint64_t seen);
    void set_patience(std::chrono::microseconds patience) { _patience = patience; }

private:
    std::atomic<std::uint64_t> _generation{0};
    std::atomic<std::uint32_t> _sleepers{0};
    std::chrono::microseconds _patience{0};
    std::condition_variable _condition;
    std::mutex _mutex;
};

class World
{
public:
    static World* Instance();
    static Simulation_Engine* simulation_engine();

    // Initialises the world, then every registered component manager.
    void Initialize_Simulation(Simulation_Configuration& configuration);
    void Initialize(Simulation_Configuration& configuration);
    // Runs the whole simulation on the calling (main) thread, or until the step in which a stop signal came
    // (stop_signal() in Runtime_Error.h).
    void Start_Turning(const std::filesystem::path& output_folder = {});
    void Stop_Turning();
    void Terminate();
    // Terminates the world, the engine and every registered component manager.
    void Terminate_Simulation();

    // Worker side: waits until this worker is released for a step (or for the end of the run);
    // `seen` is the release the worker last saw, and the new one is returned.
    std::uint64_t Wait_At_Ready_Gate(int thread, std::uint64_t seen) { return _ready_gates[thread]->wait(seen); }
    // Releases workers 0 .. workers - 1 for one step (the others stay parked): the main thread for the first
    // step and the end of the run, the last worker of a step for the next one.
    void Move_Threads_From_Finished_To_Ready(std::uint32_t workers);
    // A worker reports, in place of its arrival, that its step raised an exception.
    void Throw_Exception();
    // The text of a worker's exception; the first one of a run is the text of the error that ends it.
    void Note_Worker_Error(const std::string& what);
    void Stop_Mid_Simulation();
    void Update_Num_Iterations(int n);

    // Worker side, used by Simulation_Loop: a released worker's arrival at the end of its step (the last one
    // to arrive ends the step), and its exit.
    void Arrive_At_Finish_Gate();
    void Thread_Terminated();

    const Revision& current_revision() const { return _current_revision; }
    // Written between steps only (the engine's update), while no worker runs a step.
    void set_current_revision(const Revision& r) { _current_revision = r; }
    std::uint32_t num_iterations() const { return _num_iterations; }
    std::uint32_t num_threads() const { return _num_threads; }
    // Workers released for the current step: 0 .. step_workers() - 1. A step with little work releases
    // fewer than all of them (at most one per block that can be due); read by the workers during the step.
    std::uint32_t step_workers() const { return _step_workers; }
    bool running() const { return _running.load(); }
    bool worker_exception() const { return _worker_exception.load(); }
    // Set when the last run ended through a worker exception, until the next Initialize: termination
    // then frees blocks still queued by the interrupted step instead of reporting them.
    bool run_aborted() const { return _run_aborted; }
    std::size_t worker_count() const { return _threads.size(); }
    // Steps executed since Initialize (read by the main thread after the run).
    std::uint64_t step_count() const { return _step_count; }
    // Event handlers run since Initialize: each block adds its step's calls to its worker's own counter.
    void count_handler_calls(std::uint64_t calls);
    std::uint64_t handler_calls() const;
    // Handlers run by the calling thread since Initialize.
    std::uint64_t thread_handler_calls() const
    {
        return _handler_calls[static_cast<std::size_t>(__thread_id)].calls.load(std::memory_order_relaxed);
    }
    std::uint64_t finish_countdown() const { return _finish_countdown.load(); }
    std::uint64_t terminated_threads() const { return _terminated_threads.load(); }

    int execution_blocks_per_thread() const { return _execution_blocks_per_thread; }
    int execution_objects_per_block() const { return _execution_objects_per_block; }
    int max_execution_objects_per_block() const { return _max_execution_objects_per_block; }
    int max_free_blocks() const { return _max_free_blocks; }
    int num_free_blocks_buffer() const { return _num_free_blocks_buffer; }

    ~World();

private:
    World() = default;

    // By the last worker to arrive: the engine's update, then the next step's release, or the main gate
    // when the run has reached its last iteration.
    void End_Step();
    // Main thread: releases workers and waits until one of them opens the main gate (at the end of the run,
    // after a worker's exception, or when every worker has left its loop).
    void Release_And_Wait(std::uint32_t workers);

    // One ready gate per worker, so a step can release some workers and leave the others asleep.
    std::vector<std::unique_ptr<Gate>> _ready_gates;
    Gate _main_gate;
    std::uint32_t _step_workers = 0;

    std::uint32_t _num_iterations = 0;
    std::uint32_t _num_threads = 1;
    int _execution_blocks_per_thread = 0;
    int _execution_objects_per_block = 0;
    int _max_execution_objects_per_block = -1;
    int _max_free_blocks = -1;
    int _num_free_blocks_buffer = 0;
    std::int64_t _pre_allocation_amount = 0;

    std::filesystem::path _output_folder;

    std::atomic<std::uint64_t> _finish_countdown{0};
    std::atomic<std::uint64_t> _terminated_threads{0};

    std::atomic<bool> _running{false};
    std::atomic<bool> _worker_exception{false};
    std::mutex _worker_error_lock;
    std::string _worker_error; // the first worker exception's text, under the lock
    bool _run_aborted = false;

    Revision _current_revision = __revision_free;
    std::uint64_t _step_count = 0;
    struct alignas(64) Call_Counter
    {
        std::atomic<std::uint64_t> calls{0};
    };
    // One per worker and one for the main thread.
    std::unique_ptr<Call_Counter[]> _handler_calls;

    std::vector<std::thread> _threads;
};
} // namespace velmora
