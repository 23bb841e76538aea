/*
 * Computes the utility of one alternative in a nested parking choice: an on-street option, a nest
 * that groups the garages, or a single garage. Each option holds pointers to the activity, its
 * location and, where there is one, a parking facility, plus the stay's cost and distance; all of
 * these must be set before _Calculate_Utility_Specific runs. Utility is a linear sum of static
 * coefficients, shared by every option, times distance, fee, peak departure, person traits and
 * zone densities. On-street and garage options use separate coefficient sets. Missing links,
 * non-finite inputs and utilities outside ±999 raise errors instead of returning.
 */
#pragma once
// One alternative of a person's parking choice: the on-street facility, the nest of garages, or one garage.
#include <cmath>
#include <cstdint>
#include <limits>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "repository/Choice_Model_Methods.h"
#include "routing/Routing_Model_Parameters.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Person_Components::Implementations
{
template <class MasterType> class Parking_Chooser_Implementation;

namespace Parking_Choice_Types
{
enum Choice_Type : std::int32_t
{
    ON_STREET = 0,
    GARAGE_NEST = 1,
    GARAGE = 2
};

// Passed as the source to every error raised in the utility calculation.
constexpr const char* source_path = "libs/activity_simulator/Parking_Chooser_Methods";
// Multiplies a distance held in miles, so the distance coefficients apply per kilometre.
constexpr float km_per_mile = 1.609344f;
constexpr float square_metres_per_acre = 4046.856f;

// Departures (seconds) in the morning or evening peak.
inline bool in_peak(float t)
{
    // All bounds are inclusive, so t = 36000 counts as peak and t = 36001 does not.
    return (t >= 25200 && t <= 36000) || (t >= 61200 && t <= 72000);
}

// Work, school and part-time work, healthcare and personal business.
inline bool is_urgent(std::int32_t activity_type)
{
    using namespace Activity_Components::Types;
    return activity_type == WORK_ACTIVITY || activity_type == 3 || activity_type == SCHOOL_ACTIVITY ||
           activity_type == HEALTHCARE_ACTIVITY || activity_type == PERSONAL_BUSINESS_ACTIVITY ||
           activity_type == PART_TIME_WORK_ACTIVITY;
}

// ln(1 + count per acre) of the zone; 0 for a zone without area.
inline float log_density(float count, float area_square_metres)
{
    // Guards the division below; with zero area it would divide by zero and give inf.
    if (area_square_metres == 0)
        return 0;
    // Example: 1000 persons on 40468.56 m² (10 acres) gives ln(1 + 100) ≈ 4.615. The 1 keeps an
    // empty zone at 0 rather than -inf.
    return std::log(1 + count / (area_square_metres / square_metres_per_acre));
}
} // namespace Parking_Choice_Types

template <class MasterType>
class Parking_Choice_Option_Implementation
    : public Choice_Model_Components::Implementations::Nested_Choice_Option_Base<
          MasterType, velmora::TypeList<Parking_Choice_Option_Implementation<MasterType>, velmora::NULLTYPE>>
{
public:
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;

    ~Parking_Choice_Option_Implementation() override = default;

    // Set together with the fields below; only _activity, _location, the zone and, for a garage,
    // _parking are checked for null before use.
    Parking_Chooser_Implementation<MasterType>* _parking_chooser = nullptr;
    Activity_Location* _location = nullptr;
    Activity_Plan* _activity = nullptr;
    Parking* _parking = nullptr; // null for the nest
    std::int32_t _choice_type = Parking_Choice_Types::ON_STREET;
    // On-street options without a facility ignore this and price the stay from the scenario
    // instead.
    float _cost = 0;     // dollars for the stay
    float _distance = 0; // miles from the activity's location

    // Only the on-street utility adds a constant, so it acts as the on-street preference relative
    // to a garage. All coefficients default to 0, which makes every utility 0 until they are set.
    static inline float _Const_OS = 0;
    static inline float _B_OS_dist = 0, _B_OS_fee = 0, _B_OS_depart_pk = 0, _B_OS_female = 0,
                        _B_OS_hhsize = 0, _B_OS_urg = 0, _B_OS_age_60p = 0, _B_OS_emp_dens = 0,
                        _B_OS_pop_dens = 0;
    // One set shared by every garage option; the options differ only in their own distance and
    // cost.
    static inline float _B_G_dist = 0, _B_G_fee = 0, _B_G_depart_pk = 0, _B_G_female = 0, _B_G_hhsize = 0,
                        _B_G_urg = 0, _B_G_age_60p = 0, _B_G_emp_dens = 0, _B_G_pop_dens = 0;
    static inline float _lambda_G = 1;

    // The on-street fee (dollars) of a stay of `hours` without a facility: the scenario's hourly price.
    static float _unpriced_on_street_fee(float hours)
    {
        // Example: a scenario price of 2 for a 1.5-hour stay gives 3.
        return static_cast<float>(MasterType::scenario->onstreet_parking_cost.value()) * hours;
    }

    float _Calculate_Utility_Specific()
    {
        using namespace Parking_Choice_Types;
        // The nest returns 0 before any pointer checks, so it needs no activity, location or
        // parking.
        if (_choice_type == GARAGE_NEST)
            return 0;
        if (_activity == nullptr)
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__,
                        "Activity doesn't exist for parking choice?");
        if (_activity->movement_plan == nullptr)
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__,
                        "Movement plan doesn't exist for parking choice?");
        const auto* person = _activity->planner != nullptr ? _activity->planner->person : nullptr;
        if (person == nullptr || person->_Household() == nullptr)
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Person Static properties not set?");
        if (_location == nullptr)
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Destination not set?");
        const auto* zone = _location->zone;
        if (zone == nullptr)
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Location not referenced by zone?");

        // The activity duration is divided by 3600 to give hours; an infinite or NaN duration
        // raises an error here rather than spreading into the fee.
        const float hours = _activity->duration / 3600;
        if (!std::isfinite(hours))
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__,
                        "Activity duration is inf" << hours << " hr");
        // The peak test is shifted 300 seconds earlier than the start time. For example, a start
        // at 36300 is tested as 36000 and still counts as peak.
        const float pk = in_peak(_activity->start_time - 300);
        // These boolean traits become 0 or 1 so they enter the linear sum as dummies.
        const float female = person->properties.gender == 2;
        const auto household_size = static_cast<float>(person->_Household()->properties.household_size);
        const float old = person->properties.age > 59;
        const float urgent = is_urgent(_activity->activity_type);
        const float pop = log_density(static_cast<float>(zone->pop_persons), zone->area);
        const float emp = log_density(static_cast<float>(zone->employment_total), zone->area);
        // Only a NaN or infinite count can fail these checks, because log_density already returns
        // 0 for zero area.
        if (std::isinf(pop) || std::isinf(emp))
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Zone area or pop emp desnity is inf");
        if (std::isnan(pop) || std::isnan(emp))
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__,
                        "Zone area or pop emp desnity is nan" << zone->uuid);

        // Any choice type other than garage or on-street leaves u at this value, which the range
        // check below turns into an error.
        float u = -std::numeric_limits<float>::max();
        if (_choice_type == GARAGE)
        {
            if (_parking == nullptr)
                RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__,
                            "Parking Location not set for garage?");
            float x = _distance * km_per_mile;
            // A garage with e-scooters scales the distance by walk speed over bike speed. For
            // example, with a walk speed of 1.4 and a bike speed of 4.2, 3 km counts as 1 km.
            if (_parking->_num_escooters > 0)
            {
                const auto& speeds = Movement_Plan_Components::Implementations::Movement_Plan_Implementation::
                    routing_parameters();
                x *= speeds.walkSpeed / speeds.bikeSpeed;
            }
            if (std::isinf(x))
                RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Distance is inf" << x);
            if (std::isnan(x))
                RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Distance is nan");
            u = _B_G_dist * x + _B_G_fee * _cost + _B_G_depart_pk * pk + _B_G_female * female +
                _B_G_hhsize * household_size + _B_G_urg * urgent + _B_G_age_60p * old + _B_G_pop_dens * pop +
                _B_G_emp_dens * emp;
        }
        else if (_choice_type == ON_STREET)
        {
            const auto& speeds =
                Movement_Plan_Components::Implementations::Movement_Plan_Implementation::routing_parameters();
            // Example: with a threshold of 0.5 and a walk speed of 1.4, this gives 0.5 × 1.4 / 1.4
            // × 2 / 3600 ≈ 0.00028 hours. It is added to the stay's hours before pricing.
            const float walk_hours =
                MasterType::scenario->garage_dist_threshold_miles * 1.4f / speeds.walkSpeed * 2 / 3600;
            // The facility's own cost is used when there is one. Otherwise the stay is priced at
            // the scenario rate over the walk time plus the activity's hours.
            const float fee = _parking != nullptr ? _cost : _unpriced_on_street_fee(walk_hours + hours);
            u = _Const_OS + _B_OS_dist * _distance * km_per_mile + _B_OS_fee * fee + _B_OS_depart_pk * pk +
                _B_OS_female * female + _B_OS_hhsize * household_size + _B_OS_urg * urgent +
                _B_OS_age_60p * old + _B_OS_emp_dens * emp + _B_OS_pop_dens * pop;
        }

        // Logs the IDs and inputs before raising the error, so the failing option can be traced.
        if (u < -999 || u > 999)
        {
            velmora::Velmora_Logging_Interface::errorStream()
                << "Utilities for parking choice out of whack." << u;
            velmora::Velmora_Logging_Interface::errorStream()
                << "Parking ID: " << (_parking != nullptr ? _parking->_id : -1)
                << "; Person ID: " << person_id(*person) << "; Activity ID: " << _activity->unique_id
                << "; Activity Location ID: " << _location->uuid << "; Parking Cost: " << _cost
                << "; Parking Distance: " << _distance;
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Parking: Choice-related error.");
        }
        // NaN passes the range check above because every comparison with it is false, so it is
        // caught here.
        if (!std::isfinite(u))
        {
            velmora::Velmora_Logging_Interface::errorStream()
                << "Utilities for parking choice is invalid." << u;
            RAISE_ERROR(Parking_Choice_Types::source_path, __LINE__, "Parking: Choice-related error.");
        }
        return u;
    }

private:
    template <class Person> static long long person_id(const Person& person)
    {
        // Returns -1 when the person has no record, so the error log can still be written.
        return person.person_record != nullptr ? person.person_record->person.get() : -1;
    }
};
} // namespace Person_Components::Implementations
