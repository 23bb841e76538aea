#pragma once
// The walking and biking legs spliced into a trip while the person travels.
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Get_Walking_Trajectory_and_TTime(Activity_Location*, Activity_Location*, Leg_Status)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Get_Walking_Trajectory_and_TTime");
}

template <class MasterType>
float Person_Mover_Implementation<MasterType>::_Get_Walking_Trajectory_and_TTime(Link*, Link*, Leg_Status)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Get_Walking_Trajectory_and_TTime");
}
} // namespace Person_Components::Implementations
