#pragma once
// A transit pattern: the ordered transit links that one route serves, the trips that run it and the capacity of
// their vehicles.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/m_array.h"
#include "core/Simulation_Control.h"
#include "transit_agencies_operations/Transit_Forward.h"

namespace Person_Components::Implementations
{
class Person_Base;
}

namespace Transit_Pattern_Components
{
namespace Implementations
{
class Transit_Pattern_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Transit_Pattern_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;
    using Intersection = Intersection_Components::Implementations::Intersection_Implementation;
    using Transit_Route = Transit_Route_Components::Implementations::Transit_Route_Implementation;
    using Transit_Vehicle_Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;

    Transit_Pattern_Implementation() = default;
    ~Transit_Pattern_Implementation() override = default;
    Transit_Pattern_Implementation(const Transit_Pattern_Implementation&) = delete;
    Transit_Pattern_Implementation& operator=(const Transit_Pattern_Implementation&) = delete;

    // Ids, route, lists, queues, counters and capacities back to empty; the prior tables are kept.
    void Pattern_Initialize();

    std::int64_t pattern_id = 0;
    std::int32_t index = 0;
    Transit_Route* route = nullptr;
    std::vector<Link*> links; // in travel order
    // Run-time state of the transit simulation: empty or 0 once loaded.
    std::vector<Link*> run_links;
    std::deque<std::vector<Intersection*>> stop_queue;
    std::deque<std::vector<float>> value_queue;
    std::vector<Transit_Vehicle_Trip*> trips; // by first departure
    std::int32_t num_links = 0;
    std::array<std::int32_t, 2> run_counters{};
    std::int32_t seated_capacity = 0;
    std::int32_t standing_capacity = 0;
    // Persons waiting at the upstream stop of each link (by position in links), under waiting_lock.
    std::vector<std::vector<Person_Components::Implementations::Person_Base*>> waiting_persons;
    velmora::Spin_Lock waiting_lock{0};
    // Load priors by hour of day (rows) and link (columns).
    matrix<float> prior_alpha;
    matrix<float> prior_beta;
};
} // namespace Implementations
} // namespace Transit_Pattern_Components
