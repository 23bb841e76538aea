#pragma once
// Records shared by every routing graph: the common edge head with the search
// labels inside it, the edge records of each graph kind and their connection attributes.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

#include "traffic_simulator/network/Network_Types.h"

namespace velmora
{
// Half of the largest float (bits 0x7EFFFFFF): an edge label not yet reached.
inline constexpr float UNREACHED_COST = 1.7014117e38f;
// The result of a failed search.
inline constexpr float FAILED_SEARCH_COST = FLT_MAX;
// The edge id of a record no builder has set.
inline constexpr uint64_t UNSET_EDGE_ID = 4294967295u;

// Head of every edge record of every graph kind, so one search reaches an edge of any graph through it.
// The open set is an indexed heap: `_open_set_index` is the edge's position in it while `_in_open_set`
// is set, which keeps the record trivially copyable for the per-thread block copies. Compiled records start
// on a 64-byte line, and the record's first 64 bytes hold every field a relaxation reads and every label it
// writes but the predecessor: relaxing an edge without improving it touches that line alone.
struct A_Star_Edge_Implementation
{
    uint32_t _open_set_index = 0;
    float _time_cost = 0.0f;
    float _toll = 0.0f;
    float _length = 0.0f; // metres
    float _link_class_weight = 0.0f;
    uint8_t _touched = 0;
    uint8_t _closed = 0;
    uint8_t _in_open_set = 0;
    bool _is_highway = false;
    uint64_t _mode_mask = 0;

    // Search labels; between searches they hold the reset values below.
    float _cost_from_origin = UNREACHED_COST;
    float _time_from_origin = 0.0f;
    float _money_from_origin = 0.0f;
    float _distance_from_origin = 0.0f;
    float _x = 0.0f; // feet
    float _y = 0.0f; // feet
    float _estimated_cost_origin_destination = UNREACHED_COST;

    float _toll_mdt = 0.0f;
    float _toll_hdt = 0.0f;
    uint32_t _graph_position = 0; // the order in which its graph received it; set by compilation
    A_Star_Edge_Implementation* _came_from = nullptr;

    uint64_t _edge_id = UNSET_EDGE_ID;
    std::byte* _begin_connection_groups = nullptr;
    std::byte* _end_connection_groups = nullptr;
};

// A historical table: the value of record c at time step r is _data[r * _num_records + c].
template <class T> struct H5_Data_Array;

// Storage outside the block that a graph's records point into; each graph and each copy keeps its own.
// adopt(record) gives the record its own copy of what it points at. Road records point at nothing.
template <class StoredEdge> struct Edge_Owned_State
{
    void adopt(StoredEdge&) {}
    size_t bytes() const { return 0; }
};
} // namespace velmora

namespace Link_Components::Implementations
{
class Link_Implementation;
}
namespace Transit_Vehicle_Trip_Components::Implementations
{
class Transit_Vehicle_Trip_Implementation;
}
namespace Transit_Pattern_Components::Implementations
{
class Transit_Pattern_Implementation;
}

namespace Routing_Components::Types
{
// Connection attributes of the static road graph; the searches add `_turn_penalty`.
struct static_to_static
{
    float _turn_cost = 0.0f;
    float _turn_penalty = 0.0f;
};

// Connection attributes of the time-dependent road graph: `_turn_penalty_series` is the turn's column
// in the historical turn-penalty table, null when the turn has none.
struct time_dependent_to_time_dependent
{
    float _turn_cost = 0.0f;
    float _turn_penalty = 0.0f;
    const float* _turn_penalty_series = nullptr;

    static inline const velmora::H5_Data_Array<float>* _turn_moe_data = nullptr;
};

struct static_attributes : velmora::A_Star_Edge_Implementation
{
    using connection_attributes = static_to_static;
    static constexpr const char* kind_name = "static";
};

// `_ttime_series` is the edge's column in the historical link travel-time table, null when it has none.
// Time-dependent edges carry no mode mask.
struct time_dependent_attributes : velmora::A_Star_Edge_Implementation
{
    using connection_attributes = time_dependent_to_time_dependent;
    static constexpr const char* kind_name = "time_dependent";

    const float* _ttime_series = nullptr;

    static inline const velmora::H5_Data_Array<float>* _moe_data = nullptr;
};

// Connection attributes of the multimodal graph: those of the time-dependent graph, a cost the searches add and
// the neighbour's rank in its graph's block (set by compilation), so the search finds its marks beside the link.
struct multimodal_to_multimodal
{
    float _turn_cost = 0.0f;
    float _turn_penalty = 0.0f;
    const float* _turn_penalty_series = nullptr;
    float _extra_cost = 0.0f;
    uint32_t _neighbor_rank = 0;

