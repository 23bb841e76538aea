// Building a routed trip's plan from the road search's series and releasing it, as every routed trip does,
// for routes of 50 to 800 links; and the multimodal build with its consistency checks.
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
using Network = Network_Components::Implementations::Network_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

// A chain of `count` links, ids 1 .. count, direction 0.
void add_links(Network& network, int count, Link_Components::Types::Link_Type_Keys type)
{
    // Every link gets the same length and free-flow time, so plans differ only in how many links
    // they hold.
    for (int id = 1; id <= count; ++id)
    {
        auto* link = network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->length = 120;
        link->free_flow_travel_time = 9;
        network._add_link(link);
    }
}

void BM_RoadPlan(benchmark::State& state)
{
    const auto links = static_cast<int>(state.range(0));
    Network network;
    add_links(network, links, Link_Components::Types::ARTERIAL);
    std::vector<velmora::global_edge_id> edges;
    std::vector<float> times;
    for (int id = 1; id <= links; ++id)
    {
        // One edge per chain link, in chain order, e.g. {0, 6} for id 3, with times 10, 20, 30 …
        // that rise along the route.
        edges.push_back({0, 2 * static_cast<std::uint64_t>(id)});
        times.push_back(10.0f * static_cast<float>(id));
    }
    for (auto _ : state)
    {
        // Each iteration allocates, builds and releases its own plan, so the timing includes
        // allocation and release as well as the build.
        Plan* plan = velmora::Allocate<Plan>();
        plan->_set_trajectory(network, edges, times);
        // Reading route_length through DoNotOptimize keeps the build from being optimised away.
        benchmark::DoNotOptimize(plan->route_length);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
    state.SetItemsProcessed(state.iterations() * links);
}
BENCHMARK(BM_RoadPlan)->Arg(50)->Arg(200)->Arg(800);

void BM_MultimodalPlan(benchmark::State& state)
{
    const auto links = static_cast<int>(state.range(0));
    Network network;
    add_links(network, links, Link_Components::Types::WALK);
    // The series is built once, outside the timing, and every parallel vector gets exactly one
    // entry per link, so all of them end with the same length as path.
    Movement_Plan_Components::Types::Multimodal_Path_Series s;
    for (int i = 0; i < links; ++i)
    {
        const auto t = static_cast<float>(i + 1);
        s.path.push_back({0, 2 * static_cast<std::uint64_t>(i + 1)});
        s.out_type.push_back(Link_Components::Types::WALK);
        // Walk-only legs: no link carries a transit trip.
        s.out_trip.push_back(nullptr);
        s.out_seq.push_back(-1);
        s.out_status.push_back(2);
        s.out_wait_count.push_back(0);
        s.out_tnc_leg.push_back(0);
        // Cost, time, arrival and walk time grow by 10 per link, e.g. 10 to 500 for 50 links; the
        // wait, in-vehicle, penalty and money series stay zero.
        for (auto* series : {&s.out_cost, &s.out_time, &s.out_arr_time, &s.out_walk_time})
            series->push_back(10 * t);
        for (auto* series : {&s.out_bus_wait_time, &s.out_rail_wait_time, &s.out_comm_rail_wait_time, &s.out_bike_time,
                             &s.out_bus_ivt_time, &s.out_rail_ivt_time, &s.out_comm_rail_ivt_time, &s.out_car_time,
                             &s.out_transfer_pen, &s.out_standing_pen, &s.out_capacity_pen, &s.out_tnc_wait,
                             &s.out_monetary_cost})
            series->push_back(0);
    }
    for (auto _ : state)
    {
        Plan* plan = velmora::Allocate<Plan>();
        plan->_set_multimodal_trajectory(network, s);
        benchmark::DoNotOptimize(plan->gen_cost);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    }
    // Items are counted as links, so the rates of different route lengths can be compared per
    // link.
    state.SetItemsProcessed(state.iterations() * links);
}
BENCHMARK(BM_MultimodalPlan)->Arg(50)->Arg(200);
} // namespace

int main(int argc, char** argv)
{
    // This main takes the place of BENCHMARK_MAIN so that the test logger is set up once before
    // any benchmark runs.
    velmora::Velmora_Logging_Interface::setup_test_logger();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
