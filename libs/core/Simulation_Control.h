#pragma once
// Simulated time: revisions (iteration, sub-iteration), the answer of an event handler, the conversions
// between seconds and iterations, and the spin locks that guard the schedule.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "core/units.h"

namespace velmora
{
// One instant of simulated time. Compares as the 64-bit number iteration * 2^32 + sub-iteration.
struct Revision
{
    std::uint32_t _sub_iteration = 0;
    std::uint32_t _iteration = 0;

    constexpr Revision() = default;
    // Throws std::runtime_error "bad iteration N" / "bad subiteration N" for negative values.
    Revision(int iteration, int sub_iteration);

    static constexpr Revision from_value(std::uint64_t value)
    {
        Revision r;
        r._sub_iteration = static_cast<std::uint32_t>(value);
        r._iteration = static_cast<std::uint32_t>(value >> 32);
        return r;
    }
    constexpr std::uint64_t value() const { return (std::uint64_t(_iteration) << 32) | _sub_iteration; }
};

constexpr bool operator==(const Revision& a, const Revision& b) { return a.value() == b.value(); }
constexpr bool operator!=(const Revision& a, const Revision& b) { return a.value() != b.value(); }
constexpr bool operator<(const Revision& a, const Revision& b) { return a.value() < b.value(); }
constexpr bool operator>(const Revision& a, const Revision& b) { return a.value() > b.value(); }
constexpr bool operator<=(const Revision& a, const Revision& b) { return a.value() <= b.value(); }
constexpr bool operator>=(const Revision& a, const Revision& b) { return a.value() >= b.value(); }
constexpr Revision min(const Revision& a, const Revision& b) { return b < a ? b : a; }

// Not scheduled: never due; every running minimum starts here.
inline constexpr Revision __revision_omega = Revision::from_value(0xFFFFFFFF00000000ULL);
// Above every other revision. As the answer of an execution object's handler: done with the object, which the
// engine releases after the call.
inline constexpr Revision __revision_free = Revision::from_value(0xFFFFFFFFFFFFFFFFULL);

// "Rev(iteration,sub_iteration)".
std::string to_string(const Revision& r);

// What an event handler fills in: its object's next revision. Same layout as a Revision.
struct Event_Response
{
    std::uint32_t next_sub_iteration;
    std::uint32_t next_iteration;

    Revision revision() const
    {
        return Revision::from_value((std::uint64_t(next_iteration) << 32) | next_sub_iteration);
    }
    void set(const Revision& r)
    {
        next_sub_iteration = r._sub_iteration;
        next_iteration = r._iteration;
    }
};

using Time_Step = std::uint32_t;

// Length of one iteration in milliseconds; set during set-up only.
extern int miliseconds_per_iteration;
void set_miliseconds_per_iteration(int ms);

// The iteration that contains the instant t (saturating: below 0 gives 0, NaN, infinite or too large 0xFFFFFFFF).
Time_Step Time_To_Timestep(units::time::second_t t);
// The revision (Time_To_Timestep(t), sub_iteration); the sub-iteration is stored unchecked.
Revision Rev(units::time::millisecond_t t, int sub_iteration);
// Start of the world's current iteration.
units::time::second_t Current_Time_t();
// End of the run: number of iterations times the iteration length.
units::time::second_t End_Time_t();
// The instant dt after the start of the current iteration.
units::time::second_t Future_Time(units::time::second_t dt);
// The iteration dt after the current one.
Time_Step Future_Step(units::time::second_t dt);

// Spin lock: a 32-bit word, 0 free, 1 held. Sequentially consistent exchanges; waiting reads the word
// before retrying the exchange so that contenders do not keep the cache line bouncing, and yields the
// core after a while in case the holder is not running (more threads than cores).
using Spin_Lock = std::atomic<unsigned int>;

inline void spin_lock_acquire(Spin_Lock& word)
{
    int spins = 0;
    while (word.exchange(1u) != 0u)
    {
        while (word.load(std::memory_order_relaxed) != 0u)
        {
            if (++spins < 256)
                __builtin_ia32_pause();
            else
                std::this_thread::yield();
        }
    }
}
inline void spin_lock_release(Spin_Lock& word) { word.exchange(0u); }

class ScopedLock
{
public:
    explicit ScopedLock(Spin_Lock& word) : _word(word) { spin_lock_acquire(_word); }
    virtual ~ScopedLock() { spin_lock_release(_word); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Spin_Lock& _word;
};
} // namespace velmora
