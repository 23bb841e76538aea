/*
 * Writes memory statistics per component type to two CSV files in a run folder.
 * WriteMemoryFileHeaders must be called first: it sets both file paths and truncates the files to
 * their header lines. Each WriteMemoryFootprint call appends one row for every row of
 * _type_counter at the given iteration. WriteBlockAllocationHistory rewrites the block file from
 * _block_history. Names come from __component_names, which is created on first use.
 */
#include "core/Memory_Allocation.h"

#include <fstream>

namespace velmora
{
matrix<std::int64_t> _type_counter;
std::vector<Block_History_Record> _block_history;
std::mutex _block_history_mutex;
std::filesystem::path _object_output_file;
std::filesystem::path _block_output_file;

namespace
{
// Names are looked up with insertion: an id without entry reads as an empty name.
std::string& component_name(std::uint64_t id)
{
    // The map is created on first lookup with a one-bucket hint. operator[] inserts an empty name
    // for an unknown id, so every lookup can grow the map.
    if (__component_names == nullptr) __component_names = new std::unordered_map<std::uint64_t, std::string>(1);
    return (*__component_names)[id];
}
} // namespace

void WriteMemoryFileHeaders(const std::filesystem::path& folder)
{
    _object_output_file = folder / "object_allocations.csv";
    _block_output_file = folder / "block_allocations.csv";
    std::ofstream(_object_output_file, std::ios::trunc) << "Typeid,Typename,Iteration,KBytes\n";
    std::ofstream(_block_output_file, std::ios::trunc) << "Typename,iteration,blk_size,num_cells,cell_size\n";
}

void WriteMemoryFootprint(std::uint32_t iteration)
{
    std::ofstream out(_object_output_file, std::ios::app);
    for (std::uint64_t i = 0; i < _type_counter.rows(); ++i)
    {
        float kilobytes = 0.0f;
        for (std::uint64_t j = 0; j < _type_counter.columns(); ++j)
            kilobytes += static_cast<float>(static_cast<double>(_type_counter(i, j)) * 0.0009765625);
        out << i << ",\"" << component_name(i) << "\"," << iteration << "," << static_cast<double>(kilobytes) << "\n";
    }
}

void WriteBlockAllocationHistory()
{
    // Truncated each time, so the file always holds the whole history without a header line.
    std::ofstream out(_block_output_file, std::ios::trunc);
    for (const auto& record : _block_history)
    {
        out << "\"" << component_name(record.component_id) << "\"," << record.iteration << "," << record.block_size
            << "," << record.num_cells << "," << record.cell_size << std::endl;
    }
}

std::ostream& operator<<(std::ostream& out, const Execution_Component_Manager_Base& manager)
{
    const auto& blocks = manager.active_blocks();
    // The first block's cell size stands for all of them; it is 0 when the manager has no active
    // blocks.
    const std::uint32_t cell_size = blocks.empty() ? 0 : blocks.front()->cell_size();
    out << "\"" << manager.short_type_name() << "\"," << manager.component_id() << "," << blocks.size() << ","
        << cell_size << "\n";
    for (const Execution_Block* block : blocks)
    {
        // Free bytes are the unused cells times the cell size: 100 cells of 64 bytes with 40 in
        // use give 3840.
        const auto free_bytes = static_cast<std::int32_t>(block->cell_size() * (block->cell_count() - block->objects_in_use()));
        out << block->owner_thread() << "," << block->objects_in_use() << "," << block->cell_count() << ","
            << free_bytes << "\n";
    }
    return out;
}
} // namespace velmora
