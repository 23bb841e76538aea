// Reading the skim tables from a highway and a transit Open Matrix file.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/units.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using velmora::OMXMatrix;

// A file's SHAPE must be (n, n), the size of the read buffers. A row count other than n stops the reading with
// the file's own message.
void require_shape(OMXMatrix& file, const std::filesystem::path& path, std::int64_t n, const std::string& rows_message)
{
    // A row mismatch first logs both dimensions at error level, then raises the caller's message.
    if (file.getRows() != n)
    {
        Log::errorStream() << "Skim file " << quoted(path) << ": attribute SHAPE is (" << file.getRows() << ", "
                           << file.getCols() << ")";
        RAISE_ERROR(skimming_source, __LINE__, rows_message);
    }
    if (file.getCols() != n)
        THROW_EXCEPTION("Skim file " << quoted(path) << ": attribute SHAPE is (" << file.getRows() << ", "
                                     << file.getCols() << "), the network has " << n
                                     << " zones: tables must be " << n << " x " << n);
}

// The lookup that names the zone of each row and column, when a file has one.
const char* const zone_lookup = "zone_id";

// Zone ids by skim index.
std::vector<std::int32_t> zone_ids_by_index(const Network_Components::Implementations::Network_Implementation& network,
                                            std::int64_t n)
{
    // Each slot is filled by the zone whose internal_id it is. A zone with an index of n or more
    // is left out, and a negative index converts to a large size_t and is skipped too. A slot no
    // zone fills stays 0.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    network.zones.for_each([&ids](std::int32_t id, const auto* zone) {
        const auto index = static_cast<std::size_t>(zone->internal_id);
        if (index < ids.size()) ids[index] = id;
    });
    return ids;
}

// Rows and columns are read by position, so a file's zone lookup must name the network's zones in skim-index
// order, each once.
void require_zone_order(OMXMatrix& file, const std::filesystem::path& path, const std::vector<std::int32_t>& zone_ids)
{
    // A file without the lookup is read by position unchecked.
    if (!file.hasMapping(zone_lookup)) return;
    const std::vector<int> named = file.getMapping(zone_lookup);
    const auto n = zone_ids.size();
    // The count is checked first, then that each id is known and unique, and only then the
    // position of each, so a bad lookup gets the most specific message.
    if (named.size() != n)
        THROW_EXCEPTION("Skim file " << quoted(path) << ": lookup " << zone_lookup << " holds " << named.size()
                                     << " zone ids, the network has " << n << " zones");
    const std::unordered_set<std::int32_t> known(zone_ids.begin(), zone_ids.end());
    std::unordered_map<std::int32_t, std::size_t> row_of;
    for (std::size_t r = 0; r < n; ++r)
    {
        const std::int32_t id = named[r];
        if (known.count(id) == 0)
            THROW_EXCEPTION("Skim file " << quoted(path) << ": lookup " << zone_lookup << " names zone " << id
                                         << " (row " << r + 1 << "), which the network does not have");
        // emplace reports a second occurrence of an id, and first then points at the row where it
        // was first seen.
        const auto [first, fresh] = row_of.emplace(id, r);
        if (!fresh)
            THROW_EXCEPTION("Skim file " << quoted(path) << ": lookup " << zone_lookup << " names zone " << id
                                         << " twice (rows " << first->second + 1 << " and " << r + 1 << ")");
    }
    // With the count, membership and uniqueness settled, the lookup is a reordering of the
    // network's zones, so only the order can still differ.
    for (std::size_t r = 0; r < n; ++r)
        if (named[r] != zone_ids[r])
            THROW_EXCEPTION("Skim file " << quoted(path) << ": lookup " << zone_lookup << " names zone " << named[r]
                                         << " at row " << r + 1 << ", where the network's zone order has zone "
                                         << zone_ids[r] << ": rows must follow the order of the Zone table");
}

// A time or distance that a trip can take: finite and not negative.
bool is_extent(float value) { return value >= 0 && std::isfinite(value); }

// What a table's cells may hold: finite numbers (costs, transfers, fares), or extents, times and distances,
// which are finite and not negative as well.
enum class Cells
{
    numbers,
    extents
};

bool holds(Cells cells, float value) { return cells == Cells::extents ? is_extent(value) : std::isfinite(value); }

