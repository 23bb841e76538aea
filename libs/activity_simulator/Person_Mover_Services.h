#pragma once
// The mover's ride-hailing and e-scooter legs.
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_using_TNC(Movement_Plan*)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _schedule_person_movements_using_TNC");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_boarded_tnc()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_boarded_tnc");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_deboarded_tnc()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_deboarded_tnc");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_arrived_after_tnc()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_arrived_after_tnc");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_using_micromobility(Movement_Plan*)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _schedule_person_movements_using_micromobility");
}

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_person_boarded_escooter(Person*)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_boarded_escooter");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_arrived_after_escooter()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_arrived_after_escooter");
}
} // namespace Person_Components::Implementations
