#pragma once
// The ride-hailing vehicle's pending stops and the order in which it serves them.
//
// The pickup and drop-off lists and both orders are shared with the dispatcher, which adds stops from other
// threads: the operations here take the stop-list lock themselves (it is not re-entrant, so their callers do
// not hold it), except _create_rtree_of_pickups_and_dropoffs and _get_new_order, whose caller holds it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <optional>
#include <type_traits>

namespace Vehicle_Components::Implementations
{
namespace stop_list
{
using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;

template <class Node> Point node_point(const Node* node)
{
    return Point(node->x, node->y);
}

// The upstream node of the link, else its downstream node, else the farthest point.
template <class Link> Point upstream_point(const Link* link)
{
    if (link != nullptr && link->upstream_intersection != nullptr)
        return node_point(link->upstream_intersection);
    if (link != nullptr && link->downstream_intersection != nullptr)
        return node_point(link->downstream_intersection);
    return Point(FLT_MAX, FLT_MAX);
}

// The downstream node of the link, else its upstream node, else the farthest point.
template <class Link> Point downstream_point(const Link* link)
{
    if (link != nullptr && link->downstream_intersection != nullptr)
        return node_point(link->downstream_intersection);
    return upstream_point(link);
}

// Straight-line distance in miles between two points in metres.
inline float miles_between(const Point& a, const Point& b)
{
    const double dx = double(boost::geometry::get<0>(a)) - double(boost::geometry::get<0>(b));
    const double dy = double(boost::geometry::get<1>(a)) - double(boost::geometry::get<1>(b));
    return static_cast<float>(std::sqrt(dx * dx + dy * dy) * 125.0 / 201168.0);
}

// A location's first link, or none.
template <class Location> auto first_link(const Location* location)
{
    using Link = std::decay_t<decltype(location->origin_links.front())>;
    if (location == nullptr || location->origin_links.empty())
        return Link(nullptr);
    return location->origin_links.front();
}

// The first record of the request in the list, or the end.
template <class List, class Request> auto find_record(List& list, const Request* request)
{
    return std::find_if(list.begin(), list.end(),
                        [request](const auto* info) { return info->request == request; });
}

inline float now_seconds()
{
    return static_cast<float>(velmora::Current_Time_t().value());
}

// Pickups go to the front of the pickup list, drop-offs to the back of the drop-off list, where the drop-off
// label that the order already holds for the request picks up its new record. The caller holds the lock.
template <class MasterType>
void add_stop_unlocked(TNC_Vehicle_Implementation<MasterType>& vehicle, Types::PU_DO_Info<MasterType>* info,
                       std::int32_t value)
{
    if (info->type == 'p')
    {
        vehicle.pickup_list.push_front(info);
        vehicle.pending_party_sizes.push_front(info->request->_party_size);
        return;
    }
    info->time = stop_list::now_seconds();
    info->value = value;
    vehicle.dropoff_list.push_back(info);
    for (auto& label : vehicle.pickup_and_dropoff_order)
        if (label->request == info->request && label->type == 'd')
        {
            label->info = info;
            break;
        }
}
} // namespace stop_list

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_add_to_pickup_dropoff_list(Request* request, char type,
                                                                         Location* origin,
                                                                         Location* destination,
                                                                         std::int32_t value)
{
    auto* info = new Info;
    info->request = request;
    info->type = type;
    info->origin_location = origin;
    info->destination_location = destination;
    info->origin_link = stop_list::first_link(origin);
    info->destination_link = stop_list::first_link(destination);
    velmora::ScopedLock guard(stop_list_lock);
    stop_list::add_stop_unlocked(*this, info, value);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_add_to_pickup_dropoff_list(Request* request, char type,
                                                                         Link* origin, Link* destination,
                                                                         std::int32_t value)
{
    auto* info = new Info;
    info->request = request;
    info->type = type;
    info->origin_link = origin;
    info->destination_link = destination;
    velmora::ScopedLock guard(stop_list_lock);
    stop_list::add_stop_unlocked(*this, info, value);
}

// ('p', 'd') a pickup was made, ('d', ' ') a drop-off was made, ('p', ' ') the request is cancelled. A made
// stop is the front of the order and leaves it; a cancelled request's labels leave it wherever they stand.
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_remove_from_pickup_dropoff_list(Request* request, char type,
                                                                              char second)
{
    const bool picked_up = type == 'p' && second == 'd';
    const bool dropped_off = type == 'd' && second == ' ';
    const bool cancelled = type == 'p' && second == ' ';
    if (!picked_up && !dropped_off && !cancelled)
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                    "Request to update pickup_and_dropoff_order is not accounted for.");

    velmora::ScopedLock guard(stop_list_lock);
    if (picked_up || cancelled)
    {
        auto pickup = stop_list::find_record(pickup_list, request);
        if (pickup != pickup_list.end())
        {
            Info* record = *pickup;
            pickup_list.erase(pickup);
            if (picked_up && !_strategy(Operator::dispatch_strategy)->_own_dropoff)
            {
                auto* dropoff = new Info;
                dropoff->request = request;
                dropoff->type = 'd';
                dropoff->origin_location = dropoff->destination_location = record->destination_location;
                dropoff->origin_link = dropoff->destination_link = record->destination_link;
                stop_list::add_stop_unlocked(*this, dropoff, record->value);
            }
            delete record;
        }
    }
    if (dropped_off || cancelled)
    {
        auto dropoff = stop_list::find_record(dropoff_list, request);
        if (dropoff != dropoff_list.end())
        {
            delete *dropoff;
            dropoff_list.erase(dropoff);
        }
    }
    if (cancelled)
    {
        auto& order = pickup_and_dropoff_order;
        order.erase(std::remove_if(order.begin(), order.end(),
                                   [request](const Label_Ptr& label) { return label->request == request; }),
                    order.end());
    }
    else if (!pickup_and_dropoff_order.empty())
        pickup_and_dropoff_order.pop_front();
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_rtree_of_pickups_and_dropoffs(
    Rtree& rtree, const std::vector<Request*>* new_requests, Picked_Map& picked)
{
    picked.clear();
    auto insert = [&rtree](Request* request, char type, Info* info, Location* location, Link* link)
    {
        auto label = std::make_shared<Label>();
        label->request = request;
        label->type = type;
        label->info = info;
        label->location = location;
        label->link = link;
        rtree.insert({stop_list::upstream_point(link), std::move(label)});
    };
    // A request delayed beyond the dispatch strategy's limits ends ride-sharing.
    auto check_delay = [this](Info* info)
    {
        if (!ride_sharing_available)
            return;
        Strategy* dispatch = _strategy(Operator::dispatch_strategy);
        const Request* request = info->request;
        const float travel_time = request->_estimated_travel_time;
        const float delay = stop_list::now_seconds() - request->_reserve_time - travel_time;
        info->delay = delay;
        info->delay_share = 100.0f * delay / travel_time;
        const float max_time = dispatch->_max_added_time;
        const float max_share = dispatch->_max_added_share;
        const bool too_late =
            travel_time > 100.0f * max_time / max_share ? info->delay_share > max_share : delay > max_time;
        if (too_late && !dispatch->_ignore_detour)
            ride_sharing_available = false;
    };

    if (new_requests != nullptr)
        for (Request* request : *new_requests)
        {
            insert(request, 'p', nullptr, request->_adjusted_origin_location, request->_adjusted_origin_link);
            insert(request, 'd', nullptr, request->_adjusted_destination_location,
                   request->_adjusted_destination_link);
            picked[request->_id] = false;
        }
    for (Info* info : pickup_list)
    {
        insert(info->request, 'p', info, info->origin_location, info->origin_link);
        insert(info->request, 'd', nullptr, info->destination_location, info->destination_link);
        picked[info->request->_id] = false;
        check_delay(info);
    }
    for (Info* info : dropoff_list)
    {
        insert(info->request, 'd', info, info->destination_location, info->destination_link);
        picked[info->request->_id] = true;
        check_delay(info);
    }
}

// Greedy nearest-stop walk under the seat limit: a pickup while a seat is free, a drop-off once its request
// is picked up. Ends when no remaining stop is acceptable.
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_get_new_order(Rtree& rtree, Order& order, Picked_Map& picked)
{
    namespace bgi = boost::geometry::index;
    Point from = stop_list::upstream_point(current_link);
    float load =
        static_cast<float>(std::accumulate(onboard_party_sizes.begin(), onboard_party_sizes.end(), 0));
    while (!rtree.empty())
    {
        std::optional<std::pair<Point, Label_Ptr>> accepted;
        for (auto it = rtree.qbegin(bgi::nearest(from, static_cast<unsigned>(rtree.size())));
             it != rtree.qend(); ++it)
        {
            const Label& label = *it->second;
            const bool pickup = label.type == 'p';
            const auto mark = picked.find(label.request->_id);
            const bool marked = mark != picked.end() && mark->second;
            if ((pickup && seats > load) || (!pickup && marked))
            {
                accepted = *it;
                break;
            }
        }
        if (!accepted)
            break;
        const std::pair<Point, Label_Ptr> entry = *accepted;
        const Label& label = *entry.second;
        if (label.type == 'p')
        {
            load += static_cast<float>(label.request->_party_size);
            picked[label.request->_id] = true;
        }
        else
            load -= static_cast<float>(label.request->_party_size);
        order.push_back(entry.second);
        rtree.remove(entry);
        from = entry.first;
    }
    picked.clear();
}

template <class MasterType> void TNC_Vehicle_Implementation<MasterType>::_create_temp_shared_route()
{
    velmora::ScopedLock guard(stop_list_lock);
    temporary_order.clear();
    Rtree rtree;
    Picked_Map picked;
    _create_rtree_of_pickups_and_dropoffs(rtree, nullptr, picked);
    _get_new_order(rtree, temporary_order, picked);
    if (!temporary_order.empty())
    {
        lookahead_end_location = temporary_order.back()->location;
        lookahead_end_link = temporary_order.back()->link;
    }
}

template <class MasterType> void TNC_Vehicle_Implementation<MasterType>::_check_shared_routing()
{
    velmora::ScopedLock guard(stop_list_lock);
    pickup_and_dropoff_order.clear();
    temporary_order.clear();
    Rtree rtree;
    Picked_Map picked;
    _create_rtree_of_pickups_and_dropoffs(rtree, nullptr, picked);
    _get_new_order(rtree, pickup_and_dropoff_order, picked);
    temporary_order.insert(temporary_order.end(), pickup_and_dropoff_order.begin(),
                           pickup_and_dropoff_order.end());
    if (!temporary_order.empty())
    {
        lookahead_end_location = temporary_order.back()->location;
        lookahead_end_link = temporary_order.back()->link;
    }
}

template <class MasterType> void TNC_Vehicle_Implementation<MasterType>::_decide_pickup_or_dropoff_next()
{
    if (ev_powertrain != nullptr && ride_sharing_available && _approx_range_needed() > remaining_energy)
        ride_sharing_available = false;

    const bool reached = pickup_reached || dropoff_reached;
    const Movement_Plan* plan = movement_plan;
    const bool near_end =
        plan != nullptr && (plan->trajectory.size() <= 1 || plan->current_position < 0 ||
                            static_cast<std::int64_t>(plan->trajectory.size()) - plan->current_position < 3);
    if (near_end && !at_stop)
    {
        if (!reached)
            _create_temp_shared_route();
        return;
    }
    if (reached)
        return;
    if (at_stop)
    {
        _create_temp_shared_route();
        return;
    }
    if (routing_recheck)
    {
        routing_recheck = false;
        _check_shared_routing();
        Strategy* service = _strategy(Operator::service_strategy);
        if (service->_stop_ride_sharing_near_service &&
            service->_service_due(0, completed_runs, maintenance_trips))
            _stop_drs_on_service_check();
    }
    if (_check_for_end_of_simulation(has_artificial_trip))
    {
        // No leg and no event of this vehicle reaches the end-of-day dump any more: it serves its stops now.
        if (movement_plan == nullptr && _has_no_next_event() && !dumping_at_end) _dump_planned_trips_at_end();
        return;
    }

    char next = ' ';
    {
        velmora::ScopedLock guard(stop_list_lock);
        if (!pickup_and_dropoff_order.empty())
            next = pickup_and_dropoff_order.front()->type;
    }
    if (next == 'p')
        _tnc_schedule_traveler_pickup();
    else if (next == 'd')
        _tnc_schedule_traveler_dropoff();
    else
        RAISE_ERROR("libs/tnc_operator/TNC_Vehicle_Methods", __LINE__,
                    "Unexpected status for ordering pickups and dropoffs.");
}

// Energy to keep in reserve plus the energy of the straight-line legs through the planned stops.
template <class MasterType> float TNC_Vehicle_Implementation<MasterType>::_approx_range_needed()
{
    velmora::ScopedLock guard(stop_list_lock);
    float miles = 0;
    const Link* previous = current_link;
    for (const Label_Ptr& label : pickup_and_dropoff_order)
    {
        miles += stop_list::miles_between(stop_list::upstream_point(previous),
                                          stop_list::downstream_point(label->link));
        previous = label->link;
    }
    const float reserve = _strategy(Operator::charging_strategy)->_reserve_percentage / 100.0f;
    return reserve * battery_capacity + miles * tnc_operator->_energy_use_per_mile;
}

// Near a service station at the end of the planned stops, the vehicle takes no more shared rides and its
// service falls due when the run ends.
template <class MasterType> void TNC_Vehicle_Implementation<MasterType>::_stop_drs_on_service_check()
{
    Link* last = nullptr;
    {
        velmora::ScopedLock guard(stop_list_lock);
        if (pickup_and_dropoff_order.empty())
            return;
        last = pickup_and_dropoff_order.back()->link;
    }
    Station* station = tnc_operator->_find_nearest_service_station(this, true);
    const float miles =
        stop_list::miles_between(stop_list::upstream_point(stop_list::first_link(station->_location)),
                                 stop_list::downstream_point(last));
    if (miles < _strategy(Operator::service_strategy)->_service_distance_threshold)
    {
        ride_sharing_available = false;
        service_hour = stop_list::now_seconds() / 3600.0f;
    }
}

} // namespace Vehicle_Components::Implementations
