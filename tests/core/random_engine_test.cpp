/*
 * Tests RandomEngine: its raw draws against std::minstd_rand seeded the same way, the mapping of
 * two draws to a uniform value below one, and how seeds are kept. It also tests the global set of
 * per-thread engines and their reproducible reseeding.
 */
#include <random>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/World.h"
#include "engine_test_agents.h"

using RNG_Components::Implementations::RandomEngine;

namespace
{
TEST(RandomEngine, MatchesTheStandardMinimalStandardGenerator)
{
    for (std::uint64_t s : {0ull, 1ull, 42ull, 0xFFFFFFFFull, 1234567890123ull})
    {
        RandomEngine engine;
        engine.seed(s, s, 0);
        // The reference gets each seed cut to its low 32 bits, which the seed test below shows are
        // all the engine uses.
        std::seed_seq sequence{std::uint32_t(s), std::uint32_t(s), 0u};
        std::minstd_rand reference(sequence);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(engine(), reference()) << s << " draw " << i;
    }
}

TEST(RandomEngine, UniformValuesStayBelowOne)
{
    RandomEngine engine;
    engine.seed(7, 7, 0);
    RandomEngine copy = engine;
    for (int i = 0; i < 200000; ++i)
    {
        // Each get_rand consumes two raw draws, so the copy, stepped twice per loop, predicts
        // every uniform value.
        const double x1 = double(copy() - 1), x2 = double(copy() - 1);
        const double u = engine.get_rand();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_EQ(u, std::min((x1 + x2 * 2147483646.0) / (2147483646.0 * 2147483646.0), 0.9999999999999999));
    }
    // By the formula above, draws 1 and 1 give 0. The largest draws give (N - 1)(N + 1) / N² with
    // N = 2147483646, which rounds to 1.0 in double, so the value is capped just below one.
    EXPECT_EQ(RandomEngine::uniform_from(2147483646, 2147483646), 0.9999999999999999);
    EXPECT_EQ(RandomEngine::uniform_from(1, 1), 0.0);
}

TEST(RandomEngine, SeedsAreKeptAndOnlyTheirLowBitsMatter)
{
    RandomEngine a, b;
    // 0x100000005 has 5 in its low 32 bits, so both engines draw alike while seed_a still reports
    // the full value.
    a.seed(0x100000005ull, 9, 3);
    b.seed(5, 9, 3);
    EXPECT_EQ(a.seed_a(), 0x100000005ull);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a(), b());
    // Seeding again with the stored values restarts the sequence.
    RandomEngine c;
    c.seed(11, 12, 13);
    const double first = c.get_rand();
    c.get_rand();
    c.seed(c.seed_a(), c.seed_b(), c.seed_c());
    EXPECT_EQ(c.get_rand(), first);
}

TEST(GlobalRandomEngine, OneEnginePerThreadAndReproducibleRunSeeds)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    auto config = engine_test::configuration(3, 10);
    velmora::World::Instance()->Initialize(config);
    GLOBALS::global_re.Initialize();
    ASSERT_EQ(GLOBALS::global_re.engines.size(), 4u);
    // Engine i is seeded from sin(i + 1) * 2^31 in single precision.
    const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(std::sin(1.0f) * 2147483648.0f)));
    EXPECT_EQ(GLOBALS::global_re.engines[0].seed_a(), v);
    // On the test's own thread, engine() hands out the last of the four engines.
    EXPECT_EQ(&GLOBALS::global_re.engine(), &GLOBALS::global_re.engines[3]);

    GLOBALS::global_re.Reseed(987654321);
    std::vector<double> first;
    for (auto& e : GLOBALS::global_re.engines) first.push_back(e.get_rand());
    GLOBALS::global_re.Reseed(987654321);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(GLOBALS::global_re.engines[i].get_rand(), first[i]);
    EXPECT_EQ(GLOBALS::global_re.seed, 987654321u);
    EXPECT_NE(first[0], first[1]);
    velmora::World::Instance()->Terminate();
}
} // namespace
