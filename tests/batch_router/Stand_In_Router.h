#pragma once
// A simple router standing in for the road router: it "routes" a plan from its origin link to its destination
// link in one step, so the routed-trip agent, the trips reader and the result files can be run on the engine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch_router/Routed_Trip_Implementation.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"

namespace batch_router_test
{
struct Master;

struct Link
{
    std::int32_t dbid;
    std::int32_t direction;
};

struct Location
{
    std::int32_t uuid;
    std::vector<Link*> origin_links;
    std::vector<Link*> destination_links;
};

struct Unit
{
    Link* link;
    float estimated_link_accepting_time;
};

class Plan : public velmora::Velmora_Component<Master, velmora::TypeList<Plan, velmora::NULLTYPE>, velmora::Data_Object>
{
public:
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    // Plans not yet released.
    static inline std::atomic<int> live{0};
    Plan() { ++live; }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan() override { --live; }

    float set_mode(Mode m)
    {
        mode = m;
        return value_of_travel_time;
    }
    void _clear_trajectory()
    {
        for (Unit* unit : trajectory) delete unit;
        trajectory.clear();
    }

    std::vector<Unit*> trajectory;
    Location* origin_location = nullptr;
    Location* destination_location = nullptr;
    Link* origin_link = nullptr;
    Link* destination_link = nullptr;
    float departure_time = 0;
    float arrival_time = 0;
    float routed_travel_time = 0;
    float route_length = 0;
    std::int32_t traveler_id = 0;
    std::int32_t plan_uuid = 0;
    Demand_Components::Types::Trip_Types trip_type = Demand_Components::Types::NULL_TRIP;
    float value_of_travel_time = 0;
    std::int64_t current_position = -1;
    bool routed = false;
    Mode mode = Vehicle_Components::Types::SOV;
    float gen_cost = 0, bus_wait_time = 0, rail_wait_time = 0, comm_rail_wait_time = 0, walk_time = 0, bike_time = 0;
    float bus_ivt_time = 0, rail_ivt_time = 0, comm_rail_ivt_time = 0, car_time = 0;
    std::int32_t wait_count = 0;
    float transfer_penalty = 0, standing_penalty = 0, capacity_penalty = 0, monetary_cost = 0;
};

class Router
    : public velmora::Velmora_Component<Master, velmora::TypeList<Router, velmora::NULLTYPE>, velmora::Execution_Object>
{
public:
    // What routing does to the plan; by default a two-link route whose travel time is the route's iteration.
    static inline std::function<void(Router*)> route;

    static void Compute_Route_Condition(Router* self, velmora::Event_Response& response)
    {
        if (route)
            route(self);
        else
            self->two_link_route();
        response.set(velmora::Revision::from_value(
            (std::uint64_t(velmora::World::Instance()->num_iterations()) << 32) | 0xFFFFFFFFu));
    }

    void two_link_route()
    {
        Plan& plan = *movement_plan;
        plan.trajectory.push_back(new Unit{plan.origin_link, 0.0f});
        plan.trajectory.push_back(new Unit{plan.destination_link, 12.5f});
        plan.routed_travel_time = float(velmora::World::Instance()->current_revision()._iteration);
        plan.route_length = float(plan.origin_link->dbid + plan.destination_link->dbid);
        plan.routed = true;
    }

    // A route made ahead: its travel time, length and units, the text formatted from them with the values it
    // was formatted from, and whether the plan took the units.
    struct Prepared
    {
        float travel_time = 0;
        float route_length = 0;
        std::vector<Unit*> units;
        std::string text;
        std::vector<std::uint32_t> text_inputs;
        bool units_taken = false;
    };

    Plan* movement_plan;
    float departure_time;
    Prepared* prepared_search = nullptr;
};

// Counts the plans handed over in database mode and releases them.
struct Demand
{
    std::atomic<int> road{0};
    std::atomic<int> multimodal{0};
    void _Add_Trip_Record(Plan* plan, bool) { ++road; release(plan); }
    void _Add_MM_Trip_Record(Plan* plan, bool) { ++multimodal; release(plan); }
    static void release(Plan* plan)
    {
        plan->_clear_trajectory();
        velmora::Free(plan);
    }
};

struct Master
{
    using routing_type = Router;
    using movement_plan_type = Plan;
    using link_type = Link;
    using activity_location_type = Location;
    static inline Demand* demand = nullptr;
};

using Trip = Batch_Router_Components::Implementations::Routed_Trip_Implementation<Master>;

inline const bool registered = [] {
    velmora::Register_Component<Trip>();
    velmora::Register_Component<Router>();
    velmora::Register_Component<Plan>();
    return true;
}();
} // namespace batch_router_test
