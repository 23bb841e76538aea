/*
 * Converts between simulated seconds and iteration numbers, and builds revisions. Seconds become
 * iterations by dividing milliseconds by miliseconds_per_iteration, saturating at both ends. The
 * time getters multiply the world's current iteration, or its iteration count, back into seconds.
 * All of them depend on the iteration length set before the run.
 */
#include "core/Simulation_Control.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/World.h"

namespace velmora
{
// One second per iteration until set_miliseconds_per_iteration changes it.
int miliseconds_per_iteration = 1000;

Revision::Revision(int iteration, int sub_iteration)
{
    // Negative values are refused before the casts, which would turn them into numbers near 2^32.
    if (iteration < 0) throw std::runtime_error("bad iteration " + std::to_string(iteration));
    if (sub_iteration < 0) throw std::runtime_error("bad subiteration " + std::to_string(sub_iteration));
    _iteration = static_cast<std::uint32_t>(iteration);
    _sub_iteration = static_cast<std::uint32_t>(sub_iteration);
}

std::string to_string(const Revision& r)
{
    return "Rev(" + std::to_string(r._iteration) + "," + std::to_string(r._sub_iteration) + ")";
}

void set_miliseconds_per_iteration(int ms) { miliseconds_per_iteration = ms; }

namespace
{
Time_Step seconds_to_step(float t)
{
    // The fabs test is true only for infinities, so NaN, +inf and also -inf all give 0xFFFFFFFF.
    if (std::isnan(t) || std::fabs(t) > std::numeric_limits<float>::max()) return 0xFFFFFFFFu;
    const float ms = t * 1000.0f;
    // Divides in double and truncates toward zero: at 1000 ms per iteration, 2.5 s gives 2500 /
    // 1000 = 2.5, so iteration 2.
    const double q = double(ms) / double(miliseconds_per_iteration);
    // Any instant before zero lands in iteration 0.
    if (q < 0.0) return 0;
    if (q > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<Time_Step>(q);
}

// Iteration length times an iteration, in 64 bits: a day of iterations longer than 49.7 s passes 2^32 ms.
float iteration_start_ms(std::uint32_t iteration)
{
    return static_cast<float>(static_cast<std::uint64_t>(miliseconds_per_iteration) * iteration);
}
} // namespace

Time_Step Time_To_Timestep(units::time::second_t t) { return seconds_to_step(t.value()); }

Revision Rev(units::time::millisecond_t t, int sub_iteration)
{
    Revision r;
    // Rev takes milliseconds and reuses the seconds conversion: 1500 ms at 1000 ms per iteration
    // gives iteration 1.
    r._iteration = seconds_to_step(t.value() / 1000.0f);
    r._sub_iteration = static_cast<std::uint32_t>(sub_iteration);
    return r;
}

units::time::second_t Current_Time_t()
{
    return units::time::second_t(iteration_start_ms(World::Instance()->current_revision()._iteration) / 1000.0f);
}

units::time::second_t End_Time_t()
{
    return units::time::second_t(iteration_start_ms(World::Instance()->num_iterations()) / 1000.0f);
}

units::time::second_t Future_Time(units::time::second_t dt)
{
    const float p = iteration_start_ms(World::Instance()->current_revision()._iteration);
    // Adds dt to the float start of the current iteration, so dt may reach past the iteration's
    // end.
    return units::time::second_t((p + dt.value() * 1000.0f) / 1000.0f);
}

Time_Step Future_Step(units::time::second_t dt)
{
    return Time_To_Timestep(dt) + World::Instance()->current_revision()._iteration;
}
} // namespace velmora
