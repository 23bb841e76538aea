/*
 * Collects the path rows of finished trips in one buffer per worker thread and writes them as
 * integer HDF5 tables. The two add methods draw ids from two atomic counters and append a path row
 * and its child rows to the caller's own buffers. A flush concatenates every thread's buffers into
 * buffer 0, fills each path's row ranges into its link and unit tables, writes the tables while
 * holding the HDF5 lock, and then empties the buffers. set_thread_count must come before any add,
 * and a flush must not overlap adds.
 */
#include "io/Path_Writer.h"

#include <algorithm>
#include <type_traits>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "repository/HDF5_Read_Write.h"

namespace velmora::h5
{
namespace
{
// Rows are written as the int tables they mirror, column by column.
template <typename Record, std::size_t Columns> constexpr bool is_table_row()
{
    // Rows are handed to HDF5 as a flat int array, so each record must be exactly Columns ints
    // with no padding: Path_H5_Record is 5 x 4 = 20 bytes.
    return std::is_standard_layout_v<Record> && sizeof(Record) == Columns * sizeof(int) &&
           sizeof(std::int32_t) == sizeof(int);
}
// Adding or removing a record field without changing its column count here fails to compile.
static_assert(is_table_row<Path_H5_Record, 5>());
static_assert(is_table_row<Path_Link_H5_Record, 6>());
static_assert(is_table_row<Path_Unit_H5_Record, 5>());
static_assert(is_table_row<Path_MM_H5_Record, 43>());
static_assert(is_table_row<Path_MM_Link_H5_Record, 24>());

// Every table and attribute of a flush goes under this one group.
const std::string group = "paths";

template <typename Record>
void create_table(File& file, const std::string& name, const std::vector<Record>& rows, int deflate_level)
{
    // The column count comes from the record size, e.g. Path_Link_H5_Record gives 24 / 4 = 6
    // columns and rows.size() rows.
    HDF5_Read_Write::Create_Matrix(file, group, name, reinterpret_cast<const int*>(rows.data()), rows.size(),
                                   sizeof(Record) / sizeof(int), deflate_level);
}

// Sets each path's inclusive range of child rows. Children come grouped by path, in path order, except that
// paths without children are skipped; a child whose path lies behind the current one cannot be placed.
template <typename Path, typename Child>
void fill_ranges(std::vector<Path>& paths, const std::vector<Child>& children, std::int32_t Path::*first,
                 std::int32_t Path::*last, const char* index_label, const char* kind, int line)
{
    // Precondition: paths is not empty. Both callers check this first. Trace: paths [7, 8, 9] and
    // children [7, 7, 9] give 7 the range 0..1 and 9 the range 2..2, while 8 keeps its old values.
    auto current = paths.begin();
    (*current).*first = 0;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        const std::int32_t path_id = children[i].path_id;
        // Rows of the current path only extend its range, which is closed at the next path change
        // or after the loop.
        if (path_id == current->path_id)
            continue;
        (*current).*last = static_cast<std::int32_t>(i) - 1;
        // The search starts past the current path, so current only moves forward and the scan
        // stays linear. It relies on merge keeping paths and children in the same order.
        const auto found =
            std::find_if(current + 1, paths.end(), [&](const Path& p) { return p.path_id == path_id; });
        if (found == paths.end())
        {
            Velmora_Logging_Interface::noticeStream() << index_label << i;
            Velmora_Logging_Interface::noticeStream() << "e.path_id: " << path_id;
            Velmora_Logging_Interface::noticeStream() << "(*path_itr)->path_id: " << paths.back().path_id;
            RAISE_ERROR("libs/io/Path_Writer", line,
                        "That shouldn't happen, " << kind << " records out of order");
        }
        current = found;
        (*current).*first = static_cast<std::int32_t>(i);
    }
    (*current).*last = static_cast<std::int32_t>(children.size()) - 1;
}

template <typename Record>
void append(std::vector<std::vector<Record>>& buffers, std::size_t thread_id, const Record* rows,
            std::size_t count)
{
    // Concurrent calls with distinct thread ids touch distinct inner vectors, so workers need no
    // lock among themselves.
    auto& buffer = buffers[thread_id];
    buffer.insert(buffer.end(), rows, rows + count);
}

template <typename Record> void merge(std::vector<std::vector<Record>>& buffers)
{
    // Appends threads 1 and up onto thread 0 in thread order. Because paths and children are
    // merged alike, children stay grouped in their paths' order even though ids from different
    // threads interleave. The inner vectors remain, so the thread count is unchanged.
    for (std::size_t t = 1; t < buffers.size(); ++t)
    {
        buffers[0].insert(buffers[0].end(), buffers[t].begin(), buffers[t].end());
        buffers[t].clear();
    }
}
} // namespace

