#pragma once
// Ride-hailing vehicles on the person harness's network. Vehicle_Harness binds one to a master type of its own
// so that the operations of its other concerns (scheduling its event, its legs and records, serving stops, the
// end of the day) can be stand-ins that record what they are asked: the tests see what the stop list and the
// trips between runs decide, not where the vehicle then drives. model::Vehicle_Test holds the model's own.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "core/Simulation_Thread.h"
#include "tnc_operator/TNC_Strategy_Interface.h"
#include "traveler_simulator/TNC_Vehicle_Implementation.h"

namespace tnc_vehicle_test
{
struct Vehicle_Master : MasterType_IntegratedModel
{
    using tnc_vehicle_type = Vehicle_Components::Implementations::TNC_Vehicle_Implementation<Vehicle_Master>;
    using tnc_request_type =
        TNC_Operator_Components::Implementations::TNC_Request_Implementation<Vehicle_Master>;
};

using Vehicle = Vehicle_Master::tnc_vehicle_type;
using Request = Vehicle_Master::tnc_request_type;
using Operator = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<Vehicle_Master>;
using Strategy = TNC_Operator_Components::Implementations::TNC_Strategy_Implementation<Vehicle_Master>;
using Link = Vehicle_Master::link_type;
using Location = Vehicle_Master::activity_location_type;
using Station = Vehicle::Station;

// What the stand-ins were asked.
struct Calls
{
    int pickups_scheduled = 0;
    int dropoffs_scheduled = 0;
    int loaded = 0;
    int short_circuits_asked = 0;
    bool end_of_simulation = false;
    std::vector<std::pair<Vehicle::Action, Location*>> plans;
};
inline Calls calls;

// Answers set by the test; the service strategy's due test answers `due`.
class Fake_Strategy : public Strategy
{
public:
    void _assign(Request*) override {}
    float _get_fare(Request*, std::int32_t, float, float) override { return 0; }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return due; }
    void _reposition(Vehicle*) override {}
    bool due = false;
};

// The harness's network and scenario, an operator with the five strategies and one vehicle of 2 seats
// standing on the link from node (0, 0) to node (100, 0).
//
//   4 (0,100) --- 5 (100,100) --- 6 (200,100)
//   |             |               |
//   1 (0,0) ----- 2 (100,0) ----- 3 (200,0)
class Vehicle_Harness
{
public:
    explicit Vehicle_Harness(const std::function<void(velmora::test::Supply_Network&)>& amend_supply = {})
        : harness(1, 86400, amend_supply)
    {
        calls = Calls{};
        for (auto& s : strategies)
            owner._strategies.push_back(&s);
        owner._fleet.push_back(&vehicle);
        vehicle.tnc_operator = &owner;
        vehicle.tnc_index = 0;
        vehicle.seats = 2;
        vehicle.current_link = link({0, 0}, {100, 0});
        vehicle.current_location = harness.location(0);
        set_clock(1000);
    }
    ~Vehicle_Harness()
    {
        for (auto* info : vehicle.pickup_list)
            delete info;
        for (auto* info : vehicle.dropoff_list)
            delete info;
    }

    static void set_clock(int iteration, int sub_iteration = 0)
    {
        person_test::Person_Harness::set_clock(iteration, sub_iteration);
    }

    Fake_Strategy& dispatch() { return strategies[Operator::dispatch_strategy]; }
    Fake_Strategy& charging() { return strategies[Operator::charging_strategy]; }
    Fake_Strategy& service() { return strategies[Operator::service_strategy]; }

    // The directed link between the nodes at these positions.
    static Link* link(std::pair<float, float> from, std::pair<float, float> to)
    {
        for (Link* l : Vehicle_Master::network->links)
            if (l->upstream_intersection->x == from.first && l->upstream_intersection->y == from.second &&
                l->downstream_intersection->x == to.first && l->downstream_intersection->y == to.second)
                return l;
        throw std::runtime_error("no such link");
    }

    // A request of one person, reserved now, with its estimated travel time.
    Request& request(float travel_time = 600)
    {
        Request& r = requests.emplace_back();
        r._id = static_cast<std::int32_t>(requests.size());
        r._operator = &owner;
        r._estimated_travel_time = travel_time;
        return r;
    }

    person_test::Person_Harness harness;
    std::array<Fake_Strategy, 7> strategies;
    Operator owner;
    Vehicle vehicle;
    std::deque<Request> requests;
};
} // namespace tnc_vehicle_test

