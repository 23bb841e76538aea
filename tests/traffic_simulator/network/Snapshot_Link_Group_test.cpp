// The routing snapshot file and the link groups: reading both input files, each group's CSV file and rows, and
// both readers called by the network's preparation when the scenario asks.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/World.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace
{
using Network_Components::Implementations::Network_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Link = Network_Implementation::Link;
namespace Link_Types = Link_Components::Types;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const char* const snapshot_header = "time\t maximum_free_flow_speed\n"
                                    "inbound_link_uuid\t inbound_link_dbid\t inbound_link_direction\t "
                                    "inbound_link_travel_time\t number_of_movements\n"
                                    "movement_uuid\t movement_forward_link_turn_travel_time\n";

const char* const group_header =
    "clock,time,link,dbid,direction,unode,dnode,link_type,travel_time_in_min,travel_time_sd_in_min,"
    "travel_delay_in_min,travel_delay_sd_in_min,queue_length,speed_in_mph,density_in_vpmpl,in_flow_rate_in_vphpl,"
    "out_flow_rate_in_vphpl,in_volume,out_volume,travel_time_ratio,speed_ratio,density_ratio,in_flow_ratio,"
    "out_flow_ratio,vht,vmt";

// A file's text, the line that cannot be right and what the refusal says of it.
struct Refusal
{
    const char* text;
    int line;
    const char* what;
};

// Links 12 (both directions, between nodes 3 and 4) and 5 (one direction); the scenario's files in a folder of
// the test's own.
class Snapshots_And_Groups : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        Traffic_Simulator::flow_settings = {};
        folder = fs::temp_directory_path() / ("snapshot_link_group_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "output");
        scenario.output_directory = folder / "output";
        network.scenario = &scenario;
        Network_Implementation::Intersection* a = node(3);
        Network_Implementation::Intersection* b = node(4);
        add_link(12, 0, a, b);
        add_link(12, 1, b, a);
        add_link(5, 0, b, a);
    }
    void TearDown() override
    {
        if (world_started) velmora::World::Instance()->Terminate_Simulation();
        Traffic_Simulator::flow_settings = {};
        fs::remove_all(folder);
        Runtime_Errors::TearDown();
    }

    Network_Implementation::Intersection* node(int id)
    {
        auto* intersection = network.create_intersection();
        intersection->uuid = id;
        network.add_intersection(intersection);
        return intersection;
    }

    Link* add_link(int id, int direction, Network_Implementation::Intersection* from,
                   Network_Implementation::Intersection* to)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->direction = direction;
        link->link_type = Link_Types::ARTERIAL;
        link->num_lanes = link->initial_num_lanes = 1;
        link->length = 400;
        link->speed_limit = link->initial_speed_limit = 30;
        link->_set_traffic_parameters(0.5f, 0.124f, 13.4f);
        link->upstream_intersection = from;
        link->downstream_intersection = to;
        network._add_link(link);
        return link;
    }

    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path file = folder / name;
        std::ofstream(file) << text;
        return file;
    }

    void read_snapshots(const std::string& body)
    {
        scenario.input_network_snapshots_file_path_name = write("snapshots", snapshot_header + body);
        scenario.outputs.input_network_snapshots_file.open(scenario.input_network_snapshots_file_path_name);
        network._read_snapshots();
    }

    void read_groups(const std::string& text)
    {
        scenario.analyze_link_groups_file_path_name = write("groups", text);
        scenario.outputs.analyze_link_groups_file.open(scenario.analyze_link_groups_file_path_name);
        network._read_analyze_link_groups();
    }

    // The message of a refusal of the file named in the test's folder.
    std::string refusal(const char* kind, const char* name, const Refusal& c) const
    {
        std::ostringstream message;
        message << kind << " " << folder / name << ", line " << c.line << ": " << c.what;
        return message.str();
    }

    std::vector<std::string> group_links(std::size_t group) const
    {
        std::vector<std::string> names;
        for (const Link* link : network.analyze_link_groups.at(group)->links)
            names.push_back(std::to_string(link->dbid) + "/" + std::to_string(link->direction));
        return names;
    }

    fs::path folder;
    Scenario scenario{""};
    Network_Implementation network;
    bool world_started = false;
};