PathWriter::PathWriter(std::size_t thread_count)
{
    // With the default of 0 threads, every add throws until set_thread_count is called.
    set_thread_count(thread_count);
}

void PathWriter::set_thread_count(std::size_t thread_count)
{
    // Shrinking drops the rows buffered by the removed threads.
    _paths.resize(thread_count);
    _links.resize(thread_count);
    _units.resize(thread_count);
    _mm_paths.resize(thread_count);
    _mm_links.resize(thread_count);
}

std::vector<Path_Link_H5_Record> PathWriter::road_link_records(const std::vector<Road_Trajectory_Unit>& units,
                                                               float arrival_time,
                                                               float estimated_travel_time)
{
    // path_id stays -1 here; add_path_record sets it. Trace: entries at 10.0 and 25.5 with arrival
    // 40.0 give travel times of 15500 and 14500.
    std::vector<Path_Link_H5_Record> rows(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        const auto& unit = units[i];
        auto& row = rows[i];
        row.link_id = unit.link_id;
        row.entering_time = scaled(unit.enter_time);
        row.energy_consumption = scaled(unit.energy_used);
        if (i + 1 < units.size())
        {
            row.travel_time = scaled(units[i + 1].enter_time - unit.enter_time);
            row.routed_travel_time =
                scaled(units[i + 1].estimated_link_accepting_time - unit.estimated_link_accepting_time);
        }
        else
        {
            row.travel_time = scaled(arrival_time - unit.enter_time);
            // Only a single-unit plan has no next unit to measure the routed time against.
            row.routed_travel_time = units.size() == 1 ? scaled(estimated_travel_time) : 0;
        }
    }
    return rows;
}

std::int32_t PathWriter::add_path_record(std::size_t thread_id, const std::vector<Path_Link_H5_Record>& links,
                                         const std::vector<Path_Unit_H5_Record>& units)
{
    // The unit rows are dropped along with the empty path.
    if (links.empty())
        return -1;
    // Checked before an id is drawn, so a rejected call consumes no id.
    if (thread_id >= _paths.size())
        THROW_EXCEPTION("Path records added by thread " << thread_id << " to a writer for " << _paths.size()
                                                        << " threads");
    // Ids only need to be unique: no ordering with other memory is implied.
    const auto id = static_cast<std::int32_t>(_path_id_counter.fetch_add(1, std::memory_order_relaxed));
    Path_H5_Record path;
    path.path_id = id;
    append(_paths, thread_id, &path, 1);
    // Only the rows appended by this call get the new id, not rows of earlier paths in the same
    // buffer.
    const std::size_t first_link = _links[thread_id].size();
    append(_links, thread_id, links.data(), links.size());
    for (auto row = _links[thread_id].begin() + first_link; row != _links[thread_id].end(); ++row)
        row->path_id = id;
    const std::size_t first_unit = _units[thread_id].size();
    append(_units, thread_id, units.data(), units.size());
    for (auto row = _units[thread_id].begin() + first_unit; row != _units[thread_id].end(); ++row)
        row->path_id = id;
    return id;
}

std::int32_t PathWriter::add_mm_path_record(std::size_t thread_id, const Path_MM_H5_Record& path,
                                            const std::vector<Path_MM_Link_H5_Record>& links)
{
    if (thread_id >= _mm_paths.size())
        THROW_EXCEPTION("Path records added by thread " << thread_id << " to a writer for "
                                                        << _mm_paths.size() << " threads");
    // The multimodal counter is separate, so multimodal and road ids both start at 0 and can
    // repeat each other.
    const auto id = static_cast<std::int32_t>(_mm_path_id_counter.fetch_add(1, std::memory_order_relaxed));
    const std::size_t first_link = _mm_links[thread_id].size();
    append(_mm_links, thread_id, links.data(), links.size());
    for (auto row = _mm_links[thread_id].begin() + first_link; row != _mm_links[thread_id].end(); ++row)
        row->path_id = id;
    auto& row = _mm_paths[thread_id].emplace_back(path);
    row.path_id = id;
    // Any range the caller passed is discarded; fill_ranges sets it at the flush, or it stays -1
    // when no link rows exist.
    row.link_first_index = -1;
    row.link_last_index = -1;
    return id;
}

