/*
 * Turns activity types into their text labels, marks work and school as routine, maps grade levels
 * to school types, and stops the run with one message when a choice model lacks inputs. Each
 * failure goes through RAISE_ERROR with the fixed source path and the current line.
 */
#include "activity_simulator/Activity_Simulator_Types.h"

#include "core/Runtime_Error.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace
{
// Every error of this file names this source path, whichever build folder compiled it.
constexpr const char* source_path = "libs/activity_simulator/Activity_Simulator_Types";
} // namespace

namespace Activity_Components::Types
{
void require_choice_model(const char* model, const std::vector<std::string>& missing)
{
    if (missing.empty())
        return;
    std::string list;
    for (const std::string& item : missing)
        list += (list.empty() ? "" : ", ") + item;
    RAISE_ERROR(source_path, __LINE__, model << " is used without what it needs: " << list);
}

namespace
{
struct Type_Text
{
    ACTIVITY_TYPES type;
    const char* text;
};

// Lookup scans this table in order, so entry order does not matter, but each enum value needs its
// own entry here or converting it raises.
const Type_Text type_texts[] = {
    {WORK_AT_HOME_ACTIVITY, "WORK AT HOME"},
    {HOME_ACTIVITY, "HOME"},
    {WORK_ACTIVITY, "WORK"},
    {SCHOOL_ACTIVITY, "SCHOOL"},
    {MAJOR_SHOPPING_ACTIVITY, "SHOP-MAJOR"},
    {OTHER_SHOPPING_ACTIVITY, "SHOP-OTHER"},
    {SERVICE_VEHICLE_ACTIVITY, "SERVICE"},
    {HEALTHCARE_ACTIVITY, "HEALTHCARE"},
    {PERSONAL_BUSINESS_ACTIVITY, "PERSONAL"},
    {ERRANDS_ACTIVITY, "ERRANDS"},
    {PICK_UP_OR_DROP_OFF_ACTIVITY, "PICKUP-DROPOFF"},
    {EAT_OUT_ACTIVITY, "EAT OUT"},
    {RELIGIOUS_OR_CIVIC_ACTIVITY, "RELIGIOUS-CIVIC"},
    {LEISURE_ACTIVITY, "LEISURE"},
    {RECREATION_ACTIVITY, "RECREATION"},
    {SOCIAL_ACTIVITY, "SOCIAL"},
    {OTHER_ACTIVITY, "OTHER"},
    {PART_TIME_WORK_ACTIVITY, "PART_WORK"},
    {EV_CHARGING_ACTIVITY, "EV_CHARGING"},
};
} // namespace

std::string activityTypeToString(ACTIVITY_TYPES type)
{
    for (const Type_Text& entry : type_texts)
        if (entry.type == type)
            return entry.text;
    // Reached for numbers with no table entry, such as a value cast from 3 or 17.
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for activity type '" << static_cast<std::int32_t>(type)
                                                                     << "'");
}

bool is_routine(ACTIVITY_TYPES type)
{
    return type == WORK_ACTIVITY || type == SCHOOL_ACTIVITY;
}
} // namespace Activity_Components::Types

namespace Person_Components::Types
{
SCHOOL_TYPE schoolTypeFromGradeLevel(std::int32_t grade_level)
{
    if (grade_level == 1)
        return SCHOOL_TYPE::PREK;
    // Level 5 falls here and gives K_8; level 0 or 17 matches no range and reaches the error
    // below.
    if (grade_level >= 2 && grade_level <= 10)
        return SCHOOL_TYPE::K_8;
    if (grade_level >= 11 && grade_level <= 14)
        return SCHOOL_TYPE::GRADE_9_12;
    if (grade_level == 15 || grade_level == 16)
        return SCHOOL_TYPE::HIGHER_EDUCATION;
    RAISE_ERROR(source_path, __LINE__, "Invalid grade level " << grade_level << " for school type");
}
} // namespace Person_Components::Types
