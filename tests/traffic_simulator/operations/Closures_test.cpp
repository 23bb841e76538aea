// Closed links and prohibited turns on the test grid: what every worker's routing copy holds at the
// assignment-interval ends while they are closed and after they reopen, and a link overridden to no lanes on
// a signalised approach, whose measures and output files must stay numbers.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "repository/HDF5_Read_Write.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
using Static_Edge = Routing_Components::Types::static_attributes;
using Traffic_Simulator::flow_settings;
namespace fs = std::filesystem;

// The grid's nodes (200 m apart, one-lane links):   7 8 9
//                                                    4 5 6
//                                                    1 2 3
// Link 3 runs 4 -> 5 (direction 0), the approach from the west into the signal at node 5; link 7 runs 1 -> 4
// and link 4 runs 5 -> 6, so the shortest route from link 7 to link 4 takes link 3.
constexpr int approach = 3;

velmora::io::Link_Overrides lanes_override(int id, int lanes, int from_time)
{
    return velmora::test::link_override(id, approach, "lanes_ab", lanes, from_time);
}

struct Run_Request
{
    std::vector<velmora::io::Link_Overrides> overrides;
    int workers = 2;
    int intervals = 30; // of 6 s: three assignment intervals of 60 s
    bool prohibit_turn = false; // a turn out of link 7, not into link 3, is prohibited from the start
    bool outputs = false;       // HDF5 measures and CSV files into the output folder
};

// One turn cost of one routing copy, by the inbound link's uuid and the turn's place in its outbound list.
float copy_turn_cost(const Routable_Network_Implementation& copy, const Link& link, std::size_t turn)
{
    const auto* edge = copy._graph_pool->Get_Edge<Static_Edge>(
        {Routable_Network_Implementation::_static_network_graph_id, static_cast<std::uint64_t>(link.uuid)});
    std::vector<float> costs;
    velmora::for_each_connection_group(*const_cast<Static_Edge*>(edge), [&](auto& group) {
        for (const auto& entry : group) costs.push_back(entry._attributes._turn_penalty);
    });
    return costs.at(turn);
}

// The links of the copy's fastest road route from one link to another.
std::vector<std::uint64_t> route(const Routable_Network_Implementation& copy, const Link& from, const Link& to)
{
    velmora::Routable_Agent_Implementation agent;
    std::vector<std::uint32_t> origins{static_cast<std::uint32_t>(from.uuid)};
    std::vector<std::uint32_t> destinations{static_cast<std::uint32_t>(to.uuid)};
    std::vector<velmora::global_edge_id> path;
    std::vector<float> times;
    float money = -1;
    copy._compute_static_network_path(agent, origins, {0.0f}, destinations, {}, Vehicle_Components::Types::SOV, path,
                                      times, money);
    std::vector<std::uint64_t> links;
    for (const auto& id : path) links.push_back(id.edge_id);
    return links;
}

