#pragma once
// What the multimodal search reads besides its graph: the network (transit patterns and docks of links, zones
// by index, the links' zone lower-bound tables), the scenario's ride-hailing prices and waits, and two network
// services given as functions. Built once by whoever routes multimodal trips and shared read-only by all
// worker threads.
//
// Filled elsewhere, read here as they stand:
//   - the links' `heuristic_cost_by_zone` tables (the heuristic trees fill them; an empty table, or a zone the
//     table does not reach, reads as a missing lower bound, 1.7014117e38);
//   - `tnc_wait_series`: the two hourly ride-hailing wait series by zone index (the network's), read only under
//     tnc_feedback (bounds-checked, so a missing zone or hour, or no series, stops the search with
//     std::out_of_range);
//   - `skim_travel_time`: the network's skim-based link-to-link time, set when the scenario's do_skimming is on;
//   - `fmlm_available`: the network's first/last-mile ride-hailing test of a link.
#include <array>
#include <functional>
#include <vector>

namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace Link_Components::Implementations
{
class Link_Implementation;
}

namespace velmora
{
struct Multimodal_Search_Context
{
    using Network = Network_Components::Implementations::Network_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;

    const Network* network = nullptr;

    // Scenario keys of the same names.
    bool tnc_feedback = false;
    float tncandride_base_fare = 0.0f;
    float tncandride_cost_per_mile = 2.25f;
    float tncandride_cost_per_minute = 0.33f;

    // Hourly ride-hailing waits (s), [series][zone index][hour 0..23]; null: none.
    using Wait_Series = std::array<std::vector<std::vector<float>>, 2>;
    const Wait_Series* tnc_wait_series = nullptr;

    // Skim travel time (s) from a link to another for SOV at a clock time; empty: the search takes its
    // heuristic as the direct travel-time estimate.
    std::function<float(const Link& from, const Link& to, float clock_time)> skim_travel_time;
    // Whether ride-hailing first/last-mile service is available on a link; empty: never (no ride-hailing).
    std::function<bool(const Link&)> fmlm_available;
};
} // namespace velmora
