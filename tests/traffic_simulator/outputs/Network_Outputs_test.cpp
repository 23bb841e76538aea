// Two simulated hours of the empty test network with every network output switched on: the link and turn
// measure groups of the HDF5 result file, the summary, node-control, link-flow and turn-time lines, and a
// second run that routes time-dependently on the file the first one wrote.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <hdf5.h>

#include <gtest/gtest.h>

#include "repository/HDF5_Read_Write.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/outputs/Network_Outputs_Run.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace Network_Components::Implementations;
using Routing_Components::Implementations::Routable_Network_Implementation;
using Link = Network_Implementation::Link;
using Movement = Network_Implementation::Movement;
namespace fs = std::filesystem;
namespace HDF5 = velmora::HDF5_Read_Write;
using network_outputs::lines_of;
using network_outputs::Network_Outputs;
using network_outputs::Run_Request;

// ---- what the empty test network must give, worked out by hand -----------------------------------------

constexpr int interval = 6;         // s
constexpr int assignment = 60;      // s: 10 intervals
constexpr int run_intervals = 1200; // two hours
constexpr float storage =
    static_cast<float>(200.0 * 125 / 201168 * 220); // vehicles: one lane of 200 m at 220 per mile

// The control penalty of a movement when no vehicle moves: what the turn measures, the routers and the
// turn table by entry interval receive once the first assignment interval has ended.
float control_penalty(const Movement& m)
{
    using namespace Turn_Movement_Components::Types;
    const Link& in = *m.inbound_link;
    const bool across = m.movement_type == LEFT_TURN || m.movement_type == U_TURN; // right-hand driving
    switch (in.downstream_intersection->uuid)
    {
    case 5:
    {
        // Pre-timed signal: cycle of 140 s, 30 s of green for the approach, out-flow ratio 0.
        const double a = 0.35 * 140 + (6.8 * 0 - 0.39 * 30) - 4.5;
        const double b = 2.7 * 0 - 7.3 * static_cast<double>(30.0f / 140.0f) + 3.4;
        return static_cast<float>(a) + static_cast<float>(b);
    }
    case 2:
        return across ? 8.0f : 6.0f; // all-way stop
    case 4:
    {
        // Two-way stop without conflicting flow: 5 x (300 / 1100)^6 plus the base of the approach and turn.
        const float flow_term = 5.0f * std::pow(300.0f / 1100.0f, 6.0f);
        if (in.has_sign)
            return flow_term + (across ? 10.0f : m.movement_type == RIGHT_TURN ? 8.0f : 6.0f);
        if (across)
            return flow_term + 6.0f;
        return m.movement_type == RIGHT_TURN ? flow_term + 3.0f : flow_term;
    }
    default:
        return 0.0f;
    }
}

// Free-flow time of every link: 200 m at 15 m/s, rounded.
constexpr float free_flow_time = 13.0f;

// The mean control penalty of the link's movements.
float link_delay(const Link& link)
{
    float sum = 0;
    for (const Movement* m : link.outbound_turn_movements)
        sum += control_penalty(*m);
    return sum / static_cast<float>(link.outbound_turn_movements.size());
}

std::string text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string hhmmss(int seconds)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buffer;
}

// ---- reading the result file ---------------------------------------------------------------------------

