/*
 * Runs one multimodal A* over a graph copy from the pool and turns a found path into per-edge
 * series. Multimodal_A_Star checks the distance lists and clears the output. It shortens the
 * destination edges through a scope object that restores them on every return. It takes the graph
 * of the first origin that resolves and fills the working record with the mode's weights and
 * limits. It then labels and queues each origin and pops the open set until a destination is
 * reached, a cost or scan limit is exceeded, or the set runs dry.
 */
#include "routing/Multimodal_A_Star.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Runtime_Error.h"
#include "routing/Multimodal_Neighbors.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Transit_Fares.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace velmora
{
namespace
{
namespace Link_Types = Link_Components::Types;
namespace Modes = Vehicle_Components::Types;

// The routing parameters for the trip's mode and departure, copied into the working record.
void select_parameters(Routing_Data& data, const Routing_Model_Parameters& p, Vehicle_Type_Keys mode,
                       uint32_t start_time, bool unconstrained)
{
    // Rail, park-and-ride, park-and-rail and ride-hailing-with-transit trips take the rail set of
    // walk and bike weights and distance thresholds.
    const bool rail_set = mode == Modes::RAIL || mode == Modes::PARK_AND_RIDE || mode == Modes::PARK_AND_RAIL ||
                          mode == Modes::TNC_AND_RIDE;
    set_search_weights(data, p, start_time, rail_set);
    // Ride-hailing-with-transit gets a scan limit of one million and no cost limit, whatever the
    // parameters hold.
    data.scanThreshold = mode == Modes::TNC_AND_RIDE ? 1000000.0f : p._scanThreshold;
    if (mode == Modes::PARK_AND_RIDE || mode == Modes::PARK_AND_RAIL)
        data.costThreshold = p._commuter_rail_costThreshold;
    else if (mode == Modes::TNC_AND_RIDE)
        data.costThreshold = FLT_MAX;
    else
        data.costThreshold = p._costThreshold;
    data.waitThreshold = p.waitThreshold;
    data.rail_waitThreshold = p.rail_waitThreshold;
    // Distance thresholds divided by speeds give time budgets; label_origin later widens them by
    // half of each active origin's access time.
    data.maxWalkTime = (rail_set ? p.rail_walkThreshold : p.walkThreshold) / p.walkSpeed;
    data.maxBikeTime = (rail_set ? p.rail_bikeThreshold : p.bikeThreshold) / p.bikeSpeed;
    // Applied last so it overrides every limit set above except the scan limit.
    if (unconstrained)
    {
        data.waitThreshold = FLT_MAX;
        data.rail_waitThreshold = FLT_MAX;
        data.costThreshold = FLT_MAX;
        data.maxWalkTime = FLT_MAX;
        data.maxBikeTime = FLT_MAX;
    }
    data._multimodal_dijkstra = p._multimodal_dijkstra;
    data.tncWaitCountThreshold = p._tncWaitCountThreshold;
    data.transitWaitCountThreshold = p._transitWaitCountThreshold;
    data.fmlmMinDriveTimeSeconds = p._fmlmMinDriveTimeSeconds;
    data.fmlmProportion = p._fmlmProportion;
}

// Runs before any edge is touched, so a short list leaves graph and series as they were; extra
// distances beyond the ids are ignored.
void require_distances(size_t ids, size_t distances, const char* which)
{
    if (distances < ids)
        throw std::out_of_range(std::string("multimodal search: ") + std::to_string(ids) + " " + which + " ids but " +
                                std::to_string(distances) + " distances");
}

// While a search runs its destination edges cost only their part up to the destination point. Each is scaled
// from its full values (a destination listed twice too), a link of length 0 is left as it is, and on every way
// out of the search the full values go back in reverse order.
class Destination_Shortening
{
public:
    // Clearing on construction drops anything left in the reused scratch vector.
    explicit Destination_Shortening(std::vector<Shortened_Destination>& saved) : _saved(saved) { _saved.clear(); }
    Destination_Shortening(const Destination_Shortening&) = delete;
    Destination_Shortening& operator=(const Destination_Shortening&) = delete;
    // Restoring newest first matters for an edge saved twice: the last restore is its first save,
    // which holds the full values.
    ~Destination_Shortening()
    {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it)
        {
            it->edge->_time_cost = it->time_cost;
            it->edge->_length = it->length;
        }
        _saved.clear();
    }

    void shorten(multimodal_attributes& edge, float distance)
    {
        Shortened_Destination full{&edge, edge._time_cost, edge._length};
        // A repeated destination scales from the values saved first, not the shortened ones; e.g.
        // a 200 m, 40 s link shortened to 50 m and then to 100 m ends at 100 m and 20 s, not 10 s.
        for (const Shortened_Destination& earlier : _saved)
            if (earlier.edge == &edge)
            {
                full = earlier;
                break;
            }
        // The current values are pushed on every call so the reverse restore has one entry per
        // call.
        _saved.push_back(Shortened_Destination{&edge, edge._time_cost, edge._length});
        // A zero-length link would divide by zero, so it keeps its full time and length.
        if (full.length > 0.0f)
        {
            edge._length = distance;
            edge._time_cost = full.time_cost * distance / full.length;
        }
    }

private:
    std::vector<Shortened_Destination>& _saved;
};

// Labels an origin edge entered `distance` metres before its end; false when the mode cannot start there.
bool label_origin(multimodal_attributes& edge, float distance, Vehicle_Type_Keys mode, Routing_Data& data,
                  const Multimodal_Search_Context& context, uint32_t start_time)
{
    const float length = edge._length;
    const float time = edge._time_cost;
    const auto type = static_cast<Link_Types::Link_Type_Keys>(edge._link_type);
    // Per-mode parts are reset so the label carries nothing from earlier use of the edge; -1 is
    // the plain state that the walk and drive moves also write.
    edge._walk_time = 0.0f;
    edge._bike_time = 0.0f;
    edge._car_time = 0.0f;
    edge._tnc_leg_count = 0;
    edge._tnc_wait_time = 0.0f;
    edge._stop_sequence = -1;
    if (Link_Types::is_walk_link(type) || Link_Types::is_bike_link(type))
    {
        // Only the part still to travel; a link of length 0 counts whole.
        const float part = length > 0.0f ? distance / length * time : time;
        // Example: 30 m left of a 120 m walk link of 90 s gives 22.5 s.
        edge._time_from_origin = part;
        edge._money_from_origin = edge._toll;
        edge._distance_from_origin = distance;
        // Each active origin widens the search's limit by half its own access time.
        if (Link_Types::is_walk_link(type))
        {
            edge._cost_from_origin = data.walkWeight * part;
            edge._walk_time = part;
            data.maxWalkTime += 0.5f * part;
        }
        else
        {
            edge._cost_from_origin = data.bikeWeight * part;
            edge._bike_time = part;
            // The -2 and -3 marks are read later by the destination test, leg_code and the bike
            // and walk rules.
            if (mode == Modes::MICROM_NODOCK || mode == Modes::MICROM_NODOCK_AND_TRANSIT)
                edge._stop_sequence = -2;
            else if (mode == Modes::MICROM || mode == Modes::MICROM_AND_TRANSIT)
                edge._stop_sequence = -3;
            data.maxBikeTime += 0.5f * part;
        }
        return true;
    }
    if (mode == Modes::TNC_AND_RIDE)
    {
        // A ride-hailing leg starts here; its fare is money, not cost.
        const std::optional<float> zone_wait =
            tnc_wait_time(context, edge._zone_index, static_cast<float>(start_time));
        // Without a wait for the zone the origin is not labelled, and the caller puts its earlier
        // label back.
        if (!zone_wait)
            return false;
        const float wait = *zone_wait;
        // The fare and cost use the whole link whatever `distance` is; the wait enters cost but
        // not travel time.
        edge._money_from_origin = context.tncandride_base_fare +
                                  context.tncandride_cost_per_mile * length * 125.0f / 201168.0f +
                                  context.tncandride_cost_per_minute * time / 60.0f;
        edge._tnc_leg_count = 1;
        edge._tnc_wait_time = wait;
        edge._cost_from_origin = data.waitWeight * wait + data.tncWeight * time;
    }
    else
    {
        edge._money_from_origin = edge._toll;
        // Tolls become cost through value of time per hour: a toll of 2 at a value of time of 20
        // adds 360.
        edge._cost_from_origin = data.carWeight * time + edge._toll / data._value_of_time * 3600.0f;
    }
    edge._car_time = time;
    edge._time_from_origin = time;
    edge._distance_from_origin = length;
    return true;
}

// Covers every series that append_edge writes, so a failed search leaves them all empty.
void clear_series(Multimodal_Path_Series& s, std::deque<float>& out_heur_cost)
{
    s.path.clear();
    s.out_cost.clear();
    s.out_type.clear();
    s.out_trip.clear();
    s.out_seq.clear();
    s.out_time.clear();
    s.out_arr_time.clear();
    s.out_bus_wait_time.clear();
    s.out_rail_wait_time.clear();
    s.out_comm_rail_wait_time.clear();
    s.out_walk_time.clear();
    s.out_bike_time.clear();
    s.out_bus_ivt_time.clear();
    s.out_rail_ivt_time.clear();
    s.out_comm_rail_ivt_time.clear();
    s.out_car_time.clear();
    s.out_wait_count.clear();
    s.out_transfer_pen.clear();
    s.out_standing_pen.clear();
    s.out_capacity_pen.clear();
    s.out_status.clear();
    s.out_tnc_leg.clear();
    s.out_tnc_wait.clear();
    s.out_monetary_cost.clear();
    out_heur_cost.clear();
}

// The leg code of a path edge: walk 2, own bicycle 10, dockless 11 or docked 12 micromobility, transit 5, road 3.
int32_t leg_code(const multimodal_attributes& edge, Vehicle_Type_Keys mode)
{
    const Link_Types::Link_Type_Keys type = edge._link->link_type;
    if (Link_Types::is_walk_link(type))
        return 2;
    if (Link_Types::is_transit_link(type))
        return 5;
    if (!Link_Types::is_bike_link(type))
        return 3;
    if (mode == Modes::BIKE)
        return 10;
    if (edge._stop_sequence == -2)
        return 11;
    if (edge._stop_sequence == -3)
        return 12;
    // A bike link in a mode other than BIKE with neither micromobility mark raises an error.
    RAISE_ERROR("libs/routing/A_Star", 1435, "New mode may have been added. Unaccounted for in status.");
}

void append_edge(Multimodal_Path_Series& s, std::deque<float>& out_heur_cost, uint32_t graph_id,
                 const multimodal_attributes& e, uint32_t start_time, Vehicle_Type_Keys mode)
{
    const int32_t code = leg_code(e, mode);
    s.path.push_back(global_edge_id{graph_id, e._edge_id});
    s.out_cost.push_back(e._cost_from_origin);
    s.out_type.push_back(e._link->link_type);
    s.out_trip.push_back(Link_Types::is_transit_link(e._link->link_type) ? e._transit_trip : nullptr);
    s.out_seq.push_back(e._stop_sequence);
    s.out_time.push_back(e._time_from_origin);
    // Arrival is departure plus the cumulative time, in seconds of the day.
    s.out_arr_time.push_back(static_cast<float>(start_time) + e._time_from_origin);
    s.out_bus_wait_time.push_back(e._bus_wait_time);
    s.out_rail_wait_time.push_back(e._rail_wait_time);
    s.out_comm_rail_wait_time.push_back(e._comm_rail_wait_time);
    s.out_walk_time.push_back(e._walk_time);
    s.out_bike_time.push_back(e._bike_time);
    s.out_bus_ivt_time.push_back(e._bus_ivt);
    s.out_rail_ivt_time.push_back(e._rail_ivt);
    s.out_comm_rail_ivt_time.push_back(e._comm_rail_ivt);
    s.out_car_time.push_back(e._car_time);
    s.out_wait_count.push_back(e._wait_count);
    s.out_transfer_pen.push_back(e._transfer_penalty);
    s.out_standing_pen.push_back(e._standing_penalty);
    s.out_capacity_pen.push_back(e._capacity_penalty);
    // Estimate minus cost so far leaves the edge's heuristic part.
    out_heur_cost.push_back(e._estimated_cost_origin_destination - e._cost_from_origin);
    s.out_status.push_back(code);
    s.out_monetary_cost.push_back(e._money_from_origin);
    s.out_tnc_leg.push_back(e._tnc_leg_count);
    s.out_tnc_wait.push_back(e._tnc_wait_time);
}
} // namespace

