#include "traveler_simulator/Vehicle_Implementation.h"

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "micromobility_operations/Micromobility_Vehicle_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"

namespace Vehicle_Components::Implementations
{
void Vehicle_Implementation::_unload()
{
    if (simulation_status == 3) return;
    simulation_status = 3;
    if (movement_plan != nullptr) movement_plan->arrival_time = static_cast<float>(velmora::Current_Time_t().value());
}

void Vehicle_Implementation::_move_to_next_link()
{
    auto* unit = movement_plan->get_nth_unit(1);
    if (unit == nullptr || unit->link == nullptr)
        THROW_EXCEPTION("invalid next link in move_to_next_link of vehicle implementation");
    _move_to_link(unit->link);
}

void Vehicle_Implementation::_move_to_link(Link* link)
{
    current_link_length = link->length;
    link_entry_hook(this, link);
    movement_plan->current_position += 1;
    movement_plan->trajectory.at(static_cast<std::size_t>(movement_plan->current_position))->enter_time =
        static_cast<float>(velmora::Current_Time_t().value());
    link->_accept_vehicle_from_network(this);
}

void Vehicle_Implementation::_load(Types::Load_To_Entry_Queue)
{
    simulation_status = 1;
}

void Vehicle_Implementation::_move_to_origin_link()
{
    if (movement_plan->trajectory.empty() || movement_plan->trajectory.front()->link == nullptr)
        THROW_EXCEPTION("vehicle " << vehicle_id << " has no origin link to move to");
    has_artificial_trip = 0;
    // In the network before the link takes it: a trip that ends at once leaves it out of the network.
    simulation_status = 2;
    curb_overtaken = false;
    curb_start_sub_step = -1;
    auto* first = movement_plan->trajectory.front();
    {
        velmora::ScopedLock guard(lock);
        const float position = Traffic_Simulator::flow_settings.traffic_midblock_start_end ? first->link->length / 2 : 0.0f;
        current_state = Types::Vehicle_State{first->link->uuid, position, 0.0f, false, -1, load_step};
        previous_state = Types::Vehicle_State{};
    }
    _move_to_link(first->link);
}

Types::Vehicle_State Vehicle_Implementation::_get_state()
{
    velmora::ScopedLock guard(lock);
    return current_state;
}

Types::Vehicle_State Vehicle_Implementation::_get_state(std::int32_t step)
{
    velmora::ScopedLock guard(lock);
    if (current_state.link_id != -1 && current_state.step == step) return current_state;
    if (previous_state.link_id != -1 && previous_state.step == step) return previous_state;
    return Types::Vehicle_State{};
}

void Vehicle_Implementation::_set_state(const Types::Vehicle_State& state)
{
    velmora::ScopedLock guard(lock);
    previous_state = current_state;
    current_state = state;
}

float Micromobility_Vehicle_Implementation::_schedule_trip(const Route_Function& route, float vot_sov,
                                                          const Trip_Record_Settings& settings)
{
    using namespace Vehicle_Components::Types;
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    auto* plan = velmora::Allocate<Movement_Plan>();
    plan->mode = BIKE;
    plan->trip_type = static_cast<Demand_Components::Types::Trip_Types>(-1);
    plan->traveler_id = -1;
    plan->value_of_travel_time = vot_sov;
    plan->origin_location = current_location;
    plan->origin_link = current_link;
    movement_plan = plan;

    Movement_Plan* ride = rider != nullptr ? rider->_rider_movement_plan() : nullptr;
    const Vehicle_Type_Keys rider_mode = ride != nullptr ? ride->mode : SOV;
    if (rider_mode == MICROM_NODOCK)
    {
        plan->destination_location = ride->destination_location;
        if (ride->destination_location != nullptr && !ride->destination_location->origin_links.empty())
            plan->destination_link = ride->destination_location->origin_links.front();
    }
    else if (rider_mode == MICROM_NODOCK_AND_TRANSIT)
    {
        const std::int32_t reached = rider->_rider_unit_index();
        if (reached >= 0 && reached < static_cast<std::int32_t>(ride->trajectory.size()))
            plan->destination_link = ride->trajectory[reached]->link;
    }
    else
    {
        movement_plan = nullptr;
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        velmora::Velmora_Logging_Interface::errorStream()
            << "Mode for which person is trying to use escooter is: " << static_cast<int>(rider_mode);
        THROW_EXCEPTION("Mode not supported in escooter model");
    }
    plan->departure_time = now;
    route(*plan, now);
    _create_trip_record(1, settings);
    const float travel_time = plan->routed_travel_time;
    movement_plan = nullptr;
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    return travel_time;
}

void Micromobility_Vehicle_Implementation::_create_trip_record(std::int32_t status, const Trip_Record_Settings& settings)
{
    trip_record = std::make_shared<velmora::io::MM_Trip>();
    trip_record->vehicle = vehicle_record;
    trip_record->status = status;
    trip_record->start = velmora::Current_Time_t().value();
    _extract_mm_trip_info_from_movement_plan(settings);
    if (rider != nullptr) trip_record->person = rider->_person_record;
}

void Micromobility_Vehicle_Implementation::_extract_mm_trip_info_from_movement_plan(
    const Trip_Record_Settings& settings)
{
    if (movement_plan == nullptr) return;
    const auto& demand = *settings.demand;
    if (!demand.write_demand_to_database && !demand.convergence_mode) return;
    bool keep_path = write_trajectory;
    if (demand.convergence_mode)
    {
        float gap = demand.time_dependent_routing_use_msa ? 1.0f : movement_plan->_calculate_gap();
        if (demand.time_dependent_routing_weight_factor_affects_choice) gap *= demand.time_dependent_routing_weight_factor;
        keep_path = GLOBALS::global_re.engine().get_rand() >= gap;
    }
    if (keep_path && settings.paths != nullptr)
        trip_record->path = velmora::h5::add_path_record(
            *settings.paths, static_cast<std::size_t>(velmora::__thread_id), *movement_plan);
    trip_record->travel_distance = movement_plan->route_length;
    trip_record->skim_travel_time = movement_plan->skim_travel_time;
    trip_record->routed_travel_time = movement_plan->estimated_travel_time;
    if (movement_plan->origin_location != nullptr) trip_record->origin = movement_plan->origin_location->uuid;
    if (movement_plan->destination_location != nullptr)
        trip_record->destination = movement_plan->destination_location->uuid;
}
} // namespace Vehicle_Components::Implementations