struct H5_File
{
    explicit H5_File(const fs::path& path) : id(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {}
    ~H5_File()
    {
        if (id >= 0)
            H5Fclose(id);
    }
    hid_t id;
};

// Shape, maximum shape and chunk of a table, and whether it is deflated 32-bit floats.
struct Table_Layout
{
    std::vector<hsize_t> dims, max_dims, chunk;
    bool float32 = false;
    bool deflated = false;
};

Table_Layout layout_of(hid_t file, const std::string& path)
{
    Table_Layout layout;
    const hid_t set = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    if (set < 0)
        return layout;
    const hid_t space = H5Dget_space(set);
    const int rank = H5Sget_simple_extent_ndims(space);
    layout.dims.resize(static_cast<std::size_t>(rank));
    layout.max_dims.resize(static_cast<std::size_t>(rank));
    H5Sget_simple_extent_dims(space, layout.dims.data(), layout.max_dims.data());
    const hid_t type = H5Dget_type(set);
    layout.float32 = H5Tequal(type, H5T_IEEE_F32LE) > 0;
    const hid_t properties = H5Dget_create_plist(set);
    layout.chunk.resize(static_cast<std::size_t>(rank));
    H5Pget_chunk(properties, rank, layout.chunk.data());
    for (int i = 0; i < H5Pget_nfilters(properties); ++i)
    {
        unsigned flags = 0;
        std::size_t count = 0;
        unsigned config = 0;
        if (H5Pget_filter2(properties, static_cast<unsigned>(i), &flags, &count, nullptr, 0, nullptr,
                           &config) == H5Z_FILTER_DEFLATE)
            layout.deflated = true;
    }
    H5Pclose(properties);
    H5Tclose(type);
    H5Sclose(space);
    H5Dclose(set);
    return layout;
}

// A scalar integer attribute with its stored type: "I32", "U32", "U64" or "other".
struct Attribute
{
    std::string type;
    long long value = 0;
    bool operator==(const Attribute& other) const { return type == other.type && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Attribute& a)
{
    return out << a.type << " " << a.value;
}

Attribute attribute_of(hid_t file, const std::string& object, const std::string& name)
{
    Attribute result{"missing", 0};
    const hid_t attribute = H5Aopen_by_name(file, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0)
        return result;
    const hid_t type = H5Aget_type(attribute);
    result.type = H5Tequal(type, H5T_STD_I32LE) > 0   ? "I32"
                  : H5Tequal(type, H5T_STD_U32LE) > 0 ? "U32"
                  : H5Tequal(type, H5T_STD_U64LE) > 0 ? "U64"
                                                      : "other";
    H5Aread(attribute, H5T_NATIVE_LLONG, &result.value);
    H5Tclose(type);
    H5Aclose(attribute);
    return result;
}

std::string string_attribute_of(hid_t file, const std::string& object, const std::string& name)
{
    const hid_t attribute = H5Aopen_by_name(file, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0)
        return "missing";
    std::string value = velmora::h5::read_string_attribute(attribute, name);
    H5Aclose(attribute);
    return value;
}

template <class T>
std::vector<T> table_of(const fs::path& path, const std::string& group, const std::string& name)
{
    velmora::h5::File file(path, velmora::h5::Open_Mode::Read_Only);
    auto values = HDF5::Read_Matrix_Into_Array<T>(file, group, name);
    file.close();
    return values;
}

const char* const link_tables[] = {"link_travel_time",
                                   "link_travel_time_standard_deviation",
                                   "link_queue_length",
                                   "link_travel_delay",
                                   "link_travel_delay_standard_deviation",
                                   "link_speed",
                                   "link_density",
                                   "link_in_flow_rate",
                                   "link_out_flow_rate",
                                   "link_in_volume",
                                   "link_out_volume",
                                   "link_speed_ratio",
                                   "link_in_flow_ratio",
                                   "link_out_flow_ratio",
                                   "link_density_ratio",
                                   "link_travel_time_ratio",
                                   "num_vehicles_in_link",
                                   "volume_cum_MDT",
                                   "volume_cum_HDT",
                                   "entry_queue_length"};
const char* const turn_tables[] = {
    "turn_penalty",   "turn_penalty_sd",   "inbound_turn_travel_time", "outbound_turn_travel_time",
    "turn_flow_rate", "turn_flow_rate_cv", "turn_penalty_cv",          "total_delay_interval"};

// Checks the link_moe and turn_moe groups of a run from `start` of two hours against the network.
void expect_measure_groups(const fs::path& path, const Network_Implementation& network, int start)
{
    const std::size_t links = network.links.size();
    const std::size_t turns = network.turn_movements.size();
    const hsize_t day_rows = 86400 / assignment;
    const int run_rows = run_intervals * interval / assignment;
    {
        H5_File file(path);
        ASSERT_GE(file.id, 0) << path;
        for (const char* group : {"/link_moe", "/turn_moe"})
        {
            EXPECT_EQ(attribute_of(file.id, group, "timestep"), (Attribute{"I32", assignment})) << group;
            EXPECT_EQ(attribute_of(file.id, group, "start_time"), (Attribute{"I32", start})) << group;
            EXPECT_EQ(attribute_of(file.id, group, "num_timesteps"), (Attribute{"I32", 1440})) << group;
        }
        EXPECT_EQ(attribute_of(file.id, "/link_moe", "num_records"), (Attribute{"U64", 24}));
        EXPECT_EQ(attribute_of(file.id, "/turn_moe", "num_records"),
                  (Attribute{"I32", static_cast<long long>(turns)}));
        EXPECT_EQ(attribute_of(file.id, "/link_moe", "restricted_lanes_link_id_offset"),
                  (Attribute{"U32", 1000}));
        EXPECT_EQ(attribute_of(file.id, "/link_moe", "restricted_lanes_link_uuid_offset"),
                  (Attribute{"U32", 2000}));
        EXPECT_EQ(
            string_attribute_of(file.id, "/link_moe/link_types", "mapping"),
            "{\"0\":\"FREEWAY\",\"1\":\"ON_RAMP\",\"2\":\"OFF_RAMP\",\"3\":\"EXPRESSWAY\",\"4\":\"ARTERIAL\","
            "\"5\":\"LOCAL\",\"6\":\"EXTERNAL\",\"7\":\"BIKEWAY\",\"8\":\"WALK\",\"9\":\"LIGHT_RAIL\","
            "\"10\":\"RAIL\",\"11\":\"COMMUTER_RAIL\",\"12\":\"BUS\",\"13\":\"FERRY\",\"14\":\"CABLE_TRAM\","
            "\"15\":\"AERIAL_LIFT\",\"16\":\"FUNICULAR\",\"17\":\"TROLLEY_BUS\",\"18\":\"MONO_RAIL\"}");
        EXPECT_GE(H5Lexists(file.id, "/paths", H5P_DEFAULT), 1);
        for (const char* name : link_tables)
        {
            const auto layout = layout_of(file.id, std::string("/link_moe/") + name);
            EXPECT_EQ(layout.dims, (std::vector<hsize_t>{day_rows, links})) << name;
            EXPECT_EQ(layout.max_dims, (std::vector<hsize_t>{H5S_UNLIMITED, H5S_UNLIMITED})) << name;
            EXPECT_EQ(layout.chunk, (std::vector<hsize_t>{1, links})) << name;
            EXPECT_TRUE(layout.float32 && layout.deflated) << name;
        }
        for (const char* name : turn_tables)
        {
            const auto layout = layout_of(file.id, std::string("/turn_moe/") + name);
            EXPECT_EQ(layout.dims, (std::vector<hsize_t>{day_rows, turns})) << name;
            EXPECT_EQ(layout.chunk, (std::vector<hsize_t>{1, turns})) << name;
            EXPECT_TRUE(layout.float32 && layout.deflated) << name;
        }
        for (const char* name : {"link_lengths", "link_uids", "link_types"})
            EXPECT_EQ(layout_of(file.id, std::string("/link_moe/") + name).dims,
                      (std::vector<hsize_t>{1, links}))
                << name;
        for (const char* name : {"turn_uids", "in_link_uids", "out_link_uids"})
            EXPECT_EQ(layout_of(file.id, std::string("/turn_moe/") + name).dims,
                      (std::vector<hsize_t>{1, turns}))
                << name;
        EXPECT_EQ(layout_of(file.id, "/turn_moe/turn_penalty_by_entry").dims,
                  (std::vector<hsize_t>{static_cast<hsize_t>(run_rows), turns}));
    }

    // Static rows: the road links and movements in list order.
    std::vector<int> uids, types, turn_uids, in_uids, out_uids;
    for (const Link* link : network.links)
        uids.push_back(link->uuid), types.push_back(Link_Components::Types::ARTERIAL);
    for (const Movement* m : network.turn_movements)
    {
        turn_uids.push_back(m->uuid);
        in_uids.push_back(m->inbound_link->uuid);
        out_uids.push_back(m->outbound_link->uuid);
    }
    EXPECT_EQ(table_of<int>(path, "link_moe", "link_uids"), uids);
    EXPECT_EQ(table_of<int>(path, "link_moe", "link_types"), types);
    EXPECT_EQ(table_of<float>(path, "link_moe", "link_lengths"), std::vector<float>(links, 200.0f));
    EXPECT_EQ(table_of<int>(path, "turn_moe", "turn_uids"), turn_uids);
    EXPECT_EQ(table_of<int>(path, "turn_moe", "in_link_uids"), in_uids);
    EXPECT_EQ(table_of<int>(path, "turn_moe", "out_link_uids"), out_uids);

    // Measure rows: one per assignment interval of the run, counted from its start; the rest of the day
    // empty.
    const auto travel_time = table_of<float>(path, "link_moe", "link_travel_time");
    const auto delay = table_of<float>(path, "link_moe", "link_travel_delay");
    const auto speed = table_of<float>(path, "link_moe", "link_speed");
    const auto time_ratio = table_of<float>(path, "link_moe", "link_travel_time_ratio");
    const auto speed_ratio = table_of<float>(path, "link_moe", "link_speed_ratio");
    const auto out_volume = table_of<float>(path, "link_moe", "link_out_volume");
    const auto density = table_of<float>(path, "link_moe", "link_density");
    ASSERT_EQ(travel_time.size(), day_rows * links);
    for (std::size_t row = 0; row < day_rows; ++row)
        for (std::size_t c = 0; c < links; ++c)
        {
            const std::size_t i = row * links + c;
            const bool written = row < static_cast<std::size_t>(run_rows);
            const float d = link_delay(*network.links[c]);
            const float t = d + free_flow_time;
            EXPECT_FLOAT_EQ(travel_time[i], written ? t : 0.0f) << row << " " << c;
            EXPECT_FLOAT_EQ(delay[i], written ? d : 0.0f) << row << " " << c;
            EXPECT_FLOAT_EQ(speed[i], written ? 200.0f / t : 0.0f) << row << " " << c;
            EXPECT_FLOAT_EQ(time_ratio[i], written ? t / (200.0f / 15.0f) : 0.0f) << row << " " << c;
            EXPECT_FLOAT_EQ(speed_ratio[i], written ? 200.0f / t / 15.0f : 0.0f) << row << " " << c;
            EXPECT_EQ(out_volume[i], 0.0f);
            EXPECT_EQ(density[i], 0.0f);
        }
    const auto penalty = table_of<float>(path, "turn_moe", "turn_penalty");
    const auto inbound_time = table_of<float>(path, "turn_moe", "inbound_turn_travel_time");
    const auto by_entry = table_of<float>(path, "turn_moe", "turn_penalty_by_entry");
    ASSERT_EQ(penalty.size(), day_rows * turns);
    ASSERT_EQ(by_entry.size(), static_cast<std::size_t>(run_rows) * turns);
    for (std::size_t row = 0; row < day_rows; ++row)
        for (std::size_t c = 0; c < turns; ++c)
        {
            const bool written = row < static_cast<std::size_t>(run_rows);
            const float p = control_penalty(*network.turn_movements[c]);
            EXPECT_FLOAT_EQ(penalty[row * turns + c], written ? p : 0.0f) << row << " " << c;
            EXPECT_FLOAT_EQ(inbound_time[row * turns + c], written ? free_flow_time + p : 0.0f)
                << row << " " << c;
            if (written)
            {
                // A moving mean of equal values: p to the rounding of the sum.
                EXPECT_NEAR(by_entry[row * turns + c], p, 1e-4f) << row << " " << c;
            }
        }
}

// The lines of the two-hour run from 00:00.
void expect_interval_lines(const fs::path& folder, const Network_Implementation& network)
{
    const auto summary = lines_of(folder / "summary.csv");
    ASSERT_EQ(summary.size(), 1u + run_intervals + 1u);
    EXPECT_EQ(summary[0].substr(0, 20), "time,loaded,departed");
    // Nothing moves: every count and vehicle measure is 0, and so is the gap, with no travel time estimated;
    // the wall clock and memory vary.
    const std::regex varying("(\\d\\d:\\d\\d:\\d\\d),0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\\d\\d:\\d\\d:\\d\\d,"
                             "\\d+,(\\d+),\\d+,0,");
    for (int k = 0; k <= run_intervals; ++k)
    {
        std::smatch match;
        const std::string& line = summary[1 + static_cast<std::size_t>(k)];
        ASSERT_TRUE(std::regex_match(line, match, varying)) << line;
        const int c = std::min(k, run_intervals - 1) * interval; // the run's end repeats the last clock
        EXPECT_EQ(match[1].str(), hhmmss(c));
        EXPECT_EQ(match[2].str(), std::to_string(c));
    }

    // One line per intersection and interval; only the signal shows its cycle: 140 s from 00:00, four phases
    // of 30 s green, 3 s yellow and 2 s red. An interval that reaches the cycle's end shows the next cycle.
    const auto control = lines_of(folder / "node_control_state.csv");
    ASSERT_EQ(control.size(), 1u + run_intervals * 9u);
    for (int k = 0; k < run_intervals; ++k)
        for (int node = 1; node <= 9; ++node)
        {
            const int t = k * interval;
            std::string expected = hhmmss(t) + "," + std::to_string(k) + "," + std::to_string(t) + "," +
                                   std::to_string(node) + ",";
            if (node == 5)
            {
                const int cycle = (t + interval) / 140;
                const int begin = cycle * 140;
                expected += "1,4,00:00:00,24:00:00,4," + std::to_string(cycle) + ",140," + hhmmss(begin) +
                            "," + hhmmss(begin + 140) + ",4,";
                for (int phase = 0; phase < 4; ++phase)
                {
                    const int green = begin + 35 * phase;
                    expected += std::to_string(phase) + "," + hhmmss(green) + "," + hhmmss(green + 30) + "," +
                                hhmmss(green + 33) + "," + hhmmss(green + 35) + ",";
                }
            }
            else
            {
                // A fully signed node keeps the no-control plan; a partly signed one turns it to a two-way
                // stop.
                expected += std::string("0,") + (node == 4 ? "3" : "0") + ",00:00:00,24:00:00,0,";
            }
            ASSERT_EQ(control[1 + static_cast<std::size_t>(k) * 9 + static_cast<std::size_t>(node - 1)],
                      expected)
                << "interval " << k;
        }

    // Every link: 200 m at 15 m/s is 3 intervals of free flow; its backward wave (1800 per hour and lane,
    // 220 per mile jam density) needs 41.35 s, 7 intervals; no vehicle has ever been counted.
    const auto flow = lines_of(folder / "network_link_flow.csv");
    ASSERT_EQ(flow.size(), 1u + run_intervals * network.links.size());
    for (int k = 0; k < run_intervals; ++k)
        for (std::size_t c = 0; c < network.links.size(); ++c)
            ASSERT_EQ(flow[1 + static_cast<std::size_t>(k) * network.links.size() + c],
                      hhmmss(k * interval) + "," + std::to_string(network.links[c]->uuid) +
                          ",3,7,0,0,0,0,0,0,0,0")
                << "interval " << k;

    // Every movement: free-flow 13.3333 s (18 s in whole intervals), both links' supply their storage, a
    // capacity of 3 vehicles per interval (1800 per hour); the green of the interval; the supply split evenly
    // among the movements into the outbound link at uncontrolled nodes, none where a node model or the signal
    // allocates vehicle by vehicle; penalties from the first assignment interval's end on.
    const auto turn = lines_of(folder / "network_link_turn_time.csv");
    const std::size_t turns = network.turn_movements.size();
    ASSERT_EQ(turn.size(), 1u + run_intervals * turns);
    for (int k = 0; k < run_intervals; ++k)
        for (std::size_t c = 0; c < turns; ++c)
        {
            const Movement& m = *network.turn_movements[c];
            const int t = k * interval;
            const bool measured = t + interval >= assignment;
            const float p = measured ? control_penalty(m) : 0.0f;
            // A signal phase is green for 30 s from 35 s x its position in each 140 s cycle.
            int green = interval;
            if (m.inbound_link->downstream_intersection->uuid == 5)
            {
                int phase = 0;
                for (const Link* in : m.inbound_link->downstream_intersection->inbound_links)
                {
                    if (in == m.inbound_link)
                        break;
                    ++phase;
                }
                green = 0;
                for (int second = t; second < t + interval; ++second)
                    if (second % 140 >= 35 * phase && second % 140 < 35 * phase + 30)
                        ++green;
            }
            const int node = m.inbound_link->downstream_intersection->uuid;
            float supply = 0;
            if (node != 2 && node != 4 && node != 5)
            {
                int merging = 0;
                for (const Movement* other : network.turn_movements)
                    merging += other->outbound_link == m.outbound_link;
                supply = storage / static_cast<float>(merging);
            }
            const std::string line = turn[1 + static_cast<std::size_t>(k) * turns + c];
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, ',');)
                fields.push_back(field);
            ASSERT_EQ(fields.size(), 23u) << line;
            const std::vector<std::string> expected{
                hhmmss(t),
                std::to_string(t),
                std::to_string(m.inbound_link->downstream_intersection->uuid),
                std::to_string(m.uuid),
                std::to_string(m.inbound_link->uuid),
                std::to_string(m.outbound_link->uuid),
                "13.3333",
                "18",
                text(storage),
                text(storage),
                "0",
                "0",
                "0",
                "0",
                "0 s",
                std::to_string(green),
                "3",
                "0",
                text(supply),
                "0",
                "0",
                text(p),
                text(p + free_flow_time)};
            ASSERT_EQ(fields, expected) << "interval " << k << " movement " << m.uuid;
        }
}

