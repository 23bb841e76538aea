#pragma once
// A ride-hailing request: a traveller's (or a delivery's) wish to be carried from an origin to a destination by an
// operator. The mover makes it and initialises its record, the operator choice fills in operator and service, the
// operator gives it its id and estimated fare, the vehicles fill in times and fares, and at the end its record
// joins the dispatch strategy's records (TNC_Strategy_Implementation::_create_tnc_request_record).
//
// What it reads of its master type's objects:
//   activity_location_type  uuid (the location's database id)
//   link_type               dbid (the link's database id)
//   person_type             person_record (shared velmora::io::Person)
//   tnc_vehicle_type        vehicle_record (shared velmora::io::Vehicle)
//   operator                _name
#include <cstdint>
#include <memory>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "micromobility_operations/Micromobility_Forward.h"
#include "tnc_operator/TNC_Operator_Implementation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
template <class MasterType>
class TNC_Request_Implementation
    : public velmora::Velmora_Component<MasterType, velmora::TypeList<TNC_Request_Implementation<MasterType>, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Operator = TNC_Operator_Implementation<MasterType>;
    using Location = typename MasterType::activity_location_type;
    using Link = typename MasterType::link_type;
    using Person = typename MasterType::person_type;
    using Vehicle = typename MasterType::tnc_vehicle_type;
    using Record = velmora::io::TNC_Request;

    // Requested and reserved for now.
    TNC_Request_Implementation()
        : _request_time(static_cast<float>(velmora::Current_Time_t().value())), _reserve_time(_request_time)
    {
    }
    ~TNC_Request_Implementation() override = default;
    TNC_Request_Implementation(const TNC_Request_Implementation&) = delete;
    TNC_Request_Implementation& operator=(const TNC_Request_Implementation&) = delete;

    // A new record with what is known when the request is made; it replaces any earlier one.
    void _initialize_request_record()
    {
        _record = std::make_shared<Record>();
        if (_has_person) _record->person = _person->person_record;
        _record->service_mode = _service_mode;
        _record->estimated_od_travel_time = _estimated_travel_time;
        _record->party_size = _party_size;
        _record->request_time = _request_time;
        _record->origin_zone = _origin_zone;
        _record->reserve_time = _reserve_time;
        _record->destination_zone = _destination_zone;
        _record->prep_duration = _prep_duration;
    }

    // Copies the request's final state into its record. The four links must be set; a location that is not
    // set, or a vehicle not assigned, leaves its column as it was.
    void _update_request_record()
    {
        Record& r = *_record;
        r.TNC_request_id = _id;
        r.tnc_operator = _operator->_name;
        if (_origin_location != nullptr) r.origin_location = _origin_location->uuid;
        if (_destination_location != nullptr) r.destination_location = _destination_location->uuid;
        if (_adjusted_origin_location != nullptr) r.adjusted_origin_location = _adjusted_origin_location->uuid;
        if (_adjusted_destination_location != nullptr)
            r.adjusted_destination_location = _adjusted_destination_location->uuid;
        r.service_type = _service_type;
        r.seating_type = _seating_type;
        r.origin_link = _origin_link->dbid;
        r.destination_link = _destination_link->dbid;
        r.adjusted_origin_link = _adjusted_origin_link->dbid;
        r.adjusted_destination_link = _adjusted_destination_link->dbid;
        if (_assigned_vehicle != nullptr) r.assigned_vehicle = _assigned_vehicle->vehicle_record;
        r.assignment_time = _assignment_time;
        r.number_of_attempts = _number_of_attempts;
        r.pickup_time = _pickup_time;
        r.pooled_service = _pooled ? 1 : 0;
        r.dropoff_time = _dropoff_time;
        r.access_walk_duration = _access_walk_duration;
        r.egress_walk_duration = _egress_walk_duration;
        r.fare = _fare;
        r.distance = _distance;
        r.discount = _discount;
        r.added_time_for_pickup = _added_time_for_pickup;
        r.added_time_for_dropoff = _added_time_for_dropoff;
        r.prep_duration = _prep_duration;
    }

    std::int32_t _id = -1;               // the operator's request count at receipt
    std::int32_t _origin_zone = -1;      // zone indexes
    std::int32_t _destination_zone = -1;
    Operator* _operator = nullptr;
    std::int32_t _service_type = -1;     // Types::TNC_Service_Types
    std::int32_t _seating_type = -1;     // -1 none, 4 or 6 seats
    Location* _origin_location = nullptr;
    Location* _destination_location = nullptr;
    Location* _adjusted_origin_location = nullptr; // where pickup and drop-off happen
    Location* _adjusted_destination_location = nullptr;
    Link* _origin_link = nullptr;
    Link* _destination_link = nullptr;
    Link* _adjusted_origin_link = nullptr;
    Link* _adjusted_destination_link = nullptr;
    float _request_time;
    float _reserve_time; // a later time waits in the dispatch strategy's pending list
    float _assignment_time = 0;
    float _pickup_time = 0;
    float _dropoff_time = 0;
    float _access_walk_duration = 0;
    float _egress_walk_duration = 0;
    float _estimated_travel_time = 0; // seconds, origin to destination
    float _estimated_fare = 0;        // the fare strategy's price at receipt
    float _fare = 0;
    float _discount = 0;
    float _straight_line_distance = 0; // miles
    float _distance = 0;               // driven for the request
    float _added_time_for_pickup = 30;
    float _added_time_for_dropoff = 30;
    float _prep_duration = 0; // before pickup (deliveries)
    Vehicle* _assigned_vehicle = nullptr;
    // The traveller walks on from the drop-off; cleared when the drop-off is made at the end of the day.
    bool _walk_after_dropoff = false;
    bool _has_person = false;
    Person* _person = nullptr;
    std::int32_t _party_size = 1;
    bool _pooled = true; // accepts a shared ride
    std::int32_t _service_mode = 0;
    std::int32_t _number_of_attempts = 0;
    std::shared_ptr<Record> _record;
    // A delivery that is prepared before pickup: its pickup dwell waits for the preparation.
    bool _has_preparation = false;
    // An e-scooter carried to the drop-off, where it is left for its agency.
    bool _carries_scooter = false;
    Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation* _scooter = nullptr;
    // The traveller walks on from the drop-off link to the walk target link, taking the walk time (s).
    Link* _dropoff_link = nullptr;
    Link* _walk_target_link = nullptr;
    float _walk_time = 0;
};
} // namespace Implementations
} // namespace TNC_Operator_Components
