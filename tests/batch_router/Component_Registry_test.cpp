// The integrated model's component types: registered once, in the model's order, which gives their ids, with
// an execution manager for agents and a data manager for passive objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_router/Component_Registry.h"
#include "core/Execution_Component_Manager.h"

namespace
{
// Codes compared with each component's Component_Manager_Type() below. 0 marks a component with an
// execution manager (agents), and 2 marks one with a data manager (passive objects).
constexpr int execution = 0;
constexpr int data = 2;

// One expected registration: the manager code the component must report, and the class name its
// registered name must start with.
struct Entry
{
    int manager;
    const char* name;
};

// A registered name is the class's name, followed by its template arguments where it has some.
bool names(const std::string& registered, const std::string& name)
{
    // True when the registered name equals the class name, or continues right after it with '<'.
    // For the name "A::B", the registered name "A::B<M>" matches because index 4 holds '<'.
    // "A::B_C" does not match, because index 4 holds '_', so a longer class sharing the prefix is
    // not taken for it. If the registered name is shorter than the class name, the compare fails
    // first, and the && keeps registered[name.size()] from being read past the end.
    return registered.compare(0, name.size(), name) == 0 &&
           (registered.size() == name.size() || registered[name.size()] == '<');
}

// The model list below has 81 entries, which take ids 0 to 80. This program's own two components
// follow at ids 81 and 82.
TEST(Component_Registry, TheModelsComponentsHoldIdsZeroToEightyInItsOrder)
{
    // Registration runs twice here. The totals asserted below count each listed component only
    // once, so a second call must add nothing new.
    Batch_Router_Components::Register_Integrated_Model_Components();
    Batch_Router_Components::Register_Integrated_Model_Components();
    // The id a component should hold is its index in this vector, so the order of the entries is
    // part of what is tested.
    const std::vector<Entry> model = {
        {execution, "Network_Components::Implementations::Integrated_Network_Implementation"},
        {data, "Operation_Components::Implementations::Operation_Implementation"},
        {data, "Network_Event_Components::Implementations::Network_Event_Manager_Implementation"},
        {execution, "Traffic_Management_Center_Components::Implementations::Simple_TMC"},
        {execution, "Demand_Components::Implementations::Demand_Implementation"},
        {execution, "Batch_Router_Components::Implementations::Routed_Trip_Implementation"},
        {execution, "Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation"},
        {execution, "Activity_Components::Implementations::PLOVAS_Activity_Plan_Implementation"},
        {execution, "Activity_Components::Implementations::PLOVAS_Routine_Activity_Plan_Implementation"},
        {execution, "Activity_Components::Implementations::PLOVAS_At_Home_Activity_Plan_Implementation"},
        {execution, "Routing_Components::Implementations::Routing_Implementation"},
        {execution, "Person_Components::Implementations::Person_Implementation"},
        {execution, "Person_Components::Implementations::Person_Mover_Implementation"},
        {execution, "TNC_Operator_Components::Implementations::TNC_Strategy_Worker_Implementation"},
        {execution, "Network_Skimming_Components::Implementations::Skim_Table_Updater_Implementation"},
        {execution, "Freight_Components::Implementations::Truck_Tour_Generation_Implementation"},
        {execution, "Freight_Components::Implementations::ALNS_Implementation"},
        {execution, "Network_Components::Implementations::Network_DB_Reader_Implementation"},
        {execution, "Link_Components::Implementations::Link_Implementation"},
        {execution, "Intersection_Components::Implementations::Intersection_Implementation"},
        {execution, "Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation"},
        {execution, "Routing_Components::Implementations::Skim_Routing_Implementation"},
        {execution, "Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation"},
        {data, "Network_Skimming_Components::Implementations::Skim_Table_Implementation"},
        {data, "Intersection_Control_Components::Implementations::Control_Plan_Implementation"},
        {execution, "Intersection_Control_Components::Implementations::Intersection_Control_Implementation"},
        {data, "Intersection_Control_Components::Implementations::Approach_Implementation"},
        {data, "Intersection_Control_Components::Implementations::Phase_Implementation"},
        {data, "Intersection_Control_Components::Implementations::Phase_Movement_Implementation"},
        {data, "Network_Skimming_Components::Implementations::LOS_Value_Implementation"},
        {data, "Transit_Agency_Components::Implementations::Transit_Agency_Implementation"},
        {data, "Transit_Agency_Components::Implementations::Transit_Zone_Implementation"},
        {data, "Transit_Route_Components::Implementations::Transit_Route_Implementation"},
        {data, "Transit_Agency_Components::Implementations::Transit_Fare_Implementation"},
        {data, "Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation"},
        {execution, "Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation"},
        {data, "Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation"},
        {execution, "Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation"},
        {execution, "Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Event_Implementation"},
        {data, "Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation"},
        {data, "Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation"},
        {data, "Turn_Movement_Components::Implementations::Movement_Implementation"},
        {data, "Intersection_Components::Implementations::Outbound_Inbound_Movements_Implementation"},
        {data, "Intersection_Components::Implementations::Inbound_Outbound_Movements_Implementation"},
        {execution, "Zone_Components::Implementations::Zone_Implementation"},
        {data, "Activity_Location_Components::Implementations::Activity_Location_Implementation"},
        {execution, "Sensor_Components::Implementations::Road_Side_Unit_Implementation"},
        {execution, "Parking_Components::Implementations::Parking_Implementation"},
        {execution, "EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation"},
        {data, "Network_Skimming_Components::Implementations::Transit_LOS_Value_Implementation"},
        {data, "Fleet_Components::Implementations::Transit_Fleet_Implementation"},
        {data, "Fleet_Components::Implementations::Micromobility_Fleet_Implementation"},
        {data, "Routing_Components::Implementations::Routable_Network_Implementation"},
        {data, "Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation"},
        {execution, "Network_Event_Components::Implementations::Base_Network_Event"},
        {execution, "Network_Event_Components::Implementations::Weather_Network_Event"},
        {execution, "Network_Event_Components::Implementations::Accident_Network_Event"},
        {execution, "Network_Event_Components::Implementations::Congestion_Network_Event"},
        {execution, "Network_Event_Components::Implementations::Lane_Closure_Network_Event"},
        {data, "Variable_Message_Sign_Components::Implementations::Variable_Speed_Sign"},
        {data, "Variable_Message_Sign_Components::Implementations::Variable_Word_Sign"},
        {data, "Advisory_Radio_Components::Implementations::Highway_Advisory_Radio"},
        {data, "Fleet_Components::Implementations::Transit_Fleet_Vehicle_Chooser_Implementation"},
        {execution, "Routing_Components::Implementations::Driving_Tree_Truncated_Implementation"},
        {execution, "Routing_Components::Implementations::Dijkstra_for_Unparking_Implementation"},
        {execution, "Routing_Components::Implementations::Dijkstra_for_Walk_to_Transit_Implementation"},
        {execution, "Routing_Components::Implementations::Dijkstra_for_Walking_Truncated_Implementation"},
        {execution, "Routing_Components::Implementations::Dijkstra_for_Driving_Implementation"},
        {execution, "Routing_Components::Implementations::Dijkstra_for_Heuristics_Implementation"},
        {data, "Movement_Plan_Components::Implementations::Movement_Plan_Implementation"},
        {data, "velmora::Graph_Pool_Implementation"},
        {data, "Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation"},
        {data, "Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation"},
        {execution, "Vehicle_Components::Implementations::TNC_Vehicle_Implementation"},
        {data, "TNC_Operator_Components::Implementations::TNC_Request_Implementation"},
        {data, "Person_Components::Implementations::PLOVAS_Destination_Choice_Option"},
        {data, "Person_Components::Implementations::Parking_Choice_Option_Implementation"},
        {data, "EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation"},
        {execution, "Activity_Components::Implementations::Basic_Activity_Plan_Implementation"},
        {execution, "Vehicle_Components::Implementations::Freight_Vehicle_Implementation"},
        {execution, "Activity_Components::Implementations::PLOVAS_Charge_Vehicle_Activity_Plan_Implementation"},
    };
    // After the model's components, the route windows' planner and searcher of this program.
    const std::vector<std::string> own = {
        "Routing_Components::Implementations::Route_Windows<Routing_Components::Implementations::Routing_"
        "Implementation<MasterType_IntegratedModel> >::Planner",
        "Routing_Components::Implementations::Route_Windows<Routing_Components::Implementations::Routing_"
        "Implementation<MasterType_IntegratedModel> >::Searcher",
    };
    // The counter is the highest id handed out, counting from 0, so it is one less than the number
    // of components. With 81 model entries and 2 own components, 83 names are expected and the
    // counter must be 82.
    ASSERT_EQ(velmora::__component_counter + 1, static_cast<int>(model.size() + own.size()));
    // The name table must hold exactly one name per id, with nothing extra past id 82.
    ASSERT_EQ(velmora::__component_names->size(), model.size() + own.size());
    // For each model id, both the name and the manager type must match the entry at the same
    // index.
    for (std::size_t id = 0; id < model.size(); ++id)
    {
        const std::string& registered = velmora::__component_names->at(id);
        // This is a prefix match through names() rather than equality, because a registered name
        // can carry template arguments after the class name. The id and the actual name are
        // streamed so that a failure shows which slot went wrong.
        EXPECT_TRUE(names(registered, model[id].name)) << id << ": " << registered;
        // The component object at the same id must report the manager code listed for it:
        // execution for agents, data for passive objects.
        EXPECT_EQ(velmora::__all_components->at(id)->Component_Manager_Type(), model[id].manager) << id;
    }
    // The own components are compared by their whole names, template arguments included. They sit
    // right after the model's entries, at model.size() + i.
    for (std::size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(velmora::__component_names->at(model.size() + i), own[i]);
}
} // namespace
