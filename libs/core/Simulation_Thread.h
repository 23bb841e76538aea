#pragma once
// The worker threads' loop and the thread-local thread id.

namespace velmora
{
// Index of the running thread: workers 0 .. num_threads - 1, the main thread num_threads.
// Every per-thread table has num_threads + 1 entries and is indexed by it.
extern thread_local int __thread_id;

// Body of worker thread i: one engine step per cycle of the world's gates until the run stops.
void* Simulation_Loop(int thread_id);
} // namespace velmora
