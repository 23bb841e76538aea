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
// Choices among the top-level options, each from a fresh model, with draws from one engine.
template <class Model, class Option> void time_choices(benchmark::State& state, std::deque<Option>& top_level)
{
    RNG_Components::Implementations::RandomEngine engine;
    engine.seed(1, 2, 3);
    for (auto _ : state)
    {
        Model model;
        for (auto& option : top_level)
            model._choice_options.push_back(&option);
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        benchmark::DoNotOptimize(model.template _Choose<Option>(engine.get_rand()));
    }
}

void BM_MultinomialChoice(benchmark::State& state)
{
    std::deque<Plain_Option> options;
    for (int i = 0; i < 11; ++i)
        options.emplace_back(0.3f * float(i % 5) - 0.1f * float(i));
    time_choices<MNL_Model>(state, options);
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
    time_choices<NL_Model>(state, nests);
}
BENCHMARK(BM_NestedChoice);
} // namespace

BENCHMARK_MAIN();