// ---- snapshots -----------------------------------------------------------------------------------------

struct Snapshot_Case
{
    const char* name;
    const char* body; // after the three header lines
    std::vector<std::int32_t> times;
    std::size_t format_wrong; // "snapshot file format wrong" lines logged
    const char* warning;      // a WARN that must be logged, or ""
};

class Snapshot_Reading : public Snapshots_And_Groups, public testing::WithParamInterface<Snapshot_Case>
{
};

TEST_P(Snapshot_Reading, TimesOfTheBlocksRead)
{
    const Snapshot_Case& c = GetParam();
    traffic_test::Log_Capture log;
    read_snapshots(c.body);
    EXPECT_EQ(network.snapshot_times, c.times);
    const std::string text = log.text();
    EXPECT_NE(text.find("INFO reading snapshots\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "INFO snapshot file format wrong\n"), c.format_wrong);
    if (*c.warning != '\0') EXPECT_NE(text.find(std::string("WARN ") + c.warning), std::string::npos) << text;
    else EXPECT_EQ(text.find("WARN"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Snapshot_Reading,
    testing::Values(
        Snapshot_Case{"OneBlock", "100 20.5\n24 12 0 12.5 1\n7 4.5\n25 12 1 10 1\n8 3", {100}, 0, ""},
        Snapshot_Case{"TwoBlocks",
                      "100 20.5\n24 12 0 12.5 1\n7 4.5\n200,20.5\n25,12,1,10,1\n8,3", {100, 200}, 0, ""},
        Snapshot_Case{"ThreeTokenLineIsSkipped", "100 20.5\n1 2 3\n24 12 0 12.5 1\n7 4.5\n200 20.5", {100, 200},
                      1, ""},
        Snapshot_Case{"TrailingLineBreakReadsOneEmptyLine", "100 20.5\n24 12 0 12.5 1\n7 4.5\n", {100}, 1, ""},
        // The unknown link's movement line goes with it: read as a line of its own it would open a block 8.
        Snapshot_Case{"UnknownLinkIsSkippedWithItsMovements", "100 20.5\n198 99 0 12.5 1\n8 3\n25 12 1 10 1\n9 3",
                      {100}, 0, "snapshot file: no link with id 99 and direction 0 in the network"},
        Snapshot_Case{"NoTimeLineGivesNoTime", "24 12 0 12.5 0", {}, 0, ""},
        Snapshot_Case{"NoMovementLines", "100 20.5\n24 12 0 12.5 0\n200 1", {100, 200}, 0, ""},
        Snapshot_Case{"ZeroTimesAndExtraMovementWords", "0 0\n24 12 0 0 1\n7 0 extra", {0}, 0, ""}),
    [](const testing::TestParamInfo<Snapshot_Case>& info) { return std::string(info.param.name); });

TEST_F(Snapshots_And_Groups, SnapshotFileNotOpenStopsTheReading)
{
    expect_error([&] { network._read_snapshots(); }, "Cannot open snapshots file");
}

// The first line that cannot be right stops the reading, once, naming the file, the line and the field; a count
// of movement lines is bounded by the lines left, so a huge one neither reads past the end nor logs per line.
TEST_F(Snapshots_And_Groups, SnapshotLineThatCannotBeRightStopsTheReading)
{
    const Refusal cases[] = { // the texts after the three header lines
        {"100 20.5\n24 12 0 12.5 2\n7 4.5", 5, "number_of_movements 2 is more than the lines left in the file (1)"},
        {"100 20.5\n24 12 0 12.5 -1", 5, "number_of_movements -1 is below 0"},
        {"noon 20.5", 4, "time \"noon\" is not an integer"},
        {"100 fast", 4, "maximum_free_flow_speed \"fast\" is not a number"},
        {"99999999999 20.5", 4, "time 99999999999 is above 2147483647"},
        {"100 20.5\n99999999999 12 0 12.5 0", 5, "inbound_link_uuid 99999999999 is above 2147483647"},
        {"100 20.5\n24 12 zero 12.5 0", 5, "inbound_link_direction \"zero\" is not an integer"},
        {"100 20.5\n24 99999999999 0 12.5 0", 5, "inbound_link_dbid 99999999999 is above 2147483647"},
        {"100 20.5\n24 12 0 nan 0", 5, "inbound_link_travel_time \"nan\" is not a number"},
        {"100 20.5\n24 12 0 12.5 1.5", 5, "number_of_movements \"1.5\" is not an integer"},
        {"100 20.5\n24 12 0 12.5 1\n7x 4.5", 6, "movement_uuid \"7x\" is not an integer"},
        {"100 20.5\n24 12 0 12.5 1\n7 1e99", 6, "movement_forward_link_turn_travel_time \"1e99\" is not a number"},
        {"100 20.5\n24 12 0 12.5 2000000000\n7 4.5\n", 5,
         "number_of_movements 2000000000 is more than the lines left in the file (2)"},
        {"-100 20.5", 4, "time -100 is below 0"},
        {"100 -20.5", 4, "maximum_free_flow_speed -20.5 is below 0"},
        {"100 20.5\n24 -12 0 12.5 0", 5, "inbound_link_dbid -12 is below 0"},
        {"100 20.5\n24 12 2 12.5 0", 5, "inbound_link_direction 2 is above 1"},
        {"100 20.5\n24 12 0 -12.5 0", 5, "inbound_link_travel_time -12.5 is below 0"},
        // A movement line must hold both values, also the one of a link the network lacks.
        {"100 20.5\n24 12 0 12.5 2\n7\n8 3\n200 1", 6, "movement_forward_link_turn_travel_time is missing"},
        {"100 20.5\n198 99 0 12.5 1\n\n200 1", 6, "movement_uuid is missing"},
        {"100 20.5\n24 12 0 12.5 1\n", 6, "movement_uuid is missing"},
        {"100 20.5\n24 12 0 12.5 1\n7 -4.5", 6, "movement_forward_link_turn_travel_time -4.5 is below 0"},
    };
    for (const Refusal& c : cases)
    {
        scenario.outputs.input_network_snapshots_file.close();
        network.snapshot_times.clear();
        traffic_test::Log_Capture log;
        expect_error([&] { read_snapshots(c.text); }, refusal("Snapshot file", "snapshots", c));
        EXPECT_EQ(count_of(log.text(), "snapshot file format wrong"), 0u) << c.text;
    }
}

// The reader counts the lines before it reads them: a file it cannot read again from its start (a pipe) stops
// the reading instead of giving no line.
TEST_F(Snapshots_And_Groups, SnapshotFileThroughAPipeStopsTheReading)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text = std::string(snapshot_header) + "100 20.5\n";
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const fs::path pipe = "/proc/self/fd/" + std::to_string(ends[0]);
    scenario.input_network_snapshots_file_path_name = pipe;
    scenario.outputs.input_network_snapshots_file.open(pipe);
    ::close(ends[1]);
    ::close(ends[0]);
    ASSERT_TRUE(scenario.outputs.input_network_snapshots_file.is_open());
    std::ostringstream message;
    message << "Snapshot file " << pipe << " cannot be read from its start: it must be a regular file";
    expect_error([&] { network._read_snapshots(); }, message.str());
    EXPECT_TRUE(network.snapshot_times.empty());
}

// ---- link groups ---------------------------------------------------------------------------------------

TEST_F(Snapshots_And_Groups, GroupsTakeEveryDirectionOfTheirKnownIdsAndOpenTheirFiles)
{
    read_groups("link groups\n4\n"
                "group 0\n0 3600\nlinks\n12\n"
                "group 1\n3600,7200\nlinks\n99\n"
                "group 2\n0 86400\nlinks\n5 12 99\n"
                "group 3\n100 200\nlinks\n5");

    ASSERT_EQ(network.analyze_link_groups.size(), 4u);
    EXPECT_EQ(group_links(0), (std::vector<std::string>{"12/0", "12/1"}));
    EXPECT_TRUE(group_links(1).empty());
    EXPECT_EQ(group_links(2), (std::vector<std::string>{"5/0", "12/0", "12/1"}));
    EXPECT_EQ(group_links(3), (std::vector<std::string>{"5/0"}));
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(network.analyze_link_groups[i]->group_index, i);
    EXPECT_FLOAT_EQ(network.analyze_link_groups[1]->time_window.start_time, 3600.0f);
    EXPECT_FLOAT_EQ(network.analyze_link_groups[1]->time_window.end_time, 7200.0f);
    for (int i = 0; i < 4; ++i)
    {
        const fs::path file = folder / "output" / ("moe_analyze_link_group_" + std::to_string(i) + ".csv");
        EXPECT_EQ(lines_of(file), (std::vector<std::string>{group_header})) << file;
    }
}

TEST_F(Snapshots_And_Groups, CountZeroMakesNoGroup)
{
    read_groups("link groups\n0\ngroup 0\n0 3600\nlinks\n12\n");
    EXPECT_TRUE(network.analyze_link_groups.empty());
    EXPECT_TRUE(fs::is_empty(folder / "output"));
}

// A period line without two tokens, also the empty line read past the end when the count is too large, stops
// the run naming the file and the line.
TEST_F(Snapshots_And_Groups, PeriodLineWithoutTwoTokensStopsTheRun)
{
    struct Case
    {
        const char* text;
        int line;
        const char* group_and_found;
    };
    for (const Case& c : {Case{"groups\n1\ngroup 0\n100\nlinks\n12\n", 4, "group 0 needs a start and an end time, found \"100\""},
                          Case{"groups\n2\ngroup 0\n0 3600\nlinks\n12\n", 8, "group 1 needs a start and an end time, found \"\""}})
    {
        network.analyze_link_groups.clear();
        scenario.outputs.analyze_link_groups_file.close();
        std::ostringstream message;
        message << "Link group file " << folder / "groups" << ", line " << c.line << ": the analysis period of "
                << c.group_and_found;
        expect_error([&] { read_groups(c.text); }, message.str());
    }
}

// Every field of the file is checked: the first line that cannot be right stops the run naming the file, the
// line and the field.
TEST_F(Snapshots_And_Groups, GroupLineThatCannotBeRightStopsTheRun)
{
    const Refusal cases[] = {
        {"groups\nthree\ngroup 0\n0 3600\nlinks\n12\n", 2, "the number of groups \"three\" is not an integer"},
        {"groups\n-2\ngroup 0\n0 3600\nlinks\n12\n", 2, "the number of groups -2 is below 0"},
        {"groups\n", 2, "the number of groups is missing"},
        {"groups\n1\ngroup 0\nmorning evening\nlinks\n12\n", 4,
         "the start time of group 0 \"morning\" is not an integer"},
        {"groups\n1\ngroup 0\n0 3600.5\nlinks\n12\n", 4, "the end time of group 0 \"3600.5\" is not an integer"},
        {"groups\n2\ngroup 0\n0 3600\nlinks\n12\ngroup 1\n7200 3600\nlinks\n12\n", 8,
         "the analysis period of group 1 ends at 3600, before it starts at 7200"},
        {"groups\n1\ngroup 0\n0 3600\nlinks\n99999 abc\n", 6, "a link id of group 0 \"abc\" is not an integer"},
        {"groups\n1\ngroup 0\n0 3600\nlinks\n12 99999999999\n", 6,
         "a link id of group 0 99999999999 is above 2147483647"},
        {"groups\n1\ngroup 0\n-3600 3600\nlinks\n12\n", 4, "the start time of group 0 -3600 is below 0"},
        {"groups\n1\ngroup 0\n0 99999999999\nlinks\n12\n", 4,
         "the end time of group 0 99999999999 is above 2147483647"},
    };
    for (const Refusal& c : cases)
    {
        scenario.outputs.analyze_link_groups_file.close();
        expect_error([&] { read_groups(c.text); }, refusal("Link group file", "groups", c));
    }
}

// A well-formed id that the network lacks leaves the group without it, with a warning naming the file and line.
TEST_F(Snapshots_And_Groups, UnknownLinkIdIsLeftOutWithAWarning)
{
    traffic_test::Log_Capture log;
    read_groups("groups\n1\ngroup 0\n0 3600\nlinks\n99999 5\n");
    EXPECT_EQ(group_links(0), (std::vector<std::string>{"5/0"}));
    std::ostringstream warning;
    warning << "WARN Link group file " << folder / "groups"
            << ", line 6: no link with id 99999 in the network; group 0 leaves it out\n";
    EXPECT_NE(log.text().find(warning.str()), std::string::npos) << log.text();
}

// Assignment intervals of 15 minutes from 08:00: the row of 08:00 to 08:15 for each direction of link 12, the
// units written as they are, the two truck volumes after vmt; a group without a known link writes nothing. The
// rows are on disk at once, as the program may never destroy the network.
TEST_F(Snapshots_And_Groups, RowsAtTheAssignmentIntervalEnd)
{
    scenario.simulation_interval_length_in_second = 6;
    scenario.num_simulation_intervals_per_assignment_interval = 150;
    scenario.num_simulation_intervals = 600;
    scenario.starting_time_hh_mm = 8 * 3600;
    read_groups("link groups\n2\ngroup 0\n0 3600\nlinks\n12\ngroup 1\n0 3600\nlinks\n77\n");
    Link& forward = *network.links[0];
    auto& moe = forward.link_moe_data;
    moe.link_travel_time = 61.5f;
    moe.link_travel_time_standard_deviation = 2.25f;
    moe.link_travel_delay = 11.5f;
    moe.link_travel_delay_standard_deviation = 1.25f;
    moe.link_queue_length = 3;
    moe.link_speed = 25.5f;
    moe.link_density = 40.25f;
    moe.link_in_flow_rate = 900;
    moe.link_out_flow_rate = 850.5f;
    moe.link_in_volume = 225;
    moe.link_out_volume = 212;
    moe.link_travel_time_ratio = 1.5f;
    moe.link_speed_ratio = 0.75f;
    moe.link_density_ratio = 0.5f;
    moe.link_in_flow_ratio = 0.625f;
    moe.link_out_flow_ratio = 0.375f;
    moe.volume_cum_MDT = 7;
    moe.volume_cum_HDT = 9;
    forward.interval_vehicle_hours = 3.625f;
    forward.interval_vehicle_miles = 26.5f;
    network.interval_start = 894; // the last interval of the first assignment interval

    network._output_moe_for_assignment_interval(); // switched off: no row
    scenario.output_analzye_link_group_moe_for_assignment_interval = true;
    network._output_moe_for_assignment_interval();

    EXPECT_EQ(lines_of(folder / "output" / "moe_analyze_link_group_0.csv"),
              (std::vector<std::string>{group_header,
                                        "08:00:00,28800,24,12,0,3,4,4,61.5 s,2.25 s,11.5 s,1.25 s,3,25.5 mps,40.25,"
                                        "900,850.5,225,212,1.5,0.75,0.5,0.625,0.375,3.625,26.5,7,9",
                                        "08:00:00,28800,25,12,1,4,3,4,0 s,0 s,0 s,0 s,0,0 mps,0,0,0,0,0,0,0,0,0,0,0,"
                                        "0,0,0"}));
    EXPECT_EQ(lines_of(folder / "output" / "moe_analyze_link_group_1.csv"), (std::vector<std::string>{group_header}));
}

// The network's preparation reads both files when the scenario asks, after the routing networks are built.
TEST_F(Snapshots_And_Groups, PreparationReadsBothFilesWhenAsked)
{
    Traffic_Simulator::flow_settings.num_simulation_intervals = 600;
    Traffic_Simulator::register_traffic_agents();
    auto configuration = velmora::Simulation_Configuration::Standard(2, 100);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    world_started = true;
    scenario.outputs.input_network_snapshots_file.open(write("snapshots", std::string(snapshot_header) + "300 20"));
    scenario.analyze_link_groups_file_path_name = write("groups", "groups\n1\ngroup 0\n0 3600\nlinks\n5\n");
    scenario.outputs.analyze_link_groups_file.open(scenario.analyze_link_groups_file_path_name);
    Routing_Components::Implementations::Routable_Network_Settings routing;
    routing.num_threads = 2;

    network._simulation_initialize(routing);
    EXPECT_TRUE(network.snapshot_times.empty());
    EXPECT_TRUE(network.analyze_link_groups.empty());

    scenario.read_network_snapshots = scenario.load_analyze_link_groups_from_file = true;
    network._simulation_initialize(routing);
    EXPECT_EQ(network.snapshot_times, (std::vector<std::int32_t>{300}));
    ASSERT_EQ(network.analyze_link_groups.size(), 1u);
    EXPECT_EQ(group_links(0), (std::vector<std::string>{"5/0"}));
}
} // namespace
