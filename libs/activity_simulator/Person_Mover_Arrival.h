#pragma once
// The mover's arrival at the activity and its parking legs.
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
template <class MasterType>
typename Person_Mover_Implementation<MasterType>::Activity_Location* Person_Mover_Implementation<MasterType>::_Arrive_At_Destination()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Arrive_At_Destination");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Schedule_Artificial_Arrival_Event()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Schedule_Artificial_Arrival_Event");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_plan_for_parking_at_destination()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _plan_for_parking_at_destination");
}

template <class MasterType>
bool Person_Mover_Implementation<MasterType>::_check_if_parked_at_destination()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _check_if_parked_at_destination");
}

template <class MasterType>
bool Person_Mover_Implementation<MasterType>::_use_escooter_for_parking_access()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _use_escooter_for_parking_access");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_walk_to_parking_lot()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _walk_to_parking_lot");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_unparking()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_unparking");
}
} // namespace Person_Components::Implementations