// The n x n table into the buffer, origin row r - 1 at (r - 1) * n. Cells that do not hold what the table
// may hold are named, the first by its zones, with what the reading makes of them.
void read_table(OMXMatrix& file, const std::filesystem::path& path, const std::string& table,
                std::vector<float>& buffer, const std::vector<std::int32_t>& zone_ids, const std::string& taken_as,
                Cells cells)
{
    const auto n = static_cast<std::int64_t>(zone_ids.size());
    Log::debugStream() << "Getting " << table;
    const auto shape = file.getTableShape(table);
    // The shape is checked before getTable writes n * n floats into buffer.data(). The caller must
    // already have sized the buffer to n * n.
    if (shape.size() != 2 || shape[0] != n || shape[1] != n)
    {
        std::ostringstream dimensions;
        for (std::size_t i = 0; i < shape.size(); ++i) dimensions << (i ? " x " : "") << shape[i];
        THROW_EXCEPTION("Skim file " << quoted(path) << ": table " << table << " is " << dimensions.str()
                                     << ", not " << n << " x " << n);
    }
    file.getTable(table, buffer.data());
    std::size_t missing = 0;
    std::size_t first = 0;
    // missing++ == 0 is true only for the first bad cell, so first keeps that cell's index while
    // missing counts them all. Cell k runs from zone index k / n to k % n; e.g. with n = 3, k = 5
    // is from zone_ids[1] to zone_ids[2].
    for (std::size_t k = 0; k < buffer.size(); ++k)
        if (!holds(cells, buffer[k]) && missing++ == 0) first = k;
    // Bad cells only warn here. The caller decides what each becomes, and taken_as tells the log
    // which.
    if (missing > 0)
        Log::warnStream() << "Skim file " << quoted(path) << ": table " << table << " holds " << missing
                          << (cells == Cells::extents ? " value(s) that are not a number, negative or infinite"
                                                      : " value(s) that are not a number or infinite")
                          << ", the first from zone "
                          << zone_ids[first / zone_ids.size()] << " to zone " << zone_ids[first % zone_ids.size()]
                          << ": " << taken_as;
}

// A key the scenario leaves out arrives as the extension alone, ".omx": the message names the key.
void require_skim_file_key(const std::filesystem::path& path, const char* key)
{
    // An empty path is refused as well.
    if (path.empty() || path == ".omx")
        THROW_EXCEPTION("The scenario sets no " << key << ": the skims are read from that file");
}
} // namespace

