/*
 * Builds a model type for testing the timing chooser: its planner is a plain pair of pointers to a
 * person and to a fake mode chooser, which returns a set value of time and logs each mode and
 * activity type it is asked about. reset_timing_chooser zeroes the purpose constants and the
 * listed coefficients and empties both start tables. These are static members shared by every
 * chooser, so the fixture calls it before and after each test.
 */
#pragma once
// The integrated model with a planner whose mode chooser answers a set value of time and records what it was
// asked, so the timing chooser can be tested without the mode choice model.
#include <cstdint>
#include <utility>
#include <vector>

#include "activity_simulator/Activity_Timing_Chooser_Implementation.h"
#include "batch_router/MasterType_IntegratedModel.h"

namespace person_test
{
struct Fake_Mode_Chooser
{
    // Records the question before answering, so tests can check whether and with what the chooser
    // asked.
    float _Value_of_Travel_Time(Vehicle_Components::Types::Vehicle_Type_Keys mode, std::int32_t activity_type)
    {
        asked.emplace_back(mode, activity_type);
        return value_of_time;
    }
    // Returned for every mode and activity type; tests lower it to check the cost conversion.
    float value_of_time = 20;
    // In call order; it stays empty when the chooser never needs a value of time.
    std::vector<std::pair<Vehicle_Components::Types::Vehicle_Type_Keys, std::int32_t>> asked;
};

struct Fake_Planner
{
    // Non-owning pointers, set by the test fixture.
    MasterType_IntegratedModel::person_type* person = nullptr;
    Fake_Mode_Chooser* mode_chooser = nullptr;
};

// The integrated model with only its planner type replaced.
struct Timing_Model : MasterType_IntegratedModel
{
    using person_planner_type = Fake_Planner;
};

using Timing_Chooser =
    Person_Components::Implementations::Activity_Timing_Chooser_Implementation<Timing_Model>;

// Every coefficient and table of the chooser back to 0 and empty.
inline void reset_timing_chooser()
{
    using C = Timing_Chooser;
    namespace T = Person_Components::Implementations::Timing_Choice_Types;
    // purpose_constant gives the address of the static constant for each period and purpose pair.
    for (std::int32_t p = 0; p < T::PERIODS; ++p)
        for (std::int32_t q = 0; q < T::PURPOSES; ++q)
            *C::purpose_constant(p, static_cast<T::Purpose>(q)) = 0;
    for (float* c : {&C::_S_AMPEAK_TT,
                     &C::_S_AMPEAK_AGE_60,
                     &C::_S_AMPEAK_FLEX_DURATION,
                     &C::_S_AMPEAK_FLEX_START,
                     &C::_S_AMPEAK_HH_WORKERS,
                     &C::_S_AMPEAK_PARTY_JOINT,
                     &C::_S_AMOFFPEAK_CONSTANT,
                     &C::_S_AMOFFPEAK_TT,
                     &C::_S_AMOFFPEAK_TTV,
                     &C::_S_AMOFFPEAK_OCCUPANCY,
                     &C::_S_AMOFFPEAK_MODE_PASSENGER,
                     &C::_S_AMOFFPEAK_STUDENT_FULLTIME,
                     &C::_S_AMOFFPEAK_WORK_PARTTIME,
                     &C::_S_PMOFFPEAK_CONSTANT,
                     &C::_S_PMOFFPEAK_TT,
                     &C::_S_PMOFFPEAK_OCCUPANCY,
                     &C::_S_PMOFFPEAK_INCOME_LOW,
                     &C::_S_PMOFFPEAK_MODE_TRANSIT,
                     &C::_S_PMPEAK_CONSTANT,
                     &C::_S_PMPEAK_TT,
                     &C::_S_PMPEAK_OCCUPANCY,
                     &C::_S_PMPEAK_FLEX_START,
                     &C::_S_PMPEAK_HH_WORKERS,
                     &C::_S_PMPEAK_INCOME_HIGH,
                     &C::_S_PMPEAK_WORK_FULLTIME,
                     &C::_S_EVENING_CONSTANT,
                     &C::_S_EVENING_TT,
                     &C::_S_EVENING_INCOME_LOW,
                     &C::_S_EVENING_TELEWORK,
                     &C::_S_EVENING_DEGREE_COLLEGE})
        *c = 0;
    // Emptied so that a type's table from one test cannot feed the next; the threaded test checks
    // the start table is still empty afterwards.
    C::_start_time_container.clear();
    C::_start_time_duration_container.clear();
}
} // namespace person_test
