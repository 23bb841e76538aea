#pragma once
// The mover on a multimodal trip: link by link, waiting at stops, riding transit, rerouting.
#include "core/Runtime_Error.h"

namespace Person_Components::Implementations
{
template <class MasterType>
void Person_Mover_Implementation<MasterType>::_Do_Multimodal_Movement()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _Do_Multimodal_Movement");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::move_persons_in_multimodal_network_conditional(Self*, velmora::Event_Response&)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: move_persons_in_multimodal_network_conditional");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_schedule_person_movements_in_multimodal_network()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _schedule_person_movements_in_multimodal_network");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_action_at_beginning_of_link()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_action_at_beginning_of_link");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_waiting_at_beginning_of_link()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_waiting_at_beginning_of_link");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_move_multimodal_person_to_next_link()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _move_multimodal_person_to_next_link");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_switching_to_transit()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_switching_to_transit");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_alighting_transit_vehicle(int)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_alighting_transit_vehicle");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_trajectory_update()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_trajectory_update");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_person_rerouting(int)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _person_rerouting");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_log_bad_fmlm_and_reroute(int)
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _log_bad_fmlm_and_reroute");
}

template <class MasterType>
void Person_Mover_Implementation<MasterType>::_fmlm_transfer_updates()
{
    RAISE_ERROR(mover_source_path, __LINE__, "not built yet: _fmlm_transfer_updates");
}
} // namespace Person_Components::Implementations
