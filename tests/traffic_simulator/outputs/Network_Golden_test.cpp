// Recorded outputs of network runs, checked file by file: the two-hour run of the empty test network, a
// six-hour run of a signalised grid with vehicles, lane overrides and a signal changing its timing plan
// while the network is empty, a three-hour run of a grid without signals that empties early and sees a
// few vehicles, a toll and a closure later on, and three-hour runs of that grid with a metered on-ramp, snow
// and an accident, the meter active all day or for part of the run. Each runs with 1 and with 4 workers
// against the same recording. Every output is turned into text (an HDF5 dataset as one line per row, a CSV
// file as its lines, the vehicles as their routes and link times); short texts are kept whole, longer ones as
// their SHA-256, line count and a hash per block of lines. VELMORA_WRITE_GOLDEN=1 records the files afresh
// from the 1-worker run.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <hdf5.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "repository/HDF5_Read_Write.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/outputs/Network_Outputs_Run.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"
#include "traffic_simulator/control/Ramp_Metering_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
namespace fs = std::filesystem;

// ---- SHA-256 ----------------------------------------------------------------------------------------------

std::string sha256(const std::string& text)
{
    static const std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string message = text;
    const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56)
        message.push_back('\0');
    for (int i = 7; i >= 0; --i)
        message.push_back(static_cast<char>(bits >> (8 * i)));
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64)
    {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(static_cast<unsigned char>(message[block + 4 * i])) << 24 |
                   std::uint32_t(static_cast<unsigned char>(message[block + 4 * i + 1])) << 16 |
                   std::uint32_t(static_cast<unsigned char>(message[block + 4 * i + 2])) << 8 |
                   std::uint32_t(static_cast<unsigned char>(message[block + 4 * i + 3]));
        for (int i = 16; i < 64; ++i)
        {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i)
        {
            const std::uint32_t t1 =
                hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    char hex[65];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", h[i]);
    return hex;
}

// ---- outputs as text --------------------------------------------------------------------------------------

// One output as lines of text, named by its file (and dataset).
using Dumps = std::map<std::string, std::vector<std::string>>;

std::string value_text(const unsigned char* value, hid_t type)
{
    char text[64];
    const std::size_t size = H5Tget_size(type);
    switch (H5Tget_class(type))
    {
    case H5T_INTEGER:
    {
        const bool is_signed = H5Tget_sign(type) == H5T_SGN_2;
        std::uint64_t bits = 0;
        std::copy(value, value + size, reinterpret_cast<unsigned char*>(&bits)); // native little-endian
        if (is_signed && size < 8 && (bits >> (8 * size - 1) & 1))
            bits |= ~std::uint64_t(0) << (8 * size);
        if (is_signed)
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<std::int64_t>(bits));
        else
            std::snprintf(text, sizeof text, "%" PRIu64, bits);
        return text;
    }
    case H5T_FLOAT:
        if (size == 4)
        {
            float v;
            std::copy(value, value + 4, reinterpret_cast<unsigned char*>(&v));
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        }
        else
        {
            double v;
            std::copy(value, value + 8, reinterpret_cast<unsigned char*>(&v));
            std::snprintf(text, sizeof text, "%.17g", v);
        }
        return text;
    case H5T_STRING:
        if (H5Tis_variable_str(type) > 0)
        {
            const char* s = *reinterpret_cast<const char* const*>(value);
            return s != nullptr ? s : "";
        }
        else
        {
            const std::string fixed(reinterpret_cast<const char*>(value), size);
            return fixed.substr(0, fixed.find('\0'));
        }
    default:
    {
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i)
        {
            std::snprintf(text, sizeof text, "%02x", value[i]);
            bytes += text;
        }
        return bytes;
    }
    }
}

