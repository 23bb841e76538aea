#pragma once
// A ride-hailing operator of the integrated model for engine runs of the harness: one strategy object stands
// in all five places. Its dispatch hands each request to the fleet's vehicles in turn: an idle vehicle orders
// its stops and is sent at once, a busy one reorders them at its next decision (one worker: the flag is set
// without the vehicle's lock). It prices every ride at a set fare and decides no charging, service or
// repositioning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch_router/MasterType_IntegratedModel.h"

namespace person_test
{
class Fake_TNC_Dispatch : public MasterType_IntegratedModel::tnc_strategy_type
{
public:
    using Request = MasterType_IntegratedModel::tnc_request_type;

    void _assign(Request* request) override
    {
        Vehicle* vehicle = fleet->at(next_vehicle++ % fleet->size());
        vehicle->_add_to_pickup_dropoff_list(request, 'p', request->_adjusted_origin_location,
                                             request->_adjusted_destination_location, -1);
        if (vehicle->status == Vehicle_Components::Types::IDLE && vehicle->_has_no_next_event())
        {
            vehicle->_check_shared_routing();
            // At the end of the day an idle vehicle schedules nothing more and would never wake up: it
            // serves the stops on the spot.
            if (vehicle->_check_for_end_of_simulation(vehicle->has_artificial_trip))
                vehicle->_dump_planned_trips_at_end();
            else
                vehicle->_decide_pickup_or_dropoff_next();
        }
        else
            vehicle->routing_recheck = true;
    }
    float _get_fare(Request*, std::int32_t, float, float) override { return fare; }
    bool _charging_decision(float, bool, bool, bool) override { return false; }
    bool _service_due(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void _reposition(Vehicle*) override {}

    const std::vector<Vehicle*>* fleet = nullptr;
    std::size_t next_vehicle = 0;
    float fare = 8.0f;
};

// An operator serving every zone with the standard service, this strategy in each place and a fleet of
// vehicles with `seats` seats standing at `home`, each with its own router; entered in the network's lists.
template <class Harness>
struct Fake_TNC_Fleet
{
    using Operator = MasterType_IntegratedModel::tnc_operator_type;
    using Vehicle = MasterType_IntegratedModel::tnc_vehicle_type;
    using Router = MasterType_IntegratedModel::routing_type;
    using Location = MasterType_IntegratedModel::activity_location_type;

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
            v->seats = seats;
            v->current_location = home;
            v->current_link = home->origin_links.at(0);
            op._fleet.push_back(v);
        }
        h.network->_add_tnc_operator(&op);
    }
    ~Fake_TNC_Fleet()
    {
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

    Fake_TNC_Dispatch strategy;
    Operator op;
};
} // namespace person_test
