#pragma once
// The activity vocabulary: what a person does at an activity. Values are tested by number throughout the
// model and written to the demand database as text, so none of them may change.
#include <cstdint>
#include <string>
#include <vector>

namespace Activity_Components::Types
{
// 3, 17, 19, 20, 21 and anything above 23 are not types.
enum ACTIVITY_TYPES : std::int32_t
{
    WORK_AT_HOME_ACTIVITY = 0,
    HOME_ACTIVITY = 1,
    WORK_ACTIVITY = 2,
    SCHOOL_ACTIVITY = 4,
    MAJOR_SHOPPING_ACTIVITY = 5,
    OTHER_SHOPPING_ACTIVITY = 6,
    SERVICE_VEHICLE_ACTIVITY = 7,
    HEALTHCARE_ACTIVITY = 8,
    PERSONAL_BUSINESS_ACTIVITY = 9,
    ERRANDS_ACTIVITY = 10,
    PICK_UP_OR_DROP_OFF_ACTIVITY = 11,
    EAT_OUT_ACTIVITY = 12,
    RELIGIOUS_OR_CIVIC_ACTIVITY = 13,
    LEISURE_ACTIVITY = 14,
    RECREATION_ACTIVITY = 15,
    SOCIAL_ACTIVITY = 16,
    OTHER_ACTIVITY = 18,
    PART_TIME_WORK_ACTIVITY = 22,
    EV_CHARGING_ACTIVITY = 23
};

// Outcomes of an activity's planning, as the data logger records them.
enum PLANNING_STATUS : std::int32_t
{
    ADDED_TO_SCHEDULE = 0,
    NO_ALLOWED_MODE_FOR_CHILD = 1, // no escort and no mode a child of that age may take alone
    TIMING_CONFLICT = 2,
    NO_TRIP_LOCATIONS = 3,
    MODE_CHOICE_FAILED = 4,
    NO_DESTINATION = 5,
    MOVEMENT_PLAN_UPDATE_FAILED = 6,
    SCHOOL_BUS_NOT_ALLOWED = 7
};

// Household members add activities to their schedules in sub-iterations 25 + member index, so a household
// has at most this many members.
inline constexpr std::int64_t distinct_activity_planning_subiterations = 75;

// Stops the run when a choice model is used without what it needs: one message naming the model and every
// missing item (nothing when none is missing).
void require_choice_model(const char* model, const std::vector<std::string>& missing);

// "WORK AT HOME", "HOME", ...; a value without a text stops the run.
std::string activityTypeToString(ACTIVITY_TYPES type);
// Work and school: the activities that recur on a fixed place.
bool is_routine(ACTIVITY_TYPES type);
} // namespace Activity_Components::Types

namespace Person_Components::Types
{
enum class SCHOOL_TYPE : int;

// The kind of a walking or biking leg spliced into a trip: access legs go before the trajectory, egress legs
// after it.
enum Movement_Status_Keys : std::int32_t
{
    BIKE_EGRESS = -4,
    BIKE_ACCESS = -3,
    WALK_EGRESS = -2,
    WALK_ACCESS = -1,
};

// The school type of a grade level: 1 pre-kindergarten, 2 to 10 kindergarten to grade 8, 11 to 14 grades 9 to
// 12, 15 and 16 post-secondary; any other level stops the run.
SCHOOL_TYPE schoolTypeFromGradeLevel(std::int32_t grade_level);
} // namespace Person_Components::Types
