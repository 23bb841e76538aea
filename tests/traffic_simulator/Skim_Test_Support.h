#pragma once
// Skim files and zone networks for the tests and benchmarks of the skims: OMX files in the layout the skims
// read (highway "auto_<T>_time|distance|cost" with the interval attributes, transit "<MODE>_<T>_..." for the
// six transit modes), written through the OMX layer; networks whose zones are made in code; a highway/transit
// pair made from the real transit skims of data/omx/osplanning-example/example.omx.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Memory_Allocation.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace skim_test
{
using Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;
// Row-major values of one table, origins by row.
using Table = std::vector<float>;

// What the skims read as "no transit service" in these files (as other software writes it).
constexpr float no_service = 999999.0f;
constexpr float metres_per_mile = 1609.344f;
constexpr float square_metres_per_square_mile = 2589988.110336f;

// The transit modes of the skim files, in the order the skims read them.
inline const std::array<Vehicle_Components::Types::Vehicle_Type_Keys, 6>& transit_modes()
{
    using namespace Vehicle_Components::Types;
    static const std::array<Vehicle_Type_Keys, 6> modes{BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL, RIDE_AND_UNPARK,
                                                        TNC_AND_RIDE};
    return modes;
}
inline const std::array<std::string, 6>& transit_kinds()
{
    static const std::array<std::string, 6> kinds{"time",      "walk_access_time", "auto_access_time",
                                                  "wait_time", "transfers",        "fare"};
    return kinds;
}

// "450" for an interval end of 450.4 minutes: the end to the nearest whole minute.
inline std::string interval_text(float end)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(0) << std::round(end);
    return text.str();
}

inline std::vector<std::string> highway_table_names(const std::vector<float>& ends)
{
    std::vector<std::string> names;
    for (float end : ends)
        for (const char* kind : {"time", "distance", "cost"}) names.push_back("auto_" + interval_text(end) + "_" + kind);
    return names;
}

inline std::vector<std::string> transit_table_names(const std::vector<float>& ends)
{
    std::vector<std::string> names;
    for (float end : ends)
        for (auto mode : transit_modes())
            for (const auto& kind : transit_kinds())
                names.push_back(Vehicle_Components::Types::Get_Vehicle_Mode_String(mode) + "_" + interval_text(end) +
                                "_" + kind);
    return names;
}

// Fills row `row` (0-based) of a table, `columns` values.
using Row_Filler = std::function<void(const std::string& table, std::int64_t row, float* values)>;