// Values of a dataset or attribute read in their native type, `per_line` to a line.
std::vector<std::string> values_text(std::vector<unsigned char>& buffer, hid_t type, hsize_t count,
                                     hsize_t per_line)
{
    std::vector<std::string> lines;
    const std::size_t size = H5Tget_size(type);
    std::string line;
    for (hsize_t i = 0; i < count; ++i)
    {
        line += (i % per_line == 0 ? "" : " ") + value_text(buffer.data() + i * size, type);
        if ((i + 1) % per_line == 0)
            lines.push_back(std::move(line)), line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

struct H5_Dump
{
    std::string file;
    Dumps* dumps;
    std::vector<std::string> attributes;
};

herr_t dump_attribute(hid_t object, const char* name, const H5A_info_t*, void* data)
{
    auto& dump = *static_cast<H5_Dump*>(data);
    char path[512];
    H5Iget_name(object, path, sizeof path);
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    const hid_t file_type = H5Aget_type(attribute);
    std::string value;
    if (H5Tget_class(file_type) == H5T_STRING)
        value = velmora::h5::read_string_attribute(attribute, name);
    else
    {
        const hid_t type = H5Tget_native_type(file_type, H5T_DIR_ASCEND);
        const hid_t space = H5Aget_space(attribute);
        const hssize_t count = H5Sget_simple_extent_npoints(space);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(count) * H5Tget_size(type));
        H5Aread(attribute, type, buffer.data());
        for (const auto& line :
             values_text(buffer, type, static_cast<hsize_t>(count), static_cast<hsize_t>(count)))
            value += line;
        H5Sclose(space);
        H5Tclose(type);
    }
    dump.attributes.push_back(std::string(path) + " " + name + " = " + value);
    H5Tclose(file_type);
    H5Aclose(attribute);
    return 0;
}

herr_t dump_object(hid_t file, const char* name, const H5O_info_t* info, void* data)
{
    auto& dump = *static_cast<H5_Dump*>(data);
    const hid_t object = H5Oopen(file, name, H5P_DEFAULT);
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, nullptr, dump_attribute, data);
    if (info->type == H5O_TYPE_DATASET)
    {
        const hid_t file_type = H5Dget_type(object);
        const hid_t type = H5Tget_native_type(file_type, H5T_DIR_ASCEND);
        const hid_t space = H5Dget_space(object);
        const int rank = H5Sget_simple_extent_ndims(space);
        std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 0)));
        H5Sget_simple_extent_dims(space, dims.data(), nullptr);
        const hssize_t count = H5Sget_simple_extent_npoints(space);
        hsize_t per_line = 1;
        std::string shape;
        for (std::size_t d = 0; d < dims.size(); ++d)
        {
            shape += (d ? "x" : "") + std::to_string(dims[d]);
            if (d > 0)
                per_line *= dims[d];
        }
        std::vector<unsigned char> buffer(static_cast<std::size_t>(count) * H5Tget_size(type));
        auto& lines = (*dump.dumps)[dump.file + " /" + name];
        lines.push_back("shape " + shape);
        if (count > 0 && per_line > 0)
        {
            H5Dread(object, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data());
            for (auto& line : values_text(buffer, type, static_cast<hsize_t>(count), per_line))
                lines.push_back(std::move(line));
            if (H5Tis_variable_str(type) > 0)
                H5Dvlen_reclaim(type, space, H5P_DEFAULT, buffer.data());
        }
        H5Sclose(space);
        H5Tclose(type);
        H5Tclose(file_type);
    }
    H5Oclose(object);
    return 0;
}

// Every dataset of the file, and its attributes together.
void dump_h5(const fs::path& path, const std::string& name, Dumps& dumps)
{
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0) << path;
    H5_Dump dump{name, &dumps, {}};
    H5Ovisit(file, H5_INDEX_NAME, H5_ITER_INC, dump_object, &dump);
    H5Fclose(file);
    dumps[name + " attributes"] = dump.attributes;
}

// The files of an output folder: HDF5 files by dataset, CSV files as their lines (the summary without its
// wall-clock and memory fields). Other files only by name.
Dumps dump_folder(const fs::path& folder)
{
    Dumps dumps;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> others;
    for (const fs::path& path : files)
    {
        const std::string name = fs::relative(path, folder).string();
        if (path.extension() == ".h5")
            dump_h5(path, name, dumps);
        else if (path.extension() == ".csv")
        {
            auto lines = network_outputs::lines_of(path);
            if (path.filename() == "summary.csv")
                for (std::string& line : lines)
                    line = network_outputs::summary_without_clock(line);
            dumps[name] = std::move(lines);
        }
        else
            others.push_back(name);
    }
    dumps["other files"] = others;
    return dumps;
}

// ---- recordings -------------------------------------------------------------------------------------------

constexpr std::size_t whole_lines = 200; // longer texts are kept as hashes
constexpr std::size_t block_lines = 256;

