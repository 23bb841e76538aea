// The multimodal skim tree of one transit access mode from an origin zone.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "routing/Multimodal_Neighbors.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/Skim_Routing_Implementation.h"
#include "routing/Tree_Search.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Routing_Components::Implementations
{
namespace
{
namespace Link_Types = Link_Components::Types;
namespace Modes = Vehicle_Components::Types;
using velmora::multimodal_attributes;
using velmora::Routing_Data;

// Appends an id not yet listed: the access sets keep their order of insertion.
void add_once(std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    // A linear scan: a link shared by several activity locations of the zone is listed once, at
    // the place where it was first met.
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// A location can start a tree only if it has an origin link, its first origin link has outbound
// turn movements, and its land use is neither NONE nor TRANSIT_STOP. The turns of later origin
// links are not checked.
bool usable_origin(const Multimodal_Skim_Routing_Implementation::Location& location)
{
    using Activity_Location_Components::Types::NONE;
    using Activity_Location_Components::Types::TRANSIT_STOP;
    return !location.origin_links.empty() && !location.origin_links.front()->outbound_turn_movements.empty() &&
           location.land_use != NONE && location.land_use != TRANSIT_STOP;
}

// The start links of the mode from the drive (D) and walk (W) access links of the zone.
std::vector<std::uint32_t> start_ids(Modes::Vehicle_Type_Keys mode, const std::vector<std::uint32_t>& drive,
                                     const std::vector<std::uint32_t>& walk,
                                     const Network_Components::Implementations::Network_Implementation& network,
                                     const velmora::Multimodal_Search_Context& context)
{
    // Walk-access modes, the unpark and rekiss ones included, start on walk links, and park or
    // kiss and ride or rail start on drive links. TNC_AND_RIDE takes the drive links that have
    // ride-hailing service, then every walk link. Any other mode gets no start link, so
    // _Compute_Tree returns with empty outputs.
    switch (mode)
    {
    case Modes::BUS:
    case Modes::RAIL:
    case Modes::BIKE:
    case Modes::WALK:
    case Modes::RIDE_AND_UNPARK:
    case Modes::RIDE_AND_REKISS:
    case Modes::RAIL_AND_UNPARK:
    case Modes::RAIL_AND_REKISS:
        return walk;
    case Modes::PARK_AND_RIDE:
    case Modes::KISS_AND_RIDE:
    case Modes::PARK_AND_RAIL:
    case Modes::KISS_AND_RAIL:
        return drive;
    case Modes::TNC_AND_RIDE:
    {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id : drive)
        {
            // Drive ids are internal link ids, turned back into a link so fmlm_available can test
            // it. An empty fmlm_available keeps no drive link, which leaves TNC_AND_RIDE with walk
            // starts only.
            const auto* link = network.get_link_ptr(
                Network_Components::Types::Link_ID_Dir::from_internal_id(static_cast<std::int32_t>(id)));
            if (context.fmlm_available && context.fmlm_available(*link))
                ids.push_back(id);
        }
        ids.insert(ids.end(), walk.begin(), walk.end());
        return ids;
    }
    default:
        return {};
    }
}

// The routing parameters of the mode and start time, copied into the working record.
void select_skim_parameters(Routing_Data& data, const velmora::Routing_Model_Parameters& p,
                            Modes::Vehicle_Type_Keys mode, std::uint32_t start_time)
{
    // Local modes use the plain walk and bike thresholds and all others use the rail ones. The
    // commuter-rail cost threshold applies to every non-local mode except RAIL. Example:
    // PARK_AND_RAIL is non-local and commuter, RAIL is non-local but not commuter, and BUS is
    // local.
    const bool local = mode == Modes::BUS || mode == Modes::BIKE || mode == Modes::WALK ||
                       mode == Modes::TNC_AND_RIDE || (mode >= Modes::MICROM && mode <= Modes::MICROM_NODOCK_AND_TRANSIT);
    const bool commuter = !local && mode != Modes::RAIL;
    velmora::set_search_weights(data, p, start_time, !local);
    data.scanThreshold = p._scanThreshold;
    data.costThreshold = commuter ? p._commuter_rail_costThreshold : p._costThreshold;
    data.waitThreshold = p.waitThreshold;
    data.rail_waitThreshold = p.rail_waitThreshold;
    // Distance thresholds divided by speeds give time limits: a walk threshold of 1000 at a speed
    // of 1.25 gives 800.
    data.maxWalkTime = (local ? p.walkThreshold : p.rail_walkThreshold) / p.walkSpeed;
    data.maxBikeTime = (local ? p.bikeThreshold : p.rail_bikeThreshold) / p.bikeSpeed;
    data._multimodal_dijkstra = p._multimodal_dijkstra;
    data._mode = mode;
    data.tncWaitCountThreshold = p._tncWaitCountThreshold;
    data.transitWaitCountThreshold = p._transitWaitCountThreshold;
    data.fmlmMinDriveTimeSeconds = p._fmlmMinDriveTimeSeconds;
    data.fmlmProportion = p._fmlmProportion;
}

// Labels a start edge; false when the mode does not start on its link.
bool label_start(multimodal_attributes& edge, Modes::Vehicle_Type_Keys mode, Routing_Data& data,
                 const velmora::Multimodal_Search_Context& context, std::uint32_t start_time)
{
    // Walk links refuse the drive-access modes from PARK_AND_RIDE to KISS_AND_RAIL. Other links
    // refuse BUS, RAIL, BIKE and WALK, and transit links refuse every mode. A car link starts
    // TNC_AND_RIDE with a ride-hailing wait and fare, and starts any other mode with its toll.
    const Link_Types::Link_Type_Keys type = edge._link->link_type;
    const float t = edge._time_cost;
    float cost;
    // The ride-hailing fields are zeroed before any refusal, so even an edge that is not seeded
    // carries no leg or wait from an earlier search.
    edge._tnc_leg_count = 0;
    edge._tnc_wait_time = 0.0f;
    if (Link_Types::is_walk_link(type))
    {
        if (mode >= Modes::PARK_AND_RIDE && mode <= Modes::KISS_AND_RAIL)
            return false;
        cost = data.walkWeight * t;
        edge._walk_time = t;
        edge._bike_time = 0.0f;
        edge._car_time = 0.0f;
        edge._money_from_origin = edge._toll;
    }
    else
    {
        if (mode == Modes::BUS || mode == Modes::RAIL || mode == Modes::BIKE || mode == Modes::WALK ||
            Link_Types::is_transit_link(type))
            return false;
        edge._walk_time = 0.0f;
        if (Link_Types::is_bike_link(type))
        {
            cost = data.bikeWeight * t;
            edge._car_time = 0.0f;
            edge._bike_time = t;
            edge._money_from_origin = edge._toll;
        }
        else
        {
            if (mode == Modes::TNC_AND_RIDE)
            {
                // Seconds, rounded, as the multimodal searches read them.
                const std::optional<float> wait =
                    velmora::tnc_wait_time(context, edge._link->zone_index, static_cast<float>(start_time));
                // When tnc_wait_time gives no wait, the edge is not seeded, so this drive link
                // does not start the tree.
                if (!wait)
                    return false;
                // The fare is t/60 times the per-minute rate, plus the length times the per-mile
                // rate scaled by 125/201168, plus the base fare. For t = 600 at 0.33, the time
                // part is 3.3.
                edge._money_from_origin =
                    t * context.tncandride_cost_per_minute / 60.0f +
                    (edge._length * context.tncandride_cost_per_mile * 125.0f / 201168.0f + context.tncandride_base_fare);
                edge._tnc_leg_count = 1;
                edge._tnc_wait_time = *wait;
                cost = *wait * data.waitWeight + data.tncWeight * t;
            }
            else
            {
                edge._money_from_origin = edge._toll;
                // Tolls enter the cost as time through the value of time: a toll of 2 at a value
                // of 20 adds 2 / 20 × 3600 = 360.
                cost = t * data.carWeight + edge._toll / data._value_of_time * 3600.0f;
            }
            edge._bike_time = 0.0f;
            edge._car_time = t;
        }
    }
    // Each start edge takes its own link's time and length as its totals from the origin, with no
    // stop sequence and a cleared transit label.
    edge._time_from_origin = t;
    edge._distance_from_origin = edge._length;
    edge._stop_sequence = -1;
    velmora::clear_transit_label(edge);
    data._direct_time_estimate = FLT_MAX;
    velmora::seed_tree_edge(edge, cost, data);
    return true;
}

// Always throws through RAISE_ERROR, so _Compute_Tree can go on past each check.
[[noreturn]] void raise_input(int line, const char* message)
{
    RAISE_ERROR("libs/routing/Routing_Methods", line, message);
}
} // namespace

// Checks the inputs, gathers the origin zone's access links, seeds the mode's start edges, grows a
// full tree, then records one row of skim values for each reached destination link that passes the
// filters.
void Multimodal_Skim_Routing_Implementation::_Compute_Tree()
{
    const auto* network = Skim_Routing_Context::network;
    if (network == nullptr)
        raise_input(1094, "Network is undefined.");
    if (network->routable_networks.empty())
        raise_input(1096, "_routable_networks is undefined.");
    // Each worker thread uses the routable network at its thread id, so there must be one entry
    // per thread.
    if (static_cast<std::size_t>(velmora::__thread_id) >= network->routable_networks.size())
        raise_input(1098, "_routable_networks is not large enough.");
    if (_origin == nullptr)
        raise_input(1100, "Origin is undefined.");
    const Routable_Network_Implementation& routable =
        *network->routable_networks[static_cast<std::size_t>(velmora::__thread_id)];
    // Without a context set, the network the tree runs on and nothing else.
    velmora::Multimodal_Search_Context network_only;
    network_only.network = network;
    const velmora::Multimodal_Search_Context& context =
        Skim_Routing_Context::search != nullptr ? *Skim_Routing_Context::search : network_only;
    const Skim_Router_Settings& settings = Skim_Routing_Context::settings;

    std::vector<std::uint32_t> drive, walk;
    for (const Location* location : _origin->zone->activity_locations)
    {
        if (!usable_origin(*location))
            continue;
        for (const auto* link : location->origin_links)
            add_once(drive, static_cast<std::uint32_t>(link->uuid));
        for (const auto* link : location->origin_walk_links)
            add_once(walk, static_cast<std::uint32_t>(link->uuid));
    }
    // With multimodal routing off, no start link is taken and the tree below is skipped.
    const std::vector<std::uint32_t> ids =
        settings.multimodal_routing ? start_ids(_skim_mode, drive, walk, *network, context)
                                    : std::vector<std::uint32_t>{};

    // The eleven series and the index are cleared before any early return, so a tree that starts
    // nowhere reports no destinations instead of an earlier origin's.
    for (std::vector<float>* series :
         {&_bus_ivt_times, &_rail_ivt_times, &_comm_rail_ivt_times, &_walk_bike_times, &_car_times, &_bus_wait_times,
          &_rail_wait_times, &_comm_rail_wait_times, &_tnc_wait_times, &_transfer_counts, &_monetary_costs})
        series->clear();
    _destination_index.clear();
    if (ids.empty())
        return;

    const velmora::Routing_Model_Parameters& p = Routable_Network_Implementation::_routing_model_parameters;
    // Trucks value tolls at the freight value of time; every other mode uses the SOV one.
    const bool freight = _skim_mode == Modes::TRUCK || (_skim_mode >= Modes::MD_TRUCK && _skim_mode <= Modes::LD_TRUCK);
    // The current simulation time, truncated to whole seconds, is the start time for the weights,
    // the waits and the skim lookups.
    const float now = static_cast<float>(velmora::Current_Time_t().value());
    const auto start_time = static_cast<std::uint32_t>(now);

    Routing_Data& data = velmora::tree_scratch();
    data._start_edge = nullptr;
    data._end_edge = nullptr;
    data._end_edges.clear();
    data._start_time = start_time;
    data._value_of_time = freight ? p.VOT_freight : p.VOT_sov;
    select_skim_parameters(data, p, _skim_mode, start_time);

    // The guard spans both the search and the collection loop, so the reached labels can still be
    // read below.
    velmora::Search_State_Guard guard(data);
    const multimodal_attributes* last_start = nullptr;
    // Ids without an edge are skipped. last_start becomes the last edge found, whether or not
    // label_start seeded it, and serves as the origin link of the skim time below.
    for (std::uint32_t id : ids)
    {
        auto* edge = routable._graph_pool->Get_Edge<multimodal_attributes>(
            {Routable_Network_Implementation::_multimodal_network_graph_id, id});
        if (edge == nullptr)
            continue;
        last_start = edge;
        label_start(*edge, _skim_mode, data, context, start_time);
    }
    if (last_start == nullptr)
        return;

    const velmora::Multimodal_Skim_Tree_Agent_Implementation agent;
    // The stop test never holds, so the tree grows over everything the neighbor visits reach.
    velmora::settle_tree<multimodal_attributes>(
        data, [](const multimodal_attributes&) { return false; },
        [&](multimodal_attributes& u, velmora::Multimodal_Connection_Group& group) {
            velmora::Visit_Multimodal_Neighbors_Skim(group, agent, u, data, context, now);
        });

    // Reached edges are the only ones below the reset cost; the rest keep labels of earlier searches.
    const bool needs_car = _skim_mode == Modes::TNC_AND_RIDE ||
                           (_skim_mode >= Modes::RIDE_AND_UNPARK && _skim_mode <= Modes::RAIL_AND_REKISS);
    // Graph order fixes the row order of the output series.
    for (velmora::A_Star_Edge_Implementation* reached : velmora::reached_edges_in_graph_order(data))
    {
        const auto& e = *static_cast<multimodal_attributes*>(reached);
        const auto id = static_cast<std::uint32_t>(e._edge_id);
        if (_destination_links.count(id) == 0)
            continue;
        // No skims: no bound on the car part.
        const float auto_time = context.skim_travel_time
                                    ? context.skim_travel_time(*last_start->_link, *e._link, static_cast<float>(start_time))
                                    : FLT_MAX;
        // A row is kept only if all of these hold: the cost is under the cap; the car time is
        // under half the skim time (a 1200 s skim allows less than 600); there is some transit
        // in-vehicle time; the three transit waits together stay under twice waitThreshold; and
        // the car time is positive where the mode needs it.
        const bool kept = e._cost_from_origin < 1.1342745e38f && e._car_time < 0.5f * auto_time &&
                          e._bus_ivt + e._rail_ivt + e._comm_rail_ivt > 0.0f &&
                          e._bus_wait_time + e._rail_wait_time + e._comm_rail_wait_time < 2.0f * p.waitThreshold &&
                          (!needs_car || e._car_time > 0.0f);
        if (!kept)
            continue;
        // All eleven series grow together, so this index is the destination's row in each of them.
        _destination_index[id] = static_cast<std::uint32_t>(_bus_ivt_times.size());
        _bus_ivt_times.push_back(e._bus_ivt);
        _rail_ivt_times.push_back(e._rail_ivt);
        _comm_rail_ivt_times.push_back(e._comm_rail_ivt);
        _walk_bike_times.push_back(e._walk_time + e._bike_time);
        _car_times.push_back(e._car_time);
        _bus_wait_times.push_back(e._bus_wait_time);
        _rail_wait_times.push_back(e._rail_wait_time);
        _comm_rail_wait_times.push_back(e._comm_rail_wait_time);
        _tnc_wait_times.push_back(e._tnc_wait_time);
        // Transfers are ride-hailing legs plus waits minus one. A bus ride with one wait gives 0,
        // and one ride-hailing leg with two waits gives 2.
        _transfer_counts.push_back(
            static_cast<float>(static_cast<double>(e._tnc_leg_count) + static_cast<double>(e._wait_count) - 1.0));
        _monetary_costs.push_back(e._money_from_origin);
    }
}
} // namespace Routing_Components::Implementations