void PathWriter::merge_into_first_thread()
{
    merge(_paths);
    merge(_links);
    merge(_units);
    merge(_mm_paths);
    merge(_mm_links);
}

void PathWriter::write_path_records_to_h5(std::atomic<unsigned int>& hdf5_lock, int deflate_level,
                                          std::uint32_t iteration)
{
    try
    {
        write_buffers_to_h5(hdf5_lock, deflate_level, iteration);
    }
    catch (...)
    {
        // Once set, this flag is never cleared, so incomplete() reports the failure from then on.
        _incomplete = true;
        throw;
    }
}

bool PathWriter::incomplete() const
{
    const auto holds = [](const auto& buffers) {
        return std::any_of(buffers.begin(), buffers.end(), [](const auto& rows) { return !rows.empty(); });
    };
    // Only the path buffers are checked, because child rows are only ever added together with a
    // path row.
    return _incomplete || holds(_paths) || holds(_mm_paths);
}

void PathWriter::write_buffers_to_h5(std::atomic<unsigned int>& hdf5_lock, int deflate_level, std::uint32_t iteration)
{
    // No buffers means a thread count of 0, so there is nothing to write.
    if (_paths.empty())
        return;
    merge_into_first_thread();
    // For example, iteration 12 gives "_timestep_12".
    const std::string suffix = "_timestep_" + std::to_string(iteration);

    // The guard is declared before the file: the file is closed before the lock is released, also when a
    // write throws.
    if (!_paths[0].empty())
    {
        Lock_Guard guard(hdf5_lock);
        File file(_file_name, Open_Mode::Read_Write_Or_Create);
        // Ranges are filled before anything is written. The path table comes last because unit
        // ranges are only filled in write_path_unit_records_to_h5.
        fill_ranges(_paths[0], _links[0], &Path_H5_Record::link_first_index, &Path_H5_Record::link_last_index,
                    "link_idx: ", "link", 243);
        create_table(file, "path_links" + suffix, _links[0], deflate_level);
        write_path_unit_records_to_h5(file, deflate_level, suffix);
        create_table(file, "path" + suffix, _paths[0], deflate_level);
        file.close();
    }
    // This is reached only when the writes succeeded. After a throw, the merged rows stay in
    // buffer 0 and a later flush writes them under its own suffix.
    _paths[0].clear();
    _links[0].clear();
    _units[0].clear();

    if (!_mm_paths[0].empty())
    {
        Lock_Guard guard(hdf5_lock);
        File file(_file_name, Open_Mode::Read_Write_Or_Create);
        // Without any link rows, no link table is written and every multimodal range stays -1.
        if (!_mm_links[0].empty())
        {
            fill_ranges(_mm_paths[0], _mm_links[0], &Path_MM_H5_Record::link_first_index,
                        &Path_MM_H5_Record::link_last_index, "link_idx: ", "link", 243);
            create_table(file, "path_mm_links" + suffix, _mm_links[0], deflate_level);
        }
        create_table(file, "path_mm" + suffix, _mm_paths[0], deflate_level);
        file.close();
    }
    _mm_paths[0].clear();
    _mm_links[0].clear();
}

void PathWriter::write_path_unit_records_to_h5(File& file, int deflate_level, const std::string& suffix)
{
    // Without any unit rows, neither the unit table nor the attributes are written, and unit
    // ranges stay -1.
    if (_units[0].empty())
        return;
    fill_ranges(_paths[0], _units[0], &Path_H5_Record::unit_first_index, &Path_H5_Record::unit_last_index,
                "unit_idx: ", "unit", 295);
    const std::string table = "path_units" + suffix;
    create_table(file, table, _units[0], deflate_level);
    // Each attribute is attached to this flush's unit table.
    for (const auto& [name, value] : _attributes)
        HDF5_Read_Write::Write_Attribute(file, group, name, value, table);
}

bool PathWriter::write_final_path_records(std::atomic<unsigned int>& hdf5_lock, int deflate_level,
                                          std::uint32_t iteration) noexcept
{
    // Exceptions from the flush end here, and _incomplete is already set by
    // write_path_records_to_h5.
    try
    {
        write_path_records_to_h5(hdf5_lock, deflate_level, iteration);
        return true;
    }
    catch (const std::exception& e)
    {
        Velmora_Logging_Interface::errorStream()
            << "Failed to write the path records to " << ::quoted(_file_name) << ": " << e.what();
    }
    catch (...)
    {
        Velmora_Logging_Interface::errorStream()
            << "Failed to write the path records to " << ::quoted(_file_name);
    }
    return false;
}
} // namespace velmora::h5
