#pragma once
// Per-thread random engines: the minimal-standard linear congruential generator (multiplier 48271,
// modulus 2^31 - 1), one per worker thread and one for the main thread, drawn through the thread id.
#include <cstdint>
#include <random>
#include <vector>

namespace RNG_Components
{
namespace Implementations
{
// Uniform values in [0, 1) for get_rand and inline draws; standard normal deviates (polar method). The normal
// distribution keeps the second deviate of each pair, so every thread has its own.
extern std::uniform_real_distribution<double> global_uniform;
extern thread_local std::normal_distribution<double> global_normal;

class RandomEngine
{
public:
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 1; }
    static constexpr result_type max() { return 2147483646; }

    // Reseeds from the low 32 bits of a, b and c through the standard seed sequence; keeps all three.
    void seed(std::uint64_t a, std::uint64_t b, std::uint64_t c);
    result_type operator()()
    {
        _state = _state * 48271u % 2147483647u;
        return _state;
    }

    // The next uniform value in [0, 1) from two successive states; never 1.
    double get_rand()
    {
        const result_type x1 = (*this)();
        const result_type x2 = (*this)();
        return global_uniform.a() + uniform_from(x1, x2) * (global_uniform.b() - global_uniform.a());
    }
    // [0, 1) from two successive states; a pair that would round to 1 gives the largest double below 1.
    static double uniform_from(result_type x1, result_type x2)
    {
        const double u = (double(x1 - 1) + double(x2 - 1) * 2147483646.0) / (2147483646.0 * 2147483646.0);
        return u >= 1.0 ? 0.9999999999999999 : u;
    }

    std::uint64_t state() const { return _state; }
    std::uint64_t seed_a() const { return _seed[0]; }
    std::uint64_t seed_b() const { return _seed[1]; }
    std::uint64_t seed_c() const { return _seed[2]; }

private:
    std::uint64_t _state = 1;
    std::uint64_t _seed[3] = {0, 0, 0};
};
} // namespace Implementations
} // namespace RNG_Components

namespace GLOBALS
{
// The engine set: engine i belongs to the thread with id i (workers 0 .. n - 1, main thread n).
class _Global_Random_Engine
{
public:
    // Creates num_threads + 1 engines with fixed seeds; after the world is initialised.
    void Initialize();
    // Reseeds every engine from the run seed: the streams then depend on the seed and thread ids alone.
    void Reseed(std::uint64_t run_seed);
    // The calling thread's engine.
    RNG_Components::Implementations::RandomEngine& engine();

    std::vector<RNG_Components::Implementations::RandomEngine> engines;
    std::uint64_t seed = 0;
};

extern _Global_Random_Engine global_re;
} // namespace GLOBALS