// A recorded text: its lines when short, else the hash of each block of lines.
struct Recording
{
    std::size_t lines = 0;
    std::string hash;
    std::vector<std::string> text;   // short texts
    std::vector<std::string> blocks; // first 16 hex digits of each block's hash
};

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to && i < lines.size(); ++i)
        text += lines[i] + '\n';
    return text;
}

Recording record(const std::vector<std::string>& lines)
{
    Recording r;
    r.lines = lines.size();
    r.hash = sha256(joined(lines, 0, lines.size()));
    if (lines.size() <= whole_lines)
        r.text = lines;
    else
        for (std::size_t from = 0; from < lines.size(); from += block_lines)
            r.blocks.push_back(sha256(joined(lines, from, from + block_lines)).substr(0, 16));
    return r;
}

// The recording file: per output a line "== <name>", then "lines <n> sha256 <hash>", then "| <line>" for each
// line of a short text or "# <first line> <hash>" for each block of a long one.
void write_recordings(const fs::path& path, const Dumps& dumps)
{
    std::ofstream out(path);
    for (const auto& [name, lines] : dumps)
    {
        const Recording r = record(lines);
        out << "== " << name << "\nlines " << r.lines << " sha256 " << r.hash << "\n";
        for (const std::string& line : r.text)
            out << "| " << line << "\n";
        for (std::size_t b = 0; b < r.blocks.size(); ++b)
            out << "# " << b * block_lines + 1 << " " << r.blocks[b] << "\n";
    }
}

std::map<std::string, Recording> read_recordings(const fs::path& path)
{
    std::map<std::string, Recording> recordings;
    std::ifstream in(path);
    Recording* current = nullptr;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("== ", 0) == 0)
            current = &recordings[line.substr(3)];
        else if (current == nullptr)
            continue;
        else if (line.rfind("lines ", 0) == 0)
        {
            std::istringstream fields(line.substr(6));
            std::string word;
            fields >> current->lines >> word >> current->hash;
        }
        else if (line.rfind("| ", 0) == 0)
            current->text.push_back(line.substr(2));
        else if (line.rfind("# ", 0) == 0)
            current->blocks.push_back(line.substr(line.rfind(' ') + 1));
    }
    return recordings;
}

fs::path golden_path(const std::string& name)
{
    return fs::path(VELMORA_GOLDEN_DIR) / (name + ".txt");
}

