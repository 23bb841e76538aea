#pragma once
// A ride-hailing operator of the integrated model for engine runs of the harness: one strategy object stands
// in all five places. Its dispatch keeps the requests it is handed in the calling thread's inbox; once a
// second, at a sub-iteration of its own (no rider or vehicle acts then), a dispatcher event hands them to the
// fleet's vehicles in turn, the next idle one when there is one: an idle vehicle orders its stops and is sent at
// once, a busy one reorders them at its next decision. It prices every ride at a set fare and decides no charging, service or repositioning. At
// each hour's end the dispatcher samples what the vehicles hold and the heap in use.
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "batch_router/MasterType_IntegratedModel.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace person_test
{
class Fake_TNC_Dispatch : public MasterType_IntegratedModel::tnc_strategy_type
{
public:
    using Request = MasterType_IntegratedModel::tnc_request_type;
    static constexpr int dispatch_sub_iteration = 80;

    // What the vehicles hold at an hour's end, and the heap in use then.
    struct Sample
    {
        int hour = 0;
        std::size_t stops = 0;    // pickup and drop-off records and order labels
        std::size_t records = 0;  // trip records of the current runs
        std::size_t plans = 0;    // run plans and plans waiting for release
        std::size_t heap_bytes = 0;
        int max_load = 0;         // riders on board of the fullest vehicle
    };

    Fake_TNC_Dispatch() : inbox(velmora::World::Instance()->num_threads() + 1) {}
    ~Fake_TNC_Dispatch() override = default;

    void _assign(Request* request) override
    {
        inbox.at(static_cast<std::size_t>(velmora::__thread_id)).push_back(request);
    }
    float _get_fare(Request*, std::int32_t, float, float) override { return fare; }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override {}

    // The dispatcher's step: every request received since the last one, in thread order.
    virtual void dispatch()
    {
        for (auto& received : inbox)
        {
            for (Request* request : received)
                hand_over(request, next_in_turn());
            received.clear();
        }
        const auto iteration = velmora::World::Instance()->current_revision()._iteration;
        if ((iteration + 1) % 3600 == 0)
            samples.push_back(sample(static_cast<int>((iteration + 1) / 3600)));
    }

    std::vector<std::vector<Request*>> inbox; // by thread id
    const std::vector<Vehicle*>* fleet = nullptr;
    std::size_t next_vehicle = 0;
    float fare = 8.0f;
    std::vector<Sample> samples;

protected:
    // The next idle vehicle in turn, else the next vehicle in turn.
    Vehicle* next_in_turn()
    {
        const std::size_t size = fleet->size();
        for (std::size_t k = 0; k < size; ++k)
        {
            Vehicle* v = fleet->at((next_vehicle + k) % size);
            if (v->status == Vehicle_Components::Types::IDLE && v->_has_no_next_event() && v->pickup_list.empty())
            {
                next_vehicle += k + 1;
                return v;
            }
        }
        return fleet->at(next_vehicle++ % size);
    }

    static void hand_over(Request* request, Vehicle* vehicle)
    {
        vehicle->_add_to_pickup_dropoff_list(request, 'p', request->_adjusted_origin_location,
                                             request->_adjusted_destination_location, -1);
        if (vehicle->status != Vehicle_Components::Types::IDLE || !vehicle->_has_no_next_event())
        {
            vehicle->routing_recheck = true;
            return;
        }
        vehicle->_check_shared_routing();
        vehicle->_decide_pickup_or_dropoff_next();
    }

private:
    Sample sample(int hour) const
    {
        Sample s;
        s.hour = hour;
        for (const Vehicle* v : *fleet)
        {
            s.stops += v->pickup_list.size() + v->dropoff_list.size() + v->pickup_and_dropoff_order.size() +
                       v->temporary_order.size();
            s.records += v->trip_records.size();
            s.plans += v->run_plans.size() + v->plans_to_release.size();
            s.max_load = std::max(
                s.max_load, std::accumulate(v->onboard_party_sizes.begin(), v->onboard_party_sizes.end(), 0));
        }
        s.heap_bytes = mallinfo2().uordblks;
        return s;
    }
};

// The model's operator chooser, in place before a fleet's operator is entered. With `reroute_on_the_way` the
// vehicles' link moves read the ride-hailing setting, so a vehicle sent elsewhere reroutes on its way.
template <class Harness> struct Fake_TNC_Chooser
{
    Fake_TNC_Chooser(Harness& h, bool reroute_on_the_way)
    {
        h.scenario->use_tnc_system = true;
        if (reroute_on_the_way) Traffic_Simulator::flow_settings.use_tnc_system = true;
        MasterType_IntegratedModel::tnc_operators = &chooser;
        chooser._Initialize(false, 0.0f);
    }
    MasterType_IntegratedModel::tnc_operator_chooser_type chooser;
};

// An operator serving every zone with the standard service, this strategy in each place and a fleet of
// vehicles with `seats` seats standing at `home`, each with its own router; entered in the network's lists.
// Its dispatcher's event is carried by a person of the harness outside any household's day. A strategy derived
// from Fake_TNC_Dispatch may take its place.
template <class Harness, class Dispatch = Fake_TNC_Dispatch>
struct Fake_TNC_Fleet
{
    using Operator = MasterType_IntegratedModel::tnc_operator_type;
    using Vehicle = MasterType_IntegratedModel::tnc_vehicle_type;
    using Router = MasterType_IntegratedModel::routing_type;
    using Location = MasterType_IntegratedModel::activity_location_type;
    using Person = MasterType_IntegratedModel::person_type;

    Fake_TNC_Fleet(Harness& h, std::size_t vehicles, std::int32_t seats, Location* home)
    {
        op._name = "fleet";
        op._service_area.resize(h.network->zones_by_index.size());
        op._service_area.set();
        op._services = {0};
        op._strategies.assign(7, &strategy);
        strategy.fleet = &op._fleet;
        for (std::size_t i = 0; i < vehicles; ++i)
        {
            auto* v = velmora::Allocate<Vehicle>();
            v->tnc_index = static_cast<std::int32_t>(i);
            v->vehicle_id = static_cast<std::int32_t>(i + 1);
            v->tnc_operator = &op;
            v->router = velmora::Allocate<Router>();
            v->vehicle_record = std::make_shared<velmora::io::Vehicle>();
            v->seats = static_cast<float>(seats);
            v->current_location = home;
            v->current_link = home->origin_links.at(0);
            op._fleet.push_back(v);
        }
        h.network->_add_tnc_operator(&op);
        running = &strategy;
        Person* dispatcher = h.person(h.household(), 40);
        dispatcher->template Load_Event<Person>(&dispatch_event, 0, Fake_TNC_Dispatch::dispatch_sub_iteration);
    }
    ~Fake_TNC_Fleet()
    {
        running = nullptr;
        for (Vehicle* v : op._fleet)
        {
            for (auto* plan : v->run_plans)
                if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
            for (auto* plan : v->plans_to_release)
                if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
            for (auto* info : v->pickup_list)
                delete info;
            for (auto* info : v->dropoff_list)
                delete info;
            auto* router = static_cast<Router*>(v->router);
            velmora::Free(router);
            velmora::Free(v);
        }
    }
    Fake_TNC_Fleet(const Fake_TNC_Fleet&) = delete;
    Fake_TNC_Fleet& operator=(const Fake_TNC_Fleet&) = delete;

    // The records of every thread's list, in thread order.
    template <class Lists> static auto all(const Lists& lists)
    {
        typename Lists::value_type joined;
        for (const auto& list : lists)
            joined.insert(joined.end(), list.begin(), list.end());
        return joined;
    }

    Dispatch strategy;
    Operator op;

private:
    static void dispatch_event(Person*, velmora::Event_Response& response)
    {
        running->dispatch();
        const auto iteration = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        response.set(velmora::Revision(iteration + 1, Fake_TNC_Dispatch::dispatch_sub_iteration));
    }
    static inline Dispatch* running = nullptr;
};
// Persons' taxi trips, by person, for the days of the tests; a day clears them at its end.
inline std::map<const MasterType_IntegratedModel::person_type*, MasterType_IntegratedModel::movement_plan_type*>
    taxi_trips;

// The event at which a person asks for the ride of its taxi trip.
inline void request_ride(MasterType_IntegratedModel::person_type* self, velmora::Event_Response& response)
{
    self->_Mover()->_schedule_person_movements_using_TNC(taxi_trips.at(self));
    response.set(Activity_Components::Implementations::done_revision());
}

// A taxi trip between two locations, expected to take 10 minutes, that the person asks for at the iteration; its
// Trip row is written and the plan kept.
template <class Harness>
MasterType_IntegratedModel::movement_plan_type* ask_for_taxi(Harness& h, MasterType_IntegratedModel::person_type* p,
                                                             MasterType_IntegratedModel::activity_location_type* from,
                                                             MasterType_IntegratedModel::activity_location_type* to,
                                                             int iteration)
{
    auto* trip = h.movement_plan();
    trip->mode = Vehicle_Components::Types::TAXI;
    trip->trip_type = Demand_Components::Types::TNC_REQUEST;
    trip->origin_location = from;
    trip->origin_link = from->origin_links.at(0);
    trip->destination_location = to;
    trip->destination_link = to->origin_links.at(0);
    trip->planning_time = static_cast<float>(iteration);
    trip->estimated_travel_time = 600;
    p->_Mover()->movement_plan = trip;
    taxi_trips[p] = trip;
    p->template Load_Event<MasterType_IntegratedModel::person_type>(&request_ride, iteration, 0);
    return trip;
}
} // namespace person_test
