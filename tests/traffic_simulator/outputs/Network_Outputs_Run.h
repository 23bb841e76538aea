#pragma once
// The two-hour run of the empty test network with every network output switched on, shared by the tests
// that check its files: a 3 x 3 grid with a signal, an all-way stop and a two-way stop, run from a chosen
// second for a number of 6 s intervals with N workers, writing into a chosen folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"

namespace network_outputs
{
using Network_Components::Implementations::Network_Implementation;
using Network_Components::Implementations::Supply_Reader_Settings;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Link = Network_Implementation::Link;
using Traffic_Simulator::flow_settings;
namespace fs = std::filesystem;

inline std::vector<std::string> lines_of(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A summary line without its wall-clock and memory fields.
inline std::string summary_without_clock(const std::string& line)
{
    return std::regex_replace(line, std::regex(",[^,]*,[^,]*,([^,]*),[^,]*,([^,]*),$"), ",$1,$2,");
}

// What a run is asked to do.
struct Run_Request
{
    float start = 0;      // seconds of the day
    int intervals = 1200; // of 6 s: two hours
    int period_intervals = 0; // of the scenario's period, when it ends after the engine's last iteration
    bool time_dependent = false;
    fs::path historical; // result database of an earlier run: its ".h5" twin is read
    bool link_output = true;
    bool turn_output = true;
    int workers = 2;
};

// The network and scenario of one run, kept after the run for inspection; the world ends with it.
struct Finished_Run
{
    std::unique_ptr<Scenario> scenario;
    std::unique_ptr<Network_Implementation> network;
    ~Finished_Run()
    {
        network.reset();
        scenario.reset();
        velmora::World::Instance()->Terminate_Simulation();
    }
};

// The 3 x 3 grid (signal at node 5, all-way stop at node 2, two-way stop at node 4 with link 3 minor),
// 200 m links of one lane at 15 m/s, empty of vehicles.
class Network_Outputs : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        Traffic_Simulator::register_traffic_agents();
        Turn_Movement_Components::Types::configure_conflicting_matrix(false, true);
        folder = fs::temp_directory_path() / ("network_outputs_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto supply = velmora::test::grid_network(3, 3);
        supply.add_location(1, 1, 1);
        supply.add_signal({5, 30, 3, 2, 0});
        supply.add_all_way_stop(2);
        supply.add_two_way_stop(4, {3});
        db = velmora::test::write_supply_database(supply, folder / "grid-Supply.sqlite");
    }
    void TearDown() override
    {
        db.reset();
        flow_settings = {};
        Routable_Network_Implementation::_moe_data = {};
        Routable_Network_Implementation::_turn_moe_data = {};
        Routable_Network_Implementation::_link_id_to_moe_data.clear();
        Routable_Network_Implementation::_turn_id_to_moe_data.clear();
        fs::remove_all(folder);
    }

    // Runs the network from `run.start` for `run.intervals` intervals of 6 s (assignment intervals of 60 s)
    // with the outputs on, writing into `output`.
    std::unique_ptr<Finished_Run> simulate(const Run_Request& run, const fs::path& output)
    {
        fs::create_directories(output);
        const int workers = run.workers;
        auto finished = std::make_unique<Finished_Run>();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, run.intervals * 6 + 10);
        velmora::World::Instance()->Initialize_Simulation(configuration);

        finished->scenario = std::make_unique<Scenario>("");
        Scenario& scenario = *finished->scenario;
        scenario.simulation_interval_length_in_second = 6;
        scenario.num_simulation_intervals_per_assignment_interval = 10;
        const int period = run.period_intervals > 0 ? run.period_intervals : run.intervals;
        scenario.num_simulation_intervals = period;
        scenario.starting_time_hh_mm = run.start;
        scenario.ending_time_hh_mm = run.start + static_cast<float>(period * 6);
        scenario.traffic_scale_factor = 1.0;
        scenario.deflate_level = 1;
        scenario.restricted_lanes_link_id_offset = 1000;
        scenario.output_directory = output;
        scenario.database_name = "grid";
        scenario.output_link_moe_for_assignment_interval = run.link_output;
        scenario.output_turn_movement_moe_for_assignment_interval = run.turn_output;
        scenario.write_node_control_state = true;
        scenario.write_network_link_flow = true;
        scenario.write_network_link_turn_time = true;
        scenario.write_output_summary = true;
        scenario.output_network_moe_for_assignment_interval = true;
        scenario.time_dependent_routing = run.time_dependent;
        scenario.input_result_database_name = run.historical;
        velmora::Output_File_Switches switches;
        switches.write_node_control_state = switches.write_network_link_flow = true;
        switches.write_network_link_turn_time = switches.write_output_summary = true;
        switches.output_network_moe_for_assignment_interval = true;
        scenario.outputs.open_output_files(output, switches);

        flow_settings = {};
        flow_settings.num_simulation_intervals = period;
        flow_settings.simulation_start_time = run.start;
        flow_settings.simulation_end_time = scenario.ending_time_hh_mm;
        flow_settings.write_output_summary = true;
        flow_settings.time_dependent_routing = run.time_dependent;

        finished->network = std::make_unique<Network_Implementation>();
        Network_Implementation& network = *finished->network;
        network.scenario = &scenario;
        network.db_reader().read_network_data(db, Supply_Reader_Settings{});
        Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
            network, db);
        for (auto* intersection : network.intersections)
            intersection->_Initialize();
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(workers);
        routing.time_dependent_routing = run.time_dependent;
        routing.input_result_database_name = run.historical;
        network._simulation_initialize(routing);
        for (Link* link : network.links)
            link->_Initialize();
        velmora::World::Instance()->Start_Turning();
        EXPECT_EQ(network.run_finished, period == run.intervals);
        return finished;
    }

    fs::path folder;
    velmora::io::db_handle db;
};
} // namespace network_outputs
