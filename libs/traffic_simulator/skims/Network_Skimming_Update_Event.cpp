// The update step at the end of every skim interval, and writing a table to the output skim files.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "core/units.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using velmora::OMXMatrix;

// What a transit table holds where the record has no part for the mode.
constexpr float no_transit_time = 5.6713724e36f;
constexpr float no_transit_count = 3.4028235e38f;

// Start of the current iteration, in seconds.
float now_seconds()
{
    // Iteration number times miliseconds_per_iteration, divided by 1000: iteration 120 at 500 ms
    // per iteration gives 60 s. Sub-iterations 20 and 23 of one iteration get the same value, so
    // the table chosen at 20 and the one written at 23 are looked up with the same time.
    return static_cast<float>(velmora::World::Instance()->current_revision()._iteration) *
           static_cast<float>(velmora::miliseconds_per_iteration) / 1000.0f;
}

// Writes "skimming_errors.log" in the logging output folder; a file that cannot be opened is only reported.
void write_problem_log(const std::string& text)
{
    const std::filesystem::path path = Log::get_output_folder() / "skimming_errors.log";
    // Opened with truncation, so each update step's report replaces the previous one instead of
    // adding to it.
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file)
    {
        // A file that cannot be opened does not stop the step. At the first interval the caller
        // still raises its own error after this returns.
        Log::errorStream() << "Error opening file:" << quoted(path);
        return;
    }
    file << text << '\t';
}

// The tables whose lists are sorted after the update at `now`: the first that starts then or later, and every
// later one after the first update of a run that did not read its skims.
std::vector<Skim_Table_Implementation*> tables_to_sort(const Basic_Network_Skimming_Implementation& skims,
                                                       float now, bool first_iteration)
{
    // Example: with skim_tables starting at 0, 1800 and 3600 s in that order and now = 0, all
    // three are returned on iteration 0 of a run with read_skim_tables off; otherwise only the 0 s
    // table is returned.
    const bool every_later_table = first_iteration && !skims.settings.read_skim_tables;
    std::vector<Skim_Table_Implementation*> tables;
    for (Skim_Table_Implementation* table : skims.skim_tables)
    {
        // Tables that began before now are passed over wherever they stand in the list.
        if (table->start_time < now) continue;
        tables.push_back(table);
        // Without every_later_table, the first table kept ends the search, so at most one is
        // returned; the result is empty when no table starts at or after now.
        if (!every_later_table) break;
    }
    return tables;
}

// One n x n table "<mode>_<T>_<metric>", with its three attributes, origin row r as row r + 1; its rows are
// compressed on the run's workers, idle while the update step writes.
void write_table(OMXMatrix& file, const std::string& mode, const std::string& period, const std::string& metric,
                 const std::vector<float>& values)
{
    // Example: mode "auto", period "30" and metric "time" name the table "auto_30_time", and the
    // three attributes repeat those parts under that name.
    const std::string name = mode + "_" + period + "_" + metric;
    file.writeAttributeString("mode", mode, name);
    file.writeAttributeString("timeperiod", period, name);
    file.writeAttributeString("metric", metric, name);
    file.writeTable(name, values, velmora::World::Instance()->num_threads());
}
} // namespace

