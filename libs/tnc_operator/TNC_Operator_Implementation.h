#pragma once
// A ride-hailing operator: a company that serves a set of zones with a fleet and a set of services. It receives
// requests, prices them through its fare strategy, queues them and hands them to its dispatch strategy; it keeps
// its vehicles by zone and, while idle, by zone or position; it answers nearest-stop and nearest-service-station
// queries; it collects its vehicles' trip records. Whoever makes an operator enters it in the network's lists
// (the network's _add_tnc_operator); the batch router makes none, so its lists stay empty.
//
// The network, the routers and the lookups read only the service area, the delivery type and the first/last-mile
// flag, where the master type is only declared: no member's type needs it complete, and the operations that read
// the model's objects are instantiated only where they are called.
//
// What the operator reads:
//   MasterType  static network: activity_locations (activity locations by index), ev_charging_stations
//               (charging stations by index); static scenario: use_TNC_pooling_model
//   vehicle     Vehicle_Components::Implementations::TNC_Vehicle_Implementation<MasterType> (the master type's
//               tnc_vehicle_type): tnc_index (its position in the operator's fleet), vehicle_id,
//               current_location (an activity location), pickup_and_dropoff_order (a sequence of shared stop
//               labels, each with a link)
//   location    x, y (metres), zone with internal_id (the zone's index)
//   link        upstream_intersection, downstream_intersection (null or a node with x, y)
//   request     TNC_Request_Implementation<MasterType> (see its header)
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "repository/Spatial_Index.h"
#include "tnc_operator/TNC_Pooling_Mode_Chooser_Implementation.h"

namespace Vehicle_Components::Implementations
{
template <class MasterType> class TNC_Vehicle_Implementation;
}

namespace TNC_Operator_Components
{
namespace Types
{
// The kind of deliveries an operator makes. The network keeps one operator list per value: index 0 (`mixed`)
// holds all operators, 1 to 3 those of that kind.
enum TNC_Operator_Delivery_Types : int
{
    mixed = 0,
    person = 1,
    meals_and_grocery = 2,
    relocator = 3
};

// The services an operator offers.
enum TNC_Service_Types : int
{
    STANDARD = 0,
    LUX = 1
};

// "person", "meals_and_grocery", "relocator" and "mixed", exactly; anything else is fatal.
TNC_Operator_Delivery_Types tnc_delivery_type_from_string(const std::string& text);

} // namespace Types

namespace Implementations
{
template <class MasterType> class TNC_Request_Implementation;
template <class MasterType> class TNC_Strategy_Implementation;

// Ascending by the pair's float.
inline bool comparator(const std::pair<float, std::int32_t>& a, const std::pair<float, std::int32_t>& b)
{
    return a.first < b.first;
}

template <class MasterType>
class TNC_Operator_Implementation
{
public:
    using Service_Area = boost::dynamic_bitset<>;
    using Request = TNC_Request_Implementation<MasterType>;
    using Strategy = TNC_Strategy_Implementation<MasterType>;
    using Vehicle = Vehicle_Components::Implementations::TNC_Vehicle_Implementation<MasterType>;
    using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
    using Indexed_Point = std::pair<Point, std::int32_t>;
    using Rtree = boost::geometry::index::rtree<Indexed_Point, boost::geometry::index::quadratic<16, 4>>;

    // Positions of the strategies in the strategy list.
    static constexpr std::size_t dispatch_strategy = 1;
    static constexpr std::size_t fare_strategy = 2;
    static constexpr std::size_t charging_strategy = 4;
    static constexpr std::size_t service_strategy = 5;
    static constexpr std::size_t repositioning_strategy = 6;

    TNC_Operator_Implementation() = default;
    TNC_Operator_Implementation(const TNC_Operator_Implementation&) = delete;
    TNC_Operator_Implementation& operator=(const TNC_Operator_Implementation&) = delete;

    // Sizes the per-zone structures for the network's zones and the per-thread lists for every thread that can
    // call (the workers and the main thread); the pooling chooser's per-thread engines take their seeds from
    // the operator's engine as it is now.
    void _size_structures(std::size_t zone_count)
    {
        _requests_by_zone.assign(zone_count, 0);
        _current_structure.assign(zone_count, {});
        _idle_vehicles_by_zone.assign(zone_count, {});
        _trip_records.assign(velmora::World::Instance()->num_threads() + 1, {});
        _pickup_wait_sums.assign(zone_count, std::vector<float>(_trip_records.size(), 0.0f));
        _pickup_counts.assign(zone_count, std::vector<int>(_trip_records.size(), 0));
        _walk_minute_sums.assign(zone_count, std::vector<float>(_trip_records.size(), 0.0f));
        _walk_counts.assign(zone_count, std::vector<int>(_trip_records.size(), 0));
        _pooling_chooser._Initialize(this);
    }

    // Whether the operator serves the zone at that position of the network's zone list. A negative index (a
    // link or location in no zone) or one beyond the service area is not served.
    bool _serves_zone(std::int32_t zone_index) const
    {
        return zone_index >= 0 && static_cast<std::size_t>(zone_index) < _service_area.size() &&
               _service_area.test(static_cast<std::size_t>(zone_index));
    }

