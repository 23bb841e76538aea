#pragma once
// The integrated model with a stand-in planner for the destination choice tests: it reaches the harness's real
// person, and a mode chooser whose value of travel time is a set number.
#include <variant>

#include "activity_simulator/Destination_Chooser_Implementation.h"
#include "batch_router/MasterType_IntegratedModel.h"

namespace destination_test
{
struct Set_Value_Of_Time
{
    float dollars_per_hour = 10;
    float _Value_of_Travel_Time(Vehicle_Components::Types::Vehicle_Type_Keys,
                                Activity_Components::Types::ACTIVITY_TYPES) const
    {
        return dollars_per_hour;
    }
};

struct Planner
{
    MasterType_IntegratedModel::person_type* person = nullptr;
    Set_Value_Of_Time* mode_chooser = nullptr;
};

struct Destination_Model : MasterType_IntegratedModel
{
    using person_planner_type = Planner;
    using destination_choice_option_type =
        Person_Components::Implementations::PLOVAS_Destination_Choice_Option<Destination_Model>;
    using choice_option_variant_type = std::variant<destination_choice_option_type*>;
};

using Option = Destination_Model::destination_choice_option_type;
using Chooser = Person_Components::Implementations::PLOVAS_Destination_Chooser_Implementation<Destination_Model>;
} // namespace destination_test