// The network measure line of every assignment interval: the link means (speed in m/s, whatever the unit text
// says), nothing counted, no vehicle hours.
void expect_network_measure_lines(const fs::path& folder, const Network_Implementation& network)
{
    float time = 0, speed = 0, time_ratio = 0, speed_ratio = 0;
    for (const Link* link : network.links)
    {
        const float t = link_delay(*link) + free_flow_time;
        time += t;
        speed += 200.0f / t;
        time_ratio += t / (200.0f / 15.0f);
        speed_ratio += 200.0f / t / 15.0f;
    }
    const float mean = 1.0f / static_cast<float>(network.links.size());
    const std::string averages = text(time * mean) + " s," + text(speed * mean) + " mps,0,0,0,0,0," +
                                 text(time_ratio * mean) + "," + text(speed_ratio * mean) + ",0,0,0,0,0";
    const auto lines = lines_of(folder / "moe_network.csv");
    const int rows = run_intervals * interval / assignment;
    ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
    {
        const int a = row * assignment;
        EXPECT_EQ(lines[1 + static_cast<std::size_t>(row)],
                  hhmmss(a) + "," + std::to_string(a) + " s,0,0,0," + averages);
    }
}

// The progress line goes to NOTICE every ten simulated minutes and once more at the end of the run.
void expect_progress_lines(const std::string& log)
{
    std::vector<std::string> notices;
    std::stringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("NOTICE ", 0) == 0 && line.find("departed=") != std::string::npos)
            notices.push_back(line);
    std::vector<std::string> expected;
    for (int c = 0; c < run_intervals * interval; c += 600)
        expected.push_back(hhmmss(c));
    expected.push_back(hhmmss((run_intervals - 1) * interval));
    for (std::string& clock : expected)
        clock = "NOTICE " + clock +
                ", departed=      0, arrived=      0, in_network=      0, VMT=   0.00, VHT=   0.00";
    EXPECT_EQ(notices, expected);
}

