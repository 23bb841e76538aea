// Choices of persons on the real 485-zone skims (data/omx/osplanning-example/example.omx), one person per
// iteration on one thread; items per second are persons per second per thread.
//   ModeChoice:             the chooser's whole call for a trip to another zone: the trip's context from the
//                           skims, the logit over the ten modes it offers (all but ride-to-transit, which the
//                           context drops while park-and-ride is offered) and the adjustments of the drawn mode.
//   ModeChoiceElevenOptions: the same context, then a logit over all eleven mode options.
//   DestinationChoice:      a shopping activity from home: the zones within reach, four strata sampled (the
//                           two far ones 45 times each, the near ones taken whole) plus the home zone, the
//                           options' utilities and the draw.
// The counter "options" gives the options of one choice.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "activity_simulator/Example_Zones.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using namespace Vehicle_Components::Types;

// The network, skims and persons, made once for all benchmarks of the run.
struct Setup
{
    Setup()
    {
        velmora::__thread_id = 0;
        auto& routing = Movement_Plan::routing_parameters();
        routing.walkThreshold = routing.bikeThreshold = 1e6f; // walking and cycling offered at any distance
        // Two adults at home with two cars, so that a household ride is offered too.
        traveller = zones.person(1);
        Household* household = traveller->_Household();
        household->properties.number_of_vehicles = 2;
        zones.h.person(household, 45, 2);
        trip = zones.plan(traveller, OTHER_SHOPPING_ACTIVITY);
        trip->location = zones.h.location(100);
        trip->location_revision = Activity_Components::Implementations::done_revision();
        traveller->scheduler->activities.push_back(trip);
        shopper = zones.person(3);
        errand = zones.plan(shopper, OTHER_SHOPPING_ACTIVITY);
        shopper->scheduler->activities.push_back(errand);
        // Every zone but the harness's two employs: the near strata too hold more zones than they sample.
        auto& by_index = zones.h.network->zones_by_index;
        for (std::size_t i = 2; i < by_index.size(); ++i)
            by_index[i]->employment_total = i % 2 == 0 ? 500 : 1500;

        // The near strata of these skims hold few zones (within 20 minutes): 45 draws from each far stratum
        // give a choice set of about 100 sampled zones.
        Destination_Chooser::_choice_set_size = 180;

        // What a choice offers, counted once for the report.
        Mode_Chooser& chooser = *traveller->planner->mode_chooser;
        chooser.Define_Travel_Context(trip);
        mode_options = chooser._sov_available + chooser._taxi_available + chooser._hov_available +
                       chooser._hh_hov_available +
                       (chooser._tnc_and_ride_available && zones.h.scenario->multimodal_routing) +
                       2 * chooser._walk_transit_available + 2 * chooser._pnr_available +
                       (routing.bikeThreshold > chooser._bike_distance) +
                       (routing.walkThreshold > chooser._walk_distance);
        chooser._los.reset();
        Destination_Chooser sampler = *shopper->planner->destination_chooser;
        sampler._current_activity = errand;
        Destination_Chooser::Model model;
        std::vector<Destination_Option*> options;
        sampler._Sample_Choice_Set(sampler._Trip_To(*errand), model, options);
        destination_options = static_cast<int>(options.size());
        for (Destination_Option* option : options)
            velmora::Free(option);
    }
    Example_Zones zones;
    Person* traveller = nullptr;
    Plan* trip = nullptr;
    Person* shopper = nullptr;
    Plan* errand = nullptr;
    int mode_options = 0;        // offered in a mode choice
    int destination_options = 0; // in a destination choice
};

// Made in main, so that it goes before the engine's own statics.
Setup* made = nullptr;
Setup& setup() { return *made; }

void BM_ModeChoice(benchmark::State& state)
{
    Setup& s = setup();
    Mode_Chooser& chooser = *s.traveller->planner->mode_chooser;
    for (auto _ : state)
        benchmark::DoNotOptimize(chooser._Choose_Mode(s.trip, true, true, true, true, true, true));
    state.SetItemsProcessed(state.iterations());
    state.counters["options"] = s.mode_options;
}
BENCHMARK(BM_ModeChoice);

void BM_ModeChoiceElevenOptions(benchmark::State& state)
{
    Setup& s = setup();
    Mode_Chooser& chooser = *s.traveller->planner->mode_chooser;
    const Vehicle_Type_Keys modes[] = {SOV, TAXI, HOV, static_cast<Vehicle_Type_Keys>(1), TNC_AND_RIDE, BUS, RAIL,
                                       PARK_AND_RIDE, PARK_AND_RAIL, BIKE, WALK};
    for (auto _ : state)
    {
        chooser.Define_Travel_Context(s.trip);
        Mode_Option options[11];
        Choice_Model_Components::Implementations::MNL_Model_Implementation<Model> model;
        for (std::size_t i = 0; i < 11; ++i)
        {
            options[i]._mode = modes[i];
            options[i]._mode_chooser = &chooser;
            model._choice_options.emplace_back(&options[i]);
        }
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        benchmark::DoNotOptimize(model.template _Choose<Mode_Option>(chooser._random_engine.get_rand()));
        chooser._los.reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModeChoiceElevenOptions);

void BM_DestinationChoice(benchmark::State& state)
{
    Setup& s = setup();
    Destination_Chooser& chooser = *s.shopper->planner->destination_chooser;
    for (auto _ : state)
        benchmark::DoNotOptimize(chooser.Choose_Destination(s.errand));
    state.SetItemsProcessed(state.iterations());
    state.counters["options"] = s.destination_options;
}
BENCHMARK(BM_DestinationChoice);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Setup setup;
    made = &setup;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made = nullptr;
    return 0;
}
