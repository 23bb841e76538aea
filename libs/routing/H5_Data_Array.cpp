/*
 * Reads a historical per-step table from an HDF5 file and checks that it can be indexed before any
 * lookup uses it. Read_From_File reads the matrix and four attributes. It then measures the
 * dataset's column count with the raw HDF5 API. Any value that would make the header's time-bin
 * arithmetic divide by zero or index out of range raises a runtime error naming the file and
 * table.
 */
#include "routing/H5_Data_Array.h"

#include <limits>

#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "repository/HDF5_Read_Write.h"

namespace velmora
{
namespace
{
// Columns of a two-dimensional dataset; a dataset of another rank reads as no columns (the reading of its
// values has already refused it).
uint64_t column_count(h5::File& file, const std::string& path)
{
    h5::Handle set(H5Dopen2(file.id(), path.c_str(), H5P_DEFAULT));
    if (!set.valid())
        h5::fail("Unable to open the dataset \"" + path + "\"");
    h5::Handle space(H5Dget_space(set.id()));
    hsize_t dims[2] = {0, 0};
    // A rank other than two, or a failed dimension query, gives 0 columns, which the caller
    // reports as a table with no values.
    if (!space.valid() || H5Sget_simple_extent_ndims(space.id()) != 2 ||
        H5Sget_simple_extent_dims(space.id(), dims, nullptr) < 0)
        return 0;
    return dims[1];
}
} // namespace

template <class T>
void H5_Data_Array<T>::Read_From_File(h5::File& file, const std::string& group_name,
                                      const std::string& dataset_name, const std::string& attribute_dataset)
{
    _data = HDF5_Read_Write::Read_Matrix_Into_Array<T>(file, group_name, dataset_name);
    int32_t records = 0;
    HDF5_Read_Write::Read_Attribute(file, group_name, "num_records", records, attribute_dataset);
    HDF5_Read_Write::Read_Attribute(file, group_name, "num_timesteps", _num_timesteps, attribute_dataset);
    HDF5_Read_Write::Read_Attribute(file, group_name, "timestep", _timestep, attribute_dataset);
    HDF5_Read_Write::Read_Attribute(file, group_name, "start_time", _start_time, attribute_dataset);

    const std::string table =
        "Historical table " + group_name + "/" + dataset_name + " of " + ::quoted(file.getName());
    const uint64_t columns = column_count(file, group_name + "/" + dataset_name);
    if (columns == 0 || _data.empty())
        THROW_EXCEPTION(table << " has no values");
    // num_records may be smaller than the column count but never larger, and a negative count is
    // refused.
    if (records < 0 || static_cast<uint64_t>(records) > columns)
        THROW_EXCEPTION(table << ": its num_records attribute (" << records << ") does not fit its "
                              << columns << " columns");
    if (_timestep <= 0)
        THROW_EXCEPTION(table << ": its time step is " << _timestep << " s; it must be positive");
    if (_start_time < 0)
        THROW_EXCEPTION(table << ": its start time is " << _start_time
                              << " s; time bins before the start of the day cannot be looked up");
    // Rows, not the attribute, give the stride and the end: the table is indexed as it is stored.
    _num_records = static_cast<int32_t>(columns);
    // Example: 2,880 values in 10 columns are 288 rows; with a 300 s step from start 0 the table
    // ends at 86,400 s. The sum is done in 64 bits so the int32 check below can see an overflow.
    const int64_t end = static_cast<int64_t>(_data.size() / columns) * _timestep + _start_time;
    if (end > std::numeric_limits<int32_t>::max())
        THROW_EXCEPTION(table << ": its time steps end beyond " << std::numeric_limits<int32_t>::max()
                              << " s");
    _end_time = static_cast<int32_t>(end);
}

// Only the float table is instantiated here.
template struct H5_Data_Array<float>;
} // namespace velmora
