#pragma once
// The worker threads' loop and the thread-local thread id.
#include <exception>
#include <string>

namespace velmora
{
// Index of the running thread: workers 0 .. num_threads - 1, the main thread num_threads.
// Every per-thread table has num_threads + 1 entries and is indexed by it. Declared `__thread` (constant
// initialiser only): a read is a plain thread-local load, without the call through the initialisation wrapper
// that a `thread_local` declared in another file needs, and that GCC 12's UBSan checks wrongly.
extern __thread int __thread_id;

// Body of worker thread i: one engine step per cycle of the world's gates until the run stops.
void* Simulation_Loop(int thread_id);

void Report_Worker_Exception(const std::string& what);

// Runs work on a worker; any exception escaping a thread function would abort the process, so every kind is
// logged with `who` and answered false: the caller reports it to the world, which ends the run.
template <typename Work>
bool Run_On_Worker(const std::string& who, Work&& work)
{
    try
    {
        work();
        return true;
    }
    catch (const std::exception& e)
    {
        Report_Worker_Exception(who + " stopped by an exception: " + e.what());
    }
    catch (...)
    {
        Report_Worker_Exception(who + " stopped by an exception of unknown type");
    }
    return false;
}
} // namespace velmora
