#pragma once
// The ride-hailing vehicle's legs: plans, trip records, fares, and the end of the simulated day.
#include <stdexcept>

namespace Vehicle_Components::Implementations
{
template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_trip_record()
{
    throw std::runtime_error("not built yet: _create_tnc_trip_record");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_movement_plan(Action purpose, Location* destination)
{
    throw std::runtime_error("not built yet: _create_tnc_movement_plan");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_create_tnc_movement_plan(Action purpose, Link* destination)
{
    throw std::runtime_error("not built yet: _create_tnc_movement_plan");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_extract_tnc_trip_info_from_movement_plan(Action purpose)
{
    throw std::runtime_error("not built yet: _extract_tnc_trip_info_from_movement_plan");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_store_revenue_earned()
{
    throw std::runtime_error("not built yet: _store_revenue_earned");
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_check_for_end_of_simulation(std::int32_t artificial_trip_code) const
{
    throw std::runtime_error("not built yet: _check_for_end_of_simulation");
}

template <class MasterType>
bool TNC_Vehicle_Implementation<MasterType>::_short_circuit_at_eod()
{
    throw std::runtime_error("not built yet: _short_circuit_at_eod");
}

template <class MasterType>
void TNC_Vehicle_Implementation<MasterType>::_dump_planned_trips_at_end()
{
    throw std::runtime_error("not built yet: _dump_planned_trips_at_end");
}

} // namespace Vehicle_Components::Implementations
