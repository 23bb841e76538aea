/*
 * Collects, as type aliases in one struct, the concrete classes that make up the integrated model,
 * and declares the process-wide objects as static pointers. Many aliases name class templates
 * specialised on the struct itself. Those templates are therefore given a single type parameter
 * through which all the other aliases are reachable. The lower half lists which of those
 * specialisations are instantiated explicitly, so every model template used across the program is
 * compiled in one place.
 */
#pragma once
// The integrated model as the batch router builds it: the component types it is made of and the process-wide
// objects that main creates and publishes (null until then).
#include <variant>

#include "activity_simulator/Activity_Generator_Implementation.h"
#include "activity_simulator/Activity_Plan_Implementation.h"
#include "activity_simulator/Activity_Timing_Chooser_Implementation.h"
#include "activity_simulator/Destination_Choice_Option_Implementation.h"
#include "activity_simulator/Destination_Chooser_Implementation.h"
#include "activity_simulator/Household_Implementation.h"
#include "activity_simulator/Mode_Chooser_Implementation.h"
#include "activity_simulator/Parking_Choice_Option_Implementation.h"
#include "activity_simulator/Person_Data_Logger_Implementation.h"
#include "activity_simulator/Person_Implementation.h"
#include "activity_simulator/Person_Mover_Implementation.h"
#include "activity_simulator/Person_Planner_Implementation.h"
#include "activity_simulator/Person_Scheduler_Implementation.h"
#include "batch_router/Routed_Trip_Implementation.h"
#include "routing/Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "tnc_operator/TNC_Service_Choice_Option_Implementation.h"
#include "tnc_operator/TNC_Strategy_Interface.h"
#include "tnc_operator/TNC_Strategy_Worker_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/TNC_Vehicle_Implementation.h"
#include "traveler_simulator/Trajectory_Unit_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

// The struct has no data members and is never instantiated; it is used only as a type parameter
// and as a holder of statics. The aliases may name specialisations on the struct while it is still
// incomplete, because a using alias does not instantiate the template.
struct MasterType_IntegratedModel
{
    using scenario_type = Scenario_Components::Implementations::Scenario_Implementation;
    using network_type = Network_Components::Implementations::Integrated_Network_Implementation;
    using demand_type = Demand_Components::Implementations::Demand_Implementation;
    using movement_plan_type = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
    using trajectory_unit_type = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
    using link_type = Link_Components::Implementations::Link_Implementation;
    using activity_location_type = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using routing_type = Routing_Components::Implementations::Routing_Implementation<MasterType_IntegratedModel>;
    using routed_trip_type = Batch_Router_Components::Implementations::Routed_Trip_Implementation<MasterType_IntegratedModel>;
    using vehicle_type = Vehicle_Components::Implementations::Vehicle_Implementation;

    using person_type = Person_Components::Implementations::Person_Implementation<MasterType_IntegratedModel>;
    using person_mover_type = Person_Components::Implementations::Person_Mover_Implementation<MasterType_IntegratedModel>;
    using household_type = Household_Components::Implementations::Household_Implementation<MasterType_IntegratedModel>;
    using person_planner_type = Person_Components::Implementations::General_Person_Planner_Implementation<MasterType_IntegratedModel>;
    using person_scheduler_type = Person_Components::Implementations::General_Person_Scheduler_Implementation<MasterType_IntegratedModel>;
    using activity_generator_type = Person_Components::Implementations::General_Activity_Generator_Implementation<MasterType_IntegratedModel>;
    // Every plan class shares this state; the schedule lists plans by it.
    using activity_plan_state_type = Activity_Components::Implementations::Activity_Plan_State<MasterType_IntegratedModel>;
    using basic_activity_plan_type = Activity_Components::Implementations::Basic_Activity_Plan_Implementation<MasterType_IntegratedModel>;
    using activity_plan_type = Activity_Components::Implementations::PLOVAS_Activity_Plan_Implementation<MasterType_IntegratedModel>;
    using routine_activity_plan_type = Activity_Components::Implementations::PLOVAS_Routine_Activity_Plan_Implementation<MasterType_IntegratedModel>;
    using at_home_activity_plan_type = Activity_Components::Implementations::PLOVAS_At_Home_Activity_Plan_Implementation<MasterType_IntegratedModel>;
    using charge_vehicle_activity_plan_type = Activity_Components::Implementations::PLOVAS_Charge_Vehicle_Activity_Plan_Implementation<MasterType_IntegratedModel>;
    using person_logger_type = Person_Components::Implementations::Person_Data_Logger_Implementation<MasterType_IntegratedModel>;
    using mode_chooser_type = Person_Components::Implementations::PLOVAS_Mode_Chooser_Implementation<MasterType_IntegratedModel>;
    using mode_choice_option_type = Person_Components::Implementations::New_PLOVAS_Mode_Choice_Option<MasterType_IntegratedModel>;
    using destination_choice_option_type = Person_Components::Implementations::PLOVAS_Destination_Choice_Option<MasterType_IntegratedModel>;
    using parking_choice_option_type = Person_Components::Implementations::Parking_Choice_Option_Implementation<MasterType_IntegratedModel>;
    using tnc_service_choice_option_type = TNC_Operator_Components::Implementations::TNC_Service_Choice_Option_Implementation<MasterType_IntegratedModel>;
    // The option kinds of the persons' choice models, as non-owning pointers.
    using choice_option_variant_type = std::variant<mode_choice_option_type*, destination_choice_option_type*,
                                                    parking_choice_option_type*, tnc_service_choice_option_type*>;

