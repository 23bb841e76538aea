/*
 * Seeds the per-thread linear congruential engines: each state comes from a seed_seq over three
 * seed words, Initialize gives engine i a fixed seed from sin(i + 1), Reseed mixes in the run
 * seed, and engine() picks the calling thread's engine by its thread id.
 */
#include "core/Random_Engine.h"

#include <cmath>
#include <limits>

#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace RNG_Components
{
namespace Implementations
{
std::uniform_real_distribution<double> global_uniform(0.0, 1.0);
thread_local std::normal_distribution<double> global_normal(0.0, 1.0);

void RandomEngine::seed(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    // As the standard engine seeds from a sequence: four mixed words, the fourth reduced modulo 2^31 - 1.
    std::seed_seq sequence{std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)};
    std::uint32_t words[4];
    sequence.generate(words, words + 4);
    _state = words[3] % 2147483647u;
    // Zero is a fixed point of the multiply-mod step, so a zero state would give zeros forever; 1
    // replaces it.
    if (_state == 0) _state = 1;
    _seed[0] = a;
    _seed[1] = b;
    _seed[2] = c;
}
} // namespace Implementations
} // namespace RNG_Components

namespace GLOBALS
{
_Global_Random_Engine global_re;

namespace
{
// Single-precision value truncated to a signed 32-bit integer, saturating instead of overflowing.
std::int32_t truncate_to_int32(float v)
{
    // Converting a float outside int32's range is undefined behaviour, so the bounds are checked
    // first; 2^31 is exact in float.
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
} // namespace

void _Global_Random_Engine::Initialize()
{
    const std::uint32_t n = velmora::World::Instance()->num_threads();
    engines.assign(n + 1, {});
    for (std::uint32_t i = 0; i <= n; ++i)
    {
        const float v = std::sin(float(i + 1)) * 2147483648.0f;
        // Going through int64 sign-extends a negative value; seed feeds only the low 32 bits to
        // the sequence, so the extension changes only the stored seed words.
        const auto seed_value = static_cast<std::uint64_t>(static_cast<std::int64_t>(truncate_to_int32(v)));
        engines[i].seed(seed_value, seed_value, 0);
    }
}

void _Global_Random_Engine::Reseed(std::uint64_t run_seed)
{
    seed = run_seed;
    const float f = static_cast<float>(run_seed);
    for (std::size_t i = 0; i < engines.size(); ++i)
    {
        const float v = std::fabs(std::sin(float(i + 1) * f) * 2147483648.0f) + f;
        // A float at or beyond 2^64 would overflow the cast, so it saturates; v is never negative,
        // being fabs plus a non-negative f.
        const auto seed_value = v >= 18446744073709551616.0f ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(v);
        engines[i].seed(seed_value, seed_value, 0);
    }
}

RNG_Components::Implementations::RandomEngine& _Global_Random_Engine::engine()
{
    return engines[static_cast<std::size_t>(velmora::__thread_id)];
}
} // namespace GLOBALS
