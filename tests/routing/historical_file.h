#pragma once
// Writes the link and turn measure groups of an HDF5 result file, laid out as a run writes them, for the
// historical link and turn times that time-dependent routing reads.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "repository/HDF5_Read_Write.h"

namespace velmora::test
{
struct Historical_File
{
    int32_t start_time = 0;
    int32_t timestep = 3600;
    std::vector<int32_t> link_uids;
    std::vector<std::vector<float>> link_times; // a row per time step, a value per column
    std::vector<int32_t> turn_uids;
    std::vector<std::vector<float>> turn_penalties;

    void write(const std::filesystem::path& path) const
    {
        namespace HDF5 = HDF5_Read_Write;
        h5::initialize_library();
        h5::File file(path, h5::Open_Mode::Truncate);
        const auto write_group = [&](const char* group, const char* table,
                                     const std::vector<std::vector<float>>& rows, const char* uid_table,
                                     const std::vector<int32_t>& uids)
        {
            const uint64_t columns = rows.empty() ? 0 : rows.front().size();
            for (size_t r = 0; r < rows.size(); ++r)
                HDF5::Write_Matrix(file, group, table, rows[r], r, rows.size(), columns, 4);
            HDF5::Write_Array(file, group, uid_table, std::vector<int>(uids.begin(), uids.end()), 0,
                              uids.size());
            HDF5::Write_Attribute(file, group, "timestep", timestep, "");
            HDF5::Write_Attribute(file, group, "start_time", start_time, "");
            HDF5::Write_Attribute(file, group, "num_timesteps", static_cast<int>(rows.size()), "");
            HDF5::Write_Attribute(file, group, "num_records", static_cast<unsigned long>(uids.size()), "");
        };
        write_group("link_moe", "link_travel_time", link_times, "link_uids", link_uids);
        write_group("turn_moe", "turn_penalty_by_entry", turn_penalties, "turn_uids", turn_uids);
        file.close();
    }
};
} // namespace velmora::test