TEST_F(Network_Outputs, TwoHoursFromMidnightWriteTheMeasureGroupsAndTheIntervalLines)
{
    traffic_test::Log_Capture log;
    auto run = simulate(Run_Request{}, folder / "first");
    expect_progress_lines(log.text());
    ASSERT_EQ(run->network->links.size(), 24u);
    expect_measure_groups(folder / "first" / "grid-Result.h5", *run->network, 0);
    expect_interval_lines(folder / "first", *run->network);
    expect_network_measure_lines(folder / "first", *run->network);
}

// A second run reads the file back for time-dependent routing: every worker's time-dependent graph points
// each link and turn at the written column, row k being the interval that starts k assignment intervals after
// the first run's start.
TEST_F(Network_Outputs, SecondRunRoutesTimeDependentlyOnTheWrittenTimes)
{
    for (const int start : {0, 7 * 3600 + 1800})
    {
        SCOPED_TRACE("start " + std::to_string(start));
        const fs::path written = folder / ("written_" + std::to_string(start));
        {
            Run_Request first_run;
            first_run.start = static_cast<float>(start);
            auto first = simulate(first_run, written);
            expect_measure_groups(written / "grid-Result.h5", *first->network, start);
        }
        Run_Request second;
        second.start = static_cast<float>(start);
        second.intervals = 100;
        second.time_dependent = true;
        second.historical = written / "grid-Result.sqlite";
        auto run = simulate(second, folder / ("second_" + std::to_string(start)));
        const Network_Implementation& network = *run->network;

        const auto& links = Routable_Network_Implementation::_moe_data;
        const auto& turns = Routable_Network_Implementation::_turn_moe_data;
        EXPECT_EQ(links._start_time, start);
        EXPECT_EQ(links._timestep, assignment);
        EXPECT_EQ(links._num_records, 24);
        EXPECT_EQ(links._end_time, start + 86400);
        EXPECT_EQ(turns._start_time, start);
        EXPECT_EQ(turns._num_records, static_cast<int>(network.turn_movements.size()));
        EXPECT_EQ(turns._end_time, start + run_intervals * interval);
        // An hour after the start is row 60 of both tables.
        EXPECT_EQ(links.time_step_of(static_cast<float>(start + 3600 + 30)), 60);
        EXPECT_EQ(turns.time_step_of(static_cast<float>(start + 3600 + 30)), 60);

        ASSERT_EQ(network.routable_networks.size(), 2u);
        for (const auto* copy : network.routable_networks)
            for (const Link* link : network.links)
            {
                const auto* edge =
                    copy->_graph_pool->Get_Edge<Routing_Components::Types::time_dependent_attributes>(
                        {Routable_Network_Implementation::_time_dep_network_graph_id,
                         static_cast<std::uint64_t>(link->uuid)});
                ASSERT_NE(edge, nullptr);
                ASSERT_NE(edge->_ttime_series, nullptr) << link->uuid;
                for (int row : {0, 60, 119})
                    EXPECT_FLOAT_EQ(edge->_ttime_series[row * links._num_records],
                                    link_delay(*link) + free_flow_time)
                        << link->uuid << " row " << row;
                std::size_t connections = 0;
                velmora::for_each_connection_group(
                    *const_cast<Routing_Components::Types::time_dependent_attributes*>(edge),
                    [&](auto& group)
                    {
                        for (const auto& entry : group)
                        {
                            const Movement* m = link->outbound_turn_movements.at(connections++);
                            ASSERT_EQ(entry._neighbor->_edge_id,
                                      static_cast<std::uint64_t>(m->outbound_link->uuid));
                            ASSERT_NE(entry._attributes._turn_penalty_series, nullptr) << m->uuid;
                            for (int row : {0, 60, 119})
                                EXPECT_NEAR(entry._attributes._turn_penalty_series[row * turns._num_records],
                                            control_penalty(*m), 1e-4f)
                                    << m->uuid << " row " << row;
                        }
                    });
                EXPECT_EQ(connections, link->outbound_turn_movements.size());
            }
    }
}

