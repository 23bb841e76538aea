#pragma once
// The cost model and mode rules of the multimodal A*. For an edge u the search settles, each neighbour v of a
// connection group is reached by at most one move, chosen from the trip's mode, the kinds of u's and v's links
// and u's label: walking, cycling, driving, a ride-hailing leg, or boarding or riding on a transit trip. The
// move's generalised cost (s: weighted times, waits and penalties, money at the traveller's value of time)
// relabels v when it is strictly below v's cost. Fares are not part of the cost; the search adds them to the
// found path (Transit_Fares.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "routing/A_Star.h"
#include "routing/Connection_Group_Implementation.h"
#include "routing/Edge_Records.h"
#include "routing/Graph_Implementation.h"
#include "routing/Multimodal_Search_Context.h"
#include "routing/Routable_Agent_Implementation.h"
#include "routing/Routing_Model_Parameters.h"
#include "routing/Tree_Search.h"

namespace velmora
{
using Routing_Components::Types::multimodal_attributes;
using Multimodal_Connection_Group = Custom_Connection_Group<multimodal_attributes>;

// The multimodal search's heuristic towards the destinations: with `use_tables` the mean over the destinations
// of the destination link's lower-bound cost from the edge's zone (a table without that zone gives the missing
// bound 1.7014117e38), otherwise the straight-line estimate of the road searches.
float _estimated_cost_between(const multimodal_attributes& edge,
                              const std::vector<A_Star_Edge_Implementation*>& end_edges, bool use_tables);

// The ride-hailing wait (s) in the zone of that index at a clock time: under tnc_feedback the larger of the
// two hourly series at the nearest hour (at most 23), rounded; otherwise twice the zone's area-type wait. None
// for a zone index below 0: no operator serves a link outside the zones, so no ride-hailing leg starts there.
std::optional<float> tnc_wait_time(const Multimodal_Search_Context& context, int32_t zone_index, float clock_time);

// The multimodal A*'s marks apart from the records, kept in its working space from search to search: the edges
// settled, by rank, and the heuristic of each zone, both stamped with the search's generation instead of reset.
struct Multimodal_Search_Marks
{
    std::vector<uint32_t> settled;         // by rank: the generation of the search that settled the edge
    std::vector<uint32_t> zone_generation; // by zone index: the generation whose value zone_heuristic holds
    std::vector<float> zone_heuristic;
    uint32_t generation = 0;

    // Starts a search over a graph of `edges` edges: nothing settled, no zone's heuristic known.
    void start(size_t edges);
};

// One multimodal A* search as its relaxation sees it: the traveller, the network services, the working record,
// the graph's flat tables (edge facts by rank, departures) and the marks. Built once per search.
class Multimodal_Search
{
public:
    Multimodal_Search(const Routable_Agent_Implementation& agent, const Multimodal_Search_Context& context,
                      Routing_Data& data, float current_time, const Routing_Graphs::Multimodal_Graph& graph,
                      Multimodal_Search_Marks& marks);

    // Asks for what visit reads first of the edge: its connection groups and its neighbours' marks.
    void prefetch_neighbors(const multimodal_attributes& edge) const
    {
        __builtin_prefetch(edge._begin_connection_groups);
        __builtin_prefetch(edge._begin_connection_groups + 64);
    }
    void settle(uint32_t rank) { _settled[rank] = _generation; }

    // _estimated_cost_between for the search's destinations, each zone's value computed once per search.
    float heuristic(const multimodal_attributes& edge);

    // Relaxes every neighbour of the settled edge u, in the order of u's groups and their entries.
    void visit(multimodal_attributes& u);

    // The departures of a transit edge's trips from its stop (Routing_Graphs::Multimodal_Graph::_departures).
    const int32_t* departures(const multimodal_attributes& edge) const { return _departures + edge._first_departure; }

private:
    const Routable_Agent_Implementation& _agent;
    const Multimodal_Search_Context& _context;
    Routing_Data& _data;
    const Time_Dependent_Cost_Parameters& _drive_parameters;
    float _current_time;
    const Multimodal_Edge_Facts* _facts;
    const int32_t* _departures;
    Multimodal_Search_Marks& _marks;
    uint32_t* _settled;
    uint32_t _generation;
};

// The multimodal skim tree's agent: the road travel-time tree's weights for its drive legs.
struct Multimodal_Skim_Tree_Agent_Implementation : Tree_Agent_Implementation
{
};

// The skim tree's relaxation of one connection group of u: the moves of Visit_Multimodal_Neighbors for the
// skim modes (drive-from-transit modes 25 to 28 included, no micromobility) with no heuristic, transit fares
// charged as they are incurred and in the cost, the first wait of a trip estimated from its headway, no wait
// limit and no interrupted trip skipped. Returns the start of u's next group.
std::byte* Visit_Multimodal_Neighbors_Skim(Multimodal_Connection_Group& group,
                                           const Multimodal_Skim_Tree_Agent_Implementation& agent,
                                           multimodal_attributes& u, Routing_Data& data,
                                           const Multimodal_Search_Context& context, float current_time);

// No transit on the label: no trip, in-vehicle and wait times, penalties and boardings, and a fresh fare state.
void clear_transit_label(multimodal_attributes& edge);

// The cost weights of a search departing at start_time (s), copied into the working record: walk and bike weighed
// as rail access or not, rail in-vehicle time by the morning peak (06:30 to 09:30), the evening peak (15:30 to
// 18:30, both bounds inclusive) or the rest of the day.
void set_search_weights(Routing_Data& data, const Routing_Model_Parameters& p, uint32_t start_time, bool rail_access);
} // namespace velmora
