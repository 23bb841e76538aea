/*
 * Builds, frees, sorts and searches a skim table. The constructor places every record in one
 * aligned block and points each matrix cell at its record. Free_LOS undoes this in parallel, and
 * the destructor runs it again, finding nothing left to release. Sort_LOS turns each origin's row
 * of records into six destination lists ordered by time. Get_Locations_Within_Range answers range
 * queries by walking one of those lists, so it sees only the values of the last sort.
 */
#include "traffic_simulator/skims/Skim_Table_Implementation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>

#include "core/Parallel_Ranges.h"
#include "core/World.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using namespace Vehicle_Components::Types;

// Minutes of a transit group's part, or the largest float in minutes without one.
float transit_minutes(const LOS_Value_Implementation& los, Vehicle_Type_Keys mode)
{
    const auto* part = los.GetTransitLOS(mode);
    // A missing part gets FLT_MAX / 60, which places the destination at the end of the sorted list
    // unless other times are as large.
    if (!part) return std::numeric_limits<float>::max() / 60.0f;
    // The four stored times are in seconds and are summed before one division by 60: 600 + 300 + 0
    // + 120 s gives 17 minutes.
    return (part->ivttime + part->walk_acc_egr_time + part->auto_acc_egr_time + part->wait_time) / 60.0f;
}
} // namespace

namespace
{
// 2 << 20 = 2,097,152 bytes, used both as the alignment and as the unit the block size is rounded
// to.
constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t block_bytes(std::uint64_t records)
{
    const std::size_t bytes = static_cast<std::size_t>(records) * sizeof(LOS_Value_Implementation);
    // Rounded up to a whole number of huge_page units, since aligned_alloc takes a size that is a
    // multiple of the alignment: 3,000,000 bytes become 4,194,304.
    return (bytes + huge_page - 1) / huge_page * huge_page;
}
} // namespace

Skim_Table_Implementation::Skim_Table_Implementation(Basic_Network_Skimming_Implementation* skimmer_,
                                                     float start_time_, float end_time_, std::uint64_t zone_count_)
    : los_matrix(zone_count_, zone_count_), zone_count(zone_count_), cell_count(zone_count_ * zone_count_),
      start_time(start_time_), end_time(end_time_), skimmer(skimmer_)
{
    // With no zones there is no block: _records stays null and the construction loop does nothing.
    if (cell_count > 0)
    {
        const std::size_t bytes = block_bytes(cell_count);
        // A null result becomes std::bad_alloc, so no table is built around a missing block.
        void* block = std::aligned_alloc(huge_page, bytes);
        if (!block) throw std::bad_alloc();
        // Touching the pages of a large table one by one dominates its set-up; huge pages are advice only.
        madvise(block, bytes, MADV_HUGEPAGE);
        _records = static_cast<LOS*>(block);
    }
    LOS** cells = los_matrix.data();
    try
    {
        for (std::uint64_t k = 0; k < cell_count; ++k)
        {
            // Memory is counted per record, and Free_LOS subtracts the same amount for each record
            // it destroys.
            velmora::IncrementMemory(static_cast<std::uint32_t>(LOS::component_id), sizeof(LOS));
            // Each record is constructed in place in slot k of the block, and cell k points at it.
            cells[k] = ::new (static_cast<void*>(_records + k)) LOS();
        }
    }
    catch (...)
    {
        // Records built so far are destroyed and the block is freed before the exception is passed
        // on.
        Free_LOS();
        throw;
    }
    // Each list gets one entry per zone, so Sort_LOS and Get_Locations_Within_Range can index it
    // with an origin's skim index.
    for (auto* list : {&sorted_auto, &sorted_bus, &sorted_rail, &sorted_park_and_ride, &sorted_park_and_rail,
                       &sorted_tnc_and_ride})
        list->resize(zone_count);
}

// A table already freed has null cells and a null block, so this call releases nothing twice.
Skim_Table_Implementation::~Skim_Table_Implementation() { Free_LOS(); }

void Skim_Table_Implementation::Free_LOS()
{
    LOS** cells = los_matrix.data();
    // Millions of transit parts go back to their storage: on as many threads as the run has workers.
    velmora::for_each_range_in_parallel(
        static_cast<std::size_t>(cell_count), velmora::World::Instance()->num_threads(),
        [cells](std::size_t begin, std::size_t end) {
            // Each thread handles its own range of cells, so no two threads touch the same record.
            for (std::size_t k = begin; k < end; ++k)
            {
                // Cells already emptied are skipped, which makes a repeated call a no-op for them.
                if (!cells[k]) continue;
                // reset runs before the destructor, so the record's transit parts are returned
                // first; the block itself is freed once, after all threads finish.
                cells[k]->reset();
                velmora::DecrementMemory(static_cast<std::uint32_t>(LOS::component_id), sizeof(LOS));
                cells[k]->~LOS();
                cells[k] = nullptr;
            }
        });
    std::free(_records);
    _records = nullptr;
}