// Each group follows its own switch; the table by entry interval is written only when the run ends on an
// assignment interval's end, with one row per assignment interval of the run.
TEST_F(Network_Outputs, GroupsFollowTheirSwitchesAndTheEntryTableNeedsAWholeLastAssignmentInterval)
{
    struct Case
    {
        bool link_output, turn_output;
        int intervals;
        bool link_group, paths_group, turn_group;
        hsize_t entry_rows; // 0: no table
    };
    const Case cases[] = {
        {true, false, 65, true, true, false, 0},
        {false, true, 65, false, false, true, 0},
        {false, true, 20, false, false, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.link_output) + std::to_string(c.turn_output) + " " +
                     std::to_string(c.intervals));
        Run_Request request;
        request.intervals = c.intervals;
        request.link_output = c.link_output;
        request.turn_output = c.turn_output;
        const fs::path output = folder / ("switches_" + std::to_string(&c - cases));
        simulate(request, output).reset();
        H5_File file(output / "grid-Result.h5");
        ASSERT_GE(file.id, 0);
        EXPECT_EQ(H5Lexists(file.id, "/link_moe", H5P_DEFAULT) > 0, c.link_group);
        EXPECT_EQ(H5Lexists(file.id, "/paths", H5P_DEFAULT) > 0, c.paths_group);
        EXPECT_EQ(H5Lexists(file.id, "/turn_moe", H5P_DEFAULT) > 0, c.turn_group);
        if (c.turn_group)
        {
            const bool entry_table = H5Lexists(file.id, "/turn_moe/turn_penalty_by_entry", H5P_DEFAULT) > 0;
            EXPECT_EQ(entry_table, c.entry_rows > 0);
            if (entry_table)
            {
                EXPECT_EQ(layout_of(file.id, "/turn_moe/turn_penalty_by_entry").dims.at(0), c.entry_rows);
            }
        }
    }
}

