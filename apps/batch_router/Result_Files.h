#pragma once
// The two result files of a run and the per-worker buffers that feed them: workers format their lines into
// their own buffers and append whole blocks under one lock, so lines of different workers never interleave.
// A block goes into both files or into neither: a write that fails part-way (a full disk) is cut off again, so
// every line in the files is whole and both hold the same trips.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/Output_Files.h"
#include "core/Simulation_Control.h"

namespace Batch_Router_Components
{
// Settings of the run that the routed trips read; main fills them from the scenario before reading trips.
struct Batch_Router_Settings
{
    float simulation_start = 0;     // seconds
    float simulation_end = 172800;  // seconds
    bool write_demand_to_database = false;
    bool write_vehicle_trajectory = false;
    bool multimodal_routing = false; // multimodal modes are routed by the multimodal router
    float VOT_sov = 18.0f;     // currency per hour
    float VOT_freight = 60.0f; // currency per hour
};
extern Batch_Router_Settings settings;

// Indexed by worker thread id; a flush empties them and keeps their capacity.
extern std::vector<std::string> results_by_thread;
extern std::vector<std::string> path_details_by_thread;
extern std::vector<std::int32_t> object_count_by_thread;
// Trips whose result was written or handed to the demand recorder, by worker; never reset.
extern std::vector<std::int64_t> finished_trips_by_thread;

// A result file that grows by whole blocks only.
class Result_File
{
public:
    Result_File() = default;
    ~Result_File() { Close(); }
    Result_File(const Result_File&) = delete;
    Result_File& operator=(const Result_File&) = delete;

    // Creates or truncates the file, one of the run's outputs (Output_Files) from the attempt on: a failed open,
    // write or close leaves it incomplete. One that cannot be opened is a runtime error too.
    void Open(const std::string& path);
    // Appends the whole text, or on a failed write cuts the file back and returns false. After a failure the
    // file takes no more blocks.
    bool Append(const std::string& text);
    // Cuts the file back to the given size (a block of another file failed) and takes no more blocks.
    void Cut_Back(off_t size);
    off_t Size() const { return _size; }
    bool Is_Open() const { return _fd >= 0; }
    // Closes the file and lets it go; a close that fails leaves it incomplete.
    void Close();

private:
    int _fd = -1;
    off_t _size = 0;
    bool _failed = false;
    std::string _path;
    velmora::Output_Files::Output _output;
};

extern Result_File fw_output;
extern Result_File fw_output_details;
extern velmora::Spin_Lock results_flush_lock;

// A worker appends its buffers to the files after this many trips.
inline constexpr std::int32_t trips_per_flush = 100;

inline constexpr const char* results_file_name = "routed_results.dat";
inline constexpr const char* details_file_name = "route_details.dat";
inline constexpr const char* results_header =
    "ID\tmode\trouted_travel_time\troute_length\tgen_cost\tbus_wait_time\trail_wait_time\tcomm_rail_wait_time\t"
    "walk_time\tbike_time\tbus_ivt_time\trail_ivt_time\tcomm_rail_ivt_time\tcar_time\twait_count\t"
    "transfer_penalty\tstanding_penalty\tcapacity_penalty\tmonetary_cost\n";
inline constexpr const char* details_header = "ID\tlink\tdir\testimated_link_accepting_time\n";

// One empty buffer pair and zero counters per worker.
void Create_Result_Buffers(int num_workers);
// The trips of every worker whose result was written or handed to the recorder.
std::int64_t Finished_Trips();
// Opens both files in the folder and writes each header followed by an empty line; a file that cannot be
// opened is a runtime error.
void Open_Result_Files(const std::filesystem::path& folder);
// Appends worker t's buffers under the flush lock and resets its counter.
void Flush_Results(int thread);
// After the engine has stopped: every worker's remaining lines in worker order, then both files closed. The
// blocks that do not fit are not written, and the files' checks find them incomplete.
void Flush_All_Results();

// A single-precision value as the result files write it: widened to double, in the default stream notation
// (printf's %g with six significant digits), followed by the suffix.
inline void write_number(std::string& out, float value, const char* suffix)
{
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 6).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
    out.append(suffix);
}

inline void write_integer(std::string& out, std::int64_t value, char separator)
{
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
    out.push_back(separator);
}

// The 19 fields of a result line as bits, in line order: the trip id, the mode and wait_count as integers,
// the others single-precision values.
using Result_Values = std::array<std::uint32_t, 19>;

inline std::uint32_t value_bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class Plan>
Result_Values result_values(std::int32_t trip_id, const Plan& plan)
{
    return {std::uint32_t(trip_id),
            std::uint32_t(static_cast<std::int32_t>(plan.mode)),
            value_bits(plan.routed_travel_time),
            value_bits(plan.route_length),
            value_bits(plan.gen_cost),
            value_bits(plan.bus_wait_time),
            value_bits(plan.rail_wait_time),
            value_bits(plan.comm_rail_wait_time),
            value_bits(plan.walk_time),
            value_bits(plan.bike_time),
            value_bits(plan.bus_ivt_time),
            value_bits(plan.rail_ivt_time),
            value_bits(plan.comm_rail_ivt_time),
            value_bits(plan.car_time),
            std::uint32_t(static_cast<std::int32_t>(plan.wait_count)),
            value_bits(plan.transfer_penalty),
            value_bits(plan.standing_penalty),
            value_bits(plan.capacity_penalty),
            value_bits(plan.monetary_cost)};
}

// The 19 tab-separated fields of one routed trip and the line end, appended to out.
void Write_Result_Line(std::string& out, const Result_Values& values);

template <class Plan>
void Write_Result_Line(std::string& out, std::int32_t trip_id, const Plan& plan)
{
    Write_Result_Line(out, result_values(trip_id, plan));
}

// One line per trajectory unit: trip id, database link id, direction, estimated link accepting time.
template <class Units>
void Format_Route_Details(std::string& out, std::int32_t trip_id, const Units& units)
{
    for (const auto* unit : units)
    {
        write_integer(out, trip_id, '\t');
        write_integer(out, unit->link->dbid, '\t');
        write_integer(out, unit->link->direction, '\t');
        write_number(out, unit->estimated_link_accepting_time, " s\n");
    }
}

template <class Plan>
void Write_Route_Details(std::string& out, std::int32_t trip_id, const Plan& plan)
{
    Format_Route_Details(out, trip_id, plan.trajectory);
}
} // namespace Batch_Router_Components
