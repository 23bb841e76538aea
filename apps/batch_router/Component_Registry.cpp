/*
 * Defines the model's process-wide pointers and registers the integrated model's component types
 * with the velmora engine in one fixed call sequence. Most types go through Register_Component.
 * Names whose objects this program keeps outside the managers go through hold instead, which
 * registers an empty manager of the stated kind so that name still takes its place in the
 * sequence. The program's own Route_Windows components are registered last, after every model
 * component.
 */
#include "Component_Registry.h"

#include "MasterType_IntegratedModel.h"
#include "core/Memory_Allocation.h"
#include "freight/Freight_Implementations.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/One_Shot_Trees.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Route_Windows.h"
#include "routing/Skim_Routing_Implementation.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "micromobility_operations/Micromobility_Fleet_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/operations/Advisory_ITS_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Agents.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Implementation.h"
#include "transit_agencies_operations/Transit_Fare_Rule_Implementation.h"
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Event_Implementation.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "transit_agencies_operations/Transit_Zone_Implementation.h"
#include "traveler_simulator/Freight_Vehicle_Implementation.h"

// Out-of-class definitions of the static members declared in MasterType_IntegratedModel. This is
// their single definition in the program, so every translation unit reads and writes the same five
// pointers.
MasterType_IntegratedModel::scenario_type* MasterType_IntegratedModel::scenario = nullptr;
MasterType_IntegratedModel::network_type* MasterType_IntegratedModel::network = nullptr;
MasterType_IntegratedModel::demand_type* MasterType_IntegratedModel::demand = nullptr;
MasterType_IntegratedModel::person_logger_type* MasterType_IntegratedModel::person_logger = nullptr;
MasterType_IntegratedModel::tnc_operator_chooser_type* MasterType_IntegratedModel::tnc_operators = nullptr;

