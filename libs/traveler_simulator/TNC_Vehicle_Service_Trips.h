#pragma once
// The ride-hailing vehicle's trips between runs: charging, service, cleaning and repositioning.
#include <stdexcept>

namespace Vehicle_Components::Implementations
{
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_charging_trip(bool from_event, Station* station)
{
    throw std::runtime_error("not built yet: _tnc_schedule_charging_trip");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_service_trip(Station* station)
{
    throw std::runtime_error("not built yet: _tnc_schedule_service_trip");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_clean_service_trip(Station* station)
{
    throw std::runtime_error("not built yet: _tnc_schedule_clean_service_trip");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_tnc_schedule_reposition_trip(Location* target)
{
    throw std::runtime_error("not built yet: _tnc_schedule_reposition_trip");
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_service_hour_check()
{
    throw std::runtime_error("not built yet: _service_hour_check");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_driver_reposition_decision()
{
    throw std::runtime_error("not built yet: _driver_reposition_decision");
}

} // namespace Vehicle_Components::Implementations