// A period ending after the engine's last iteration (the program's default period runs to 48:00 in a day of
// iterations) still gives tables of a day's rows: no row past the engine's end is ever written. The period's
// last interval never comes, so there is no table by entry interval.
TEST_F(Network_Outputs, APeriodEndingPastTheEnginesEndWritesTablesOfADay)
{
    Run_Request request;
    request.intervals = 100;
    request.period_intervals = 28800;
    simulate(request, folder / "long_period").reset();
    H5_File file(folder / "long_period" / "grid-Result.h5");
    ASSERT_GE(file.id, 0);
    for (const char* group : {"/link_moe", "/turn_moe"})
        EXPECT_EQ(attribute_of(file.id, group, "num_timesteps"), (Attribute{"I32", 1440})) << group;
    EXPECT_EQ(layout_of(file.id, "/link_moe/link_travel_time").dims.at(0), 1440u);
    EXPECT_EQ(layout_of(file.id, "/turn_moe/turn_penalty").dims.at(0), 1440u);
    EXPECT_EQ(H5Lexists(file.id, "/turn_moe/turn_penalty_by_entry", H5P_DEFAULT), 0);
}

// The files do not depend on how many workers run the agents.
TEST_F(Network_Outputs, OneAndFourWorkersWriteTheSameFiles)
{
    std::vector<std::map<std::string, std::vector<std::string>>> lines;
    std::vector<std::map<std::string, std::vector<float>>> tables;
    for (const int workers : {1, 4})
    {
        Run_Request request;
        request.workers = workers;
        const fs::path output = folder / ("workers_" + std::to_string(workers));
        simulate(request, output).reset();
        auto& files = lines.emplace_back();
        for (const char* name : {"node_control_state.csv", "network_link_flow.csv",
                                 "network_link_turn_time.csv", "moe_network.csv"})
            files[name] = lines_of(output / name);
        // The summary without its wall-clock and memory fields.
        for (std::string line : lines_of(output / "summary.csv"))
            files["summary.csv"].push_back(network_outputs::summary_without_clock(line));
        auto& values = tables.emplace_back();
        for (const char* name : link_tables)
            values[std::string("link_moe/") + name] =
                table_of<float>(output / "grid-Result.h5", "link_moe", name);
        for (const char* name : turn_tables)
            values[std::string("turn_moe/") + name] =
                table_of<float>(output / "grid-Result.h5", "turn_moe", name);
        values["turn_moe/turn_penalty_by_entry"] =
            table_of<float>(output / "grid-Result.h5", "turn_moe", "turn_penalty_by_entry");
    }
    for (const auto& [name, file] : lines.front())
        EXPECT_TRUE(file == lines.back().at(name)) << name;
    for (const auto& [name, values] : tables.front())
        EXPECT_TRUE(values == tables.back().at(name)) << name;
}
} // namespace
