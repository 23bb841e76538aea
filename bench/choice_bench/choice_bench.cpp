// One choice on one thread, as a chooser makes it: a fresh model, its options added, utilities and
// probabilities evaluated, one uniform draw and the pick. The options themselves are made once.
//   Multinomial: 11 plain options.
//   Nested:      three nests of four leaves each.
// The time per iteration is the time per choice.
#include <cmath>
#include <deque>

#include <benchmark/benchmark.h>

#include "core/Random_Engine.h"
#include "repository/Choice_Test_Options.h"

using namespace choice_test;

namespace
{
void BM_MultinomialChoice(benchmark::State& state)
{
    std::deque<Plain_Option> options;
    for (int i = 0; i < 11; ++i)
        options.emplace_back(0.3f * float(i % 5) - 0.1f * float(i));
    RNG_Components::Implementations::RandomEngine engine;
    engine.seed(1, 2, 3);
    for (auto _ : state)
    {
        MNL_Model model;
        for (auto& option : options)
            model._choice_options.push_back(&option);
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        benchmark::DoNotOptimize(model._Choose<Plain_Option>(engine.get_rand()));
    }
}
BENCHMARK(BM_MultinomialChoice);

void BM_NestedChoice(benchmark::State& state)
{
    std::deque<Silent_Nest> nests;
    std::deque<Silent_Nest> leaves;
    for (int n = 0; n < 3; ++n)
    {
        Silent_Nest& nest = nests.emplace_back(0.2f * float(n));
        nest._nest_coefficient = 0.6f;
        for (int l = 0; l < 4; ++l)
            nest._sub_choice_options.push_back(&leaves.emplace_back(0.25f * float(l - n)));
    }
    RNG_Components::Implementations::RandomEngine engine;
    engine.seed(1, 2, 3);
    for (auto _ : state)
    {
        NL_Model model;
        for (auto& nest : nests)
            model._choice_options.push_back(&nest);
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        benchmark::DoNotOptimize(model._Choose<Silent_Nest>(float(engine.get_rand())));
    }
}
BENCHMARK(BM_NestedChoice);
} // namespace

BENCHMARK_MAIN();