    // Receives a request whose operator was chosen: the fare strategy prices it, the queue records it and it
    // gets the next id, then with use_TNC_pooling_model the pooling chooser decides whether it is pooled (its
    // warnings name the request by that id); a request reserved for later waits in the dispatch strategy's
    // pending list of the calling thread, any other is handed to the dispatch strategy at once.
    void _assign_TNC(Request* request)
    {
        Strategy* fare = _strategies.at(fare_strategy);
        Strategy* dispatch = _strategies.at(dispatch_strategy);
        request->_estimated_fare = fare->_get_fare(request, request->_service_type, request->_estimated_travel_time,
                                                   request->_straight_line_distance);
        {
            velmora::ScopedLock guard(_lock);
            std::int32_t& zone_requests = _requests_by_zone.at(static_cast<std::size_t>(request->_origin_zone));
            _request_queue.push_back(request->_record);
            request->_id = ++_request_count;
            ++zone_requests;
        }
        if (MasterType::scenario->use_TNC_pooling_model)
            request->_pooled = _pooling_chooser._Calculate_TNC_Pooling_Choice(*request);
        const float now = static_cast<float>(velmora::Current_Time_t().value());
        if (request->_reserve_time > now)
            dispatch->_pending_requests.at(static_cast<std::size_t>(velmora::__thread_id)).push_back(request);
        else
            dispatch->_assign(request);
    }

    void _insert_tnc_into_current_structure(Vehicle* vehicle)
    {
        velmora::ScopedLock guard(_lock);
        const std::int32_t index = checked_index(vehicle);
        _current_structure.at(zone_of(vehicle))[index] = 0;
    }

    // An absent vehicle is no error.
    void _remove_tnc_from_current_structure(Vehicle* vehicle)
    {
        velmora::ScopedLock guard(_lock);
        _current_structure.at(zone_of(vehicle)).erase(vehicle->tnc_index);
    }

    void _insert_tnc_into_idle_structure(Vehicle* vehicle)
    {
        velmora::ScopedLock guard(_lock);
        if (_zone_idle_switch)
        {
            const std::int32_t index = checked_index(vehicle);
            _idle_vehicles_by_zone.at(zone_of(vehicle)).push_back(index);
        }
        else if (_position_idle_switch)
        {
            if (!_idle_vehicle_index) _idle_vehicle_index = std::make_unique<Rtree>();
            _idle_vehicle_index->insert(idle_entry(vehicle));
        }
        else
            raise_no_idle_structure(__LINE__);
    }

    // From the idle deque of the given zone, or of the current location's zone with -1.
    void _remove_tnc_from_idle_structure(Vehicle* vehicle, std::int32_t zone_index = -1)
    {
        velmora::ScopedLock guard(_lock);
        if (_zone_idle_switch)
            _remove_id_from_idle_zone(vehicle->tnc_index,
                                      zone_index == -1 ? static_cast<std::int32_t>(zone_of(vehicle)) : zone_index);
        else if (_position_idle_switch)
        {
            if (_idle_vehicle_index) _idle_vehicle_index->remove(idle_entry(vehicle));
        }
        else
            raise_no_idle_structure(__LINE__);
    }

    // Erases the first entry equal to id; an absent id changes nothing. Takes no lock.
    void _remove_id_from_idle_zone(std::int32_t id, std::int32_t zone_index)
    {
        auto& idle = _idle_vehicles_by_zone.at(static_cast<std::size_t>(zone_index));
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if (*it == id)
            {
                idle.erase(it);
                return;
            }
    }

    // The charging station of the service-station index nearest to the vehicle's current location or, with
    // from_last_stop, to the last stop of its planned order (the current location when none is planned).
    auto _find_nearest_service_station(Vehicle* vehicle, bool from_last_stop) const
    {
        if (_service_station_index.empty())
            RAISE_ERROR("libs/tnc_operator/TNC_Operator_Methods", __LINE__, "No service stations.");
        Point point(vehicle->current_location->x, vehicle->current_location->y);
        if (from_last_stop && !vehicle->pickup_and_dropoff_order.empty())
            point = link_point(vehicle->pickup_and_dropoff_order.back()->link);
        const auto nearest = _service_station_index.qbegin(boost::geometry::index::nearest(point, 1));
        return MasterType::network->ev_charging_stations.at(static_cast<std::size_t>(nearest->second));
    }

    // The stop nearest to the location; with the stop-distance switch, the location itself when that stop lies
    // beyond the maximum distance. With no stops, the location itself.
    template <class Location>
    Location* _find_nearest_stop(Location* location) const
    {
        const Point point(location->x, location->y);
        const auto nearest = _stop_index.qbegin(boost::geometry::index::nearest(point, 5));
        if (nearest == _stop_index.qend()) return location;
        Location* stop = MasterType::network->activity_locations.at(static_cast<std::size_t>(nearest->second));
        if (_stop_distance_switch)
        {
            const double dx = double(location->x) - double(stop->x);
            const double dy = double(location->y) - double(stop->y);
            const double limit = double(_max_stop_distance) * 201168.0 / 125.0;
            if (dx * dx + dy * dy > limit * limit) return location;
        }
        return stop;
    }

