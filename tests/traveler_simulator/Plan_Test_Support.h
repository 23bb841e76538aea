/*
 * Each plan test gets a fresh test logger, has stdout captured and allocates one movement plan in
 * SetUp; TearDown releases that plan and then ends the capture, discarding the output. Links are
 * added to the fixture's own network with a chosen downstream node, and intersections are created
 * on demand. The helper to_series turns rows of edge data into the parallel per-edge vectors of a
 * multimodal path series. The plan and trajectory unit components are registered once, during
 * static initialization.
 */
#pragma once
// A small network of links to build plans on, multimodal search answers, and runtime errors compared by
// their message.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "routing/Routing_Model_Parameters.h"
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

using Series = Movement_Plan_Components::Types::Multimodal_Path_Series;
using Trip = Series::Transit_Trip;

// One edge of a search answer; the series not named here are 0.
struct Edge_Row
{
    std::uint64_t edge;
    float cost, time, arrival;
    std::int32_t seq;
    Trip* trip;
    std::int32_t wait_count;
    float transfer_penalty, walk, bike, bus_wait, bus_ivt, money;
    std::int32_t status;
};

inline Series to_series(const std::vector<Edge_Row>& rows)
{
    Series s;
    for (const Edge_Row& r : rows)
    {
        // Every path entry uses graph 0, as edge() does. Each out_ vector gets exactly one push
        // per row, so all of them stay as long as path.
        s.path.push_back({0, r.edge});
        s.out_cost.push_back(r.cost);
        // The link type column is WALK for every row, whatever the edge.
        s.out_type.push_back(Link_Components::Types::WALK);
        s.out_trip.push_back(r.trip);
        s.out_seq.push_back(r.seq);
        s.out_time.push_back(r.time);
        s.out_arr_time.push_back(r.arrival);
        s.out_bus_wait_time.push_back(r.bus_wait);
        s.out_rail_wait_time.push_back(0);
        s.out_comm_rail_wait_time.push_back(0);
        s.out_walk_time.push_back(r.walk);
        s.out_bike_time.push_back(r.bike);
        s.out_bus_ivt_time.push_back(r.bus_ivt);
        s.out_rail_ivt_time.push_back(0);
        s.out_comm_rail_ivt_time.push_back(0);
        s.out_car_time.push_back(0);
        s.out_wait_count.push_back(r.wait_count);
        s.out_transfer_pen.push_back(r.transfer_penalty);
        s.out_standing_pen.push_back(0);
        s.out_capacity_pen.push_back(0);
        s.out_status.push_back(r.status);
        s.out_tnc_leg.push_back(0);
        s.out_tnc_wait.push_back(0);
        s.out_monetary_cost.push_back(r.money);
    }
    return s;
}

// Being an inline variable, this lambda runs once per program even when several test files include
// the header.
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
        // Stdout stays captured from here until TearDown reads it, so plan dumps do not reach the
        // console; reading it also ends the capture before the next test starts one.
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
        // Intersections are created up to the requested index. For example, downstream_node 2 on a
        // fresh fixture creates nodes 0, 1 and 2, and the link ends at node 2.
        while (static_cast<int>(nodes.size()) <= downstream_node)
            nodes.push_back(network.create_intersection());
        link->downstream_intersection = nodes[static_cast<std::size_t>(downstream_node)];
        network._add_link(link);
        return link;
    }

    // Builds an edge on graph 0; following add_link's rule, link 3 in direction 0 is edge(6).
    static velmora::global_edge_id edge(std::uint64_t id) { return {0, id}; }

    static void expect_error(const std::function<void()>& call, const std::string& message)
    {
        try
        {
            call();
            // Reaching this line means the call returned normally, which fails the test without
            // stopping it.
            ADD_FAILURE() << "no error for: " << message;
        }
        catch (const std::runtime_error& e)
        {
            // The error text must be the fixed prefix followed by the exact message. Any exception
            // that is not a std::runtime_error passes out of the helper.
            EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: " + message);
        }
    }

    Network network;
    std::vector<Network::Intersection*> nodes;
    Plan* plan = nullptr;
};
} // namespace plan_test
