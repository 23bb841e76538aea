#pragma once
// Names and id maps of the network: the directed-link key, the id of an edge of its routable graphs, positions
// and the maps that resolve database ids while the supply database is read.
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Velmora_Utils.h"
#include "traffic_simulator/network/Id_Map.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace velmora
{
// An edge of a routable network's graph pool, and of a movement plan's path: for road and multimodal links the
// edge id is the link's internal id (2 x link id + direction).
struct global_edge_id
{
    std::uint32_t graph_id = 0;
    std::uint64_t edge_id = 0;

    bool operator==(const global_edge_id& other) const
    {
        return graph_id == other.graph_id && edge_id == other.edge_id;
    }
    bool operator!=(const global_edge_id& other) const { return !(*this == other); }
};
} // namespace velmora

namespace Network_Components
{
namespace Types
{
// A directed link: database link id and direction (0 from node a to node b, 1 from b to a).
struct Link_ID_Dir
{
    std::uint32_t id;
    std::uint32_t dir;

    // The key of the network's link map: dir in the high half, id in the low half.
    std::uint64_t hash_key() const { return (std::uint64_t(dir) << 32) | id; }
    // 2 x id + dir, the link's uuid and its road-graph edge id.
    std::int32_t internal_id() const { return static_cast<std::int32_t>(2 * id + dir); }
    static Link_ID_Dir from_internal_id(std::int32_t internal_id)
    {
        const auto value = static_cast<std::uint32_t>(internal_id);
        return {value / 2, value % 2};
    }

    friend bool operator==(const Link_ID_Dir& a, const Link_ID_Dir& b) { return a.id == b.id && a.dir == b.dir; }
};

// "Link(id,dir)".
inline std::ostream& operator<<(std::ostream& out, const Link_ID_Dir& link)
{
    return out << "Link(" << link.id << "," << link.dir << ")";
}

// A position in the network's planar coordinates, and its zone.
struct XYZone
{
    float x;
    float y;
    Zone_Components::Implementations::Zone_Implementation* zone;
};

// A copy of a "Land_Use" row.
struct Land_Use_Row
{
    std::string land_use;
    bool is_home = false;
    bool is_work = false;
    bool is_school = false;
    bool is_discretionary = false;
    std::string notes;
};

// Id maps of the objects that later tables refer to, filled while the supply database is read.
struct Network_IO_Maps
{
    using Intersection = Intersection_Components::Implementations::Intersection_Implementation;

    Id_Map<std::int32_t, Intersection*> transit_stop_id_to_ptr;
    Id_Map<std::int32_t, Transit_Agency_Components::Implementations::Transit_Agency_Implementation*>
        transit_agency_id_to_ptr;
    Id_Map<std::int64_t, Transit_Agency_Components::Implementations::Transit_Zone_Implementation*>
        transit_zone_id_to_ptr;
    Id_Map<std::int64_t, Transit_Agency_Components::Implementations::Transit_Fare_Implementation*>
        transit_fare_id_to_ptr;
    Id_Map<std::int32_t, Transit_Agency_Components::Implementations::Transit_Fare_Rule_Implementation*>
        transit_fare_rule_id_to_ptr;
    Id_Map<std::int64_t, Transit_Route_Components::Implementations::Transit_Route_Implementation*>
        transit_route_id_to_ptr;
    Id_Map<std::int64_t, Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation*>
        transit_pattern_id_to_ptr;
    Id_Map<std::int64_t, Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation*>
        transit_vehicle_trip_id_to_ptr;
    Id_Map<std::int32_t, Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation*>
        micromobility_agency_id_to_ptr;
    Id_Map<std::int32_t, Intersection*> micromobility_dock_id_to_ptr;
    Id_Map<std::int32_t, EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation*>
        ev_charging_station_id_to_ptr;
    Id_Map<std::int32_t, Activity_Location_Components::Implementations::Activity_Location_Implementation*>
        activity_location_id_to_ptr;
    Id_Map<std::int32_t, Land_Use_Row> land_use_by_value;
};

// The rows of the result file's link and turn tables, sized at the first write and refilled for every row.
struct MOE_Output_Rows
{
    static constexpr std::size_t link_tables = 20;
    static constexpr std::size_t turn_tables = 8;

    std::vector<std::vector<float>> link_measures; // one row per link table
    std::vector<float> link_lengths;
    std::vector<std::int32_t> link_types;
    std::vector<std::int32_t> link_uids;
    std::vector<std::vector<float>> turn_measures; // one row per turn table
    std::vector<std::int32_t> turn_uids;
    std::vector<std::int32_t> in_link_uids;
    std::vector<std::int32_t> out_link_uids;
    std::vector<float> turn_penalties; // one entry interval of every road movement
};
} // namespace Types
} // namespace Network_Components

