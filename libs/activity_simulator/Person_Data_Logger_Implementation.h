#pragma once
// The person data logger: the Trip and Activity rows of the trips persons complete, the Planned_Activity rows
// of planning outcomes, and the path records of those trips. Rows are built on the calling worker and
// appended to that worker's buffers, which are record kinds of the demand recorder: its writer event stores
// them with its own rows, one transaction per worker's buffer.
#include <cstdint>
#include <utility>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "activity_simulator/Activity_Simulator_Types.h"
#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Person_Components::Implementations
{
template <class MasterType> class Person_Data_Logger_Implementation
{
public:
    using Trip_Row = std::pair<velmora::io::Trip, velmora::io::Activity>;
    using Recorder = Demand_Components::Implementations::Demand_Implementation;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Person = typename MasterType::person_type;
    using Movement_Plan = typename MasterType::movement_plan_type;
    using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;

    // Adds the logger's two kinds of rows to the recorder, which stores them and must outlive the logger.
    explicit Person_Data_Logger_Implementation(Recorder& recorder)
        : trip_buffers(recorder.add_record_kind<Trip_Row>("Person Trips and Activities")),
          planned_activity_buffers(recorder.add_record_kind<velmora::io::Planned_Activity>("Planned Activities"))
    {
    }

    // A person arrived at the activity: its trip and activity, by the multimodal form for a multimodal mode
    // under multimodal routing. Nothing without database output.
    void Add_Summary_Record(const Activity_Plan& plan, bool write_trip, bool artificial)
    {
        const auto& scenario = *MasterType::scenario;
        if (!scenario.write_demand_to_database)
            return;
        if (scenario.multimodal_routing && Vehicle_Components::Types::is_multimodal(plan.mode))
            Push_To_MM_Demand_Database(plan, write_trip, artificial, -1, -1);
        else
            Push_To_Demand_Database(plan, write_trip, artificial, -1, -1);
    }

    // The road form: origin and destination are location ids, negative ones are taken from the trip. A car
    // trip (SOV or TAXI of a person with a vehicle) may get a path record.
    void Push_To_Demand_Database(const Activity_Plan& plan, bool write_trip, bool artificial,
                                 std::int32_t origin, std::int32_t destination)
    {
        using namespace Vehicle_Components::Types;
        const auto& scenario = *MasterType::scenario;
        const Person& person = person_of(plan);
        velmora::io::Trip trip;
        if (write_trip)
        {
            Movement_Plan& movement = movement_plan_of(plan, person);
            Vehicle* vehicle = person.vehicle;
            const bool by_car = vehicle != nullptr && (plan.mode == SOV || plan.mode == TAXI);
            float gap = 2;
            if (by_car)
                gap = scenario.time_dependent_routing_use_msa ? 1.0f : movement._calculate_gap();
            const std::int32_t path =
                by_car ? road_path_id(plan, person, *vehicle, movement, gap, artificial) : -1;
            fill_trip(trip, plan, person, movement, gap, path, artificial, origin, destination);
            if (by_car)
            {
                trip.vehicle = vehicle->vehicle_record;
                // A car taken out of the network at the end of the run marks a trip cut off, not finished.
                if (vehicle->has_artificial_trip != 0)
                    trip.has_artificial_trip = vehicle->has_artificial_trip;
            }
            trip.monetary_cost = plan.mode == TAXI ? movement.tnc_fare : 0.0f;
        }
        else
            trip.type = -1;
        append(plan, person, std::move(trip), origin, destination);
    }

    // The multimodal form: no vehicle, no toll, no road path; the multimodal path record is always asked for
    // (the writer keeps only a completed trip's).
    void Push_To_MM_Demand_Database(const Activity_Plan& plan, bool write_trip, bool artificial,
                                    std::int32_t origin, std::int32_t destination)
    {
        auto& scenario = *MasterType::scenario;
        const Person& person = person_of(plan);
        velmora::io::Trip trip;
        if (write_trip)
        {
            Movement_Plan& movement = movement_plan_of(plan, person);
            const bool detail = (person.write_trajectory && scenario.write_vehicle_trajectory) ||
                                scenario.write_transit_trajectory;
            fill_trip(trip, plan, person, movement, movement._calculate_gap(), -1, artificial, origin, destination);
            trip.path_multimodal = velmora::h5::add_mm_path_record(scenario.path_writer, thread(), movement,
                                                                   detail, scenario.starting_time_hh_mm);
            trip.toll = 0;
            trip.monetary_cost = movement.tnc_fare;
            trip.initial_energy_level = trip.final_energy_level = 0;
        }
        else
            trip.type = -1;
        append(plan, person, std::move(trip), origin, destination);
    }

    // A planning outcome (status: Activity_Components::Types::PLANNING_STATUS); only with database output and
    // the planned-activity table.
    void _Add_Planned_Record(const Activity_Plan& plan, std::int32_t status, std::int32_t origin_id)
    {
        const auto& scenario = *MasterType::scenario;
        if (!scenario.write_demand_to_database || !scenario.write_planned_activity_table)
            return;
        velmora::io::Planned_Activity row;
        fill_activity(row, plan, person_of(plan), -1);
        row.origin_id = origin_id;
        row.status = status;
        row.plan_time = static_cast<std::int32_t>(velmora::Current_Time_t().value());
        planned_activity_buffers.append(thread(), std::move(row));
    }

    Demand_Components::Implementations::Record_Buffers<Trip_Row>& trip_buffers;
    Demand_Components::Implementations::Record_Buffers<velmora::io::Planned_Activity>& planned_activity_buffers;

private:
    static constexpr const char* source_path = "libs/activity_simulator/Person_Data_Logger_Implementation";

    static std::size_t thread() { return static_cast<std::size_t>(velmora::__thread_id); }

    static long long person_id(const Person& person)
    {
        return person.person_record != nullptr ? person.person_record->person.get() : -1;
    }

    static const Person& person_of(const Activity_Plan& plan)
    {
        if (plan.planner == nullptr || plan.planner->person == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "Activity plan " << plan.unique_id << " has no person to record it for");
        return *plan.planner->person;
    }

    static Movement_Plan& movement_plan_of(const Activity_Plan& plan, const Person& person)
    {
        if (plan.movement_plan == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "Activity " << plan.sequence_number << " of person " << person_id(person)
                                    << " has no movement plan to record its trip");
        return *plan.movement_plan;
    }

    // The columns both forms share; each form then sets its own.
    static void fill_trip(velmora::io::Trip& trip, const Activity_Plan& plan, const Person& person,
                          const Movement_Plan& movement, float gap, std::int32_t path, bool artificial,
                          std::int32_t origin, std::int32_t destination)
    {
        const float start = MasterType::scenario->starting_time_hh_mm;
        Recorder::_populate_trip_record(trip, movement, gap, path, start);
        trip.trip = plan.sequence_number;
        trip.purpose = 0;
        trip.duration = plan.duration;
        trip.mode = plan.mode;
        trip.person = person.person_record;
        trip.type = movement.trip_type == Demand_Components::Types::UNSIMULATED ? Demand_Components::Types::UNSIMULATED
                                                                                : Demand_Components::Types::ABM;
        trip.has_artificial_trip = artificial ? 1 : 0;
        if (origin >= 0)
            trip.origin = origin;
        if (destination >= 0)
            trip.destination = destination;
    }

    static void fill_activity(velmora::io::Activity& row, const Activity_Plan& plan, const Person& person,
                              std::int32_t destination)
    {
        row.seq_num = plan.sequence_number;
        if (destination >= 0)
            row.location_id = destination;
        else
            row.location_id = plan.location != nullptr ? plan.location->uuid : -1;
        row.start_time = MasterType::scenario->starting_time_hh_mm + plan.start_time;
        row.duration = plan.duration;
        row.mode = Vehicle_Components::Types::Get_Vehicle_Mode_String(plan.mode);
        row.type = Activity_Components::Types::activityTypeToString(
            static_cast<Activity_Components::Types::ACTIVITY_TYPES>(plan.activity_type));
        row.person = person.person_record;
    }

    void append(const Activity_Plan& plan, const Person& person, velmora::io::Trip trip, std::int32_t origin,
                std::int32_t destination)
    {
        velmora::io::Activity activity;
        fill_activity(activity, plan, person, destination);
        activity.origin_id = origin < 0 ? 0 : origin;
        trip_buffers.append(thread(), Trip_Row(std::move(trip), std::move(activity)));
    }

    // The road path record of a car trip, or -1. An artificial trip marks the vehicle; in convergence mode a
    // trip keeps its path with probability 1 - gap, else only a vehicle that writes paths keeps it.
    static std::int32_t road_path_id(const Activity_Plan& plan, const Person& person, Vehicle& vehicle,
                                     Movement_Plan& movement, float gap, bool artificial)
    {
        auto& scenario = *MasterType::scenario;
        if (&vehicle != movement.vehicle)
            velmora::Velmora_Logging_Interface::warnStream()
                << "Person vehicle and movement plan vehicle do not match for person " << person_id(person)
                << " activity " << plan.sequence_number << ", " << &vehicle << " != " << movement.vehicle;
        bool write = vehicle.write_trajectory ||
                     (scenario.EV_charging && scenario.EV_write_all_trajectories && vehicle.ev_powertrain != nullptr);
        if (artificial && vehicle.has_artificial_trip == 0)
            vehicle.has_artificial_trip = 1;
        if (scenario.convergence_mode)
        {
            const float weighted = scenario.time_dependent_routing_weight_factor_affects_choice
                                       ? gap * scenario.time_dependent_routing_weight_factor
                                       : gap;
            const double draw = GLOBALS::global_re.engine().get_rand();
            write = !(weighted > draw || vehicle.has_artificial_trip != 0);
        }
        const bool complete = movement.current_position + 1 == static_cast<std::int64_t>(movement.trajectory.size());
        if (!write || !complete || !scenario.write_vehicle_trajectory)
            return -1;
        return velmora::h5::add_path_record(scenario.path_writer, thread(), movement);
    }
};
} // namespace Person_Components::Implementations
