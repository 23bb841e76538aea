#pragma once
// Path records of finished trips: buffered per worker thread while the simulation runs, written at each flush
// as integer tables "paths/<table>_timestep_<iteration>" of the run's HDF5 result file.
//
// Every time, duration, cost, penalty and speed in these tables is the value x 1000 truncated toward zero.
// Path rows point into the link and unit tables of the same flush through 0-based inclusive row ranges;
// -1 marks a path without rows in that table.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::h5
{
class File;

// value x 1000 truncated toward zero, formed in single precision (road, unit and multimodal link rows).
inline std::int32_t scaled(float value)
{
    return static_cast<std::int32_t>(value * 1000.0f);
}

// value x 1000 truncated toward zero, formed in double precision (the multimodal path row).
inline std::int32_t scaled_wide(double value)
{
    return static_cast<std::int32_t>(value * 1000.0);
}

// "path_timestep_N": one row per road path.
struct Path_H5_Record
{
    std::int32_t path_id = -1;
    std::int32_t link_first_index = -1;
    std::int32_t link_last_index = -1;
    std::int32_t unit_first_index = -1;
    std::int32_t unit_last_index = -1;
};

// "path_links_timestep_N": one row per trajectory unit of a road path, in trajectory order.
struct Path_Link_H5_Record
{
    std::int32_t path_id = -1;
    std::int32_t link_id = 0;            // internal link id: 2 x database id + direction
    std::int32_t entering_time = 0;      // simulation seconds x 1000
    std::int32_t travel_time = 0;        // time on the link x 1000
    std::int32_t energy_consumption = 0; // energy used on the link x 1000
    std::int32_t routed_travel_time = 0; // routed time on the link x 1000
};

// "path_units_timestep_N": one row per recorded vehicle state of a road path.
struct Path_Unit_H5_Record
{
    std::int32_t path_id = -1;
    std::int32_t lc_step = 0; // Lagrangian step
    std::int32_t link_id = 0;
    std::int32_t speed = 0;    // x 1000
    std::int32_t position = 0; // position on the link x 1000
};

// "path_mm_timestep_N": one row per multimodal path. Plan values first, then the experienced values summed
// over the plan's units (wait count and transfer penalty are cumulative, so they come from the last unit).
// Absolute times are seconds since midnight x 1000.
struct Path_MM_H5_Record
{
    std::int32_t path_id = -1;
    std::int32_t mode = 0;
    std::int32_t number_of_switches = 0;
    std::int32_t link_first_index = -1;
    std::int32_t link_last_index = -1;
    std::int32_t gen_cost = 0;
    std::int32_t estimated_travel_time = 0;
    std::int32_t arrival_time = 0;
    std::int32_t bus_wait_time = 0;
    std::int32_t rail_wait_time = 0;
    std::int32_t comm_rail_wait_time = 0;
    std::int32_t walk_time = 0;
    std::int32_t bike_time = 0;
    std::int32_t bus_ivt_time = 0;
    std::int32_t rail_ivt_time = 0;
    std::int32_t comm_rail_ivt_time = 0;
    std::int32_t car_time = 0;
    std::int32_t wait_count = 0;
    std::int32_t transfer_penalty = 0;
    std::int32_t standing_penalty = 0;
    std::int32_t capacity_penalty = 0;
    std::int32_t monetary_cost = 0;
    std::int32_t tnc_leg_count = 0;
    std::int32_t tnc_wait_time = 0;
    std::int32_t experienced_gen_cost = 0;
    std::int32_t experienced_travel_time = 0;
    std::int32_t experienced_arrival_time = 0;
    std::int32_t experienced_bus_wait_time = 0;
    std::int32_t experienced_rail_wait_time = 0;
    std::int32_t experienced_comm_rail_wait_time = 0;
    std::int32_t experienced_walk_time = 0;
    std::int32_t experienced_bike_time = 0;
    std::int32_t experienced_bus_ivt_time = 0;
    std::int32_t experienced_rail_ivt_time = 0;
    std::int32_t experienced_comm_rail_ivt_time = 0;
    std::int32_t experienced_car_time = 0;
    std::int32_t experienced_wait_count = 0;
    std::int32_t experienced_transfer_penalty = 0;
    std::int32_t experienced_standing_penalty = 0;
    std::int32_t experienced_capacity_penalty = 0;
    std::int32_t experienced_monetary_cost = 0;
    std::int32_t experienced_tnc_leg_count = 0; // the plan's tnc_leg_count again
    std::int32_t experienced_tnc_wait_time = 0; // the plan's tnc_wait_time again
};

// "path_mm_links_timestep_N": one row per multimodal trajectory unit. Routed before experienced, except the
// wait times; monetary costs are in cents x 1000.
struct Path_MM_Link_H5_Record
{
    std::int32_t path_id = -1;
    std::int32_t link_id = 0;
    std::int32_t entering_time = 0;
    std::int32_t transit_vehicle_trip_id = -1; // -1 when the unit rides no transit trip
    std::int32_t stop_sequence = 0;
    std::int32_t routed_travel_time = 0;
    std::int32_t experienced_travel_time = 0;
    std::int32_t routed_arrival_time = 0;
    std::int32_t experienced_arrival_time = 0;
    std::int32_t routed_gen_cost = 0;
    std::int32_t experienced_gen_cost = 0;
    std::int32_t routed_wait_count = 0;
    std::int32_t experienced_wait_count = 0;
    std::int32_t tnc_leg_count = 0;
    std::int32_t experienced_wait_time = 0; // largest of the bus, rail and commuter-rail waits
    std::int32_t routed_wait_time = 0;
    std::int32_t routed_transfer_penalty = 0;
    std::int32_t experienced_transfer_penalty = 0;
    std::int32_t routed_standing_penalty = 0;
    std::int32_t experienced_standing_penalty = 0;
    std::int32_t routed_capacity_penalty = 0;
    std::int32_t experienced_capacity_penalty = 0;
    std::int32_t routed_monetary_cost = 0;
    std::int32_t experienced_monetary_cost = 0;
};

// One trajectory unit of a road plan, as its link row needs it (times in simulation seconds).
struct Road_Trajectory_Unit
{
    std::int32_t link_id = 0;
    float enter_time = 0;
    float energy_used = 0;
    float estimated_link_accepting_time = 0;
};

class PathWriter
{
public:
    // Buffers for `thread_count` worker threads (ids 0 to thread_count - 1).
    explicit PathWriter(std::size_t thread_count = 0);
    PathWriter(const PathWriter&) = delete;
    PathWriter& operator=(const PathWriter&) = delete;

    // Sizes the per-thread buffers; only before any record is added.
    void set_thread_count(std::size_t thread_count);
    std::size_t thread_count() const { return _paths.size(); }

    void set_file_name(const std::filesystem::path& file_name) { _file_name = file_name; }
    const std::filesystem::path& file_name() const { return _file_name; }
    // Written as a float attribute of each flush's unit table.
    void set_attribute(const std::string& name, float value) { _attributes[name] = value; }
    const std::map<std::string, float>& attributes() const { return _attributes; }

    // The link rows of a road plan: time on a link runs to the next unit's entry (the plan's arrival for the
    // last unit); routed time likewise, 0 for the last unit, or the plan's estimated travel time when the
    // plan has a single unit.
    static std::vector<Path_Link_H5_Record> road_link_records(const std::vector<Road_Trajectory_Unit>& units,
                                                              float arrival_time,
                                                              float estimated_travel_time);

    // Buffers one road path in the calling worker's buffers and returns its id, or -1 without drawing an id
    // when it has no link rows (an empty trajectory). The path ids of the given rows are set to the drawn id.
    std::int32_t add_path_record(std::size_t thread_id, const std::vector<Path_Link_H5_Record>& links,
                                 const std::vector<Path_Unit_H5_Record>& units);

    // Buffers one completed multimodal path, with its link rows when details are recorded, and returns its
    // id.
    std::int32_t add_mm_path_record(std::size_t thread_id, const Path_MM_H5_Record& path,
                                    const std::vector<Path_MM_Link_H5_Record>& links);

    // Writes and empties every buffer; the tables are named after `iteration`. The run's HDF5 lock is held
    // from opening the file until it is closed, and released on every path, failures included. Must run while
    // no thread adds records. An HDF5 failure is thrown after the file is closed and the lock released, and
    // leaves the file incomplete.
    void write_path_records_to_h5(std::atomic<unsigned int>& hdf5_lock, int deflate_level,
                                  std::uint32_t iteration);

    // The flush after the main loop: a failure is logged at ERROR and returned as false, so the program can
    // end with a failure status instead of reporting a run whose paths were lost as a success.
    bool write_final_path_records(std::atomic<unsigned int>& hdf5_lock, int deflate_level,
                                  std::uint32_t iteration) noexcept;

    // Whether the file lacks paths: a flush failed (the file may not even open), or paths are buffered that no
    // flush has written.
    bool incomplete() const;

private:
    void merge_into_first_thread();
    void write_path_unit_records_to_h5(File& file, int deflate_level, const std::string& suffix);

    void write_buffers_to_h5(std::atomic<unsigned int>& hdf5_lock, int deflate_level, std::uint32_t iteration);

    std::filesystem::path _file_name;
    bool _incomplete = false;
    std::atomic<std::int64_t> _path_id_counter{0};
    std::vector<std::vector<Path_H5_Record>> _paths;
    std::vector<std::vector<Path_Link_H5_Record>> _links;
    std::vector<std::vector<Path_Unit_H5_Record>> _units;
    std::map<std::string, float> _attributes;
    std::atomic<std::int64_t> _mm_path_id_counter{0};
    std::vector<std::vector<Path_MM_H5_Record>> _mm_paths;
    std::vector<std::vector<Path_MM_Link_H5_Record>> _mm_links;
};
} // namespace velmora::h5