    using tnc_operator_type = TNC_Operator_Components::Implementations::TNC_Operator_Implementation<MasterType_IntegratedModel>;
    using tnc_request_type = TNC_Operator_Components::Implementations::TNC_Request_Implementation<MasterType_IntegratedModel>;
    using tnc_strategy_type = TNC_Operator_Components::Implementations::TNC_Strategy_Implementation<MasterType_IntegratedModel>;
    using tnc_strategy_worker_type = TNC_Operator_Components::Implementations::TNC_Strategy_Worker_Implementation<MasterType_IntegratedModel>;
    using tnc_operator_chooser_type = TNC_Operator_Components::Implementations::TNC_Operator_Chooser_Implementation<MasterType_IntegratedModel>;
    using tnc_vehicle_type = Vehicle_Components::Implementations::TNC_Vehicle_Implementation<MasterType_IntegratedModel>;

    // These are declarations only. Their single definitions, each initialised to nullptr, are in
    // Component_Registry.cpp, so a second definition elsewhere would fail to link.
    static scenario_type* scenario;
    static network_type* network;
    static demand_type* demand;
    // Where persons' trips and planning outcomes are recorded; the batch router simulates no persons.
    static person_logger_type* person_logger;
    // The ride-hailing operator chooser of the persons' requests; the batch router makes none.
    static tnc_operator_chooser_type* tnc_operators;
};


// The model's class templates are compiled for this model once, in MasterType_IntegratedModel.cpp (which defines
// VELMORA_INSTANTIATE_INTEGRATED_MODEL before it includes this header); the other files that use them link to
// those instantiations instead of compiling their own.
#ifdef VELMORA_INSTANTIATE_INTEGRATED_MODEL
#define VELMORA_MODEL_TEMPLATE template
#else
// In every other translation unit the listed specialisations become extern template declarations.
// Implicit instantiation is then suppressed there, and their members must resolve at link time to
// the copies built in MasterType_IntegratedModel.cpp.
#define VELMORA_MODEL_TEMPLATE extern template
#endif
namespace Routing_Components::Implementations
{
// An explicit instantiation definition instantiates every member of the class that is not itself a
// template, not only the members that are used. Each entry below must therefore compile in full
// for this model.
VELMORA_MODEL_TEMPLATE class Routing_Implementation<MasterType_IntegratedModel>;
} // namespace Routing_Components::Implementations
namespace Batch_Router_Components::Implementations
{
// The batch router's own routed trip template, in its own namespace, is instantiated like the
// model's.
VELMORA_MODEL_TEMPLATE class Routed_Trip_Implementation<MasterType_IntegratedModel>;
} // namespace Batch_Router_Components::Implementations
namespace Household_Components::Implementations
{
VELMORA_MODEL_TEMPLATE class Household_Implementation<MasterType_IntegratedModel>;
} // namespace Household_Components::Implementations
namespace Person_Components::Implementations
{
// The list also names chooser templates that have no alias in the struct: destination chooser,
// parking chooser and activity timing chooser. They are still compiled here for this model.
VELMORA_MODEL_TEMPLATE class Person_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Person_Mover_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class General_Person_Planner_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class General_Person_Scheduler_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class General_Activity_Generator_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Person_Data_Logger_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Mode_Chooser_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class New_PLOVAS_Mode_Choice_Option<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Destination_Chooser_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Destination_Choice_Option<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Parking_Chooser_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Parking_Choice_Option_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Activity_Timing_Chooser_Implementation<MasterType_IntegratedModel>;
} // namespace Person_Components::Implementations
namespace Activity_Components::Implementations
{
// The shared plan state is instantiated on its own, apart from each plan class that uses it.
VELMORA_MODEL_TEMPLATE class Activity_Plan_State<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class Basic_Activity_Plan_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Activity_Plan_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Routine_Activity_Plan_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_At_Home_Activity_Plan_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class PLOVAS_Charge_Vehicle_Activity_Plan_Implementation<MasterType_IntegratedModel>;
} // namespace Activity_Components::Implementations
namespace TNC_Operator_Components::Implementations
{
VELMORA_MODEL_TEMPLATE class TNC_Service_Choice_Option_Implementation<MasterType_IntegratedModel>;
// The TNC operator, request, strategy, worker and chooser entries mirror the struct's tnc_ aliases
// one for one.
VELMORA_MODEL_TEMPLATE class TNC_Operator_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class TNC_Request_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class TNC_Strategy_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class TNC_Strategy_Worker_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class TNC_Operator_Chooser_Implementation<MasterType_IntegratedModel>;
} // namespace TNC_Operator_Components::Implementations
namespace Vehicle_Components::Implementations
{
// The TNC vehicle is the only Vehicle_Components template listed; the plain vehicle alias names a
// class that is not a template.
VELMORA_MODEL_TEMPLATE class TNC_Vehicle_Implementation<MasterType_IntegratedModel>;
} // namespace Vehicle_Components::Implementations
namespace Choice_Model_Components::Implementations
{
// The multinomial and nested logit choice templates are instantiated for this model even though
// the struct names neither of them.
VELMORA_MODEL_TEMPLATE class MNL_Model_Implementation<MasterType_IntegratedModel>;
VELMORA_MODEL_TEMPLATE class NL_Model_Implementation<MasterType_IntegratedModel>;
} // namespace Choice_Model_Components::Implementations
#undef VELMORA_MODEL_TEMPLATE
