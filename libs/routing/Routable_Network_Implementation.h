#pragma once
// The routing graphs one worker thread searches, and the road path queries that speak in link ids.
// Everything but the graph pool is class-wide, so the per-thread copies share it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/Velmora_Utils.h"
#include "core/Memory_Allocation.h"
#include "routing/A_Star.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Agent_Implementation.h"
#include "routing/Routing_Model_Parameters.h"


namespace Routing_Components::Implementations
{
class Routable_Network_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Routable_Network_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    // A graph id that no graph has: the graph is not built.
    static constexpr uint32_t NO_GRAPH = 2147483647u;

    std::unique_ptr<velmora::Graph_Pool_Implementation> _graph_pool;

    static inline uint32_t _static_network_graph_id = NO_GRAPH;
    static inline uint32_t _time_dep_network_graph_id = NO_GRAPH;
    static inline uint32_t _multimodal_network_graph_id = NO_GRAPH;

    static inline velmora::Routing_Model_Parameters _routing_model_parameters;

    // Loads the routing model parameters from their option file (display name "Routing Model", sections of
    // every level dissolved), appends the reads to the option usage report and marks every graph unbuilt.
    static void static_initialize(const std::filesystem::path& option_file,
                                  const std::filesystem::path& usage_report);

    // A routable network whose pool holds block copies of this one's graphs, linked among themselves.
    std::unique_ptr<Routable_Network_Implementation> _create_routable_network_copy() const;

    // Road path between links (internal ids) on the static road graph. On return the origin and
    // destination lists hold only the path's first and last link (the first given ones when no path
    // exists). Returns the time from departure to the entry of the destination link, or FAILED_SEARCH_COST.
    float _compute_static_network_path(const velmora::Routable_Agent_Implementation& agent,
                                       std::vector<uint32_t>& origin_links, const std::vector<float>& origin_delays,
                                       std::vector<uint32_t>& destination_links,
                                       const std::vector<uint32_t>& closed_links, Vehicle_Components::Types::Vehicle_Type_Keys mode,
                                       std::vector<velmora::global_edge_id>& out_path,
                                       std::vector<float>& out_times, float& out_money) const;

    // The same on the time-dependent road graph for a departure time of day; `current_time` is the
    // simulation clock, which decides how far the current costs reach.
    float _compute_time_dependent_network_path(const velmora::Routable_Agent_Implementation& agent,
                                               std::vector<uint32_t>& origin_links,
                                               const std::vector<float>& origin_delays,
                                               std::vector<uint32_t>& destination_links,
                                               const std::vector<uint32_t>& closed_links, float departure_time,
                                               Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<velmora::global_edge_id>& out_path,
                                               std::vector<float>& out_times, float& out_money,
                                               float current_time) const;

    // The traffic model's current values for a link (internal id) of the live road graph (time-dependent when
    // built, else static): its travel time and three tolls, and the cost of its outbound turn `turn_index`
    // in every connection group long enough to have it.
    void _update_edge_turn_cost(uint32_t link_id, uint32_t turn_index, float travel_time, float turn_cost,
                                float toll, float toll_md_truck, float toll_hd_truck);
    // Time from a departure (s of the day) along a route of link ids to the entry of its last link, on the
    // time-dependent graph with the traveller's information gap. Every pair of consecutive links is entered
    // at its clock time; the historical costs are read for the route's own departure.
    float _update_time_dependent_network_eta(float departure_time, const std::vector<uint32_t>& route,
                                             float gap) const;

private:
    template <class Cost>
    float compute_road_path(uint32_t graph_id, const velmora::Routable_Agent_Implementation& agent,
                            std::vector<uint32_t>& origin_links, const std::vector<float>& origin_delays,
                            std::vector<uint32_t>& destination_links, const std::vector<uint32_t>& closed_links,
                            uint32_t start_time, Vehicle_Components::Types::Vehicle_Type_Keys mode, std::vector<velmora::global_edge_id>& out_path,
                            std::vector<float>& out_times, float& out_money, const Cost& cost) const;
};
} // namespace Routing_Components::Implementations