    // Appends the records to the calling thread's list; the caller keeps and clears its deque.
    void _tnc_vehicle_record(const std::deque<std::shared_ptr<velmora::io::TNC_Trip>>& records)
    {
        auto& mine = _trip_records.at(static_cast<std::size_t>(velmora::__thread_id));
        mine.insert(mine.end(), records.begin(), records.end());
    }

    std::string _name;
    // Bit i set: the operator serves the zone whose index (position in the network's zone list) is i.
    Service_Area _service_area;
    // Which of the network's kind lists (besides the list of all operators) the operator belongs to.
    Types::TNC_Operator_Delivery_Types _delivery_type = Types::person;
    // The operator offers first-mile/last-mile rides to and from transit (TNC_AND_RIDE); read by the multimodal
    // router and the network's first/last-mile availability test.
    bool _fmlm_flag = false;
    // A first/last-mile ride of this operator is not simulated: the mover skips the leg.
    bool _unsimulated_fmlm = false;
    // With use_tnc_system, a car trip becomes TAXI when the network's first operator has this.
    bool _replaces_private_auto = false;
    // 1 dispatch, 2 fare, 4 charging, 5 service, 6 repositioning; owned by whoever builds the operator.
    std::vector<Strategy*> _strategies;
    std::vector<std::int32_t> _services; // Types::TNC_Service_Types
    std::map<std::int32_t, float> _zone_wait_minutes; // by origin zone index; absent is 0
    std::vector<Vehicle*> _fleet;                     // by tnc_index

    velmora::Spin_Lock _lock{0}; // the queue, the counters and both vehicle structures
    std::deque<std::shared_ptr<velmora::io::TNC_Request>> _request_queue;
    std::int32_t _request_count = 0;
    std::vector<std::int32_t> _requests_by_zone;
    std::vector<std::unordered_map<std::int32_t, std::int32_t>> _current_structure; // by zone index

    bool _zone_idle_switch = false;
    bool _position_idle_switch = false; // used only with the zone idle switch off
    std::vector<std::deque<std::int32_t>> _idle_vehicles_by_zone;
    std::unique_ptr<Rtree> _idle_vehicle_index; // made on first use

    Rtree _stop_index; // entries index the network's activity locations
    bool _stop_distance_switch = false;
    float _max_stop_distance = 0; // miles
    Rtree _service_station_index; // entries index the network's charging stations

    std::vector<std::vector<std::shared_ptr<velmora::io::TNC_Trip>>> _trip_records; // by thread id
    // The vehicles' pickup waits (minutes) and pickups, by [zone index][thread id].
    std::vector<std::vector<float>> _pickup_wait_sums;
    std::vector<std::vector<int>> _pickup_counts;
    // The travellers' walks (minutes) from the drop-off and their number, by [destination zone index][thread id].
    std::vector<std::vector<float>> _walk_minute_sums;
    std::vector<std::vector<int>> _walk_counts;
    float _energy_use_per_mile = 0;    // of its vehicles, for their range estimate
    bool _nearest_stop_switch = false; // TAXI drop-offs at the stop nearest to the destination
    RNG_Components::Implementations::RandomEngine _random_engine; // seeds the pooling chooser's engines
    TNC_Pooling_Mode_Chooser_Implementation<MasterType, TNC_Operator_Implementation> _pooling_chooser;

private:
    // The vehicle's position in the fleet; fatal outside it.
    std::int32_t checked_index(const Vehicle* vehicle) const
    {
        const std::int32_t index = vehicle->tnc_index;
        if (index < 0 || static_cast<std::size_t>(index) >= _fleet.size())
            RAISE_ERROR("libs/tnc_operator/TNC_Operator_Methods", __LINE__,
                        "Vehicle index " << index << " / vehicle id " << vehicle->vehicle_id << " is out of range");
        return index;
    }

    static std::size_t zone_of(const Vehicle* vehicle)
    {
        return static_cast<std::size_t>(vehicle->current_location->zone->internal_id);
    }

    static Indexed_Point idle_entry(const Vehicle* vehicle)
    {
        return {Point(vehicle->current_location->x, vehicle->current_location->y), vehicle->tnc_index};
    }

    // The upstream node of the link, else its downstream node, else the farthest point.
    template <class Link>
    static Point link_point(const Link* link)
    {
        if (link != nullptr && link->upstream_intersection != nullptr)
            return Point(link->upstream_intersection->x, link->upstream_intersection->y);
        if (link != nullptr && link->downstream_intersection != nullptr)
            return Point(link->downstream_intersection->x, link->downstream_intersection->y);
        constexpr float far = std::numeric_limits<float>::max();
        return Point(far, far);
    }

    [[noreturn]] static void raise_no_idle_structure(int line)
    {
        RAISE_ERROR("libs/tnc_operator/TNC_Operator_Methods", line, "Idle structure not available by default.");
    }
};
} // namespace Implementations
} // namespace TNC_Operator_Components