class Closures : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        Traffic_Simulator::register_traffic_agents();
        Turn_Movement_Components::Types::configure_conflicting_matrix(false, true);
        folder = fs::temp_directory_path() / ("closures_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    // Runs the grid (signal at node 5, all-way stop at 2, two-way stop at 4) empty of vehicles with the given
    // overrides; `check` sees the network after the run, before it goes.
    void run(const Run_Request& request, const std::function<void(Network_Implementation&)>& check)
    {
        auto supply = velmora::test::grid_network(3, 3);
        supply.add_location(1, 1, 1);
        supply.add_signal({5, 30, 3, 2, 0});
        supply.add_all_way_stop(2);
        supply.add_two_way_stop(4, {3});
        supply.link_overrides = request.overrides;
        auto db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");

        const int seconds = request.intervals * 6;
        auto configuration = velmora::Simulation_Configuration::Standard(request.workers, seconds + 10);
        velmora::World::Instance()->Initialize_Simulation(configuration);

        Scenario scenario("");
        scenario.simulation_interval_length_in_second = 6;
        scenario.num_simulation_intervals_per_assignment_interval = 10;
        scenario.num_simulation_intervals = request.intervals;
        scenario.ending_time_hh_mm = static_cast<float>(seconds);
        scenario.traffic_scale_factor = 1.0;
        scenario.deflate_level = 1;
        scenario.output_directory = folder;
        scenario.database_name = "grid";
        if (request.outputs)
        {
            scenario.output_link_moe_for_assignment_interval = true;
            scenario.output_turn_movement_moe_for_assignment_interval = true;
            scenario.output_network_moe_for_assignment_interval = true;
            scenario.write_node_control_state = scenario.write_network_link_flow = true;
            scenario.write_network_link_turn_time = scenario.write_output_summary = true;
            velmora::Output_File_Switches switches;
            switches.write_node_control_state = switches.write_network_link_flow = true;
            switches.write_network_link_turn_time = switches.write_output_summary = true;
            switches.output_network_moe_for_assignment_interval = true;
            scenario.outputs.open_output_files(folder, switches);
        }

        flow_settings = {};
        flow_settings.num_simulation_intervals = request.intervals;
        flow_settings.simulation_end_time = static_cast<float>(seconds);
        flow_settings.write_output_summary = request.outputs;

        auto network = std::make_unique<Network_Implementation>();
        network->scenario = &scenario;
        network->db_reader().read_network_data(db, Supply_Reader_Settings{});
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(*network, db);
        if (request.prohibit_turn) prohibited_turn(*network)->movement_rule = 0;
        for (auto* intersection : network->intersections) intersection->_Initialize();
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(request.workers);
        network->_simulation_initialize(routing);
        for (Link* road : network->links) road->_Initialize();
        velmora::World::Instance()->Start_Turning();
        EXPECT_TRUE(network->run_finished);
        EXPECT_EQ(network->routable_networks.size(), std::size_t(request.workers));
        check(*network);
        // The network's zones live in the engine's blocks: it goes first.
        network.reset();
        db.reset();
        velmora::World::Instance()->Terminate_Simulation();
    }

    static Link* link(Network_Implementation& network, int id, int direction = 0)
    {
        return network.get_link_ptr({static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(direction)});
    }
    // The first turn out of link 7 (1 -> 4) that does not enter link 3.
    static Movement* prohibited_turn(Network_Implementation& network)
    {
        for (Movement* turn : link(network, 7)->outbound_turn_movements)
            if (turn->outbound_link != link(network, approach)) return turn;
        return nullptr;
    }

    fs::path folder;
};

// Every copy's turn costs: closed turns hold the largest float, every other turn its measured cost.
void expect_copies_close_exactly(const Network_Implementation& network, const std::function<bool(const Movement*)>& closed)
{
    for (const auto* copy : network.routable_networks)
        for (const Link* road : network.links)
            for (std::size_t j = 0; j < road->outbound_turn_movements.size(); ++j)
            {
                const Movement* turn = road->outbound_turn_movements[j];
                const float cost = copy_turn_cost(*copy, *road, j);
                const float expected = closed(turn) ? FLT_MAX : turn->avg_link_turn_time - road->free_flow_travel_time;
                EXPECT_EQ(cost, expected) << "turn " << turn->uuid;
            }
}

class Closures_By_Workers : public Closures, public testing::WithParamInterface<int>
{
};

// Link 3 loses its lane at 30 s (applied in the interval ending at 35 s): at the ends of all three assignment
// intervals after it, every turn into and out of it stays closed in every copy, and routes go around it. A
// prohibited turn is closed in every copy from the first end on, with its own penalty of 9999999.
TEST_P(Closures_By_Workers, ClosedLinkAndProhibitedTurnStayClosedInEveryRoutingCopy)
{
    Run_Request request;
    request.workers = GetParam();
    request.overrides = {lanes_override(1, 0, 30)};
    request.prohibit_turn = true;
    run(request, [&](Network_Implementation& network) {
        Link* closed = link(network, approach);
        const Movement* prohibited = prohibited_turn(network);
        ASSERT_NE(prohibited, nullptr);
        ASSERT_EQ(closed->num_lanes, 0);
        ASSERT_FALSE(closed->inbound_turn_movements.empty());
        ASSERT_FALSE(closed->outbound_turn_movements.empty());
        expect_copies_close_exactly(network, [&](const Movement* turn) {
            return turn == prohibited || turn->inbound_link == closed || turn->outbound_link == closed;
        });
        for (const Movement* turn : closed->inbound_turn_movements) EXPECT_EQ(turn->avg_turn_penalty, FLT_MAX);
        for (const Movement* turn : closed->outbound_turn_movements) EXPECT_EQ(turn->avg_turn_penalty, FLT_MAX);
        EXPECT_EQ(prohibited->avg_turn_penalty, 9999999.0f);

        const Link& from = *link(network, 10, 1); // 7 -> 4
        const Link& to = *link(network, 4);       // 5 -> 6
        for (const auto* copy : network.routable_networks)
        {
            const auto path = route(*copy, from, to);
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(path.front(), std::uint64_t(from.uuid));
            EXPECT_EQ(path.back(), std::uint64_t(to.uuid));
            for (const auto id : path) EXPECT_NE(id, std::uint64_t(closed->uuid));
        }
    });
}

