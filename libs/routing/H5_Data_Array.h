#pragma once
// A historical per-interval table (link travel times or turn penalties of an earlier run): row r is time
// step r, column c is record c.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::h5
{
class File;
}

namespace velmora
{
template <class T> struct H5_Data_Array
{
    int32_t _num_records = 0; // columns per time step: the stride of a column series
    int32_t _start_time = 0;  // s
    int32_t _timestep = 0;    // s
    int32_t _num_timesteps = 0;
    int32_t _end_time = 0; // rows x step + start, s
    std::vector<T> _data;

    // Reads a two-dimensional table (rows = time steps) and the attributes "num_records", "num_timesteps",
    // "timestep" and "start_time" of the group, or of the dataset named `attribute_dataset` when not empty.
    // The stride is the table's own column count; "num_records" may name fewer records than it has columns,
    // never more. A table that cannot be indexed (no rows, a time step that is not positive, a negative start
    // time, a record count beyond the columns) stops the run with a runtime error naming the file and table.
    void Read_From_File(h5::File& file, const std::string& group_name, const std::string& dataset_name,
                        const std::string& attribute_dataset);

    int32_t row_count() const
    {
        return _num_records > 0 ? static_cast<int32_t>(_data.size() / _num_records) : 0;
    }

    // Time step of a clock time: before the start it is the first step; at or past the end the time
    // wraps modulo the end time. A wrapped time that falls before the start also takes the first step.
    int32_t time_step_of(float clock_time) const
    {
        const int32_t seconds = static_cast<int32_t>(clock_time);
        const int32_t bin_start = _start_time + (seconds - _start_time) / _timestep * _timestep;
        if (bin_start < _start_time)
            return 0;
        if (bin_start >= _end_time)
        {
            const int32_t wrapped = bin_start % _end_time - _start_time;
            return wrapped < 0 ? 0 : wrapped / _timestep;
        }
        return (seconds - _start_time) / _timestep;
    }

    // The value of a column series at the step of a clock time.
    T value_at(const T* series, float clock_time) const
    {
        return series[static_cast<int64_t>(time_step_of(clock_time)) * _num_records];
    }
};
} // namespace velmora
