#include "activity_simulator/Activity_Simulator_Types.h"

#include "core/Runtime_Error.h"

namespace Activity_Components::Types
{
namespace
{
// Every error of this file names this source path, whichever build folder compiled it.
constexpr const char* source_path = "libs/activity_simulator/Activity_Simulator_Types";

struct Type_Text
{
    ACTIVITY_TYPES type;
    const char* text;
};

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
    RAISE_ERROR(source_path, __LINE__,
                "Forgot to write string convert for activity type '" << static_cast<std::int32_t>(type)
                                                                     << "'");
}

bool is_routine(ACTIVITY_TYPES type)
{
    return type == WORK_ACTIVITY || type == SCHOOL_ACTIVITY;
}
} // namespace Activity_Components::Types
