#pragma once
// What an operator leaves to its strategies: dispatching, pricing, charging, servicing and repositioning. An
// operator holds objects of classes derived from TNC_Strategy_Implementation (its strategy list: 1 dispatch,
// 2 fare, 4 charging, 5 service, 6 repositioning) and calls them through the virtual operations below; how
// they decide and how they are built belongs to the classes that derive from it.
//
// Of the master type it uses tnc_request_type (TNC_Request_Implementation) and tnc_vehicle_type.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "tnc_operator/TNC_Request_Implementation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
template <class MasterType>
class TNC_Strategy_Implementation
{
public:
    using Request = TNC_Request_Implementation<MasterType>;
    using Vehicle = typename MasterType::tnc_vehicle_type;

    // One pending-request and one request-record list per thread that can call (the workers and the main
    // thread).
    TNC_Strategy_Implementation()
        : _pending_requests(velmora::World::Instance()->num_threads() + 1),
          _request_records(velmora::World::Instance()->num_threads() + 1)
    {
    }
    virtual ~TNC_Strategy_Implementation() = default;
    TNC_Strategy_Implementation(const TNC_Strategy_Implementation&) = delete;
    TNC_Strategy_Implementation& operator=(const TNC_Strategy_Implementation&) = delete;

    // Dispatch: takes the request over; the operator does nothing with it after the call.
    virtual void _assign(Request* request) = 0;
    // Fare: the price of the request for the service, travel time (s) and distance (miles).
    virtual float _get_fare(Request* request, std::int32_t service_type, float travel_time, float distance) = 0;
    // Charging: whether the vehicle goes charging.
    virtual bool _charging_decision(float battery_level, bool first, bool second, bool third) = 0;
    // Service: whether a visit of the kind (0 service, 1 cleaning) is due.
    virtual bool _service_due(std::int32_t kind, std::int32_t completed_runs, std::int32_t maintenance_trips) = 0;
    // Repositioning: moves the vehicle; the caller makes no further decision for it.
    virtual void _reposition(Vehicle* vehicle) = 0;

    // Ends a served request's life: its record gets the final state and joins the calling thread's list, and
    // the request is freed.
    void _create_tnc_request_record(Request* request)
    {
        request->_update_request_record();
        _request_records.at(static_cast<std::size_t>(velmora::__thread_id)).push_back(request->_record);
        velmora::Free(request);
    }

    // Dispatch: requests reserved for a later time, by the thread that received them.
    std::vector<std::vector<Request*>> _pending_requests;
    // Dispatch: the records of finished requests, by the thread that finished them.
    std::vector<std::vector<std::shared_ptr<velmora::io::TNC_Request>>> _request_records;
    bool _pooling_available = false;
    bool _own_dropoff = false;        // the strategy adds a picked-up request's drop-off itself
    bool _route_to_links = false;     // vehicle legs go to the stop's link rather than its location
    bool _ignore_detour = false;      // the detour limits are not enforced
    float _max_added_time = 0;        // seconds
    float _max_added_share = 0;       // percent
    // Charging.
    float _reserve_percentage = 0;    // percent of the battery
    float _recheck_interval = 0;      // minutes
    // Service.
    bool _fixed_service_hour = false;
    bool _stop_ride_sharing_near_service = false;
    float _service_distance_threshold = 0; // miles
    // Repositioning.
    bool _repositioning = false;
};
} // namespace Implementations
} // namespace TNC_Operator_Components
