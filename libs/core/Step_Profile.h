#pragma once
// CPU time of the engine's steps by part, taken only while switched on: every manager's shares of its steps
// by sub-iteration, the shares of steps in which a worker ran no handler, the updates between steps and the
// waits at the ready gates. Switched off, a step pays one test of a flag.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora
{
// Sub-iterations from this one on share the last cell of a manager.
inline constexpr std::uint32_t profiled_sub_iterations = 64;

struct Step_Profile_Cell
{
    std::atomic<std::uint64_t> cpu_ns{0};
    // Workers' shares of steps (or updates, or waits) and the handlers they called.
    std::atomic<std::uint64_t> shares{0};
    std::atomic<std::uint64_t> calls{0};

    void add(std::uint64_t ns, std::uint64_t handler_calls)
    {
        cpu_ns.fetch_add(ns, std::memory_order_relaxed);
        shares.fetch_add(1, std::memory_order_relaxed);
        calls.fetch_add(handler_calls, std::memory_order_relaxed);
    }
    void reset()
    {
        cpu_ns.store(0);
        shares.store(0);
        calls.store(0);
    }
};

// One manager's part at one sub-iteration (the last cell's sub-iteration stands for it and those above).
struct Step_Profile_Row
{
    std::string type;
    std::uint32_t sub_iteration = 0;
    double cpu_seconds = 0;
    std::uint64_t shares = 0;
    std::uint64_t calls = 0;
};

class Step_Profile
{
public:
    static bool on() { return _on.load(std::memory_order_relaxed); }
    // Before the run: clears every figure and switches the profile on or off.
    static void switch_on(bool on);
    // CPU time of the calling thread.
    static std::uint64_t thread_cpu_ns();

    // Workers' shares of steps in which they ran no handler, the updates between steps and the waits at the
    // ready gates.
    static Step_Profile_Cell idle_shares;
    static Step_Profile_Cell updates;
    static Step_Profile_Cell waits;

    // The managers' cells that took a share, by type name and sub-iteration.
    static std::vector<Step_Profile_Row> rows();

private:
    static std::atomic<bool> _on;
};
} // namespace velmora