// A chain of sub-iterations inside one iteration. Step 0 reschedules to 19, and 19 to 20. Step 20
// loads the updaters for 22 and resumes at 23, so their work lies between the two steps. Step 23
// collects, writes and jumps to the next interval. Any other sub-iteration raises an error.
void Basic_Network_Skimming_Implementation::Skim_Table_Update_Conditional(Basic_Network_Skimming_Implementation* self,
                                                                          velmora::Event_Response& response)
{
    const velmora::Revision current = velmora::World::Instance()->current_revision();
    // Sets both fields of the response; each case that returns calls it exactly once.
    const auto answer = [&response](std::uint32_t iteration, std::uint32_t sub_iteration) {
        response.next_iteration = iteration;
        response.next_sub_iteration = sub_iteration;
    };
    switch (current._sub_iteration)
    {
    // Sub-iterations 0 and 19 only move the event on; no skim work is done there.
    case 0: answer(current._iteration, 19); return;
    case 19: answer(current._iteration, 20); return;
    case 20:
    {
        Log::notice(" ========== Updating Network Skims:");
        // Set again at sub-iteration 23 before it is read, so the logged run-time covers that step
        // only.
        self->update_clock_start = std::chrono::system_clock::now();
        // This is the table rebuilt in this step; sub-iteration 23 makes the same call with the
        // same time to find the table it writes.
        Skim_Table* table = self->GetSkimTableForTime(now_seconds(), true);
        // Iteration 0 counts as the first update of the run for tables_to_sort; step 23 recomputes
        // the list with the same arguments, only for logging.
        const std::vector<Skim_Table*> sorted = tables_to_sort(*self, now_seconds(), current._iteration == 0);
        // Every updater gets the same table and sort list, and each works on its own partition of
        // rows, so all rows are rebuilt once the sub-iteration 22 events have run.
        for (Skim_Table_Updater_Implementation* updater : self->skim_updaters)
        {
            updater->skim_table = table;
            updater->tables_to_sort = sorted;
            updater->Load_Event<Skim_Table_Updater_Implementation>(
                &Skim_Table_Updater_Implementation::Skim_Updater_Conditional, static_cast<int>(current._iteration),
                22);
        }
        answer(current._iteration, 23);
        return;
    }
    case 23:
    {
        self->update_clock_start = std::chrono::system_clock::now();
        const float now = now_seconds();

        // The updaters' unreachable pairs, reported once per step: also when no later table is sorted below.
        std::string problems;
        bool has_problems = false;
        // Each updater's log holds only this step's lines, because Update_LOS_For_Partition
        // empties it first.
        for (const Skim_Table_Updater_Implementation* updater : self->skim_updaters)
        {
            if (!updater->has_problems) continue;
            has_problems = true;
            problems += updater->problem_log.str();
        }
        if (has_problems)
        {
            // Written before the first-interval check, so the file exists when the error below is
            // raised.
            write_problem_log(problems);
            Log::warn("skimming issues found. check 'log/skimming_errors.log' file for more information.");
            // Unreachable pairs in interval 0 are an error; in later intervals they only produce
            // the warning.
            if (self->current_interval == 0)
            {
                Log::error("Excessive travel times found in initial skim period indicates connectivity issues.");
                RAISE_ERROR(skimming_source, 975, "SKIMM ERRORS FOUND.");
            }
        }

        // Their lists were sorted by the updaters.
        for (const Skim_Table* table : tables_to_sort(*self, now, current._iteration == 0))
            Log::infoStream() << "Updating skim starting at iteration: " << table->start_time << " s";

        // Zone accessibilities are recomputed only on iteration 0, after the updaters have rebuilt
        // the table.
        if (current._iteration == 0 && self->accessibility) self->accessibility->Update_Zone_Accessibilities();
        // Written before Free_Skim_Table is called; the lookup uses the same time as at
        // sub-iteration 20.
        self->GetSkimTableForTime(now, true)->Write_LOS();
        self->Free_Skim_Table();

        const std::chrono::duration<double> elapsed = std::chrono::system_clock::now() - self->update_clock_start;
        char seconds[64];
        // %f prints six decimals, so 1.5 s is logged as "1.500000".
        std::snprintf(seconds, sizeof seconds, "%f", elapsed.count());
        Log::notice(std::string("Network Skimming run-time: ") + seconds);

        // The next update is loaded one timestep before the timestep of update_increment, the end
        // of the new interval, at sub-iteration 0 so the chain starts again. After the last
        // interval the event is parked at num_iterations, and no further update runs.
        self->current_interval += 1;
        if (self->current_interval < static_cast<std::int32_t>(self->skim_intervals.size()))
            answer(velmora::Time_To_Timestep(units::time::second_t(self->update_increment(self->current_interval))) - 1,
                   0);
        else
            answer(velmora::World::Instance()->num_iterations(), 0);
        return;
    }
    default:
        RAISE_ERROR(skimming_source, 1651, "Scheduler should not arrive here for global_network skimmer.");
    }
}

