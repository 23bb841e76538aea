#pragma once
// The multimodal A*: the path of least generalised cost on the multimodal graph from any of several origin links
// to any of several destination links for one trip mode, over walking, cycling, driving, ride-hailing legs and
// scheduled transit. Labels live in the edges of the graph copy searched, with the open set and the reset of
// exactly the edges a search touched of the working record; the settled marks and the heuristic by zone live in
// the working space (Multimodal_Search_Marks), and the relaxation is Multimodal_Search::visit.
// A found path is unrolled into per-edge cumulative series and its transit fares are added to its money.
#include <cstdint>
#include <deque>
#include <vector>

#include "routing/A_Star.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Multimodal_Neighbors.h"
#include "routing/Multimodal_Search_Context.h"
#include "routing/Routable_Agent_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace velmora
{
using Routing_Components::Types::multimodal_attributes;
using Multimodal_Path_Series = Movement_Plan_Components::Types::Multimodal_Path_Series;

// A destination edge's full time and length while the search has it shortened to the destination point.
struct Shortened_Destination
{
    multimodal_attributes* edge = nullptr;
    float time_cost = 0.0f;
    float length = 0.0f;
};

// Working space of the multimodal searches of one thread, reused from search to search.
struct Multimodal_Search_Scratch
{
    Routing_Data data;
    Multimodal_Search_Marks marks;
    std::vector<multimodal_attributes*> path; // the found path, origin first
    std::vector<Shortened_Destination> shortened;
};

// Searches from the origin edges (`start_distances`: the part of each still to travel, m) to the destination
// edges (`end_distances`: the part of each travelled before the destination point, m) departing at `start_time`
// (s of the day). With `zero_origin_cost` the origins start at no cost, time, money or distance; `unconstrained`
// lifts the wait, cost, walk and bike limits but not the scan limit. `current_time` is the simulation clock for
// the drive legs' time-dependent cost.
//
// On success the series (and `out_heur_cost`, each edge's heuristic value) hold one element per path edge,
// origin first, the id lists are cut to the path's first and last edge, and the result is the time at the end
// of the second-to-last edge (of the only edge for a one-edge path). Otherwise the result is
// FAILED_SEARCH_COST, the series are empty and the id lists unchanged. Either way every edge the search
// touched is back in its reset state and the destination edges have their full time and length again.
// A distance list shorter than its id list raises std::out_of_range before any edge is changed.
float Multimodal_A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
                        std::vector<global_edge_id>& start_ids, const std::vector<float>& start_distances,
                        std::vector<global_edge_id>& end_ids, const std::vector<float>& end_distances,
                        uint32_t start_time, Multimodal_Path_Series& series, std::deque<float>& out_heur_cost,
                        Vehicle_Type_Keys mode, bool zero_origin_cost, bool unconstrained,
                        const Multimodal_Search_Context& context, float current_time,
                        Multimodal_Search_Scratch& scratch);
} // namespace velmora
