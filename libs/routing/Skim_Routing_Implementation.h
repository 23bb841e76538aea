#pragma once
// Skim routers: execution objects that, once in every skim interval, grow a one-to-all tree from an origin and
// keep, for the skim's destination links, what the skim tables are filled from.
//
//   Skim_Routing_Implementation              road travel-time tree from a sampled location (mode SOV)
//   Multimodal_Skim_Routing_Implementation   multimodal tree of one transit access mode from an origin zone
//
// Results, for the skim table updaters (read at sub-iteration 22, never while a router of the same step runs):
// look the destination link's internal id (2 x link id + direction) up with `position_of`; a link without a
// position was not reached (or, multimodal, not reached by a usable transit path) in this interval's tree and
// must be taken as unreachable. A position n indexes every series of the router. Each run replaces the last
// run's results entirely, so nothing from an earlier interval or another origin is ever reported.
#include <cfloat>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Multimodal_Search_Context.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace Network_Skimming_Components::Implementations
{
class Basic_Network_Skimming_Implementation;
}
namespace Activity_Location_Components::Implementations
{
class Activity_Location_Implementation;
}
namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}

namespace Routing_Components::Implementations
{
// The scenario keys the skim routers read.
struct Skim_Router_Settings
{
    std::uint64_t skim_seed = 0;
    // simulation_interval_length_in_second x num_simulation_intervals_per_assignment_interval, s
    float assignment_interval = 60.0f;
    bool multimodal_routing = false;

    static Skim_Router_Settings
    from_scenario(const Scenario_Components::Implementations::Scenario_Implementation& scenario);
};

// What the skim routers read of the run: the network, the settings and the multimodal search's context. Set
// once by whoever creates skim routers, before they run; read-only afterwards.
struct Skim_Routing_Context
{
    static inline Network_Components::Implementations::Network_Implementation* network = nullptr;
    static inline Skim_Router_Settings settings{};
    static inline const velmora::Multimodal_Search_Context* search = nullptr;
};

// The next run of a skim router after a run in interval `current` of `interval_ends` (minutes), in seconds: in
// the interval after the current one ([end of the current, end of the next], the run's end `end_of_run` past
// the list), at a point drawn from (origin id, seed, interval start) for a road router, at the middle for a
// multimodal one; rounded down to the assignment interval.
float next_skim_run_time(const std::vector<float>& interval_ends, std::int32_t current, float end_of_run,
                         bool road, std::int32_t origin_id, std::uint64_t seed, float assignment_interval);

// What both skim routers share: origin, destination set, result index and their event.
template <class Self>
class Skim_Router
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Self, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Skimming = Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
    using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    // Sub-iteration 21: builds this interval's tree and schedules the router in the next interval.
    static void Compute_Route_Event_Controller(Self* self, velmora::Event_Response& response);

    // Position of a destination link in the result series; none when this run did not report it.
    std::optional<std::uint32_t> position_of(std::uint32_t destination_link_id) const
    {
        const auto found = _destination_index.find(destination_link_id);
        if (found == _destination_index.end())
            return std::nullopt;
        return found->second;
    }

    Skimming* _skimming = nullptr;
    Location* _origin = nullptr;
    std::unordered_map<std::uint32_t, std::uint32_t> _destination_index;
    std::unordered_set<std::uint32_t> _destination_links; // only these are reported
    Mode _skim_mode = Vehicle_Components::Types::SOV;
    // Time of the first run, set by the creator; later runs leave it.
    float departure_time = 0.0f;
};

class Skim_Routing_Implementation : public Skim_Router<Skim_Routing_Implementation>
{
public:
    // Road travel time, toll and distance of a destination link; FLT_MAX time when it was not reached.
    struct Road_Skim
    {
        float travel_time = FLT_MAX; // s
        float toll = 0.0f;
        float distance = 0.0f; // m
        bool reached() const { return travel_time != FLT_MAX; }
    };

    // The road tree of the current interval from the origin's drive links on the calling thread's copy.
    void _Compute_Tree();
    Road_Skim road_skim(std::uint32_t destination_link_id) const;

    std::vector<float> _travel_times; // s
    std::vector<float> _tolls;
    std::vector<float> _distances; // m
};

class Multimodal_Skim_Routing_Implementation : public Skim_Router<Multimodal_Skim_Routing_Implementation>
{
public:
    // The multimodal tree of `_skim_mode` from the access links of the origin zone's usable locations; keeps
    // the destination links reached by transit with a car part under half their auto skim time and a total
    // wait under twice waitThreshold (drive-from-transit and ride-hailing access modes also need car time).
    void _Compute_Tree();
    // Total in-vehicle time (s) to the destination link; FLT_MAX when it was not reported.
    float _Get_Transit_IVTT_To_Destination(std::uint32_t destination_link_id) const;

    std::vector<float> _bus_ivt_times;
    std::vector<float> _rail_ivt_times;
    std::vector<float> _comm_rail_ivt_times;
    std::vector<float> _walk_bike_times;
    std::vector<float> _car_times;
    std::vector<float> _bus_wait_times;
    std::vector<float> _rail_wait_times;
    std::vector<float> _comm_rail_wait_times;
    std::vector<float> _tnc_wait_times;
    std::vector<float> _transfer_counts; // ride-hailing legs + boardings - 1
    std::vector<float> _monetary_costs;  // fares, tolls and ride-hailing prices
};

[[noreturn]] void raise_skim_step();
// next_skim_run_time for the skimming object's intervals, the run's end and the context's settings.
float next_skim_run_time(const Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation& skimming,
                         bool road, const Activity_Location_Components::Implementations::Activity_Location_Implementation& origin);

template <class Self>
void Skim_Router<Self>::Compute_Route_Event_Controller(Self* self, velmora::Event_Response& response)
{
    const velmora::World& world = *velmora::World::Instance();
    if (world.current_revision()._sub_iteration != 21)
        raise_skim_step();
    self->_Compute_Tree();
    const float t = next_skim_run_time(*self->_skimming, self->_skim_mode == Vehicle_Components::Types::SOV,
                                       *self->_origin);
    response.next_sub_iteration = 21;
    response.next_iteration = velmora::Time_To_Timestep(units::time::second_t(t));
}
} // namespace Routing_Components::Implementations