// Reopened at 70 s (in the interval ending at 77 s): the copies hold measured costs again from the end at
// 120 s, and the route takes the link again.
TEST_P(Closures_By_Workers, ReopenedLinkIsRoutableAgain)
{
    Run_Request request;
    request.workers = GetParam();
    request.overrides = {lanes_override(1, 0, 30), lanes_override(2, 1, 70)};
    run(request, [&](Network_Implementation& network) {
        Link* reopened = link(network, approach);
        ASSERT_EQ(reopened->num_lanes, 1);
        expect_copies_close_exactly(network, [](const Movement*) { return false; });
        for (const Movement* turn : reopened->inbound_turn_movements) EXPECT_LT(turn->avg_turn_penalty, 600.0f);
        const Link& from = *link(network, 10, 1);
        const Link& to = *link(network, 4);
        for (const auto* copy : network.routable_networks)
        {
            const auto path = route(*copy, from, to);
            EXPECT_EQ(path, (std::vector<std::uint64_t>{std::uint64_t(from.uuid), std::uint64_t(reopened->uuid),
                                                        std::uint64_t(to.uuid)}));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, Closures_By_Workers, testing::Values(1, 4));

// The closing and reopening of a link's turns, as overrides and network events call it: a turn whose other
// link has no lanes, or that is prohibited, stays closed when this link reopens.
TEST_F(Closures, SetLanesClosesAndReopensTheTurnsThatHaveNoOtherReasonToBeClosed)
{
    run(Run_Request{{}, 1, 1}, [&](Network_Implementation& network) {
        Link* a = link(network, approach);
        Link* b = link(network, 4); // 5 -> 6, after a
        Movement* a_to_b = nullptr;
        for (Movement* turn : a->outbound_turn_movements)
            if (turn->outbound_link == b) a_to_b = turn;
        ASSERT_NE(a_to_b, nullptr);
        Movement* other = a->outbound_turn_movements.front() == a_to_b ? a->outbound_turn_movements.back()
                                                                        : a->outbound_turn_movements.front();
        ASSERT_NE(other, a_to_b);

        a->_set_lanes(0);
        b->_set_lanes(0);
        other->movement_rule = 0;
        for (const Movement* turn : a->outbound_turn_movements) EXPECT_EQ(turn->avg_turn_penalty, FLT_MAX);
        a->_set_lanes(2);
        EXPECT_EQ(a->num_lanes, 2);
        EXPECT_EQ(a_to_b->avg_turn_penalty, FLT_MAX); // b has no lanes yet
        EXPECT_EQ(other->avg_turn_penalty, 9999999.0f);
        for (const Movement* turn : a->inbound_turn_movements) EXPECT_EQ(turn->avg_turn_penalty, 0.0f);
        b->_set_lanes(1);
        EXPECT_EQ(a_to_b->avg_turn_penalty, 0.0f);
        // A change between lane counts leaves the turns alone.
        a_to_b->avg_turn_penalty = 12;
        a->_set_lanes(3);
        EXPECT_EQ(a_to_b->avg_turn_penalty, 12.0f);
    });
}

// ---- a link overridden to no lanes on a signalised approach --------------------------------------------

std::vector<std::string> lines_of(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// Every number of a CSV file is finite (except in the column `skipped`) and, in the named columns, not negative.
void expect_finite_csv(const fs::path& file, const std::vector<std::string>& non_negative, const std::string& skipped = {})
{
    const auto lines = lines_of(file);
    ASSERT_GT(lines.size(), 1u) << file;
    const auto header = fields_of(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const auto fields = fields_of(lines[i]);
        for (std::size_t c = 0; c < fields.size(); ++c)
        {
            char* end = nullptr;
            const double value = std::strtod(fields[c].c_str(), &end);
            if (end == fields[c].c_str() || *end != '\0') continue; // not a number, such as a clock
            const std::string column = c < header.size() ? header[c] : "?";
            if (column == skipped) continue;
            EXPECT_TRUE(std::isfinite(value)) << file.filename() << " line " << i << " " << column << "=" << fields[c];
            for (const auto& name : non_negative)
                if (column == name)
                {
                    EXPECT_GE(value, 0.0) << file.filename() << " line " << i << " " << column;
                }
        }
    }
}

// The approach's turning movements must not divide its capacity of 0 by its 0 lanes: the NaN would become
// -2147483648 transferred vehicles and -2.1e9 flows and volumes in the measures and the files.
TEST_F(Closures, NoLanesOnASignalisedApproachTransferNothingAndEveryOutputStaysFinite)
{
    Run_Request request;
    request.overrides = {lanes_override(1, 0, 30)};
    request.outputs = true;
    request.intervals = 20;
    run(request, [&](Network_Implementation& network) {
        const Link* closed = link(network, approach);
        ASSERT_EQ(closed->num_lanes, 0);
        ASSERT_TRUE(closed->downstream_is_signalized);
        for (const Movement* turn : closed->outbound_turn_movements)
        {
            EXPECT_EQ(turn->movement_capacity, 0.0f) << turn->uuid;
            EXPECT_EQ(turn->movement_flow, 0.0f) << turn->uuid;
            EXPECT_EQ(turn->num_transferred_vehicles, 0) << turn->uuid;
            EXPECT_EQ(turn->priority_credit, 0.0f) << turn->uuid;
        }
        for (const Link* road : network.links)
        {
            const auto& moe = road->link_moe_data;
            for (const float value : {moe.link_in_flow_rate, moe.link_out_flow_rate, moe.link_density,
                                      moe.link_density_ratio, moe.link_in_volume, moe.link_out_volume,
                                      moe.link_speed, moe.link_travel_time})
                EXPECT_TRUE(std::isfinite(value)) << road->uuid;
            EXPECT_GE(moe.link_in_volume, 0.0f) << road->uuid;
        }
    });

    namespace HDF5 = velmora::HDF5_Read_Write;
    velmora::h5::File file(folder / "grid-Result.h5", velmora::h5::Open_Mode::Read_Only);
    for (const char* name : {"link_travel_time", "link_queue_length", "link_travel_delay", "link_speed",
                             "link_density", "link_in_flow_rate", "link_out_flow_rate", "link_in_volume",
                             "link_out_volume", "link_speed_ratio", "link_in_flow_ratio", "link_out_flow_ratio",
                             "link_density_ratio", "link_travel_time_ratio", "num_vehicles_in_link"})
        for (const float value : HDF5::Read_Matrix_Into_Array<float>(file, "link_moe", name))
            EXPECT_TRUE(std::isfinite(value)) << name;
    for (const char* name : {"turn_penalty", "inbound_turn_travel_time", "outbound_turn_travel_time",
                             "turn_flow_rate", "total_delay_interval"})
        for (const float value : HDF5::Read_Matrix_Into_Array<float>(file, "turn_moe", name))
            EXPECT_TRUE(std::isfinite(value)) << name;
    for (const float value : HDF5::Read_Matrix_Into_Array<float>(file, "turn_moe", "turn_flow_rate"))
        EXPECT_GE(value, 0.0f);
    file.close();

    expect_finite_csv(folder / "network_link_turn_time.csv",
                      {"capacity", "demand", "flow", "transfered_veicles", "inbound_link_supply"});
    expect_finite_csv(folder / "network_link_flow.csv", {});
    expect_finite_csv(folder / "moe_network.csv", {"avg_link_in_volume", "avg_link_out_volume"});
    // The summary's last column is the relative gap of travel times, 0 / 0 without trips.
    expect_finite_csv(folder / "summary.csv", {}, "physical_memory_percentage");
}
} // namespace
