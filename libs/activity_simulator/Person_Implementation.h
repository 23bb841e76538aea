#pragma once
// The person agent: what a vehicle sees of it (Person_Base), and its planner, schedule, attributes, random
// stream and place in the household. Persons are made by the population reading; the parts are set there.
#include <cstdint>
#include <map>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Control.h"
#include "traveler_simulator/Person_Base.h"

namespace TNC_Operator_Components::Implementations
{
template <class MasterType> class TNC_Operator_Implementation;
}

namespace Person_Components::Implementations
{
template <class MasterType> class Parking_Chooser_Implementation;

// Read by the choosers and the mover.
struct Person_Properties
{
    std::int32_t age = 0;    // years
    std::int32_t gender = 0; // 1 male, 2 female
    std::int32_t race = 0;
    std::int32_t education = 0;
    std::int32_t student_status = 0;
    std::int32_t school_grade_level = 0;
    std::int32_t employment_status = 0;
    std::int32_t industry = 0; // census industry code of the person's job
    float work_share = 0;
    std::int32_t telework = 0;
    std::int32_t work_location_index = -1;   // into the network's activity locations
    std::int32_t school_location_index = -1; // into the network's activity locations
    float income = 0;                        // dollars a year
    bool no_vehicle_access = false;          // the household's cars are not the person's to drive
    std::int32_t _micromobility_user_type = 0;
    // Commute mode code: 1 SOV, 2 bus, 4 rail, 7 taxi, 9 bicycle, 10 walk, 12 other; 0 before the first commute.
    std::int32_t _journey_to_work_mode = 0;
    std::map<std::int32_t, float> _traveler_utility_log; // logsum by zone index
};

template <class MasterType>
class Person_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<Person_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>,
      public Person_Base
{
public:
    using Household = typename MasterType::household_type;
    using Mover = typename MasterType::person_mover_type;
    using Planner = typename MasterType::person_planner_type;
    using Scheduler = typename MasterType::person_scheduler_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;

    Planner* planner = nullptr;
    Scheduler* scheduler = nullptr;
    Person_Properties properties;
    std::int32_t member_index = 0; // position among the household's members
    RNG_Components::Implementations::RandomEngine random_engine;
    Parking_Chooser_Implementation<MasterType>* parking_chooser = nullptr;
    std::int32_t movement_state = 0;
    bool write_trajectory = false;
    bool pretrip_information = false;
    bool informed_by_network_event = false; // a weather event sent a trip of the person elsewhere
    float route_cost_factor = 1;
    TNC_Operator_Components::Implementations::TNC_Operator_Implementation<MasterType>* tnc_operator =
        nullptr; // preferred
    Activity_Location* current_location = nullptr;
    // The transit vehicle trip the person rides; null off transit.
    Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation* transit_vehicle = nullptr;

    // Every person has its own mover, made and freed with it.
    Person_Implementation()
    {
        Mover* m = velmora::Allocate<Mover>();
        m->parent_person = this;
        mover = m;
    }
    ~Person_Implementation() override
    {
        Mover* m = _Mover();
        velmora::Free(m);
    }

    Household* _Household() const { return static_cast<Household*>(household); }
    Mover* _Mover() const { return static_cast<Mover*>(mover); }

    // Whether the person can serve an activity at the location from start to end (seconds): not while
    // travelling or with a car left at a park-and-ride stop, and only with time to get there from the
    // previous activity and on to the next one.
    bool _Is_Free(float start, float end, const Activity_Location* location)
    {
        using namespace Vehicle_Components::Types;
        if (mover->is_moving ||
            (mover->leave_home_mode >= PARK_AND_RIDE && mover->leave_home_mode <= KISS_AND_RAIL))
            return false;
        Activity_Plan* previous = scheduler->previous_activity_plan_by_time(start, false);
        Activity_Plan* next = scheduler->next_activity_plan_by_time(start, false);
        const Activity_Location* home = household->Home_Location();
        const auto* network = MasterType::network;
        const float end_of_run = static_cast<float>(velmora::End_Time_t().value());

        Mode previous_mode = SOV;
        float previous_end = 0;
        float t1 = 0;
        if (previous != nullptr)
        {
            if (previous->_Mode_Is_Planned())
                previous_mode = previous->mode;
            if (previous_mode == PARK_AND_RIDE || previous_mode == PARK_AND_RAIL)
                return false;
            previous_end = previous->end_time();
            const Activity_Location* from =
                previous->_Location_Is_Planned() && previous->location != nullptr ? previous->location : home;
            t1 = network->Get_TTime(from, location, previous_mode, start, true, false);
        }
        float next_start = 86400;
        float t2 = 0;
        if (next != nullptr)
        {
            const Mode next_mode = next->_Mode_Is_Planned() ? next->mode : SOV;
            if (next_mode == RIDE_AND_UNPARK || next_mode == RAIL_AND_UNPARK)
                return false;
            next_start = next->start_time;
            const Activity_Location* to = home;
            if (next->_Location_Is_Planned())
            {
                if (next->location != nullptr)
                    to = next->location;
                else
                    velmora::Velmora_Logging_Interface::infoStream() << " next_loc loc planned but nullptr? ";
            }
            t2 = network->Get_TTime(location, to, next_mode, next_start, true, false);
        }
        else if (previous != nullptr)
            t2 = network->Get_TTime(location, home, previous_mode, previous_end, false, true);

        if (t1 > end_of_run || t2 > end_of_run)
            return false;
        const float arrival = previous_end + t1;
        const float latest_departure = next_start - t2;
        const bool reaches = start > previous_end + 2 * t1;
        const bool leaves = latest_departure > t2 + end;
        if (reaches && leaves)
            return true;
        if (reaches)
            return end > latest_departure && next != nullptr &&
                   next->activity_type == Activity_Components::Types::HOME_ACTIVITY;
        return arrival > start && leaves && previous != nullptr &&
               previous->activity_type == Activity_Components::Types::HOME_ACTIVITY;
    }
};
} // namespace Person_Components::Implementations
