// The network's outputs: link and turn measures of every assignment interval in the HDF5 result file, the
// progress log line and the CSV lines of every interval, and the network measure line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/Logger.h"
#include "core/units.h"
#include "io/Database.h"
#include "repository/HDF5_Read_Write.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Link_Group_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Network_Components
{
namespace Implementations
{
namespace HDF5 = velmora::HDF5_Read_Write;
namespace Link_Types = Link_Components::Types;
using Log = velmora::Velmora_Logging_Interface;

namespace
{
// All clock text in this file goes through this single formatting choice.
std::string hhmmss(double seconds) { return convert_seconds_to_hhmmss(seconds, false); }

// Seconds of the day at the start of the interval just simulated.
std::int32_t clock_of_day(const Scenario_Components::Implementations::Scenario_Implementation& scenario, float t)
{
    // The start time is truncated to whole seconds before t is added, and the sum is truncated
    // again. With a start of 3600 and t of 1799.6, the sum is 5399.6, which becomes 5399.
    const auto s = static_cast<float>(static_cast<std::int32_t>(scenario.starting_time_hh_mm));
    return static_cast<std::int32_t>(s + t);
}

float output_scale(const Scenario_Components::Implementations::Scenario_Implementation& scenario)
{
    // Reverses the traffic scaling. A traffic_scale_factor of 0.25 gives 4, so every simulated
    // vehicle counts as four.
    return static_cast<float>(1.0 / scenario.traffic_scale_factor);
}

// A counter's total in real vehicles.
std::int32_t scaled(Scenario_Components::Implementations::Scenario_Implementation& scenario,
                    const Scenario_Components::Implementations::Thread_Counter& counter, float scale)
{
    // The sum over all threads is scaled and then truncated. With a scale of 4, 1001 gives 4004;
    // with a scale of 1.5, 3 gives 4.5, which becomes 4.
    return static_cast<std::int32_t>(static_cast<float>(scenario.thread_safe_sum(counter)) * scale);
}

// Megabytes of resident memory of this process; 0 when the status file cannot be read.
long resident_megabytes()
{
    // Opened once: the summary asks at every interval end, and each read from the start gives the current
    // figures.
    static const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    // The descriptor is opened once, on the first call. If that open failed, every later call
    // returns 0.
    if (file < 0) return 0;
    char text[128];
    // Reading at offset 0 rereads the file from its start without seeking. One byte is left free
    // for the terminator.
    const ssize_t size = ::pread(file, text, sizeof text - 1, 0);
    if (size <= 0) return 0;
    text[size] = '\0';
    // The second field, the resident pages.
    char* at = text;
    // Skips the first field; `at` now points just past it.
    std::strtol(at, &at, 10);
    char* end = nullptr;
    const long pages = std::strtol(at, &end, 10);
    // No digits after the first field means nothing usable was read.
    if (end == at) return 0;
    // Decimal megabytes: 25000 resident pages of 4096 bytes come to 102400000 bytes, reported as
    // 102.
    return pages * sysconf(_SC_PAGESIZE) / 1000000;
}

// The relative gap between experienced and estimated travel times; 0 while no travel time was estimated.
float travel_time_gap(const Types::Network_MOE_Data& moe, float scale)
{
    if (moe.estimated_travel_time_sum == 0) return 0;
    // With deviations summing to 30, estimates summing to 300 and a scale of 1, the gap is 0.1.
    return scale * moe.travel_time_deviation_sum / moe.estimated_travel_time_sum;
}

double wall_clock_seconds()
{
    // Seconds since the epoch; only differences between two readings are used.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The value of link measure table i of the link's record, as the result file holds it.
float link_measure(const Link_Types::Link_MOE_Data& moe, std::size_t i)
{
    // Case numbers must match the order of link_table_names, since table i of the file is filled
    // from case i.
    switch (i)
    {
    case 0: return moe.link_travel_time;
    case 1: return moe.link_travel_time_standard_deviation;
    case 2: return moe.link_queue_length;
    case 3: return moe.link_travel_delay;
    case 4: return moe.link_travel_delay_standard_deviation;
    case 5: return moe.link_speed;
    // Unlike the other measures, density is written multiplied by a fixed factor.
    case 6: return moe.link_density * 15625.0f / 25146.0f;
    case 7: return moe.link_in_flow_rate;
    case 8: return moe.link_out_flow_rate;
    case 9: return moe.link_in_volume;
    case 10: return moe.link_out_volume;
    case 11: return moe.link_speed_ratio;
    case 12: return moe.link_in_flow_ratio;
    case 13: return moe.link_out_flow_ratio;
    case 14: return moe.link_density_ratio;
    case 15: return moe.link_travel_time_ratio;
    case 16: return moe.num_vehicles_in_link;
    case 17: return moe.volume_cum_MDT;
    case 18: return moe.volume_cum_HDT;
    // Index 19 is the last link table.
    default: return moe.entry_queue_length;
    }
}

// Index-aligned with link_measure; the array length is the link table count.
constexpr const char* link_table_names[Types::MOE_Output_Rows::link_tables] = {
    "link_travel_time",      "link_travel_time_standard_deviation",
    "link_queue_length",     "link_travel_delay",
    "link_travel_delay_standard_deviation", "link_speed",
    "link_density",          "link_in_flow_rate",
    "link_out_flow_rate",    "link_in_volume",
    "link_out_volume",       "link_speed_ratio",
    "link_in_flow_ratio",    "link_out_flow_ratio",
    "link_density_ratio",    "link_travel_time_ratio",
    "num_vehicles_in_link",  "volume_cum_MDT",
    "volume_cum_HDT",        "entry_queue_length"};

// Index-aligned with turn_measure.
constexpr const char* turn_table_names[Types::MOE_Output_Rows::turn_tables] = {
    "turn_penalty",   "turn_penalty_sd",   "inbound_turn_travel_time", "outbound_turn_travel_time",
    "turn_flow_rate", "turn_flow_rate_cv", "turn_penalty_cv",          "total_delay_interval"};

// The turn measure record's field that fills turn table i; turn_flow_rate is the movement's own count.
float turn_measure(const Turn_Movement_Components::Implementations::Movement_Implementation& m, std::size_t i)
{
    // Tables 5 and 6 take record fields 5 and 4, the reverse of their index order. The last table
    // takes field 6.
    switch (i)
    {
    case 0: return m.turn_moe_data[0];
    case 1: return m.turn_moe_data[1];
    case 2: return m.turn_moe_data[2];
    case 3: return m.turn_moe_data[3];
    case 4: return m.turn_flow_rate;
    case 5: return m.turn_moe_data[5];
    case 6: return m.turn_moe_data[4];
    default: return m.turn_moe_data[6];
    }
}

// {"0":"FREEWAY",...,"18":"MONO_RAIL"}
std::string link_type_mapping()
{
    std::ostringstream text;
    text << "{";
    // The comma goes before every type above 0, so the first entry, type 0, has none.
    for (std::int32_t type = Link_Types::FREEWAY; type <= Link_Types::MONO_RAIL; ++type)
        text << (type > 0 ? "," : "") << "\"" << type << "\":\""
             << Link_Types::linkTypeToString(static_cast<Link_Types::Link_Type_Keys>(type)) << "\"";
    text << "}";
    return text.str();
}
} // namespace

void Network_Implementation::_output_moe_for_assignment_interval()
{
    // Without a scenario there is nowhere to write, so nothing is written.
    if (scenario == nullptr) return;
    auto& scenario = *this->scenario;
    const std::int32_t interval = scenario.simulation_interval_length_in_second;
    const std::int32_t assignment = interval * scenario.num_simulation_intervals_per_assignment_interval;
    const auto s = static_cast<std::int32_t>(scenario.starting_time_hh_mm);
    const float t = interval_start;
    // Rows count assignment intervals from the simulation start, as start_time + row x timestep reads them
    // back; a day's worth, as the engine runs a day of iterations at most whatever the period's end.
    const std::int32_t end = (static_cast<std::int32_t>(t / static_cast<float>(interval)) + 1) * interval;
    const std::int32_t row = end / assignment - 1;
    const std::int32_t rows = 86400 / assignment;
    // The column set and the static arrays and attributes are set up only on row 0. Later rows
    // reuse the cached column order.
    const bool first = row == 0;
    // The result file sits in the output directory and is named after the database plus
    // -Result.h5.
    const std::filesystem::path file_name = scenario.output_directory / (scenario.database_name + "-Result.h5");
    auto& out = moe_output_rows;

    if (scenario.output_link_moe_for_assignment_interval)
    {
        if (first)
        {
            // One vector per table, each sized to the number of drive links once those are known.
            out.link_measures.assign(Types::MOE_Output_Rows::link_tables, {});
            out.link_lengths.clear();
            out.link_types.clear();
            out.link_uids.clear();
            for (const Link* link : links)
                if (Link_Types::is_drive_link(link->link_type))
                {
                    out.link_lengths.push_back(link->length);
                    out.link_types.push_back(link->link_type);
                    out.link_uids.push_back(link->uuid);
                }
            for (auto& measures : out.link_measures) measures.resize(out.link_uids.size());
        }
        std::size_t i = 0;
        // Fills columns by position, so the drive links must keep the set and order they had when
        // row 0 was written.
        for (const Link* link : links)
        {
            if (!Link_Types::is_drive_link(link->link_type)) continue;
            for (std::size_t table = 0; table < Types::MOE_Output_Rows::link_tables; ++table)
                out.link_measures[table][i] = link_measure(link->link_moe_data, table);
            ++i;
        }
        // The lock is held from open to close, so other writers that share result_h5_lock never
        // touch the file at the same time.
        velmora::h5::Lock_Guard lock(scenario.result_h5_lock);
        velmora::h5::File file(file_name, velmora::h5::Open_Mode::Read_Write_Or_Create);
        const std::uint64_t columns = out.link_uids.size();
        // Each table is a rows-by-columns matrix, and each call fills one row of it.
        for (std::size_t table = 0; table < Types::MOE_Output_Rows::link_tables; ++table)
            HDF5::Write_Matrix(file, "link_moe", link_table_names[table], out.link_measures[table],
                               static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(rows), columns,
                               scenario.deflate_level);
        if (first)
        {
            HDF5::Write_Array(file, "link_moe", "link_lengths", out.link_lengths, 0, columns);
            HDF5::Write_Array(file, "link_moe", "link_uids", out.link_uids, 0, columns);
            HDF5::Write_Array(file, "link_moe", "link_types", out.link_types, 0, columns);
            HDF5::Write_Attribute(file, "link_moe", "timestep", assignment, "");
            HDF5::Write_Attribute(file, "link_moe", "start_time", s, "");
            HDF5::Write_Attribute(file, "link_moe", "num_timesteps", rows, "");
            // The record count is the number of drive-link columns.
            HDF5::Write_Attribute(file, "link_moe", "num_records", static_cast<unsigned long>(columns), "");
            HDF5::Write_Attribute(file, "link_moe", "mapping", link_type_mapping(), "link_types");
            const auto offset = static_cast<unsigned int>(scenario.restricted_lanes_link_id_offset);
            HDF5::Write_Attribute(file, "link_moe", "restricted_lanes_link_id_offset", offset, "");
            // The uuid offset is written as twice the link id offset.
            HDF5::Write_Attribute(file, "link_moe", "restricted_lanes_link_uuid_offset", 2 * offset, "");
            // Only an empty group is created here, and only when the file lacks one.
            if (!file.exist("paths")) HDF5::Create_Group(file, "paths");
        }
        file.close();
    }

    if (scenario.output_turn_movement_moe_for_assignment_interval)
    {
        // Every table of the group has one column per road movement, in the order of turn_uids.
        if (first)
        {
            out.turn_measures.assign(Types::MOE_Output_Rows::turn_tables, {});
            out.turn_uids.clear();
            out.in_link_uids.clear();
            out.out_link_uids.clear();
            for (const Movement* m : turn_movements)
                if (Turn_Movement_Components::Types::is_road_movement(m->movement_type))
                {
                    out.turn_uids.push_back(m->uuid);
                    out.in_link_uids.push_back(m->inbound_link->uuid);
                    out.out_link_uids.push_back(m->outbound_link->uuid);
                }
            for (auto& measures : out.turn_measures) measures.resize(out.turn_uids.size());
        }
        // Same positional fill as the links: the road movements must keep their row-0 set and
        // order.
        std::size_t j = 0;
        for (const Movement* m : turn_movements)
        {
            if (!Turn_Movement_Components::Types::is_road_movement(m->movement_type)) continue;
            for (std::size_t table = 0; table < Types::MOE_Output_Rows::turn_tables; ++table)
                out.turn_measures[table][j] = turn_measure(*m, table);
            ++j;
        }
        const std::uint64_t columns = out.turn_uids.size();
        {
            velmora::h5::Lock_Guard lock(scenario.result_h5_lock);
            velmora::h5::File file(file_name, velmora::h5::Open_Mode::Read_Write_Or_Create);
            for (std::size_t table = 0; table < Types::MOE_Output_Rows::turn_tables; ++table)
                HDF5::Write_Matrix(file, "turn_moe", turn_table_names[table], out.turn_measures[table],
                                   static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(rows), columns,
                                   scenario.deflate_level);
            if (first)
            {
                HDF5::Write_Array(file, "turn_moe", "turn_uids", out.turn_uids, 0, columns);
                HDF5::Write_Array(file, "turn_moe", "in_link_uids", out.in_link_uids, 0, columns);
                HDF5::Write_Array(file, "turn_moe", "out_link_uids", out.out_link_uids, 0, columns);
                HDF5::Write_Attribute(file, "turn_moe", "timestep", assignment, "");
                HDF5::Write_Attribute(file, "turn_moe", "start_time", s, "");
                HDF5::Write_Attribute(file, "turn_moe", "num_timesteps", rows, "");
                HDF5::Write_Attribute(file, "turn_moe", "num_records", static_cast<std::int32_t>(columns), "");
            }
            file.close();
        }
        // Runs only after the last simulation interval. With 1440 intervals, that is when t /
        // interval + 1 reaches 1440.
        if (static_cast<std::int32_t>(t / static_cast<float>(interval)) + 1 == scenario.num_simulation_intervals)
        {
            // One row per assignment interval of the whole run: 1440 intervals at 10 per
            // assignment interval give 144 rows.
            const std::int32_t entry_rows =
                scenario.num_simulation_intervals / scenario.num_simulation_intervals_per_assignment_interval;
            out.turn_penalties.resize(columns);
            velmora::h5::Lock_Guard lock(scenario.result_h5_lock);
            velmora::h5::File file(file_name, velmora::h5::Open_Mode::Read_Write_Or_Create);
            // Row i gathers entry i of every road movement's penalty list, in the same column
            // order as turn_uids.
            for (std::int32_t i = 0; i < entry_rows; ++i)
            {
                std::size_t column = 0;
                for (const Movement* m : turn_movements)
                {
                    if (!Turn_Movement_Components::Types::is_road_movement(m->movement_type)) continue;
                    const auto k = static_cast<std::size_t>(i);
                    // A movement with fewer entries than i + 1 gets 0 in that row.
                    out.turn_penalties[column++] = k < m->turn_penalty_by_entry.size() ? m->turn_penalty_by_entry[k] : 0.0f;
                }
                HDF5::Write_Matrix(file, "turn_moe", "turn_penalty_by_entry", out.turn_penalties,
                                   static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(entry_rows), columns,
                                   scenario.deflate_level);
            }
            file.close();
        }
    }

    // Link-group rows, stamped with the assignment interval's start.
    if (scenario.output_analzye_link_group_moe_for_assignment_interval)
        for (auto* group : analyze_link_groups) group->_output_moe(clock_of_day(scenario, t) + interval - assignment);

    if (scenario.output_network_moe_for_assignment_interval) _write_network_moe_line();
}

void Network_Implementation::_write_network_moe_line()
{
    auto& scenario = *this->scenario;
    const std::int32_t interval = scenario.simulation_interval_length_in_second;
    const std::int32_t assignment = interval * scenario.num_simulation_intervals_per_assignment_interval;
    // The start of the assignment interval that just ended. With a start of 0, t of 54, interval
    // of 6 and assignment interval of 60: 54 + 6 - 60 = 0.
    const std::int32_t a = clock_of_day(scenario, interval_start) + interval - assignment;
    const auto& moe = network_moe_data;
    std::ostream& line = scenario.outputs.moe_network_file;
    // That start time is written twice, as clock text and as seconds with a unit suffix. Later
    // columns follow the fixed order of network_moe_data, then VMT and the accumulated vehicle
    // hours.
    line << hhmmss(a) << "," << static_cast<float>(a) << " s"
         << "," << moe.num_loaded_vehicle << "," << moe.num_departed_vehicle << "," << moe.num_arrived_vehicle << ","
         << moe.avg_link_time << " s"
         << "," << moe.avg_link_speed << " mps"
         << "," << moe.avg_link_density << "," << moe.avg_link_in_flow_rate << "," << moe.avg_link_out_flow_rate << ","
         << moe.avg_link_in_volume << "," << moe.avg_link_out_volume << "," << moe.avg_link_time_ratio << ","
         << moe.avg_link_speed_ratio << "," << moe.avg_link_density_ratio << "," << moe.avg_link_in_flow_ratio << ","
         << moe.avg_link_out_flow_ratio << "," << network_vmt << "," << accumulated_vehicle_hours << "\n";
}

void Network_Implementation::_printResults()
{
    if (scenario == nullptr) return;
    auto& scenario = *this->scenario;
    // The same scale is applied to the vehicle counts and to VMT and VHT.
    const float scale = output_scale(scenario);
    const std::int32_t c = clock_of_day(scenario, interval_start);
    char text[256];
    std::snprintf(text, sizeof text, "%s, departed=%7d, arrived=%7d, in_network=%7d, VMT=%7.2f, VHT=%7.2f",
                  hhmmss(c).c_str(), scaled(scenario, scenario.network_cumulative_departed_vehicles, scale),
                  scaled(scenario, scenario.network_cumulative_arrived_vehicles, scale),
                  scaled(scenario, scenario.network_in_network_vehicles, scale),
                  static_cast<double>(scale * network_vmt), static_cast<double>(scale * network_vht));
    // The line goes to the notice level only on whole 600 s marks of the clock: 3600 logs as a
    // notice, 3606 as debug.
    if (c % 600 == 0) Log::noticeStream() << text;
    else Log::debugStream() << text;

    // The order matters. The trajectory writer adds to the travel-time sums that the summary's gap
    // column reads at the end of this list.
    if (scenario.write_node_control_state) _write_node_control_state();
    if (scenario.write_vehicle_trajectory) _write_vehicle_trajectory();
    if (scenario.write_network_link_flow) _write_network_link_flow();
    if (scenario.write_network_link_turn_time) _write_network_link_turn_time();
    if (scenario.write_output_summary) _write_output_summary();
}

void Network_Implementation::_write_output_summary()
{
    if (scenario == nullptr) return;
    auto& scenario = *this->scenario;
    const float scale = output_scale(scenario);
    const std::int32_t c = clock_of_day(scenario, interval_start);
    // Stored on the network as well as used here; w is the wall time elapsed since
    // wallclock_start.
    wallclock_now = wall_clock_seconds();
    const double w = wallclock_now - wallclock_start;
    const auto count = [&](const Scenario_Components::Implementations::Thread_Counter& counter) {
        return scaled(scenario, counter, scale);
    };
    std::ostream& line = scenario.outputs.output_summary_file;
    // Elapsed wall time is written twice, as clock text and as whole milliseconds. The memory and
    // gap columns follow the clock in seconds.
    line << hhmmss(c) << "," << count(scenario.network_cumulative_loaded_vehicles) << ","
         << count(scenario.network_cumulative_departed_vehicles) << ","
         << count(scenario.network_cumulative_arrived_vehicles) << "," << count(scenario.network_in_network_vehicles)
         << "," << count(scenario.network_cumulative_switched_decisions) << "," << scale * network_vmt << ","
         << scale * accumulated_vehicle_hours << "," << count(scenario.network_cumulative_departed_pax) << ","
         << count(scenario.network_cumulative_arrived_pax) << "," << count(scenario.network_in_network_pax) << ","
         << count(scenario.network_cumulative_departed_freight) << ","
         << count(scenario.network_cumulative_arrived_freight) << "," << count(scenario.network_in_network_freight)
         << "," << scenario.avg_travel_time << ","
         << count(scenario.network_cumulative_switched_decisions_excessive_delay) << ","
         << count(scenario.network_cumulative_switched_decisions_realtime_informed) << ","
         << count(scenario.network_cumulative_switched_decisions_ITS_informed) << "," << hhmmss(w) << ","
         << std::floor(w * 1000.0) << "," << c << "," << resident_megabytes() << ","
         << travel_time_gap(network_moe_data, scale) << ","
         << "\n";
    // Every line is on disk at once; the first that cannot be written is reported.
    scenario.outputs.output_summary_file.flush();
}

void Network_Implementation::_write_node_control_state()
{
    // A network without intersections writes no lines.
    if (intersections.empty()) return;
    auto& scenario = *this->scenario;
    const std::int32_t interval = scenario.simulation_interval_length_in_second;
    const float t = interval_start;
    const std::string clock = hhmmss(clock_of_day(scenario, t));
    std::ostream& line = scenario.outputs.node_control_state_file;
    using Intersection_Control_Components::Types::ACTUATED_SIGNAL;
    using Intersection_Control_Components::Types::PRE_TIMED_SIGNAL;
    for (const Intersection* intersection : intersections)
    {
        // Each line opens with the clock, the simulation interval index, t in seconds and the
        // node's uuid.
        line << clock << "," << static_cast<std::int32_t>(t / static_cast<float>(interval)) << "," << t << ","
             << intersection->uuid << ",";
        const auto* control = intersection->intersection_control;
        // A node without a control also has no plan, so its line ends the same way.
        const auto* plan = control != nullptr ? control->current_control_plan : nullptr;
        // A control without a plan in force runs uncontrolled: its line ends after the node.
        if (plan != nullptr)
        {
            line << plan->control_plan_index << "," << plan->control_type << ","
                 << hhmmss(static_cast<std::int32_t>(plan->starting_time)) << ","
                 << hhmmss(static_cast<std::int32_t>(plan->ending_time)) << "," << plan->approaches.size() << ",";
            // Cycle and phase columns are written only for pre-timed and actuated signals.
            if (plan->control_type == PRE_TIMED_SIGNAL || plan->control_type == ACTUATED_SIGNAL)
            {
                const std::int32_t start = plan->cycle_starting_time;
                line << plan->cycle_index << "," << plan->cycle_ending_time - start << "," << hhmmss(start) << ","
                     << hhmmss(plan->cycle_ending_time) << "," << plan->phases.size() << ",";
                for (std::size_t k = 0; k < plan->phases.size(); ++k)
                {
                    const auto& phase = *plan->phases[k];
                    // Phase times are offsets from the cycle start. A start of 3600, with green at
                    // 0, yellow at 30, red at 33 and a red time of 27, prints 01:00:00, 01:00:30,
                    // 01:00:33 and 01:01:00.
                    line << k << "," << hhmmss(start + phase.green_starting_time) << ","
                         << hhmmss(start + phase.yellow_starting_time) << "," << hhmmss(start + phase.red_starting_time)
                         << "," << hhmmss(start + phase.red_starting_time + phase.red_time) << ",";
                }
            }
        }
        line << "\n";
    }
}

void Network_Implementation::_write_vehicle_trajectory()
{
    auto& scenario = *this->scenario;
    std::vector<Link*> arrivals;
    {
        velmora::ScopedLock lock(arrivals_lock);
        // The swap takes the whole pending list and leaves an empty one, so _note_arrivals can
        // keep adding while this drains.
        arrivals.swap(links_with_arrivals);
    }
    // An interval without arrivals has nothing to write.
    if (arrivals.empty()) return;
    std::unique_ptr<velmora::orm::transaction> transaction;
    if (scenario.outputs.output_demand_database)
        transaction = std::make_unique<velmora::orm::transaction>(*scenario.outputs.output_demand_database);
    // Sorting by internal_id drains the links in a fixed order, whatever order the arrivals were
    // noted in. A link noted twice is visited twice, and its queue is already empty on the second
    // visit.
    std::sort(arrivals.begin(), arrivals.end(),
              [](const Link* a, const Link* b) { return a->internal_id < b->internal_id; });
    for (Link* link : arrivals)
        while (!link->arrived_vehicle_queue.empty())
        {
            const Vehicle* vehicle = link->arrived_vehicle_queue.front();
            link->arrived_vehicle_queue.pop_front();
            const auto* plan = vehicle->movement_plan;
            const float departure = plan->departure_time;
            const float arrival = plan->arrival_time;
            const float estimate = plan->estimated_travel_time;
            // Only trips with a departure at or after 0, a later arrival and a positive estimate
            // count. Departing at 100, arriving at 460 and estimated at 300, a trip adds |360 -
            // 300| = 60 to the deviation sum and 300 to the estimate sum.
            if (departure < arrival && departure >= 0 && estimate > 0)
            {
                network_moe_data.travel_time_deviation_sum += std::fabs(arrival - departure - estimate);
                network_moe_data.estimated_travel_time_sum += estimate;
            }
        }
    if (transaction) transaction->commit();
}

void Network_Implementation::_note_arrivals(Link& link)
{
    // The lock pairs with the swap in _write_vehicle_trajectory, so a link noted during a drain
    // lands in the next interval's list.
    velmora::ScopedLock lock(arrivals_lock);
    links_with_arrivals.push_back(&link);
}

void Network_Implementation::_write_network_link_flow()
{
    auto& scenario = *this->scenario;
    const auto interval = static_cast<float>(scenario.simulation_interval_length_in_second);
    const std::string clock = hhmmss(clock_of_day(scenario, interval_start));
    const auto whole_intervals = [interval](float length, float speed_mph) {
        // Travel time across the link in whole simulation intervals, rounded up with a minimum of
        // 1. For a length of 1000, a speed of 30 and an interval of 6: 30 × 1397 / 3125 = 13.4112,
        // and 1000 / 13.4112 / 6 ≈ 12.43, which rounds up to 13. A zero length gives 1.
        const float q = length / (speed_mph * 1397.0f / 3125.0f) / interval;
        // Only magnitudes below 8388608 go through ceil; larger values pass through unchanged.
        const float up = std::fabs(q) < 8388608.0f ? std::ceil(q) : q;
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(up));
    };
    std::ostream& line = scenario.outputs.network_link_flow_file;
    // One line per link of every type, not only drive links as in the result file.
    for (const Link* link : links)
        line << clock << "," << link->uuid << "," << whole_intervals(link->length, link->free_flow_speed) << ","
             << whole_intervals(link->length, link->backward_wave_speed) << ","
             << link->link_origin_cumulative_arrived_vehicles << "," << link->link_origin_cumulative_departed_vehicles
             << "," << link->link_destination_cumulative_arrived_vehicles << ","
             << link->link_upstream_cumulative_arrived_vehicles << "," << link->link_upstream_cumulative_vehicles << ","
             << link->link_upstream_cumulative_vehicles_lagged << "," << link->link_downstream_cumulative_vehicles
             << "," << link->link_queue_length << "\n";
}

void Network_Implementation::_write_network_link_turn_time()
{
    auto& scenario = *this->scenario;
    const std::int32_t interval = scenario.simulation_interval_length_in_second;
    const auto s = static_cast<std::int32_t>(scenario.starting_time_hh_mm);
    const float t = interval_start;
    const std::string clock = hhmmss(clock_of_day(scenario, t));
    // The interval start snapped to a whole simulation interval plus the start time. With t of 54,
    // interval of 6 and a start of 3600: 9 × 6 + 3600 = 3654.
    const std::int32_t time = static_cast<std::int32_t>(t / static_cast<float>(interval)) * interval + s;
    std::ostream& line = scenario.outputs.network_link_turn_time_file;
    for (const Movement* m : turn_movements)
    {
        const Link* in = m->inbound_link;
        const Link* out = m->outbound_link;
        // Free-flow time of the inbound link in seconds. The next steps round it up to whole
        // intervals and convert back to seconds: 74.56 s at 6 s intervals is 13 intervals, giving
        // 78.
        const float fftt = in->length / (in->free_flow_speed * 1397.0f / 3125.0f);
        const float q = fftt / static_cast<float>(interval);
        const float up = std::fabs(q) < 8388608.0f ? std::ceil(q) : q;
        const std::int64_t in_fftt = std::max<std::int64_t>(1, static_cast<std::int64_t>(up)) * interval;
        // Every movement gets a line, including non-road ones, and the inbound link's downstream
        // intersection is read for each.
        line << clock << "," << time << "," << in->downstream_intersection->uuid << "," << m->uuid << "," << in->uuid
             << "," << out->uuid << "," << fftt << "," << in_fftt << "," << in->link_supply << "," << out->link_supply
             << "," << in->link_origin_waiting_vehicles << "," << out->link_origin_waiting_vehicles << ","
             << in->link_origin_departed_vehicles << "," << out->link_origin_departed_vehicles << ","
             << m->turn_penalty << " s"
             << "," << m->green_time << "," << m->movement_capacity << "," << m->movement_demand << ","
             << m->movement_supply << "," << m->movement_flow << "," << m->num_transferred_vehicles << ","
             << m->avg_turn_penalty << "," << m->avg_link_turn_time << "\n";
    }
}
} // namespace Implementations
} // namespace Network_Components
