// The integrated model's component types: registered once, in the model's order, which gives their ids.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_router/Component_Registry.h"
#include "core/Execution_Component_Manager.h"

TEST(Component_Registry, TypesAreRegisteredOnceInTheModelsOrder)
{
    Batch_Router_Components::Register_Integrated_Model_Components();
    Batch_Router_Components::Register_Integrated_Model_Components();
    const std::vector<std::string> expected = {
        "Traffic_Simulator::Network_Agent",
        "Demand_Components::Implementations::Demand_Implementation",
        "Batch_Router_Components::Implementations::Routed_Trip_Implementation<MasterType_IntegratedModel>",
        "Activity_Components::Implementations::PLOVAS_Activity_Plan_Implementation<MasterType_IntegratedModel>",
        "Activity_Components::Implementations::PLOVAS_Routine_Activity_Plan_Implementation<MasterType_IntegratedModel>",
        "Activity_Components::Implementations::PLOVAS_At_Home_Activity_Plan_Implementation<MasterType_IntegratedModel>",
        "Routing_Components::Implementations::Routing_Implementation<MasterType_IntegratedModel>",
        "Person_Components::Implementations::Person_Implementation<MasterType_IntegratedModel>",
        "Person_Components::Implementations::Person_Mover_Implementation<MasterType_IntegratedModel>",
        "TNC_Operator_Components::Implementations::TNC_Strategy_Worker_Implementation<MasterType_IntegratedModel>",
        "Freight_Components::Implementations::Truck_Tour_Generation_Implementation",
        "Freight_Components::Implementations::ALNS_Implementation",
        "Traffic_Simulator::Link_Agent",
        "Traffic_Simulator::Intersection_Agent",
        "Traffic_Simulator::Intersection_Control_Agent",
        "Zone_Components::Implementations::Zone_Implementation",
        "Activity_Location_Components::Implementations::Activity_Location_Implementation",
        "Parking_Components::Implementations::Parking_Implementation",
        "Routing_Components::Implementations::Routable_Network_Implementation",
        "Movement_Plan_Components::Implementations::Movement_Plan_Implementation",
        "velmora::Graph_Pool_Implementation",
        "Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation",
        "Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation",
        "Vehicle_Components::Implementations::TNC_Vehicle_Implementation<MasterType_IntegratedModel>",
        "TNC_Operator_Components::Implementations::TNC_Request_Implementation<MasterType_IntegratedModel>",
        "Person_Components::Implementations::PLOVAS_Destination_Choice_Option<MasterType_IntegratedModel>",
        "Person_Components::Implementations::Parking_Choice_Option_Implementation<MasterType_IntegratedModel>",
        "Activity_Components::Implementations::Basic_Activity_Plan_Implementation<MasterType_IntegratedModel, void>",
        "Vehicle_Components::Implementations::Freight_Vehicle_Implementation",
        "Activity_Components::Implementations::PLOVAS_Charge_Vehicle_Activity_Plan_Implementation<MasterType_IntegratedModel>",
        "Transit_Agency_Components::Implementations::Transit_Agency_Implementation",
        "Transit_Agency_Components::Implementations::Transit_Zone_Implementation",
        "Transit_Route_Components::Implementations::Transit_Route_Implementation",
        "Transit_Agency_Components::Implementations::Transit_Fare_Implementation",
        "Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation",
        "Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation",
        "Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation",
        "Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Event_Implementation",
        "Fleet_Components::Implementations::Transit_Fleet_Implementation",
        "Fleet_Components::Implementations::Transit_Fleet_Vehicle_Chooser_Implementation",
        "Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation",
        "EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation",
        "Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation",
        "Network_Skimming_Components::Implementations::Skim_Table_Implementation",
        "Network_Skimming_Components::Implementations::LOS_Value_Implementation",
        "Network_Skimming_Components::Implementations::Transit_LOS_Value_Implementation",
        "Routing_Components::Implementations::Driving_Tree_Truncated_Implementation",
        "Routing_Components::Implementations::Dijkstra_for_Unparking_Implementation",
        "Routing_Components::Implementations::Dijkstra_for_Walk_to_Transit_Implementation",
        "Routing_Components::Implementations::Dijkstra_for_Walking_Truncated_Implementation",
        "Routing_Components::Implementations::Dijkstra_for_Driving_Implementation",
        "Routing_Components::Implementations::Dijkstra_for_Heuristics_Implementation",
        "Routing_Components::Implementations::Skim_Routing_Implementation",
        "Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation",
        "Fleet_Components::Implementations::Micromobility_Fleet_Implementation",
        "Network_Skimming_Components::Implementations::Skim_Table_Updater_Implementation",
        "Network_Event_Components::Implementations::Network_Event_Manager_Implementation",
        "Traffic_Management_Center_Components::Implementations::Simple_TMC",
        "Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation",
        "Analyze_Link_Group_Components::Implementations::Analyze_Link_Group_Implementation",
        "Network_Event_Components::Implementations::Base_Network_Event<void>",
        "Network_Event_Components::Implementations::Weather_Network_Event",
        "Network_Event_Components::Implementations::Accident_Network_Event",
        "Network_Event_Components::Implementations::Congestion_Network_Event",
        "Network_Event_Components::Implementations::Lane_Closure_Network_Event",
        "Variable_Message_Sign_Components::Implementations::Variable_Word_Sign",
        "Variable_Message_Sign_Components::Implementations::Variable_Speed_Sign",
        "Advisory_Radio_Components::Implementations::Highway_Advisory_Radio",
        "Routing_Components::Implementations::Route_Windows<Routing_Components::Implementations::Routing_"
        "Implementation<MasterType_IntegratedModel> >::Planner",
        "Routing_Components::Implementations::Route_Windows<Routing_Components::Implementations::Routing_"
        "Implementation<MasterType_IntegratedModel> >::Searcher",
    };
    ASSERT_EQ(velmora::__component_counter + 1, static_cast<int>(expected.size()));
    for (std::size_t id = 0; id < expected.size(); ++id)
        EXPECT_EQ(velmora::__component_names->at(id).rfind(expected[id], 0), 0u) << id << ": " << velmora::__component_names->at(id);
}
