#pragma once
// The mover's event controller and the departure of a trip.
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
template <class MasterType>
void Person_Mover_Implementation<MasterType>::Movement_Event_Controller(Self*, velmora::Event_Response&)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: Movement_Event_Controller");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Schedule_Load_Event(velmora::Time_Step, int)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Schedule_Load_Event");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Pretrip_Information_Acquisition()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Do_Pretrip_Information_Acquisition");
}

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Evaluate_Network_Event_sfinae(Weather_Event*)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Evaluate_Network_Event_sfinae");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Pretrip_Routing()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Do_Pretrip_Routing");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Replan_Movement(bool, bool, bool, bool, bool)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Replan_Movement");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Movement()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Do_Movement");
}
} // namespace Person_Components::Implementations
