#pragma once
// The skims of one interval: one LOS record per ordered zone pair, row = origin skim index, column =
// destination skim index (a zone's skim index is its position in the order the network read the zones), and
// per origin six lists of destinations sorted by travel time. The table owns its records, which live in one
// block (millions of them for a large region: one allocation, backed by huge pages where the system offers them).
#include <cstdint>
#include <utility>
#include <vector>

#include "core/m_array.h"
#include "traffic_simulator/skims/LOS_Value_Implementation.h"

namespace Zone_Components::Implementations
{
class Zone_Implementation;
}

namespace Network_Skimming_Components::Implementations
{
class Basic_Network_Skimming_Implementation;

class Skim_Table_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Skim_Table_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using LOS = LOS_Value_Implementation;
    using Mode = LOS_Value_Implementation::Mode;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    // (travel time in minutes, destination zone id), ascending by time, then by zone id.
    using Sorted_Destinations = std::vector<std::pair<float, std::int32_t>>;

    // n x n fresh records for the interval [start_time, end_time] (seconds) of the skimming object.
    Skim_Table_Implementation(Basic_Network_Skimming_Implementation* skimmer, float start_time, float end_time,
                              std::uint64_t zone_count);
    // Frees the records still held, then the lists and the matrix.
    ~Skim_Table_Implementation() override;
    Skim_Table_Implementation(const Skim_Table_Implementation&) = delete;
    Skim_Table_Implementation& operator=(const Skim_Table_Implementation&) = delete;

    // The record of a pair of skim indexes; an index outside the table is a runtime error. Records belong to the
    // table's block: they are released with the table (Free_LOS), never one by one.
    LOS* los(std::uint64_t origin, std::uint64_t destination) const { return los_matrix(origin, destination); }

    // Refills the six sorted lists of every zone of the network from the records.
    void Sort_LOS() { Sort_LOS(0, 1); }
    // The same for the origins whose skim index modulo `partitions` is `partition`, so that workers can share it.
    void Sort_LOS(std::uint64_t partition, std::uint64_t partitions);
    // Writes the table into the skimming object's output files: "auto_<T>_time|distance|cost" in the highway
    // file and, with generate_transit_skims, "<MODE>_<T>_..." for the six transit modes in the transit file, T
    // the end in whole minutes. The files are opened, not created: they must hold the tables already.
    void Write_LOS() const;
    // Resets and releases every record and empties its cell.
    void Free_LOS();
    // Appends to `zones` the zones whose skimmed time from the origin lies in [low, high) minutes, in ascending
    // or descending order of time. BUS, RAIL, PARK_AND_RIDE (with KISS_AND_RIDE and RIDE_AND_UNPARK),
    // PARK_AND_RAIL (with KISS_AND_RAIL and RAIL_AND_UNPARK) and TNC_AND_RIDE read their own lists; every
    // other mode reads the auto list, WALK with the bounds divided by 10 and BIKE by 3.
    void Get_Locations_Within_Range(std::vector<Zone*>& zones, int origin, float low, float high, Mode mode,
                                    bool ascending) const;

    matrix<LOS*> los_matrix;
    std::uint64_t zone_count = 0;
    std::uint64_t cell_count = 0;
    float start_time = 0; // seconds
    float end_time = 0;   // seconds
    Basic_Network_Skimming_Implementation* skimmer = nullptr;
    // Indexed by origin skim index.
    std::vector<Sorted_Destinations> sorted_auto;
    std::vector<Sorted_Destinations> sorted_bus;
    std::vector<Sorted_Destinations> sorted_rail;
    std::vector<Sorted_Destinations> sorted_park_and_ride;
    std::vector<Sorted_Destinations> sorted_park_and_rail;
    std::vector<Sorted_Destinations> sorted_tnc_and_ride;

private:
    LOS* _records = nullptr; // the block of cell_count records
};
} // namespace Network_Skimming_Components::Implementations
