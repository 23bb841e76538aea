#pragma once
// The network's R-trees: activity locations, each worker's parking facilities and the charging stations. The
// network holds them behind a pointer, so that only the files that fill or search them compile the R-tree.
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "repository/Spatial_Index.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Network_Components::Types
{
using Indexed_Point = std::pair<Point, std::int32_t>;
// Values are indexes into the matching vector of the network.
using Rtree = boost::geometry::index::rtree<Indexed_Point, boost::geometry::index::quadratic<16, 4>>;

struct Spatial_Indexes
{
    Rtree location_rtree;
    std::vector<Rtree> parking_rtrees; // one per worker thread
    std::vector<std::map<std::int32_t, Rtree>> parking_rtrees_by_type;
    // Charging stations: public, private for ride-hailing, freight, all; guarded by the network's
    // evcs_index_lock.
    std::array<Rtree, 4> evcs_rtrees;
};
} // namespace Network_Components::Types