    static inline const velmora::H5_Data_Array<float>* _turn_moe_data = nullptr;
};

// An edge of the multimodal graph: any link, road, bike, walk or transit. The per-agency vectors
// (position = agency index) are the fare state the searches carry along a path; the graph owns them.
struct multimodal_attributes : velmora::A_Star_Edge_Implementation
{
    using connection_attributes = multimodal_to_multimodal;
    static constexpr const char* kind_name = "multimodal";

    const float* _ttime_series = nullptr;
    std::vector<int32_t>* _agency_boardings = nullptr;
    std::vector<float>* _agency_ticket_start_time = nullptr;
    std::vector<int32_t>* _agency_boarding_zone = nullptr;
    Link_Components::Implementations::Link_Implementation* _link = nullptr;
    // Copies of the link's facts the relaxations read: its type (a Link_Type_Keys), its zone index, its
    // Multimodal_Edge_Facts flags, and on a transit link its pattern, the index in it of the link's upstream
    // stop (-1: none) and where the departures of the pattern's trips from that stop begin in the graph's
    // departure table and how many there are.
    const Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation* _pattern = nullptr;
    int32_t _link_type = 0;
    int32_t _zone_index = -1;
    int32_t _pattern_index = -1;
    uint32_t _link_flags = 0;
    uint32_t _first_departure = 0;
    uint32_t _departure_count = 0;

    // Labels of the multimodal search: time and penalty components from the origin (s).
    float _bus_ivt = 0.0f;
    float _rail_ivt = 0.0f;
    float _comm_rail_ivt = 0.0f;
    float _car_time = 0.0f;
    float _walk_time = 0.0f;
    float _bike_time = 0.0f;
    float _bus_wait_time = 0.0f;
    float _rail_wait_time = 0.0f;
    float _comm_rail_wait_time = 0.0f;
    float _transfer_penalty = 0.0f;
    float _standing_penalty = 0.0f;
    float _capacity_penalty = 0.0f;
    int32_t _wait_count = 0;    // boardings
    int32_t _tnc_leg_count = 0; // ride-hailing legs
    float _tnc_wait_time = 0.0f;
    uint32_t _rank = 0; // in its graph's block; set by compilation
    // The trip ridden on a transit edge, as the movement plan keeps it; null off transit.
    Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation* _transit_trip = nullptr;
    int32_t _stop_sequence = 0; // transit: stop index + 1; else -1, or -2 / -3 on a dockless / docked vehicle

    int32_t _fare_zone = 0; // of the transit stop at the upstream node, -1 when none

    static inline const velmora::H5_Data_Array<float>* _moe_data = nullptr;
};

static_assert(offsetof(velmora::A_Star_Edge_Implementation, _estimated_cost_origin_destination) + sizeof(float) <= 64);
static_assert(sizeof(velmora::A_Star_Edge_Implementation) == 104);
static_assert(std::is_trivially_copyable_v<static_attributes>);
static_assert(std::is_trivially_copyable_v<time_dependent_attributes>);
static_assert(std::is_trivially_copyable_v<static_to_static>);
static_assert(std::is_trivially_copyable_v<time_dependent_to_time_dependent>);
static_assert(std::is_trivially_copyable_v<multimodal_attributes>);
static_assert(std::is_trivially_copyable_v<multimodal_to_multimodal>);
static_assert(sizeof(multimodal_to_multimodal) == 24 && sizeof(multimodal_attributes) == 256);
} // namespace Routing_Components::Types

namespace velmora
{
// What the multimodal A* reads of a neighbour before it reaches the neighbour's record: the type and flags of its
// link, copied from the record (multimodal_attributes::_link_type and _link_flags).
struct Multimodal_Edge_Facts
{
    static constexpr uint32_t has_docks = 1;         // a bike link into a dock with docks
    static constexpr uint32_t stop_has_parking = 2;  // a transit link whose upstream stop has parking

    int32_t link_type;
    uint32_t flags;
};

// The per-agency fare vectors of the multimodal edges; deques keep the vectors in place as edges are added.
template <> struct Edge_Owned_State<Routing_Components::Types::multimodal_attributes>
{
    std::deque<std::vector<int32_t>> _int_vectors;
    std::deque<std::vector<float>> _float_vectors;

    void adopt(Routing_Components::Types::multimodal_attributes& edge)
    {
        edge._agency_boardings = own(_int_vectors, edge._agency_boardings);
        edge._agency_ticket_start_time = own(_float_vectors, edge._agency_ticket_start_time);
        edge._agency_boarding_zone = own(_int_vectors, edge._agency_boarding_zone);
    }

    size_t bytes() const
    {
        size_t total = 0;
        for (const auto& v : _int_vectors)
            total += sizeof(v) + v.capacity() * sizeof(int32_t);
        for (const auto& v : _float_vectors)
            total += sizeof(v) + v.capacity() * sizeof(float);
        return total;
    }

private:
    template <class T> static std::vector<T>* own(std::deque<std::vector<T>>& storage, const std::vector<T>* vector)
    {
        return vector == nullptr ? nullptr : &storage.emplace_back(*vector);
    }
};
} // namespace velmora