namespace Batch_Router_Components
{
namespace
{
// Selects the manager base class that hold creates for a name; it has no effect on
// Register_Component calls.
enum class Kind
{
    // Gets an Execution_Component_Manager_Base, which is constructed with the id and name.
    execution,
    // Gets a Data_Component_Manager_Base, which is constructed with no arguments; only
    // register_manager gives it its id and name.
    data
};

// Holds the id of a model component whose objects this program keeps outside the managers: a manager of the
// component's kind, without objects, under its name; once per name.
void hold(const char* name, Kind kind)
{
    // Duplicate guard: a linear scan compares each registered entry's second element with name and
    // returns on a match. A repeated hold therefore neither consumes an id nor adds a manager. The
    // scan is skipped while the name table is still null.
    if (velmora::__component_names != nullptr)
        for (const auto& entry : *velmora::__component_names)
            if (entry.second == name) return;
    // Pre-increment, so the new id is one past the last id issued. For example, if the counter
    // stands at 7, this manager gets id 8 and the counter is left at 8 for the next registration.
    const auto id = static_cast<std::uint64_t>(++velmora::__component_counter);
    velmora::Component_Manager_Base* manager = nullptr;
    if (kind == Kind::execution)
        manager = new velmora::Execution_Component_Manager_Base(id, name);
    else
        manager = new velmora::Data_Component_Manager_Base();
    // The pointer is passed on here and not kept by hold. This is the only place that binds a data
    // manager to its id and name.
    velmora::register_manager(manager, id, name);
}
} // namespace

// The ids follow the call sequence, so inserting, removing or moving a line shifts by one the id
// of that component and of every component after it. A type that is already registered is skipped.
void Register_Integrated_Model_Components()
{
    using namespace velmora;
    using Model = MasterType_IntegratedModel;
    // Local constexpr aliases that keep the hold calls short; they have the same values as the
    // enumerators.
    constexpr auto execution = Kind::execution;
    constexpr auto data = Kind::data;
    // The registered type is the traffic simulator's network agent, but its manager carries the
    // explicit name of the integrated network implementation, the class that Model::network_type
    // names.
    Register_Component<Traffic_Simulator::Network_Agent>(
        "Network_Components::Implementations::Integrated_Network_Implementation");
    // Reserves the operation implementation's slot between the network and the network event
    // manager, as a data manager with no objects.
    hold("Operation_Components::Implementations::Operation_Implementation", data);
    Register_Component<Network_Event_Components::Implementations::Network_Event_Manager_Implementation>();
    Register_Component<Traffic_Management_Center_Components::Implementations::Simple_TMC>();
    // Model:: aliases resolve through MasterType_IntegratedModel, so changing an alias in that
    // struct changes which class is registered in this slot.
    Register_Component<Model::demand_type>();
    Register_Component<Model::routed_trip_type>();
    Register_Component<Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation>();
    Register_Component<Model::activity_plan_type>();
    Register_Component<Model::routine_activity_plan_type>();
    Register_Component<Model::at_home_activity_plan_type>();
    Register_Component<Model::routing_type>();
    Register_Component<Model::person_type>();
    Register_Component<Model::person_mover_type>();
    Register_Component<Model::tnc_strategy_worker_type>();
    Register_Component<Network_Skimming_Components::Implementations::Skim_Table_Updater_Implementation>();
    Register_Component<Freight_Components::Implementations::Truck_Tour_Generation_Implementation>();
    Register_Component<Freight_Components::Implementations::ALNS_Implementation>();
    // The DB reader's slot is held with an execution manager, unlike the data holds around it.
    hold("Network_Components::Implementations::Network_DB_Reader_Implementation", execution);
    // As with the network, the link and intersection agents are registered under the names of the
    // implementation classes, keeping those names in these positions of the sequence.
    Register_Component<Traffic_Simulator::Link_Agent>("Link_Components::Implementations::Link_Implementation");
    Register_Component<Traffic_Simulator::Intersection_Agent>(
        "Intersection_Components::Implementations::Intersection_Implementation");
    Register_Component<Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation>();
    Register_Component<Routing_Components::Implementations::Skim_Routing_Implementation>();
    Register_Component<Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation>();
    Register_Component<Network_Skimming_Components::Implementations::Skim_Table_Implementation>();
    // The control plan is held just before the intersection control agent, and its approach, phase
    // and phase movement parts just after it, preserving that ordering of ids.
    hold("Intersection_Control_Components::Implementations::Control_Plan_Implementation", data);
    // The intersection control agent is registered under the name of the intersection control
    // implementation.
    Register_Component<Traffic_Simulator::Intersection_Control_Agent>(
        "Intersection_Control_Components::Implementations::Intersection_Control_Implementation");
    hold("Intersection_Control_Components::Implementations::Approach_Implementation", data);
    hold("Intersection_Control_Components::Implementations::Phase_Implementation", data);
    hold("Intersection_Control_Components::Implementations::Phase_Movement_Implementation", data);
    Register_Component<Network_Skimming_Components::Implementations::LOS_Value_Implementation>();
    Register_Component<Transit_Agency_Components::Implementations::Transit_Agency_Implementation>();
    Register_Component<Transit_Agency_Components::Implementations::Transit_Zone_Implementation>();
    Register_Component<Transit_Route_Components::Implementations::Transit_Route_Implementation>();
    Register_Component<Transit_Agency_Components::Implementations::Transit_Fare_Implementation>();
    Register_Component<Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation>();
    Register_Component<Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation>();
    Register_Component<Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation>();
    Register_Component<Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation>();
    Register_Component<Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Event_Implementation>();
    // The electricity grid and provider slots are held as data managers; the call only wraps
    // across lines.
    hold("Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation",
         data);
    hold("Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation", data);
    // Movement and both movement-list classes are held as data managers with no objects.
    hold("Turn_Movement_Components::Implementations::Movement_Implementation", data);
    hold("Intersection_Components::Implementations::Outbound_Inbound_Movements_Implementation", data);
    hold("Intersection_Components::Implementations::Inbound_Outbound_Movements_Implementation", data);
    Register_Component<Zone_Components::Implementations::Zone_Implementation>();
    Register_Component<Activity_Location_Components::Implementations::Activity_Location_Implementation>();
    // The road side unit slot is held with an execution manager.
    hold("Sensor_Components::Implementations::Road_Side_Unit_Implementation", execution);
    Register_Component<Parking_Components::Implementations::Parking_Implementation>();
    Register_Component<EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation>();
    Register_Component<Network_Skimming_Components::Implementations::Transit_LOS_Value_Implementation>();
    Register_Component<Fleet_Components::Implementations::Transit_Fleet_Implementation>();
    Register_Component<Fleet_Components::Implementations::Micromobility_Fleet_Implementation>();
    Register_Component<Routing_Components::Implementations::Routable_Network_Implementation>();
    Register_Component<Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation>();
    // The base event template, specialised on void, takes its own slot ahead of the weather,
    // accident, congestion and lane closure events.
    Register_Component<Network_Event_Components::Implementations::Base_Network_Event<void>>();
    Register_Component<Network_Event_Components::Implementations::Weather_Network_Event>();
    Register_Component<Network_Event_Components::Implementations::Accident_Network_Event>();
    Register_Component<Network_Event_Components::Implementations::Congestion_Network_Event>();
    Register_Component<Network_Event_Components::Implementations::Lane_Closure_Network_Event>();
    Register_Component<Variable_Message_Sign_Components::Implementations::Variable_Speed_Sign>();
    Register_Component<Variable_Message_Sign_Components::Implementations::Variable_Word_Sign>();
    Register_Component<Advisory_Radio_Components::Implementations::Highway_Advisory_Radio>();
    Register_Component<Fleet_Components::Implementations::Transit_Fleet_Vehicle_Chooser_Implementation>();
    Register_Component<Routing_Components::Implementations::Driving_Tree_Truncated_Implementation>();
    Register_Component<Routing_Components::Implementations::Dijkstra_for_Unparking_Implementation>();
    Register_Component<Routing_Components::Implementations::Dijkstra_for_Walk_to_Transit_Implementation>();
    Register_Component<Routing_Components::Implementations::Dijkstra_for_Walking_Truncated_Implementation>();
    Register_Component<Routing_Components::Implementations::Dijkstra_for_Driving_Implementation>();
    Register_Component<Routing_Components::Implementations::Dijkstra_for_Heuristics_Implementation>();
    Register_Component<Movement_Plan_Components::Implementations::Movement_Plan_Implementation>();
    Register_Component<Graph_Pool_Implementation>();
    Register_Component<Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation>();
    Register_Component<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation>();
    Register_Component<Model::tnc_vehicle_type>();
    Register_Component<Model::tnc_request_type>();
    Register_Component<Model::destination_choice_option_type>();
    Register_Component<Model::parking_choice_option_type>();
    // The charging record slot sits between the parking choice option and the basic activity plan.
    hold("EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation", data);
    Register_Component<Model::basic_activity_plan_type>();
    // Unlike the other Vehicle_Components entries, the freight vehicle template is specialised on
    // the master type here rather than through a Model:: alias.
    Register_Component<Vehicle_Components::Implementations::Freight_Vehicle_Implementation<Model>>();
    // This is the last model component. Anything added after it takes an id above every model id,
    // and it still precedes the program's own Route_Windows components.
    Register_Component<Model::charge_vehicle_activity_plan_type>();
    // This program's own components follow the model's.
    Routing_Components::Implementations::Route_Windows<Model::routing_type>::Register_Components();
}
} // namespace Batch_Router_Components