void Skim_Table_Implementation::Sort_LOS(std::uint64_t partition, std::uint64_t partitions)
{
    // The zones of the network's map as (skim index, zone id), in the map's order.
    std::vector<std::pair<std::uint64_t, std::int32_t>> zones;
    // Every call gathers the whole zone list, even for one partition, because each origin needs
    // every destination.
    skimmer->network->zones.for_each([&zones](std::int32_t, Zone* zone) {
        zones.emplace_back(static_cast<std::uint64_t>(zone->internal_id), zone->uuid);
    });
    for (const auto& [o, origin_id] : zones)
    {
        // Workers pass different partitions with the same count, so each origin's lists are
        // written by exactly one of them.
        if (o % partitions != partition) continue;
        struct List
        {
            Sorted_Destinations& destinations;
            Vehicle_Type_Keys mode;
        };
        // The six lists of origin o, each with the mode that fills it: SOV reads the auto time,
        // the others use transit_minutes.
        const List lists[] = {{sorted_auto[o], SOV},
                              {sorted_bus[o], BUS},
                              {sorted_rail[o], RAIL},
                              {sorted_park_and_ride[o], PARK_AND_RIDE},
                              {sorted_park_and_rail[o], PARK_AND_RAIL},
                              {sorted_tnc_and_ride[o], TNC_AND_RIDE}};
        for (const List& list : lists)
        {
            list.destinations.clear();
            // Cleared before refilling, so a repeated sort replaces the lists rather than
            // appending; each list ends up with one entry per zone in the map.
            list.destinations.reserve(zones.size());
        }
        for (const auto& [d, destination_id] : zones)
        {
            const LOS& record = *los(o, d);
            for (const List& list : lists)
            {
                const float minutes =
                    list.mode == SOV ? record.auto_los.auto_ttime / 60.0f : transit_minutes(record, list.mode);
                list.destinations.emplace_back(minutes, destination_id);
            }
        }
        // Pairs sort by minutes and then by zone id, so equal times come out in id order.
        for (const List& list : lists) std::sort(list.destinations.begin(), list.destinations.end());
    }
}

void Skim_Table_Implementation::Get_Locations_Within_Range(std::vector<Zone*>& zones, int origin, float low,
                                                           float high, Mode mode, bool ascending) const
{
    const Sorted_Destinations* list = nullptr;
    switch (mode)
    {
    // at() throws std::out_of_range for an origin outside the lists.
    case BUS: list = &sorted_bus.at(origin); break;
    case RAIL: list = &sorted_rail.at(origin); break;
    case PARK_AND_RIDE:
    case KISS_AND_RIDE:
    case RIDE_AND_UNPARK: list = &sorted_park_and_ride.at(origin); break;
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
    case RAIL_AND_UNPARK: list = &sorted_park_and_rail.at(origin); break;
    case TNC_AND_RIDE: list = &sorted_tnc_and_ride.at(origin); break;
    case WALK:
        // WALK and BIKE reuse the auto list with scaled bounds: a WALK query for [20, 40) minutes
        // looks for auto times in [2, 4).
        low /= 10.0f;
        high /= 10.0f;
        list = &sorted_auto.at(origin);
        break;
    case BIKE:
        low /= 3.0f;
        high /= 3.0f;
        list = &sorted_auto.at(origin);
        break;
    default: list = &sorted_auto.at(origin); break;
    }
    const auto& network = *skimmer->network;
    const auto take = [&](const std::pair<float, std::int32_t>& entry) {
        // Zone ids that the network cannot find are left out without an error.
        if (Zone* zone = network.find_zone(entry.second)) zones.push_back(zone);
    };
    if (ascending)
    {
        // The list ascends, so the walk stops at the first time at or above high; entries below
        // low are passed over.
        for (auto it = list->begin(); it != list->end() && it->first < high; ++it)
            if (it->first >= low) take(*it);
    }
    else
    {
        // From the back, the walk stops at the first time below low, giving the same zones in
        // descending order of time.
        for (auto it = list->rbegin(); it != list->rend() && it->first >= low; ++it)
            if (it->first < high) take(*it);
    }
}
} // namespace Network_Skimming_Components::Implementations
