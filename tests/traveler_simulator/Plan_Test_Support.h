#pragma once
// A small network of links to build plans on, and runtime errors compared by their message.
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace plan_test
{
using Link = Link_Components::Implementations::Link_Implementation;
using Link_Type = Link_Components::Types::Link_Type_Keys;
using Network = Network_Components::Implementations::Network_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Multimodal_Unit = Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation;

inline const bool registered = [] {
    velmora::Register_Component<Plan>();
    velmora::Register_Component<Unit>();
    velmora::Register_Component<Multimodal_Unit>();
    return true;
}();

class Plan_Test : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        testing::internal::CaptureStdout();
        plan = velmora::Allocate<Plan>();
    }
    void TearDown() override
    {
        if (plan != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        testing::internal::GetCapturedStdout();
    }

    // A link of the network; edge id 2 x id + dir. Links ending at the same node share its intersection.
    Link* add_link(std::int32_t id, std::int32_t dir, Link_Type type = Link_Components::Types::ARTERIAL,
                   float length = 100, float free_flow_time = 10, int downstream_node = 0)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->direction = dir;
        link->link_type = type;
        link->length = length;
        link->free_flow_travel_time = free_flow_time;
        while (static_cast<int>(nodes.size()) <= downstream_node)
            nodes.push_back(network.create_intersection());
        link->downstream_intersection = nodes[static_cast<std::size_t>(downstream_node)];
        network._add_link(link);
        return link;
    }

    static velmora::global_edge_id edge(std::uint64_t id) { return {0, id}; }

    static void expect_error(const std::function<void()>& call, const std::string& message)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for: " << message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: " + message);
        }
    }

    Network network;
    std::vector<Network::Intersection*> nodes;
    Plan* plan = nullptr;
};
} // namespace plan_test