float Multimodal_A_Star(const Routable_Agent_Implementation& agent, const Graph_Pool_Implementation& graph_pool,
                        std::vector<global_edge_id>& start_ids, const std::vector<float>& start_distances,
                        std::vector<global_edge_id>& end_ids, const std::vector<float>& end_distances,
                        uint32_t start_time, Multimodal_Path_Series& series, std::deque<float>& out_heur_cost,
                        Vehicle_Type_Keys mode, bool zero_origin_cost, bool unconstrained,
                        const Multimodal_Search_Context& context, float current_time,
                        Multimodal_Search_Scratch& scratch)
{
    using Edge = multimodal_attributes;
    require_distances(start_ids.size(), start_distances.size(), "origin");
    require_distances(end_ids.size(), end_distances.size(), "destination");
    clear_series(series, out_heur_cost);
    Routing_Data& data = scratch.data;

    Destination_Shortening shortening(scratch.shortened);
    data._end_edges.clear();
    // Destinations absent from the pool are skipped; each one found is shortened to its
    // destination point for the whole search.
    for (size_t n = 0; n < end_ids.size(); ++n)
        if (Edge* edge = graph_pool.Get_Edge<Edge>(end_ids[n]))
        {
            data._end_edges.push_back(edge);
            shortening.shorten(*edge, end_distances[n]);
        }

    Search_State_Guard guard(data);
    data._start_edge = nullptr;
    uint32_t graph_id = 0; // of the path's ids
    // The first origin that resolves fixes the graph id of the path ids and the graph handed to
    // the search.
    for (size_t n = 0; n < start_ids.size() && data._start_edge == nullptr; ++n)
    {
        data._start_edge = graph_pool.Get_Edge<Edge>(start_ids[n]);
        graph_id = start_ids[n].graph_id;
    }
    // With no origin or no destination in the pool the search fails before any parameter is set.
    if (data._start_edge == nullptr || data._end_edges.empty())
        return FAILED_SEARCH_COST;

    data._end_edge = data._end_edges.front();
    data._start_time = start_time;
    data._value_of_time = agent._value_of_time;
    data._mode = mode;
    // The parameters are the network's static routing parameters, not the agent's.
    select_parameters(data, Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters,
                      mode, start_time, unconstrained);
    const Edge& first_destination = static_cast<const Edge&>(*data._end_edge);
    Multimodal_Search search(agent, context, data, current_time,
                             static_cast<const Routing_Graphs::Multimodal_Graph&>(*graph_pool.graph(graph_id)),
                             scratch.marks);

    for (size_t n = 0; n < start_ids.size(); ++n)
    {
        Edge* edge = graph_pool.Get_Edge<Edge>(start_ids[n]);
        if (edge == nullptr)
            continue;
        // An origin listed again keeps its cheaper label.
        const Edge kept = *edge;
        if (!label_origin(*edge, start_distances[n], mode, data, context, start_time))
        {
            *edge = kept;
            continue;
        }
        // Zero origin cost clears cost, time, money and distance, but the walk and bike budgets
        // stay widened by label_origin.
        if (zero_origin_cost)
        {
            edge->_cost_from_origin = 0.0f;
            edge->_car_time = 0.0f;
            edge->_walk_time = 0.0f;
            edge->_bike_time = 0.0f;
            edge->_time_from_origin = 0.0f;
            edge->_money_from_origin = 0.0f;
            edge->_distance_from_origin = 0.0f;
        }
        const float heuristic = search.heuristic(*edge);
        // Every origin that labels overwrites this, even one reverted by the check below, so the
        // last such origin's value is what the drive moves compare against.
        data._direct_time_estimate =
            context.skim_travel_time
                ? context.skim_travel_time(*edge->_link, *first_destination._link,
                                           static_cast<float>(start_time) + edge->_time_cost)
                : heuristic;
        // A repeat already in the open set keeps its old label unless the new cost is strictly
        // lower; the negated test also keeps it when either cost is NaN.
        if (edge->_in_open_set && !(kept._cost_from_origin > edge->_cost_from_origin))
        {
            *edge = kept;
            continue;
        }
        // Origins start with no transit ride, fare state or penalties.
        clear_transit_label(*edge);
        edge->_estimated_cost_origin_destination = edge->_cost_from_origin + heuristic;
        enter_open_set(*edge, data);
        touch(*edge, data);
    }

    uint64_t scanned = 0;
    // Truncated once so the per-pop test compares doubles; e.g. a threshold of 5000.7 fails the
    // search at the 5,000th pop.
    const double scan_limit = std::trunc(static_cast<double>(data.scanThreshold));
    while (!data._open_set.empty())
    {
        Edge& u = *static_cast<Edge*>(data._open_set.top());
        ++scanned;
        // Tested on the cheapest open edge before it is settled, so the first such edge above the
        // cost limit fails the whole search.
        if (u._cost_from_origin > data.costThreshold || static_cast<double>(scanned) >= scan_limit)
            return FAILED_SEARCH_COST;
        // A destination reached on a docked vehicle does not end the search.
        const bool reached =
            u._stop_sequence >= -2 &&
            std::any_of(data._end_edges.begin(), data._end_edges.end(),
                        [&u](const A_Star_Edge_Implementation* destination) { return destination->_edge_id == u._edge_id; });
        if (reached)
        {
            // Unroll the predecessor chain; one longer than twice the scan limit does not end.
            auto& path = scratch.path;
            path.clear();
            for (Edge* e = &u; e != nullptr; e = static_cast<Edge*>(e->_came_from))
            {
                path.push_back(e);
                if (static_cast<double>(path.size()) > 2.0 * static_cast<double>(data.scanThreshold))
                    return FAILED_SEARCH_COST;
            }
            std::reverse(path.begin(), path.end());
            for (const Edge* e : path)
                append_edge(series, out_heur_cost, graph_id, *e, start_time, mode);
            const size_t n = series.out_time.size();
            // Example: path times 30, 90 and 140 give 90; a single edge gives its own time.
            const float result = series.out_time[n >= 2 ? n - 2 : 0];
            // Fares change only the money series, after the other series are built.
            add_transit_fares(path, series.out_monetary_cost);
            // Cutting the id lists to the path's ends tells the caller which origin and
            // destination were used.
            start_ids.assign(1, series.path.front());
            end_ids.assign(1, series.path.back());
            return result;
        }
        // The neighbours' data is on its way while the open set reorders.
        search.prefetch_neighbors(u);
        // The pop follows the checks above, so a failed limit or a reached destination leaves the
        // edge in the open set.
        data._open_set.pop();
        u._in_open_set = 0;
        ++data._settled_edges;
        search.settle(u._rank);
        // visit skips every neighbour whose settled mark equals this search's generation.
        search.visit(u);
    }
    return FAILED_SEARCH_COST;
}
} // namespace velmora
