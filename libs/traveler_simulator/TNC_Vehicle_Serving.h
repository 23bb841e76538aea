#pragma once
// The ride-hailing vehicle's pickups and drop-offs: sending, dwelling, boarding and alighting.
#include <stdexcept>

namespace Vehicle_Components::Implementations
{
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_traveler_pickup()
{
    throw std::runtime_error("not built yet: _tnc_schedule_traveler_pickup");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_traveler_dropoff()
{
    throw std::runtime_error("not built yet: _tnc_schedule_traveler_dropoff");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_skipping_pickup_or_dropoff(char type)
{
    throw std::runtime_error("not built yet: _skipping_pickup_or_dropoff");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_traveler_pickup()
{
    throw std::runtime_error("not built yet: _tnc_traveler_pickup");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_traveler_dropoff()
{
    throw std::runtime_error("not built yet: _tnc_traveler_dropoff");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_start_and_wait_to_pickup_on_unload()
{
    throw std::runtime_error("not built yet: _start_and_wait_to_pickup_on_unload");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_finish_pickup()
{
    throw std::runtime_error("not built yet: _finish_pickup");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_finish_dropoff()
{
    throw std::runtime_error("not built yet: _finish_dropoff");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_remove_from_occupant_list()
{
    throw std::runtime_error("not built yet: _remove_from_occupant_list");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_enroute_switching()
{
    throw std::runtime_error("not built yet: _tnc_enroute_switching");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_stitch_movement_plans()
{
    throw std::runtime_error("not built yet: _stitch_movement_plans");
}

} // namespace Vehicle_Components::Implementations
