#pragma once
// Random engines set up to give a wanted draw, so that a test forces an outcome instead of sampling many.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Random_Engine.h"

namespace person_test
{
// Seeds the engine so that its next draw lies within `tolerance` of u; throws when no small seed does.
inline void seed_for_draw(RNG_Components::Implementations::RandomEngine& engine, double u, double tolerance = 0.01)
{
    for (std::uint64_t seed = 1; seed < 100000; ++seed)
    {
        engine.seed(seed, seed, seed);
        auto probe = engine;
        if (std::abs(probe.get_rand() - u) < tolerance)
        {
            engine.seed(seed, seed, seed);
            return;
        }
    }
    throw std::runtime_error("no seed below 100000 draws " + std::to_string(u));
}
} // namespace person_test