// Checks both file keys up front, then validates the highway file's shape, zone order and interval
// attributes. For each interval it fills the LOS records of a new skim table from the auto tables
// and, when transit_skims is set, from each transit mode's tables. The read buffers are sized to n
// * n once, reused across all tables and intervals, and cleared at the end.
void Basic_Network_Skimming_Implementation::Read_Skims_From_File()
{
    require_skim_file_key(settings.input_highway_skim_file, "input_highway_skim_file");
    // The transit key is needed only when transit skims are read.
    if (transit_skims)
        require_skim_file_key(settings.input_transit_skim_file, "input_transit_skim_file");
    const auto& highway_path = settings.input_highway_skim_file;
    OMXMatrix highway;
    highway.openFile(highway_path.string());
    // n is the network's zone count; every table in both files must be n x n.
    const auto n = static_cast<std::int64_t>(zone_count());
    require_shape(highway, highway_path, n,
                  "Number of zones in skim (" + std::to_string(highway.getRows()) + ") doesn't match global_network (" +
                      std::to_string(n) + ")");
    // Zone ids by skim index are built once. They check both files' lookups and name the zones in
    // cell warnings.
    const std::vector<std::int32_t> zone_ids = zone_ids_by_index(*network, n);
    require_zone_order(highway, highway_path, zone_ids);

    // The interval count must be a single number of 0 or more, and it must match the number of
    // interval ends.
    const std::vector<int> count = highway.getAttributeInts(interval_count_attribute, OMXMatrix::ROOT);
    if (count.size() != 1 || count[0] < 0)
        THROW_EXCEPTION("Skim file " << quoted(highway_path) << ": attribute " << interval_count_attribute
                                     << " must be one number of intervals, 0 or more");
    const int interval_count = count[0];
    const std::vector<float> ends = highway.getAttributeFloats(update_intervals_attribute, OMXMatrix::ROOT);
    if (ends.size() != static_cast<std::size_t>(interval_count))
        THROW_EXCEPTION("Skim file " << quoted(highway_path) << ": attribute " << update_intervals_attribute
                                     << " holds " << ends.size() << " interval ends, attribute "
                                     << interval_count_attribute << " says " << interval_count);
    for (std::size_t i = 0; i < ends.size(); ++i)
    {
        // The negated comparison also rejects NaN, which fails every comparison.
        if (!(std::fabs(ends[i]) < 1e18f))
            THROW_EXCEPTION("Skim file " << quoted(highway_path) << ": attribute " << update_intervals_attribute
                                         << " holds an interval end (" << ends[i]
                                         << ") that is no number of minutes");
        // Each interval's tables are named by its end in whole minutes.
        if (i > 0 && !(std::round(ends[i]) > std::round(ends[i - 1])))
            THROW_EXCEPTION("Skim file " << quoted(highway_path) << ": attribute " << update_intervals_attribute
                                         << " holds the interval end " << ends[i] << " after " << ends[i - 1]
                                         << ": the ends must ascend, each a later whole minute");
    }
    // These ends also fix the interval bounds that interval_bounds returns.
    skim_intervals = ends;

    // Each table has n * n cells, stored in rows by origin.
    const auto cells = static_cast<std::size_t>(n * n);
    for (auto* buffer : {&auto_ttime_buffer, &auto_distance_buffer, &auto_cost_buffer}) buffer->resize(cells);

    OMXMatrix transit;
    const auto& transit_path = settings.input_transit_skim_file;
    if (transit_skims)
    {
        transit.openFile(transit_path.string());
        // The transit file is held to the same shape and zone order as the highway file, so cell k
        // means the same zone pair in both.
        require_shape(transit, transit_path, n,
                      "Number of zones dont match, highway_skims zones == " + std::to_string(n) +
                          "     and transit_skims zones == " + std::to_string(transit.getRows()));
        require_zone_order(transit, transit_path, zone_ids);
        for (auto* buffer : {&transit_ttime_buffer, &transit_walk_access_time_buffer, &transit_auto_access_time_buffer,
                             &transit_wait_time_buffer, &transit_transfers_buffer, &transit_fare_buffer})
            buffer->resize(cells);
    }

    const float minimum_speed = settings.skim_minimum_sov_speed; // mph
    for (std::size_t i = 0; i < skim_intervals.size(); ++i)
    {
        // Each interval gets its own skim table, indexed as in skim_intervals. records holds one
        // LOS pointer per cell, addressed like the buffers.
        Skim_Table* table = Allocate_Skim_Table(i);
        LOS** records = table->los_matrix.data();
        const float end = std::round(skim_intervals[i]);
        Log::infoStream() << "Reading skims for time period ending at " << units::detail::to_string(end) << " mins";
        // T is the rounded end as an integer; an end of 60 names the tables auto_60_time,
        // auto_60_distance and auto_60_cost.
        const std::string T = std::to_string(static_cast<long long>(end));

        const std::string unreachable = "each such pair is taken as unreachable by car";
        // All three auto tables are read before any record of the interval is written. A table
        // that is missing or the wrong shape throws.
        read_table(highway, highway_path, "auto_" + T + "_time", auto_ttime_buffer, zone_ids,
                   "each is taken as the time at the minimum speed over the pair's distance", Cells::extents);
        read_table(highway, highway_path, "auto_" + T + "_distance", auto_distance_buffer, zone_ids, unreachable,
                   Cells::extents);
        read_table(highway, highway_path, "auto_" + T + "_cost", auto_cost_buffer, zone_ids, unreachable,
                   Cells::numbers);
        for (std::size_t k = 0; k < cells; ++k)
        {
            const float minutes = auto_ttime_buffer[k];
            const float metres = auto_distance_buffer[k];
            auto& los = records[k]->auto_los;
            // A bad distance or cost makes the pair unreachable. All three auto values become
            // FLT_MAX and the time table is not consulted.
            if (!is_extent(metres) || !std::isfinite(auto_cost_buffer[k]))
            {
                los.auto_ttime = los.auto_distance = los.auto_cost = FLT_MAX;
                continue;
            }
            // Minutes to drive the distance at the minimum speed: no skimmed time is longer.
            const float slowest = metres / minimum_speed * 625.0f / 16764.0f;
            // The skimmed time is capped at slowest, a bad time falls back to slowest, and the
            // result is stored times 60. With 16764 metres and minimum_speed 25, slowest is 16764
            // / 25 * 625 / 16764 = 25. A skimmed 30 is then stored as 1500, and a skimmed 20 as
            // 1200.
            los.auto_ttime = (!is_extent(minutes) || minutes > slowest) ? 60.0f * slowest : 60.0f * minutes;
            los.auto_distance = metres * 125.0f / 201168.0f;
            los.auto_cost = auto_cost_buffer[k];
        }

        // Transit parts are filled only when transit_skims is set. SOV in transit_modes has no
        // transit tables.
        if (!transit_skims) continue;
        for (const Mode mode : transit_modes)
        {
            if (mode == Vehicle_Components::Types::SOV) continue;
            const std::string name = Vehicle_Components::Types::Get_Vehicle_Mode_String(mode);
            // Transit tables are named by the mode string, then the rounded end, then the table
            // kind, e.g. prefix + "_wait_time".
            const std::string prefix = name + "_" + T;
            const std::string no_service = "each such pair is taken as without " + name + " service";
            read_table(transit, transit_path, prefix + "_time", transit_ttime_buffer, zone_ids, no_service,
                       Cells::extents);
            read_table(transit, transit_path, prefix + "_walk_access_time", transit_walk_access_time_buffer, zone_ids,
                       no_service, Cells::extents);
            // Walk-access modes have no drive: their check leaves it out and a drive that is no time is 0.
            const bool drives = mode != Vehicle_Components::Types::BUS && mode != Vehicle_Components::Types::RAIL;
            read_table(transit, transit_path, prefix + "_auto_access_time", transit_auto_access_time_buffer, zone_ids,
                       drives ? no_service : "each is taken as no drive (0)", Cells::extents);
            read_table(transit, transit_path, prefix + "_wait_time", transit_wait_time_buffer, zone_ids, no_service,
                       Cells::extents);
            read_table(transit, transit_path, prefix + "_transfers", transit_transfers_buffer, zone_ids,
                       "each is taken as 0 transfers", Cells::numbers);
            read_table(transit, transit_path, prefix + "_fare", transit_fare_buffer, zone_ids,
                       "each is taken as the lowest fare, 1.5", Cells::numbers);
            // A pair that fails any check gets no transit LOS for this mode, because
            // GetOrAllocateTransitLOS is reached only after every check passes.
            for (std::size_t k = 0; k < cells; ++k)
            {
                const float ivt = transit_ttime_buffer[k];
                const float walk = transit_walk_access_time_buffer[k];
                const float wait = transit_wait_time_buffer[k];
                // A time that is no time (no number, negative or infinite) leaves the pair without service.
                if (!is_extent(ivt) || !is_extent(walk) || !is_extent(wait)) continue;
                float drive = transit_auto_access_time_buffer[k];
                if (!is_extent(drive))
                {
                    // Drive-access modes need a real drive time. BUS and RAIL take a missing one
                    // as 0.
                    if (drives) continue;
                    drive = 0;
                }
                // After the cell checks, LOS::valid_mode_values decides whether these four times
                // are kept for the mode.
                if (!LOS::valid_mode_values(mode, ivt, wait, walk, drive)) continue;
                auto* part = records[k]->GetOrAllocateTransitLOS(mode);
                // Stored times are the table's times times 60, with values that are not above 0
                // stored as 0.
                part->ivttime = ivt > 0 ? 60.0f * ivt : 0.0f;
                part->walk_acc_egr_time = walk > 0 ? 60.0f * walk : 0.0f;
                part->auto_acc_egr_time = drive > 0 ? 60.0f * drive : 0.0f;
                part->wait_time = wait > 0 ? 60.0f * wait : 0.0f;
                const float transfers = transit_transfers_buffer[k];
                const float fare = transit_fare_buffer[k];
                // Transfers have a floor of 0 and fare a floor of 1.5; a non-finite value of
                // either takes that floor, matching the warnings' taken_as text.
                part->transfers = std::isfinite(transfers) && transfers > 0 ? transfers : 0.0f;
                part->fare = std::isfinite(fare) && fare > 1.5f ? fare : 1.5f;
            }
        }
    }

    // The read buffers are emptied only once every interval has been stored in its skim table.
    for (auto* buffer : {&auto_ttime_buffer, &auto_distance_buffer, &auto_cost_buffer, &transit_ttime_buffer,
                         &transit_walk_access_time_buffer, &transit_auto_access_time_buffer, &transit_wait_time_buffer,
                         &transit_transfers_buffer, &transit_fare_buffer})
        buffer->clear();
    highway.closeFile();
    transit.closeFile();
}
} // namespace Network_Skimming_Components::Implementations