bool writing_golden()
{
    const char* value = std::getenv("VELMORA_WRITE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// Compares the outputs with the recording, naming each differing output and its first differing line (or
// block of lines, where only hashes are kept).
void expect_recorded(const std::string& golden, const Dumps& dumps)
{
    const fs::path path = golden_path(golden);
    ASSERT_TRUE(fs::exists(path)) << path << " is missing: run with VELMORA_WRITE_GOLDEN=1 to record it";
    const auto recordings = read_recordings(path);
    for (const auto& [name, lines] : dumps)
        if (recordings.count(name) == 0)
            ADD_FAILURE() << name << ": not in " << path;
    for (const auto& [name, recorded] : recordings)
    {
        const auto found = dumps.find(name);
        if (found == dumps.end())
        {
            ADD_FAILURE() << name << ": recorded in " << path << " but not written";
            continue;
        }
        const std::vector<std::string>& lines = found->second;
        const Recording now = record(lines);
        if (now.hash == recorded.hash && now.lines == recorded.lines && now.text == recorded.text &&
            now.blocks == recorded.blocks)
            continue;
        std::ostringstream where;
        if (!recorded.text.empty() || recorded.lines == 0)
        {
            std::size_t i = 0;
            while (i < lines.size() && i < recorded.text.size() && lines[i] == recorded.text[i])
                ++i;
            where << "line " << i + 1 << ": recorded \""
                  << (i < recorded.text.size() ? recorded.text[i] : "<end>") << "\", now \""
                  << (i < lines.size() ? lines[i] : "<end>") << "\"";
        }
        else
        {
            std::size_t b = 0;
            while (b < now.blocks.size() && b < recorded.blocks.size() && now.blocks[b] == recorded.blocks[b])
                ++b;
            const std::size_t first = b * block_lines;
            where << "a line among " << first + 1 << "-" << first + block_lines
                  << " differs (only their hash is kept); now line " << first + 1 << ": \""
                  << (first < lines.size() ? lines[first] : "<end>") << "\"";
        }
        ADD_FAILURE() << name << " (" << lines.size() << " lines, recorded " << recorded.lines
                      << "): " << where.str();
    }
}

// Records from the 1-worker run when asked; every run is compared with the recording.
void check(const std::string& golden, int workers, const Dumps& dumps)
{
    SCOPED_TRACE(golden + " with " + std::to_string(workers) + " workers");
    if (writing_golden() && workers == 1)
    {
        fs::create_directories(golden_path(golden).parent_path());
        write_recordings(golden_path(golden), dumps);
    }
    expect_recorded(golden, dumps);
}

// ---- the empty test network for two hours -----------------------------------------------------------------

class Network_Golden : public network_outputs::Network_Outputs
{
};

TEST_F(Network_Golden, EmptyNetworkTwoHoursWritesTheRecordedFiles)
{
    for (const int workers : {1, 4})
    {
        network_outputs::Run_Request request;
        request.workers = workers;
        const fs::path output = folder / ("golden_" + std::to_string(workers));
        simulate(request, output).reset();
        check("empty_network_two_hours", workers, dump_folder(output));
    }
}

// ---- a signalised grid with vehicles for six hours --------------------------------------------------------

constexpr int six_hours = 6 * 3600;
constexpr int run_start = 23 * 3600; // the run crosses midnight
constexpr int signal_node = 5;

// The 3 x 3 grid of two-lane links of both recorded runs with vehicles, with six locations.
velmora::test::Supply_Network grid_with_locations()
{
    velmora::test::Road road;
    road.lanes = 2;
    road.capacity = 3600;
    auto supply = velmora::test::grid_network(3, 3, 200.0, road);
    const int location_links[] = {1, 6, 7, 12, 3, 4};
    for (int i = 0; i < 6; ++i)
        supply.add_location(i + 1, location_links[i], 1);
    return supply;
}

// The 3 x 3 grid of two-lane links (signal at the centre with a day and a night plan, all-way stop at node 2,
// two-way stop at node 4 with link 3 minor), six locations; overrides close a lane of link 3 ten minutes into
// the run, while vehicles run on it, and of link 4 three hours in, long after the last of the early vehicles
// has left it.
velmora::test::Supply_Network signalised_grid()
{
    auto supply = grid_with_locations();
    // A day plan of 30 s of green from 07:00 and a night plan of 20 s from midnight.
    supply.add_signal({signal_node, 30, 3, 2, 0, {{7 * 3600, 30}, {0, 20}}});
    supply.add_all_way_stop(2);
    supply.add_two_way_stop(4, {3});
    supply.link_overrides.push_back(velmora::test::link_override(1, 3, "lanes_ab", 1, 600));
    supply.link_overrides.push_back(velmora::test::link_override(2, 4, "lanes_ab", 1, 3 * 3600));
    return supply;
}

// Every output switched on for the run's scenario, written into `output`.
void switch_outputs_on(vehicle_flow::Vehicle_Flow_Run& run, const fs::path& output, int start = run_start,
                       int seconds = six_hours)
{
    fs::create_directories(output);
    auto& scenario = run.scenario();
    scenario.starting_time_hh_mm = start;
    scenario.ending_time_hh_mm = start + seconds;
    scenario.deflate_level = 1;
    scenario.output_directory = output;
    scenario.database_name = "grid";
    scenario.output_link_moe_for_assignment_interval = true;
    scenario.output_turn_movement_moe_for_assignment_interval = true;
    scenario.write_node_control_state = true;
    scenario.write_network_link_flow = true;
    scenario.write_network_link_turn_time = true;
    scenario.write_output_summary = true;
    scenario.output_network_moe_for_assignment_interval = true;
    velmora::Output_File_Switches switches;
    switches.write_node_control_state = switches.write_network_link_flow = true;
    switches.write_network_link_turn_time = switches.write_output_summary = true;
    switches.output_network_moe_for_assignment_interval = true;
    scenario.outputs.open_output_files(output, switches);
}

// Each vehicle's route with its link entry times and arrival, and each link's counts.
std::vector<std::string> vehicle_lines(const vehicle_flow::Vehicle_Flow_Run& run)
{
    std::vector<std::string> lines;
    char number[64];
    for (const auto* vehicle : run.vehicles())
    {
        const auto& plan = *vehicle->movement_plan;
        std::string line = "vehicle " + std::to_string(vehicle->vehicle_id) + " status " +
                           std::to_string(vehicle->simulation_status) + " end " +
                           std::to_string(vehicle->has_artificial_trip);
        std::snprintf(number, sizeof number, " arrival %.9g:", static_cast<double>(plan.arrival_time));
        line += number;
        for (const auto* unit : plan.trajectory)
        {
            std::snprintf(number, sizeof number, " %d@%.9g+%.9g", unit->link->uuid,
                          static_cast<double>(unit->enter_time),
                          static_cast<double>(unit->experienced_delay));
            line += number;
        }
        lines.push_back(line);
    }
    for (const auto& c : run.link_counts())
        lines.push_back("link " + std::to_string(c.uuid) + " departed " + std::to_string(c.departed) +
                        " entered " + std::to_string(c.entered) + " left " + std::to_string(c.left) +
                        " arrived " + std::to_string(c.arrived));
    return lines;
}

// The options of a recorded run with vehicles: `seconds` from `start` (s of the day), the summary written.
vehicle_flow::Run_Options golden_run_options(int workers, const fs::path& folder, int start, int seconds)
{
    vehicle_flow::Run_Options options;
    options.workers = workers;
    options.seconds = seconds;
    options.folder = folder;
    options.scenario_counters = true;
    options.settings = [start, seconds](Traffic_Simulator::Flow_Settings& settings)
    {
        settings.simulation_start_time = static_cast<float>(start);
        settings.simulation_end_time = static_cast<float>(start + seconds);
        settings.write_output_summary = true;
    };
    return options;
}

// From 23:00: vehicles in the first 20 minutes between every pair of locations, the signal's night plan from
// midnight, then nothing until a last vehicle at hour 5 waits at the signal and crosses the link overridden
// while empty.
TEST(Network_Golden_Vehicles, SignalisedGridSixHoursWritesTheRecordedFiles)
{
    const fs::path folder = fs::temp_directory_path() / ("network_golden_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    for (const int workers : {1, 4})
    {
        const vehicle_flow::Run_Options options = golden_run_options(workers, folder, run_start, six_hours);
        fs::create_directories(folder);
        const fs::path output = folder / ("output_" + std::to_string(workers));
        Dumps dumps;
        {
            vehicle_flow::Vehicle_Flow_Run run(signalised_grid(), options);
            switch_outputs_on(run, output);
            int second = 1;
            for (int origin = 1; origin <= 6; ++origin)
                for (int destination = 1; destination <= 6; ++destination)
                    if (origin != destination)
                        for (int k = 0; k < 4; ++k, second += 8)
                            run.add_trip(origin, destination, second);
            run.add_trip(5, 4, 5 * 3600 + 40);
            run.run();
            const auto counts = run.counts();
            EXPECT_EQ(counts.arrived, counts.loaded);
            dumps["vehicles"] = vehicle_lines(run);
        }
        for (auto& [name, lines] : dump_folder(output))
            dumps[name] = std::move(lines);
        check("signalised_grid_six_hours", workers, dumps);
    }
    fs::remove_all(folder);
}

// ---- a quiet grid without signals for three hours ----------------------------------------------------------

// The 3 x 3 grid of two-lane links without signals (all-way stop at node 2), six locations; link 7 is tolled
// from 00:30 to 01:00, and link 11 (from the centre, node 5) loses its lanes from 01:15 to 02:00, which closes
// the turns into it.
velmora::test::Supply_Network quiet_grid()
{
    auto supply = grid_with_locations();
    supply.add_all_way_stop(2);
    // A toll time table covers the whole day.
    supply.tolls.push_back({7, 0, 0, 1800, 0.0, 0.0, 0.0});
    supply.tolls.push_back({7, 0, 1800, 3600, 1.5, 2.0, 3.0});
    supply.tolls.push_back({7, 0, 3600, 86400, 0.0, 0.0, 0.0});
    const auto lanes_of_link_11 = [](int id, int lanes, int from)
    {
        velmora::io::Link_Overrides change;
        change.link_change_id = id;
        change.link = 11;
        change.field = "lanes_ab";
        change.data_value = lanes;
        change.from_time = from;
        return change;
    };
    supply.link_overrides.push_back(lanes_of_link_11(1, 0, 4500));
    supply.link_overrides.push_back(lanes_of_link_11(2, 2, 7200));
    return supply;
}

// The time, tolls and turn costs of every road link in a routing copy's live graph.
std::vector<std::string> copy_lines(const vehicle_flow::Network& network, std::size_t copy)
{
    using Routing_Components::Implementations::Routable_Network_Implementation;
    std::vector<std::string> lines;
    char number[96];
    const auto& pool = *network.routable_networks.at(copy)->_graph_pool;
    const bool timed = Routable_Network_Implementation::_time_dep_network_graph_id != Routable_Network_Implementation::NO_GRAPH;
    for (const auto* link : network.links)
    {
        if (!Link_Components::Types::is_drive_link(link->link_type)) continue;
        std::string line = "link " + std::to_string(link->uuid);
        const auto add = [&](auto* edge) {
            if (edge == nullptr) return;
            std::snprintf(number, sizeof number, " time %.9g tolls %.9g %.9g %.9g turns",
                          static_cast<double>(edge->_time_cost), static_cast<double>(edge->_toll),
                          static_cast<double>(edge->_toll_mdt), static_cast<double>(edge->_toll_hdt));
            line += number;
            velmora::for_each_connection_group(*edge, [&](auto& group) {
                for (const auto& entry : group)
                {
                    std::snprintf(number, sizeof number, " %.9g/%.9g", static_cast<double>(entry._attributes._turn_cost),
                                  static_cast<double>(entry._attributes._turn_penalty));
                    line += number;
                }
            });
        };
        const auto id = static_cast<std::uint64_t>(link->uuid);
        if (timed)
            add(pool.Get_Edge<Routing_Components::Types::time_dependent_attributes>(
                {Routable_Network_Implementation::_time_dep_network_graph_id, id}));
        else
            add(pool.Get_Edge<Routing_Components::Types::static_attributes>(
                {Routable_Network_Implementation::_static_network_graph_id, id}));
        lines.push_back(line);
    }
    return lines;
}

// From midnight: vehicles in the first four minutes between every pair of locations, then, long after the grid
// has emptied, vehicles that enter its links in intervals that close an assignment interval and in others,
// during the toll, during the closure of link 11 and after it. The routing copies' last values are recorded as
// well, and every copy holds the same.
TEST(Network_Golden_Vehicles, QuietGridThreeHoursWritesTheRecordedFiles)
{
    constexpr int three_hours = 3 * 3600;
    const fs::path folder = fs::temp_directory_path() / ("network_golden_quiet_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    for (const int workers : {1, 4})
    {
        const vehicle_flow::Run_Options options = golden_run_options(workers, folder, 0, three_hours);
        fs::create_directories(folder);
        const fs::path output = folder / ("output_" + std::to_string(workers));
        Dumps dumps;
        {
            vehicle_flow::Vehicle_Flow_Run run(quiet_grid(), options);
            switch_outputs_on(run, output, 0, three_hours);
            int second = 1;
            for (int origin = 1; origin <= 6; ++origin)
                for (int destination = 1; destination <= 6; ++destination)
                    if (origin != destination) run.add_trip(origin, destination, second += 8);
            const struct
            {
                int origin, destination, departure;
            } late[] = {{1, 4, 2400 + 53}, {4, 1, 3000 + 2}, {2, 5, 4800 + 55}, {6, 3, 5400 + 30},
                        {3, 6, 7500 + 54}, {5, 2, 9000 + 1}, {1, 4, 9900 + 56}, {4, 3, 9900 + 57}};
            for (const auto& trip : late)
                run.add_trip(trip.origin, trip.destination, trip.departure);
            run.run();
            dumps["vehicles"] = vehicle_lines(run);
            dumps["routing copy"] = copy_lines(run.network(), 0);
            for (std::size_t copy = 1; copy < run.network().routable_networks.size(); ++copy)
                EXPECT_EQ(copy_lines(run.network(), copy), dumps["routing copy"]) << "copy " << copy;
        }
        for (auto& [name, lines] : dump_folder(output))
            dumps[name] = std::move(lines);
        check("quiet_grid_three_hours", workers, dumps);
    }
    fs::remove_all(folder);
}

// ---- a grid with an on-ramp, a meter and network events for three hours --------------------------------------

// The quiet grid with an on-ramp from node 3 onto a freeway link of 600 veh/h (link 101 into 102) and an arterial
// from the freeway back into node 9 (103), locations 7 on the freeway and 8 on the arterial. The ramp gets a
// meter; snow lies on every link from 00:20 to 00:50 and an accident closes a lane of the freeway from 01:15 to
// 01:45, both while the network is nearly empty.
velmora::test::Supply_Network ramp_grid()
{
    auto supply = quiet_grid();
    supply.tolls.clear();
    supply.link_overrides.clear();
    supply.add_node(10, 600.0, 0.0, 1);
    supply.add_node(11, 600.0, 400.0, 1);
    velmora::test::Road ramp;
    ramp.type = "RAMP";
    supply.add_one_way(101, 3, 10, ramp);
    velmora::test::Road freeway;
    freeway.type = "FREEWAY";
    freeway.lanes = 2;
    freeway.speed = 30.0;
    freeway.capacity = 600;
    supply.add_one_way(102, 10, 11, freeway);
    supply.add_one_way(103, 11, 9);
    supply.add_location(7, 102, 1);
    supply.add_location(8, 103, 1);
    return supply;
}

// From midnight: a burst of vehicles onto the ramp towards location 8, which queues on the freeway, so that the
// meter slows the ramp and later, with the ramp empty, lets it recover; vehicles between the grid's locations; then
// single vehicles before, during and after the snow and the accident. Recorded like the quiet grid, and the
// meter's last rate with it. The meter is active from `starting_time` to `ending_time` (seconds of the day).
void run_ramp_grid(const std::string& golden, int starting_time, int ending_time)
{
    constexpr int three_hours = 3 * 3600;
    const fs::path folder = fs::temp_directory_path() / ("network_golden_ramp_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    for (const int workers : {1, 4})
    {
        vehicle_flow::Run_Options options = golden_run_options(workers, folder, 0, three_hours);
        options.ramp_meters = true;
        options.snow.push_back({1200, 3000, 0.5f, {}});
        options.accidents.push_back({4500, 6300, 1, {102}});
        fs::create_directories(folder);
        const fs::path output = folder / ("output_" + std::to_string(workers));
        Dumps dumps;
        {
            vehicle_flow::Vehicle_Flow_Run run(ramp_grid(), options);
            ASSERT_EQ(run.network().ramp_meters.size(), 1u);
            // A meter that reacts strongly to a few vehicles on the freeway.
            auto& meter = *run.network().ramp_meters.front();
            meter.target_occupancy = 0.02f;
            meter.alpha = 2000.0f;
            meter.starting_time = starting_time;
            meter.ending_time = ending_time;
            switch_outputs_on(run, output, 0, three_hours);
            int second = 1;
            for (int k = 0; k < 60; ++k)
                run.add_trip(1 + k % 6, 8, second += 3);
            for (int origin = 1; origin <= 6; ++origin)
                for (int destination = 1; destination <= 6; ++destination)
                    if (origin != destination) run.add_trip(origin, destination, second += 8);
            const struct
            {
                int origin, destination, departure;
            } late[] = {{1, 7, 900 + 53}, {2, 8, 1200 + 4}, {7, 4, 1800 + 53}, {3, 8, 2400 + 1},
                        {5, 7, 3600 + 30}, {1, 8, 4500 + 5}, {8, 2, 5400 + 53}, {6, 7, 6300 + 2},
                        {3, 8, 7200 + 54}, {4, 1, 9000 + 1}};
            for (const auto& trip : late)
                run.add_trip(trip.origin, trip.destination, trip.departure);
            run.run();
            const auto counts = run.counts();
            EXPECT_EQ(counts.arrived, counts.loaded);
            dumps["vehicles"] = vehicle_lines(run);
            dumps["routing copy"] = copy_lines(run.network(), 0);
            char rate[64];
            std::snprintf(rate, sizeof rate, "%.9g", static_cast<double>(run.link(101, 0)->maximum_flow_rate));
            dumps["ramp rate"] = {rate};
        }
        for (auto& [name, lines] : dump_folder(output))
            dumps[name] = std::move(lines);
        check(golden, workers, dumps);
    }
    fs::remove_all(folder);
}

TEST(Network_Golden_Vehicles, RampGridWithEventsAndMeterThreeHoursWritesTheRecordedFiles)
{
    run_ramp_grid("ramp_grid_three_hours", 0, 86400);
}

// The meter switches on during the snow, after the burst has left the freeway, and off during the accident, while
// single vehicles pass; between those, the empty freeway sleeps.
TEST(Network_Golden_Vehicles, RampGridWithAMeterActiveForPartOfTheRunWritesTheRecordedFiles)
{
    run_ramp_grid("ramp_grid_meter_period", 1800, 5400);
}
} // namespace
