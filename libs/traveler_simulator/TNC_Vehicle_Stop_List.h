#pragma once
// The ride-hailing vehicle's pending stops and the order in which it serves them.
#include <stdexcept>

namespace Vehicle_Components::Implementations
{
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_add_to_pickup_dropoff_list(Request* request, char type, Location* origin, Location* destination, std::int32_t value)
{
    throw std::runtime_error("not built yet: _add_to_pickup_dropoff_list");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_add_to_pickup_dropoff_list(Request* request, char type, Link* origin, Link* destination, std::int32_t value)
{
    throw std::runtime_error("not built yet: _add_to_pickup_dropoff_list");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_remove_from_pickup_dropoff_list(Request* request, char type, char second)
{
    throw std::runtime_error("not built yet: _remove_from_pickup_dropoff_list");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_rtree_of_pickups_and_dropoffs(Rtree& rtree, const std::vector<Request*>* new_requests, Picked_Map& picked)
{
    throw std::runtime_error("not built yet: _create_rtree_of_pickups_and_dropoffs");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_get_new_order(Rtree& rtree, Order& order, Picked_Map& picked)
{
    throw std::runtime_error("not built yet: _get_new_order");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_temp_shared_route()
{
    throw std::runtime_error("not built yet: _create_temp_shared_route");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_check_shared_routing()
{
    throw std::runtime_error("not built yet: _check_shared_routing");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_decide_pickup_or_dropoff_next()
{
    throw std::runtime_error("not built yet: _decide_pickup_or_dropoff_next");
}

template <class MasterType>
float TNC_Vehicle_Implementation<MasterType>::_approx_range_needed()
{
    throw std::runtime_error("not built yet: _approx_range_needed");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_stop_drs_on_service_check()
{
    throw std::runtime_error("not built yet: _stop_drs_on_service_check");
}

} // namespace Vehicle_Components::Implementations
