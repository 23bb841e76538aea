/*
 * Builds the skim routers' settings from the scenario, schedules each router's next run and runs
 * and queries the road skim tree. The header's event controller calls _Compute_Tree and then the
 * three-argument next_skim_run_time, which passes the skimming object's interval list, the run's
 * end, the origin's id and the context's settings to the pure scheduling function. _Compute_Tree
 * empties the result series and index, then refills them from the calling thread's routable
 * network. road_skim and _Get_Transit_IVTT_To_Destination find a link through position_of and
 * return an unreached value when it is absent.
 */
#include "routing/Skim_Routing_Implementation.h"

#include <cmath>

#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "routing/Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Routing_Components::Implementations
{
Skim_Router_Settings
Skim_Router_Settings::from_scenario(const Scenario_Components::Implementations::Scenario_Implementation& scenario)
{
    Skim_Router_Settings settings;
    settings.skim_seed = scenario.skim_seed;
    // For example, 6 s intervals × 10 per assignment interval give 60 s, the step the run times
    // are rounded down to.
    settings.assignment_interval = static_cast<float>(scenario.simulation_interval_length_in_second *
                                                      scenario.num_simulation_intervals_per_assignment_interval);
    settings.multimodal_routing = scenario.multimodal_routing;
    return settings;
}

void raise_skim_step()
{
    // Called by the skim event controller when it fires at a sub-iteration other than 21.
    RAISE_ERROR("libs/routing/Routing_Methods", 1004, "Should never reach here in routing conditional!");
}

float next_skim_run_time(const std::vector<float>& interval_ends, std::int32_t current, float end_of_run, bool road,
                         std::int32_t origin_id, std::uint64_t seed, float assignment_interval)
{
    // End of interval i in seconds, the run's end past the list.
    const auto end_of = [&](std::int64_t i) {
        // Ends are rounded to whole minutes before conversion; with ends {60, 120}, interval 0
        // spans 3600 to 7200 s and interval 1 spans 7200 s to end_of_run.
        return i >= 0 && static_cast<std::size_t>(i) < interval_ends.size()
                   ? std::round(interval_ends[static_cast<std::size_t>(i)]) * 60.0f
                   : end_of_run;
    };
    const float a = end_of(current);
    const float b = end_of(std::int64_t{current} + 1);
    const float length = b - a;
    float t;
    if (road)
    {
        // Drawn from the origin, the seed and the interval alone, not from the thread's engine.
        RNG_Components::Implementations::RandomEngine engine;
        // The same origin, seed and interval start always give the same draw, whichever thread
        // runs the router.
        engine.seed(static_cast<std::uint64_t>(origin_id), seed, static_cast<std::uint64_t>(a));
        const double u = engine.get_rand();
        // The first 5% of the interval is skipped and u scales the remaining 95%: a = 3600, length
        // 3600, u = 0.5 gives 3600 + 180 + 1710 = 5490 s.
        t = a + (static_cast<float>(0.05 * static_cast<double>(length)) +
                 static_cast<float>(0.95 * u * static_cast<double>(length)));
    }
    else
    {
        t = a + 0.5f * length;
    }
    // With a 300 s assignment interval, 5490 becomes 5400.
    return std::floor(t / assignment_interval) * assignment_interval;
}

float next_skim_run_time(const Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation& skimming,
                         bool road, const Activity_Location_Components::Implementations::Activity_Location_Implementation& origin)
{
    return next_skim_run_time(skimming.skim_intervals, skimming.current_interval,
                              static_cast<float>(velmora::End_Time_t().value()), road, origin.uuid,
                              Skim_Routing_Context::settings.skim_seed,
                              Skim_Routing_Context::settings.assignment_interval);
}

void Skim_Routing_Implementation::_Compute_Tree()
{
    const auto* network = Skim_Routing_Context::network;
    check_routable_networks(network, false);
    const Routable_Network_Implementation& routable =
        *network->routable_networks[static_cast<std::size_t>(velmora::__thread_id)];
    std::vector<std::uint32_t> origin_ids;
    // The origin's link ids are the tree's start edges.
    for (const auto* link : _origin->origin_links)
        origin_ids.push_back(static_cast<std::uint32_t>(link->uuid));
    _travel_times.clear();
    _tolls.clear();
    _distances.clear();
    _destination_index.clear();
    // Only the links in _destination_links are written to the series and the index.
    routable._compute_static_network_tree(origin_ids, _travel_times, _tolls, _distances, _destination_index,
                                          &_destination_links, nullptr, -1.0f);
}

Skim_Routing_Implementation::Road_Skim Skim_Routing_Implementation::road_skim(std::uint32_t destination_link_id) const
{
    const std::optional<std::uint32_t> n = position_of(destination_link_id);
    // Default Road_Skim: FLT_MAX time, zero toll and distance, so reached() is false.
    if (!n)
        return Road_Skim{};
    return Road_Skim{_travel_times[*n], _tolls[*n], _distances[*n]};
}

float Multimodal_Skim_Routing_Implementation::_Get_Transit_IVTT_To_Destination(std::uint32_t destination_link_id) const
{
    const std::optional<std::uint32_t> n = position_of(destination_link_id);
    if (!n)
        return FLT_MAX;
    // The same position n indexes all three in-vehicle series.
    return _bus_ivt_times[*n] + _rail_ivt_times[*n] + _comm_rail_ivt_times[*n];
}
} // namespace Routing_Components::Implementations
