#pragma once
// The ride-hailing vehicle's event handler, arrival, end of a run and release of used plans.
#include <stdexcept>

#include "core/World.h"

namespace Vehicle_Components::Implementations
{
template <class MasterType>
velmora::Revision TNC_Vehicle_Implementation<MasterType>::no_event()
{
    const std::uint64_t end = velmora::World::Instance()->num_iterations();
    return velmora::Revision::from_value((end << 32) | 0xFFFFFFFFu);
}

template <class MasterType>
typename TNC_Vehicle_Implementation<MasterType>::Strategy*
TNC_Vehicle_Implementation<MasterType>::_strategy(std::size_t entry) const
{
    return tnc_operator->_strategies.at(entry);
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::move_TNC_in_network(TNC_Vehicle_Implementation*, velmora::Event_Response&)
{
    throw std::runtime_error("not built yet: move_TNC_in_network");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::tnc_unload_callback()
{
    throw std::runtime_error("not built yet: tnc_unload_callback");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_goes_to_xxx()
{
    throw std::runtime_error("not built yet: _tnc_goes_to_xxx");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_complete_trip()
{
    throw std::runtime_error("not built yet: _tnc_complete_trip");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_idle_stay()
{
    throw std::runtime_error("not built yet: _tnc_idle_stay");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_decisions_at_end_of_trip()
{
    throw std::runtime_error("not built yet: _decisions_at_end_of_trip");
}

template <class MasterType>
std::int32_t TNC_Vehicle_Implementation<MasterType>::_get_current_zone_id() const
{
    throw std::runtime_error("not built yet: _get_current_zone_id");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_check_status(Status required) const
{
    throw std::runtime_error("not built yet: _check_status");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_release_used_plans()
{
    throw std::runtime_error("not built yet: _release_used_plans");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_load_next_event()
{
    throw std::runtime_error("not built yet: _load_next_event");
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_has_no_next_event() const
{
    throw std::runtime_error("not built yet: _has_no_next_event");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_set_no_next_event()
{
    throw std::runtime_error("not built yet: _set_no_next_event");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_set_next_event(float seconds, std::uint32_t sub_iteration)
{
    throw std::runtime_error("not built yet: _set_next_event");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_arrival_event()
{
    throw std::runtime_error("not built yet: _arrival_event");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_end_charging()
{
    throw std::runtime_error("not built yet: _end_charging");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_end_servicing()
{
    throw std::runtime_error("not built yet: _end_servicing");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_prepare_for_station(Station* station)
{
    throw std::runtime_error("not built yet: _prepare_for_station");
}

} // namespace Vehicle_Components::Implementations