float Basic_Network_Skimming_Implementation::update_increment(std::int32_t k) const
{
    // The second bound of interval k, which the update event reads as seconds when it schedules
    // the next step.
    return interval_bounds(k).second;
}

void Skim_Table_Implementation::Write_LOS() const
{
    using namespace Vehicle_Components::Types;
    // Whole minutes of the end, by truncation: end_time 1800 s gives "30", and 1830 s also gives
    // "30".
    const std::string period = std::to_string(static_cast<long long>(end_time / 60.0f));
    // Cell k of the matrix's data becomes element k of each table, so the written tables follow
    // the matrix's layout.
    LOS* const* records = los_matrix.data();
    const auto cells = static_cast<std::size_t>(cell_count);
    const auto& settings = skimmer->settings;

    {
        // Scoped so the three highway arrays are released and the highway file is closed before
        // the transit arrays are made.
        std::vector<float> minutes(cells), distance(cells), cost(cells);
        for (std::size_t k = 0; k < cells; ++k)
        {
            const auto& road = records[k]->auto_los;
            // Records hold time in seconds and the file gets minutes: 900 s becomes 15.
            minutes[k] = road.auto_ttime / 60.0f;
            // Stored distance is scaled by 201168/125 on output; the updater divides by the same
            // factor when it stores distance.
            distance[k] = road.auto_distance * 201168.0f / 125.0f;
            cost[k] = road.auto_cost;
        }
        OMXMatrix highway;
        highway.openFile(settings.output_highway_skim_file.string(), OMXMatrix::Access::Read_Write);
        write_table(highway, "auto", period, "time", minutes);
        write_table(highway, "auto", period, "distance", distance);
        write_table(highway, "auto", period, "cost", cost);
        highway.closeFile();
    }

    if (!settings.generate_transit_skims) return;
    // One set of arrays serves every mode: both branches below write all six arrays at every cell,
    // so no value of an earlier mode is left behind.
    std::vector<float> ivt(cells), walk(cells), drive(cells), wait(cells), transfers(cells), fare(cells);
    OMXMatrix transit;
    transit.openFile(settings.output_transit_skim_file.string(), OMXMatrix::Access::Read_Write);
    for (const Mode mode : skimmer->transit_modes)
    {
        // SOV appears in transit_modes but has no transit part; its tables went to the highway
        // file above.
        if (mode == SOV) continue;
        for (std::size_t k = 0; k < cells; ++k)
        {
            // A cell without a part for the mode gets the fill values from the top of the file
            // instead of times.
            if (const auto* part = records[k]->GetTransitLOS(mode))
            {
                ivt[k] = part->ivttime / 60.0f;
                walk[k] = part->walk_acc_egr_time / 60.0f;
                drive[k] = part->auto_acc_egr_time / 60.0f;
                wait[k] = part->wait_time / 60.0f;
                transfers[k] = part->transfers;
                fare[k] = part->fare;
            }
            else
            {
                ivt[k] = walk[k] = drive[k] = wait[k] = no_transit_time;
                transfers[k] = fare[k] = no_transit_count;
            }
        }
        // Transit table names start with the mode's string, for example "<mode>_30_wait_time".
        const std::string name = Get_Vehicle_Mode_String(mode);
        write_table(transit, name, period, "time", ivt);
        write_table(transit, name, period, "walk_access_time", walk);
        write_table(transit, name, period, "auto_access_time", drive);
        write_table(transit, name, period, "wait_time", wait);
        write_table(transit, name, period, "transfers", transfers);
        write_table(transit, name, period, "fare", fare);
    }
    transit.closeFile();
}
} // namespace Network_Skimming_Components::Implementations