// A rows x columns OMX file of the tables, filled row by row (nothing is held whole), with the zone numbers as
// lookup "zone_number" and, when `interval_ends` is given, the root attributes "interval_count" (the given
// count, else the number of ends) and "update_intervals".
inline void write_skim_file(const std::filesystem::path& path, std::int64_t rows, std::int64_t columns,
                            const std::vector<std::string>& tables, const Row_Filler& fill,
                            const std::vector<int>& zone_numbers, const std::vector<float>* interval_ends = nullptr,
                            std::optional<int> interval_count = std::nullopt)
{
    velmora::OMXMatrix file;
    file.createFile(static_cast<int>(tables.size()), static_cast<int>(rows), static_cast<int>(columns), tables,
                    path.string(), "zone_number", 1);
    std::vector<float> row(static_cast<std::size_t>(columns));
    for (const auto& table : tables)
        for (std::int64_t r = 0; r < rows; ++r)
        {
            fill(table, r, row.data());
            file.writeRow(table, static_cast<int>(r + 1), row.data());
        }
    std::vector<int> numbers = zone_numbers;
    numbers.resize(static_cast<std::size_t>(rows));
    file.writeMapping("zone_number", numbers);
    if (interval_ends)
    {
        const int count = interval_count.value_or(static_cast<int>(interval_ends->size()));
        file.writeAttributeInt("interval_count", &count, 1, velmora::OMXMatrix::ROOT);
        if (!interval_ends->empty())
            file.writeAttributeFloat("update_intervals", interval_ends->data(), interval_ends->size(),
                                     velmora::OMXMatrix::ROOT);
    }
    file.closeFile();
    if (interval_ends && interval_ends->empty())
    {
        // No interval end: an attribute without values, which the high-level writer cannot make.
        velmora::h5::Handle written(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
        velmora::h5::Handle space(H5Screate(H5S_NULL));
        velmora::h5::Handle attribute(
            H5Acreate2(written.id(), "update_intervals", H5T_NATIVE_FLOAT, space.id(), H5P_DEFAULT, H5P_DEFAULT));
        if (!attribute.valid()) throw std::runtime_error("cannot write an empty update_intervals in " + path.string());
    }
}

// The value a table holds where a test sets nothing: 10 minutes over 5 miles at no cost on the road, no transit
// service (no time, no transfers, no fare).
inline float default_value(const std::string& table)
{
    const auto ends_with = [&](const std::string& suffix) {
        return table.size() >= suffix.size() && table.compare(table.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (table.rfind("auto_", 0) == 0)
    {
        if (ends_with("_time")) return 10.0f;
        if (ends_with("_distance")) return 5 * metres_per_mile;
        return 0.0f;
    }
    if (ends_with("_transfers") || ends_with("_fare")) return 0.0f;
    return no_service;
}

// A highway and transit skim pair held in memory; tables a test does not touch hold their default values.
struct Skim_Pair
{
    Skim_Pair(std::int64_t zone_count, std::vector<float> ends = {1440.0f})
        : zones(zone_count), interval_ends(std::move(ends)), highway_shape{zone_count, zone_count},
          transit_shape{zone_count, zone_count}
    {
    }

    // The table of the name, made with its default values on first use.
    Table& table(const std::string& name)
    {
        const bool highway = name.rfind("auto_", 0) == 0;
        auto& tables = highway ? highway_tables : transit_tables;
        auto found = tables.find(name);
        if (found != tables.end()) return found->second;
        const auto& shape = highway ? highway_shape : transit_shape;
        return tables.emplace(name, Table(static_cast<std::size_t>(shape[0] * shape[1]), default_value(name)))
            .first->second;
    }
    float& cell(const std::string& name, std::int64_t origin, std::int64_t destination)
    {
        const auto& shape = name.rfind("auto_", 0) == 0 ? highway_shape : transit_shape;
        return table(name)[static_cast<std::size_t>(origin * shape[1] + destination)];
    }

    void write(const std::filesystem::path& highway_file, const std::filesystem::path& transit_file) const
    {
        write_file(highway_file, highway_shape, highway_table_names(interval_ends), highway_tables, &interval_ends);
        write_file(transit_file, transit_shape, transit_table_names(interval_ends), transit_tables, nullptr);
    }

    std::int64_t zones;
    std::vector<float> interval_ends;         // minutes, "update_intervals"
    std::optional<int> interval_count;        // "interval_count"; the number of ends when not set
    std::array<std::int64_t, 2> highway_shape; // SHAPE of each file
    std::array<std::int64_t, 2> transit_shape;
    std::vector<int> zone_numbers;
    std::map<std::string, Table> highway_tables;
    std::map<std::string, Table> transit_tables;

private:
    void write_file(const std::filesystem::path& path, const std::array<std::int64_t, 2>& shape,
                    const std::vector<std::string>& names, const std::map<std::string, Table>& tables,
                    const std::vector<float>* ends) const
    {
        const auto fill = [&](const std::string& name, std::int64_t row, float* values) {
            auto found = tables.find(name);
            for (std::int64_t c = 0; c < shape[1]; ++c)
                values[c] = found == tables.end() ? default_value(name)
                                                  : found->second[static_cast<std::size_t>(row * shape[1] + c)];
        };
        write_skim_file(path, shape[0], shape[1], names, fill, zone_numbers, ends, interval_count);
    }
};

// One zone per id, in this order (the skim index), each of the area (square metres) and area type.
inline void add_zones(Network_Components::Implementations::Network_Implementation& network,
                      const std::vector<std::int32_t>& ids, float area = square_metres_per_square_mile,
                      std::int32_t area_type = 1)
{
    for (std::int32_t id : ids)
    {
        Zone* zone = network.create_zone();
        zone->uuid = id;
        zone->internal_id = static_cast<std::int32_t>(network.zones_by_index.size());
        zone->area = area;
        zone->area_type = area_type;
        zone->tnc_wait_time = Zone::tnc_wait_time_for(area_type);
        network.zones.insert_or_assign(id, zone);
        network.zones_by_index.push_back(zone);
    }
}

// The skim types, registered before the world starts (it initialises the managers of registered types).
inline void register_skim_components()
{
    using namespace Network_Skimming_Components::Implementations;
    velmora::Register_Component<Basic_Network_Skimming_Implementation>();
    velmora::Register_Component<Skim_Table_Implementation>();
    velmora::Register_Component<LOS_Value_Implementation>();
    velmora::Register_Component<Transit_LOS_Value_Implementation>();
}

// Settings that read the pair's files, with the intervals they give.
inline Network_Skimming_Components::Types::Skim_Settings file_settings(const std::filesystem::path& highway_file,
                                                                       const std::filesystem::path& transit_file)
{
    Network_Skimming_Components::Types::Skim_Settings settings;
    settings.use_skim_intervals_from_previous = true;
    settings.input_highway_skim_file = highway_file;
    settings.input_transit_skim_file = transit_file;
    return settings;
}

// Releases the skimming object when it goes; declare it after the world and the network.
struct Skims_Holder
{
    ~Skims_Holder()
    {
        if (skims) Basic_Network_Skimming_Implementation::Release(skims);
    }
    Basic_Network_Skimming_Implementation* operator->() const { return skims; }
    Basic_Network_Skimming_Implementation* skims = nullptr;
};

// A skim pair from the real transit skims of example.omx (485 zones, float64 tables, 999999 where there is no
// service, zone numbers in "/lookup/NO"): BUS from the bus in-vehicle time, RAIL from the rail in-vehicle time,
// the four drive and ride-hailing modes from the total in-vehicle time; the wait is the initial plus the
// transfer wait, with the transfers and the fare; nothing for access. The road takes the total in-vehicle time
// at 30 mph.
struct Example_Skims
{
    std::vector<int> zone_numbers;
    std::map<std::string, Table> source; // the example's tables by name, as floats
    Skim_Pair pair{0};
};

inline Example_Skims example_skim_pair(const std::filesystem::path& example)
{
    Example_Skims result;
    velmora::OMXMatrix file;
    file.openFile(example.string());
    const std::int64_t n = file.getRows();
    result.zone_numbers = file.getMapping("NO");
    for (const char* name : {"IVT", "IVTBUS", "IVTRAIL", "OWT", "TWT", "TRANSFERS", "FARE"})
    {
        Table& table = result.source[name];
        table.resize(static_cast<std::size_t>(n * n));
        for (std::int64_t r = 0; r < n; ++r) file.getRow(name, static_cast<int>(r + 1), table.data() + r * n);
    }
    file.closeFile();

    Skim_Pair& pair = result.pair = Skim_Pair(n);
    pair.zone_numbers = result.zone_numbers;
    const auto& src = result.source;
    Table wait(src.at("OWT").size());
    for (std::size_t k = 0; k < wait.size(); ++k) wait[k] = src.at("OWT")[k] + src.at("TWT")[k];
    for (auto mode : transit_modes())
    {
        const std::string prefix = Vehicle_Components::Types::Get_Vehicle_Mode_String(mode) + "_1440_";
        using namespace Vehicle_Components::Types;
        pair.table(prefix + "time") = src.at(mode == BUS ? "IVTBUS" : mode == RAIL ? "IVTRAIL" : "IVT");
        pair.table(prefix + "walk_access_time").assign(wait.size(), 0.0f);
        pair.table(prefix + "auto_access_time").assign(wait.size(), 0.0f);
        pair.table(prefix + "wait_time") = wait;
        pair.table(prefix + "transfers") = src.at("TRANSFERS");
        pair.table(prefix + "fare") = src.at("FARE");
    }
    const Table& minutes = src.at("IVT");
    pair.table("auto_1440_time") = minutes;
    Table& distance = pair.table("auto_1440_distance");
    for (std::size_t k = 0; k < minutes.size(); ++k) distance[k] = minutes[k] * (metres_per_mile / 2.0f);
    return result;
}
} // namespace skim_test
