// The charging-station reader of the supply database: plug types, then the stations with their plugs, service
// bays and hourly prices, filed in the network's charging-station indexes.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "io/Database.h"
#include "io/Supply-odb.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
constexpr const char* source_path = "libs/traffic_simulator/Network_DB_Reader_Methods";

using Log = velmora::Velmora_Logging_Interface;
using EV_Charging_Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using namespace EV_Charging_Station_Components::Types;

// Positions of the network's charging-station indexes.
enum EVCS_Index
{
    // PUBLIC, PRIVATE and FREIGHT hold stations of one type each; ALL holds public and private TNC
    // stations but never freight ones.
    PUBLIC_INDEX = 0,
    PRIVATE_INDEX = 1,
    FREIGHT_INDEX = 2,
    ALL_INDEX = 3
};
} // namespace

// Releases through velmora::Free a station that _read_EV_charging_data made with
// velmora::Allocate.
void Network_Implementation::EV_Charging_Station_Deleter::operator()(EV_Charging_Station* station) const
{
    velmora::Free(station);
}

// Reads plug types, plugs, service bays and prices into maps keyed by station id, builds each
// station from its EV_Charging_Stations row, and only then checks that every one of those rows
// named a station that was read.
void Network_DB_Reader_Implementation::_read_EV_charging_data(db_handle& db)
{
    // The list length gives each new station its index, so indexes start again at 0.
    _network.ev_charging_stations.clear();

    _for_each_row<velmora::io::EV_Charging_Station_Plug_Types>(
        db, "EV_Charging_Station_Plug_Types",
        [&](const velmora::io::EV_Charging_Station_Plug_Types& row)
        {
            // Watts: 1 MW is above every plug sold.
            velmora::check_ranges(
                _row_name("EV_Charging_Station_Plug_Types", "plug_type_id", row.plug_type_id),
                {{"power_level", row.power_level, {0.0, 1.0e6}}});
            // A repeated plug_type_id replaces the earlier row's power and source.
            _network.plug_types[row.plug_type_id] = {row.power_level, row.power_source};
        });
    // A station keeps its plugs of a type at the type's position among the plug types (type - 1 for 1 to N).
    std::map<std::int32_t, std::size_t> plug_position;
    std::vector<std::int32_t> plug_type_at;
    // Example: plug types 1, 2 and 5, iterated in that order, take positions 0, 1 and 2, so plugs
    // of type 5 sit at index 2.
    for (const auto& [type, plug_type] : _network.plug_types)
    {
        plug_position.emplace(type, plug_type_at.size());
        plug_type_at.push_back(type);
    }

    // A plug row is named by its 0-based position and its station: its key is its plug count.
    std::map<std::int32_t, std::vector<std::pair<std::size_t, std::int32_t>>> plugs_by_station;
    std::int64_t position = 0;
    // Names a plug row by its running position, raised only after the row has passed its checks.
    const auto plug_row = [&position](std::int32_t station)
    {
        return "EV_Charging_Station_Plugs row " + std::to_string(position) + " (Station_ID " +
               std::to_string(station) + ")";
    };
    _for_each_row<velmora::io::EV_Charging_Station_Plugs>(
        db, "EV_Charging_Station_Plugs",
        [&](const velmora::io::EV_Charging_Station_Plugs& row)
        {
            const auto type = plug_position.find(row.plug_type);
            if (type == plug_position.end())
                THROW_EXCEPTION(plug_row(row.Station_ID)
                                << " names plug_type " << row.plug_type
                                << ", which is not in EV_Charging_Station_Plug_Types");
            velmora::check_ranges(plug_row(row.Station_ID),
                                  {{"plug_count", double(row.plug_count), {0.0, 1000.0}}});
            // Several rows of one type for a station are all kept; when the station is built, the
            // later count replaces the earlier.
            plugs_by_station[row.Station_ID].emplace_back(type->second, row.plug_count);
            ++position;
        });

    std::map<std::int32_t, std::int32_t> bays_by_station;
    _for_each_row<velmora::io::EV_Charging_Station_Service_Bays>(
        db, "EV_Charging_Station_Service_Bays",
        [&](const velmora::io::EV_Charging_Station_Service_Bays& row)
        {
            velmora::check_ranges(_row_name("EV_Charging_Station_Service_Bays", "Station_ID", row.Station_ID),
                                  {{"service_bay_count", double(row.service_bay_count), {0.0, 1000.0}}});
            // A repeated Station_ID keeps the last bay count.
            bays_by_station[row.Station_ID] = row.service_bay_count;
        });

    std::map<std::int32_t, std::vector<std::pair<std::int32_t, float>>> prices_by_station;
    _for_each_row<velmora::io::EV_Charging_Station_Pricing>(
        db, "EV_Charging_Station_Pricing",
        [&](const velmora::io::EV_Charging_Station_Pricing& row)
        {
            velmora::check_ranges(_row_name("EV_Charging_Station_Pricing", "Station_ID", row.Station_ID),
                                  {{"time_hour", double(row.time_hour), {1.0, 24.0}},
                                   {"unit_price", row.unit_price, Supply_Ranges::price}});
            // A repeated hour for a station is overwritten by its later row when the station is
            // built.
            prices_by_station[row.Station_ID].emplace_back(row.time_hour, row.unit_price);
        });

    const std::size_t plug_type_count = _network.plug_types.size();
    auto& rtrees = _network.indexes->evcs_rtrees;
    std::vector<std::int32_t> skipped;
    LogarithmicCountingLogger counter(Log::Log(), 100, 0);
    using Station_Row = velmora::io::EV_Charging_Stations;
    _for_each_row<Station_Row>(
        db, "EV_Charging_Stations",
        [&](const Station_Row& row)
        {
            // Locations and zones must have been read; either missing stops the run naming the
            // row.
            auto* location = io_maps_ref->activity_location_id_to_ptr.find(row.location);
            if (!location)
                THROW_EXCEPTION("EV_Charging_Stations row with ID "
                                << row.ID << " names location " << row.location << ", which was not read");
            auto* zone = _network.find_zone(row.zone);
            if (!zone)
                THROW_EXCEPTION("EV_Charging_Stations row with ID " << row.ID << " names zone " << row.zone
                                                                    << ", which was not read");
            velmora::check_ranges(_row_name("EV_Charging_Stations", "ID", row.ID),
                                  {{"Station_Type", double(row.Station_Type), {double(PUBLIC), double(DOCK)}}});

            // The owning list keeps the station, and only the raw pointer is filed elsewhere.
            EV_Charging_Station* station =
                _network.owned_ev_charging_stations.emplace_back(velmora::Allocate<EV_Charging_Station>())
                    .get();
            station->_id = row.ID;
            // The index is the station's position in ev_charging_stations, which it joins at the
            // end of this row, and the value its rtree entries carry.
            station->_index = static_cast<std::int32_t>(_network.ev_charging_stations.size());
            station->_plug_type_ids.resize(plug_type_count);
            station->_plug_counts.resize(plug_type_count);
            station->_power_levels.resize(plug_type_count);
            station->_range_rates.resize(plug_type_count);
            station->_power_sources.resize(plug_type_count);
            station->_hourly_prices.resize(24);

            // Every plug type's power, also of types the station has no plugs of yet: a plug added later
            // charges at its type's power.
            for (std::size_t at = 0; at < plug_type_count; ++at)
            {
                const auto& [power, source] = _network.plug_types.at(plug_type_at[at]);
                station->_plug_type_ids[at] = plug_type_at[at];
                station->_power_levels[at] = static_cast<float>(power);
                station->_power_sources[at] = source;
                // Miles gained per minute: watts over Wh per mile give miles per hour, divided by
                // 60. Example: 50000 W at 370 Wh per mile is about 2.25.
                station->_range_rates[at] = static_cast<float>(power / (_settings.EV_default_Wh_per_mile * 60));
            }
            std::int32_t fast = 0;
            for (const auto& [at, count] : plugs_by_station[row.ID])
            {
                // Counts scale and round up: 3 plugs at a scale of 0.25 give 1, so a nonzero count
                // keeps at least one plug.
                const auto scaled =
                    static_cast<std::int32_t>(std::ceil(count * _settings.traffic_scale_factor));
                station->_plug_counts.at(at) = scaled;
                // Counts the scaled plugs whose type power reaches fast_charging_power.
                if (station->_power_levels.at(at) >= fast_charging_power)
                    fast += scaled;
            }
            // Every plug is available at start.
            station->_available_plugs = station->_plug_counts;
            for (const auto& [hour, price] : prices_by_station[row.ID])
                station->_hourly_prices.at(static_cast<std::size_t>(hour) - 1) = price;
            const auto bays = bays_by_station.find(row.ID);
            // A station without a bay row has no bays.
            station->_service_bays = bays == bays_by_station.end() ? 0 : bays->second;
            station->_free_service_bays = station->_service_bays;
            station->_station_type = static_cast<Charging_Station_Type_Keys>(row.Station_Type);
            station->_location = *location;
            station->_zone = zone;

            const Types::Indexed_Point entry{Types::Point((*location)->x, (*location)->y), station->_index};
            switch (station->_station_type)
            {
            case PUBLIC:
                rtrees[PUBLIC_INDEX].insert(entry);
                rtrees[ALL_INDEX].insert(entry);
                break;
            case PRIVATE_TNC:
                // A private TNC station without fast plugs enters the private rtree only when
                // GENERATE_EVCS is set; otherwise its id is listed for the WARN, yet it still
                // enters ALL.
                if (fast > 0 || _settings.GENERATE_EVCS)
                    rtrees[PRIVATE_INDEX].insert(entry);
                else
                    skipped.push_back(row.ID);
                rtrees[ALL_INDEX].insert(entry);
                break;
            // Freight stations enter their own rtree only, not ALL.
            case PUBLIC_FREIGHT:
                rtrees[FREIGHT_INDEX].insert(entry);
                break;
            // Other types, DOCK among them, enter no rtree but stay in the list and the id map.
            default:
                break;
            }
            // A repeated station id replaces the earlier pointer in the map, while both stay in
            // the list.
            io_maps_ref->ev_charging_station_id_to_ptr.insert_or_assign(station->_id, station);
            _network.ev_charging_stations.push_back(station);
            counter.increment();
        });
    // Plugs, service bays and prices belong to a station that was read.
    const auto require_stations = [this](const char* table, const auto& by_station)
    {
        // Run after all stations are read, so a row may name any station in the table.
        for (const auto& entry : by_station)
            if (!io_maps_ref->ev_charging_station_id_to_ptr.find(entry.first))
                THROW_EXCEPTION(_row_name(table, "Station_ID", entry.first)
                                << ": Station_ID " << entry.first << " is not in EV_Charging_Stations");
    };
    require_stations("EV_Charging_Station_Plugs", plugs_by_station);
    require_stations("EV_Charging_Station_Service_Bays", bays_by_station);
    require_stations("EV_Charging_Station_Pricing", prices_by_station);
    if (!skipped.empty())
        Log::warnStream() << "Skipping " << skipped.size() << " private EVCS due to lack of DCFC plugs. Please fix input.";
    Log::infoStream() << "\t# EVCS Read Overall: " << _network.ev_charging_stations.size();
    Log::infoStream() << "\t#Public-Only EVCS: " << rtrees[PUBLIC_INDEX].size();
    Log::infoStream() << "\t#Private EVCS for TNCs: " << rtrees[PRIVATE_INDEX].size();

    // Generated or consumption-only runs skip both rtree checks.
    if (_settings.GENERATE_EVCS || _settings.EV_consumption_only) return;
    // A network whose stations are all freight or dock stations also stops here, since those types
    // never enter ALL.
    if (rtrees[ALL_INDEX].empty())
        RAISE_ERROR(source_path, __LINE__,
                    "EVCSs is empty or unable to build RTree. Fix input: EV_Charging_Stations holds "
                        << _network.ev_charging_stations.size()
                        << " station(s), none with Station_Type 0 (public) or 1 (private_tnc)");
    // Stops only when TNCs are simulated and may not use public chargers.
    if (rtrees[PRIVATE_INDEX].empty() && _settings.use_tnc_system && !_settings.Public_Charger_Access_For_Fleets)
        RAISE_ERROR(source_path, __LINE__,
                    "No private charger in network for TNC, unable to build RTree, please fix input.");
}
} // namespace Implementations
} // namespace Network_Components
