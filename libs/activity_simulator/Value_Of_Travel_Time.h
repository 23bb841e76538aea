#pragma once
// Values of travel time of a person: the money value (dollars per hour) that follows from the person's time
// coefficient of a mode over the money coefficient, and the factor that scales in-vehicle time by the
// household's automation and the person's propensity for non-car modes. The keys of the person's mode
// coefficients are here too, since both the mode chooser and these values read them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Activity_Components::Types
{
// Keys of a mode chooser's per-person coefficients. 0-9, 10-19 and 20-29: the constants of home-based
// work/school, other home-based and non-home-based trips, each group in the order of ASC_OFFSET.
enum RANDOM_MODE_PARAMETERS : std::int32_t
{
    HBW_ASC_Auto = 0,
    HBO_ASC_Auto = 10,
    NHB_ASC_Auto = 20,
    b_IVTT_Auto = 30,
    b_IVTT_GetRide = 31,
    b_IVTT_Bike = 32,
    b_IVTT_Walk = 33,
    b_IVTT_Taxi = 34,
    b_IVTT_PT = 35,
    b_IVTT_Rail = 36,
    b_Wait_PT = 37,
    b_Wait_Rail = 38,
    b_Wait_Taxi = 39
};
// A constant's place within its group.
enum ASC_OFFSET : std::int32_t
{
    ASC_Auto = 0,
    ASC_GetRide = 1,
    ASC_GetRide_HH = 2,
    ASC_Bike = 3,
    ASC_Walk = 4,
    ASC_Taxi = 5,
    ASC_PT_Walk = 6,
    ASC_PT_PnR = 7,
    ASC_Rail_Walk = 8,
    ASC_Rail_PnR = 9
};

// "ASC_Auto", "ASC_GetRide", ... by offset.
const char* asc_name(ASC_OFFSET offset);
// A key's name: "HBW_ASC_Auto" ... "NHB_ASC_Rail_PnR" for the constants, "b_IVTT_Auto" ... "b_Wait_Taxi".
std::string random_mode_parameter_name(std::int32_t key);
inline constexpr std::int32_t random_mode_parameter_count = 40;

// Work, school and part-time work: the trips that take the mandatory money coefficient.
constexpr bool is_work_or_school(std::int32_t type) { return type == 2 || type == 3 || type == 4 || type == 22; }
} // namespace Activity_Components::Types

namespace Person_Components::Implementations
{
// Every error of the mode choice names this source.
inline constexpr const char* mode_choice_source = "libs/activity_simulator/Mode_Choice_Methods";

constexpr float metres_to_miles(float metres) { return metres * 125.0f / 201168.0f; }

// The coefficient behind a mode's value of time and the mode's name in messages.
struct VOTT_Key
{
    Activity_Components::Types::RANDOM_MODE_PARAMETERS key;
    const char* name;
};
// None for a mode without a value of its own (trucks, micromobility, ...).
std::optional<VOTT_Key> vott_key(Vehicle_Components::Types::Vehicle_Type_Keys mode);
// b x 60 / c limited to [5, 150]; coefficients of opposite signs, a zero c or a NaN result stop the run.
float value_of_travel_time(const char* name, double b, double c);

// The factor on in-vehicle time of a trip by `mode` at time t (seconds) to `plan` (may be null) from o to d
// (either may be null): non_car_propensity for multimodal modes; with the scenario's CAV adjustment and an
// automated household, a smaller burden the faster the trip and for a trip in a fully autonomous vehicle.
template <class MasterType, class Person, class Plan, class Location>
float _Value_of_Travel_Time_Adjustment(const Person& person, Vehicle_Components::Types::Vehicle_Type_Keys mode,
                                       float t, const Plan* plan, const Location* o, const Location* d)
{
    const auto& scenario = *MasterType::scenario;
    if (Vehicle_Components::Types::is_multimodal(mode))
        return scenario.non_car_propensity;
    if (mode == Vehicle_Components::Types::TAXI || !scenario.do_cav_vott_adjustment)
        return 1.0f;

    const auto& household = *person._Household();
    bool a = household.properties.automated_vehicle;
    bool fully_autonomous = false;
    for (const auto* vehicle : household.vehicles)
    {
        if (vehicle->vehicle_characteristics.automation_level == 2)
        {
            fully_autonomous = true;
            break;
        }
        if (vehicle->vehicle_characteristics.automation_level != 0)
            a = true;
    }
    if (!fully_autonomous && !household.properties.automated_vehicle_use && !a)
        return 1.0f;

    const bool p = plan == nullptr || plan->start_flag != 0;
    const bool mandatory = plan == nullptr || Activity_Components::Types::is_work_or_school(plan->activity_type);
    const float k = scenario.cav_vott_adjustment;
    const auto* network = MasterType::network;
    const auto* skims = network->skims;

    float e = 0;
    const decltype(skims->GetSkimTableForTime(t, false)->los(0, 0)) L =
        o != nullptr && d != nullptr && skims != nullptr
            ? skims->GetSkimTableForTime(t, false)->los(skims->Get_Zone_IDX(o), skims->Get_Zone_IDX(d))
            : nullptr;
    if (L != nullptr)
        e = skims->GetSkimTableForTime(3600.0f, false)->los(skims->Get_Zone_IDX(o), skims->Get_Zone_IDX(d))
                ->auto_los.auto_ttime /
            3600.0f;
    if (!(e > 0))
    {
        if (a)
            return 1.0f;
        if (k == 0)
            return p ? 0.7f : 0.9f;
        return p ? 0.5f : 0.7f;
    }
    const float s = L->auto_los.auto_distance / e;
    const float hi = network->link_speed_class_mph[0];
    const float lo = network->link_speed_class_mph[1];
    if (s > lo && hi - lo > 0)
    {
        if (a)
        {
            const float r = std::min(1.0f, (s - lo) / (hi - lo));
            return mandatory ? 1.0f - 0.55f * r : 1.0f - 0.1f * r;
        }
    }
    else if (a)
        return 1.0f;
    const bool congested = L->auto_los.auto_ttime / 3600.0f / e > 1.5f;
    if (k != 0)
        return congested ? (p ? 0.35f : 0.5f) : (p ? 0.5f : 0.7f);
    return congested ? (p ? 0.5f : 0.7f) : (p ? 0.7f : 0.9f);
}
} // namespace Person_Components::Implementations