namespace Vehicle_Components::Implementations
{
using tnc_vehicle_test::calls;
using tnc_vehicle_test::Vehicle_Master;

template <> inline void TNC_Vehicle_Implementation<Vehicle_Master>::_tnc_schedule_traveler_pickup()
{
    ++calls.pickups_scheduled;
}
template <> inline void TNC_Vehicle_Implementation<Vehicle_Master>::_tnc_schedule_traveler_dropoff()
{
    ++calls.dropoffs_scheduled;
}
template <>
inline bool TNC_Vehicle_Implementation<Vehicle_Master>::_check_for_end_of_simulation(std::int32_t) const
{
    return calls.end_of_simulation;
}
template <> inline bool TNC_Vehicle_Implementation<Vehicle_Master>::_short_circuit_at_eod()
{
    ++calls.short_circuits_asked;
    return false;
}
template <> inline void TNC_Vehicle_Implementation<Vehicle_Master>::_load_next_event()
{
    ++calls.loaded;
}
template <> inline void TNC_Vehicle_Implementation<Vehicle_Master>::_set_no_next_event()
{
    next_event_revision = no_event();
}
template <>
inline void TNC_Vehicle_Implementation<Vehicle_Master>::_set_next_event(float seconds, std::uint32_t sub)
{
    const auto now = velmora::World::Instance()->current_revision()._iteration;
    next_event_revision =
        velmora::Revision(static_cast<int>(now + static_cast<std::uint32_t>(seconds)), static_cast<int>(sub));
}
template <> inline std::int32_t TNC_Vehicle_Implementation<Vehicle_Master>::_get_current_zone_id() const
{
    return current_location->zone->internal_id;
}
template <> inline void TNC_Vehicle_Implementation<Vehicle_Master>::_create_tnc_trip_record()
{
    trip_records.push_back(std::make_shared<Trip_Record>());
}
template <>
inline void TNC_Vehicle_Implementation<Vehicle_Master>::_create_tnc_movement_plan(Action purpose,
                                                                                  Location* destination)
{
    calls.plans.emplace_back(purpose, destination);
}
} // namespace Vehicle_Components::Implementations

// The model's own ride-hailing vehicle, for the tests of its loop and its serving of stops: one vehicle of 4
// seats with a router, on the first location of the harness, owned by an operator whose seven strategies are
// one Test_Strategy.
namespace tnc_vehicle_test::model
{
using namespace person_test;
using Vehicle = Model::tnc_vehicle_type;
using Operator = Model::tnc_operator_type;
using Request = Model::tnc_request_type;

// A fixed fare (recording what it was asked), charging answers set by the test, nothing due, and repositioning
// counted.
class Test_Strategy : public Model::tnc_strategy_type
{
public:
    void _assign(Request*) override {}
    float _get_fare(Request*, std::int32_t, float ride_time, float distance) override
    {
        asked_ride_time = ride_time;
        asked_distance = distance;
        return fare;
    }
    bool _charging_decision(float, bool, bool now, bool later) override
    {
        return (now && go_charging) || (later && recheck);
    }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override { ++repositioned; }

    float fare = 12.5f;
    float asked_ride_time = -1;
    float asked_distance = -1;
    bool go_charging = false;
    bool recheck = false;
    int repositioned = 0;
};

class Vehicle_Test : public ::testing::Test
{
protected:
    static constexpr int day = 86400;
    static constexpr int now = 36000;

    void SetUp() override
    {
        Person_Harness::set_clock(now);
        op._name = "fleet";
        op._strategies.assign(7, &strategy);
        op._size_structures(harness.network->zones_by_index.size());
        vehicle = velmora::Allocate<Vehicle>();
        router = velmora::Allocate<Router>();
        op._fleet = {vehicle};
        vehicle->tnc_index = 0;
        vehicle->tnc_operator = &op;
        vehicle->router = router;
        vehicle->vehicle_record = std::make_shared<velmora::io::Vehicle>();
        vehicle->seats = 4;
        vehicle->current_location = harness.location(0);
        vehicle->current_link = harness.location(0)->origin_links.at(0);
    }

    void TearDown() override
    {
        for (auto* plan : vehicle->run_plans)
            if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        for (auto* plan : vehicle->plans_to_release)
            if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        for (auto* info : vehicle->pickup_list)
            delete info;
        for (auto* info : vehicle->dropoff_list)
            delete info;
        for (Request* request : requests)
            velmora::Free(request);
        velmora::Free(vehicle);
        velmora::Free(router);
        Model::scenario->write_demand_to_database = false;
        Model::scenario->convergence_mode = false;
    }

    // A request freed with the fixture.
    Request* request(std::int32_t origin_zone = 0)
    {
        Request* r = velmora::Allocate<Request>();
        r->_origin_zone = origin_zone;
        requests.push_back(r);
        return r;
    }

    // The vehicle's event at this revision.
    velmora::Event_Response run_event(int iteration, int sub_iteration)
    {
        Person_Harness::set_clock(iteration, sub_iteration);
        velmora::Event_Response response;
        response.set(velmora::__revision_omega);
        Vehicle::move_TNC_in_network(vehicle, response);
        return response;
    }

    static velmora::Revision rev(int iteration, int sub_iteration) { return velmora::Revision(iteration, sub_iteration); }

    Person_Harness harness{1, day};
    Test_Strategy strategy;
    Operator op;
    Vehicle* vehicle = nullptr;
    Router* router = nullptr;
    std::vector<Request*> requests;
};
} // namespace tnc_vehicle_test::model
