// Road routing graphs built from a network read from a supply database, their per-thread copies, and the
// historical link and turn times of time-dependent routing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "historical_file.h"
#include "network_fixtures.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"

namespace velmora::test
{
namespace
{
using Routing_Components::Types::static_attributes;
using Routing_Components::Types::time_dependent_attributes;
using Link = Network_Implementation::Link;

// A 3 x 3 grid, 381 m between nodes (1250 ft), one lane each way:
//
//   7 --- 8 --- 9
//   |     |     |
//   4 --- 5 --- 6        5: signal
//   |     |     |        2: stop signs on all approaches; link 1 (1 - 2) is a freeway
//   1 --- 2 --- 3        4: stop sign on the approach from 5 (link 3)
Supply_Network controlled_grid()
{
    // The first link the grid builds is link 1, from node 1 to node 2; expected_weight and the
    // highway check in the first test treat it as the only freeway.
    Supply_Network supply = grid_network(3, 3, 381.0);
    supply.links.front().type = "FREEWAY";
    supply.add_location(1, 1, 1);
    supply.add_signal({5, 30, 3, 2, 0});
    supply.add_all_way_stop(2);
    // Only the approach on link 3 stops at node 4, so link 3 weighs 1.0 there while the other
    // links into node 4 weigh 0.1.
    supply.add_two_way_stop(4, {3});
    return supply;
}

// Weight of a link by what stands at its downstream node, from the picture above.
float expected_weight(const Link& link)
{
    // The order of the checks matters: link 1 towards node 2 weighs 1.0 because the stop-sign
    // check comes first, so the freeway weight 0.0 applies only to link 1 in its direction towards
    // node 1. A non-freeway link into node 6 falls through to 0.1.
    const int node = link.downstream_intersection->uuid;
    if (node == 2 || (node == 4 && link.dbid == 3))
        return 1.0f;
    if (node == 5)
        return 0.5f;
    return link.dbid == 1 ? 0.0f : 0.1f;
}

// Compared with exact float equality, so two graphs that should be identical must give bit-for-bit
// equal costs and times.
struct Route
{
    float result = 0.0f;
    std::vector<global_edge_id> path;
    std::vector<float> times;

    bool operator==(const Route& other) const
    {
        return result == other.result && path == other.path && times == other.times;
    }
};

// Looks up a link by its database id and direction, the pair the network keys its links by.
Link* link(const Network_Implementation& network, int id, int dir)
{
    return network.get_link_ptr({static_cast<uint32_t>(id), static_cast<uint32_t>(dir)});
}

// Routes a single-occupant vehicle from one link to one other link for a default agent, with entry
// delay 0 and no closed links; the search fills path and times in place.
Route static_route(const Routable_Network_Implementation& routable, uint32_t from, uint32_t to)
{
    Route r;
    std::vector<uint32_t> origins{from}, destinations{to};
    float money = -1.0f;
    r.result =
        routable._compute_static_network_path(Routable_Agent_Implementation{}, origins, {0.0f}, destinations,
                                              {}, Vehicle_Components::Types::SOV, r.path, r.times, money);
    return r;
}

Route time_dependent_route(const Routable_Network_Implementation& routable, uint32_t from, uint32_t to,
                           float departure)
{
    Route r;
    std::vector<uint32_t> origins{from}, destinations{to};
    float money = -1.0f;
    r.result = routable._compute_time_dependent_network_path(
        Routable_Agent_Implementation{}, origins, {0.0f}, destinations, {}, departure,
        Vehicle_Components::Types::SOV, r.path, r.times, money, 0.0f);
    return r;
}

// Drops the graph id, so a path from the time-dependent graph (id 1) can be compared with one from
// the static graph (id 0).
std::vector<uint64_t> edge_ids(const Route& route)
{
    return fmap(route.path, [](const global_edge_id& id) { return id.edge_id; });
}

// Matches on the edge id alone, so it works on paths from either graph.
bool uses(const Route& route, const Link& used)
{
    for (const global_edge_id& id : route.path)
        if (id.edge_id == static_cast<uint64_t>(used.uuid))
            return true;
    return false;
}

class Network_Graphs : public testing::Test
{
protected:
    // Each test gets a freshly loaded grid; tests that use a history file write it themselves
    // before building the routable networks.
    void SetUp() override { network = load_network(controlled_grid(), "network_graphs"); }
    void TearDown() override { std::filesystem::remove(historical_path); }

    // One row per hour of the day: link times at free flow, turn penalties 0.
    Historical_File free_flow_history() const
    {
        Historical_File history;
        history.link_uids = network->link_uids;
        history.turn_uids = network->turn_uids;
        std::vector<float> times;
        // Only drive links get a column, in the order of network->links; the time-dependent test
        // expects the k-th link's series to start at entry k of the table.
        for (const Link* l : network->links)
            if (Link_Components::Types::is_drive_link(l->link_type))
                times.push_back(l->free_flow_cost);
        // 24 identical rows; the time-dependent test expects 24 records ending at 86400 s.
        history.link_times.assign(24, times);
        history.turn_penalties.assign(24, std::vector<float>(network->turn_uids.size(), 0.0f));
        return history;
    }

    Routable_Network_Settings time_dependent(uint32_t threads = 1) const
    {
        Routable_Network_Settings settings = velmora::test::threads(threads);
        settings.time_dependent_routing = true;
        // The setting is given a .sqlite name while the history is written to the -Result.h5 path;
        // the missing-file error expected in the last test quotes the .h5 path, so the loader
        // finds the history from this name.
        settings.input_result_database_name = historical_path;
        settings.input_result_database_name.replace_extension("sqlite");
        return settings;
    }

    // The runtime-error protocol also writes to the standard output: kept out of the test's output.
    static void expect_error_containing(const std::function<void()>& call, const std::string& text)
    {
        // Capture starts before the call and ends after the try/catch, so the captured output is
        // consumed whether or not the call throws a runtime_error.
        testing::internal::CaptureStdout();
        try
        {
            call();
            // Reached only if the call returns normally, which is itself a failure.
            ADD_FAILURE() << "no error for: " << text;
        }
        catch (const std::runtime_error& e)
        {
            // A substring match, so the thrown message may carry more context around the expected
            // text.
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        testing::internal::GetCapturedStdout();
    }

    traffic_test::Test_World world;
    std::unique_ptr<Network_Implementation> network;
    std::filesystem::path historical_path = temporary_file("network_graphs_history", "-Result.h5");
};
} // namespace

TEST_F(Network_Graphs, StaticRoadGraphHasAnEdgePerRoadLinkAndAConnectionPerOutboundTurn)
{
    // One thread and no connected-vehicle switching: one routable network and no CV copies.
    network->_construct_routable_networks(threads(1));
    ASSERT_EQ(network->routable_networks.size(), 1u);
    EXPECT_TRUE(network->cv_routable_networks.empty());
    // Graph ids are static members: the static graph is 0, and without time-dependent routing no
    // time-dependent graph id is assigned.
    EXPECT_EQ(Routable_Network_Implementation::_static_network_graph_id, 0u);
    EXPECT_EQ(Routable_Network_Implementation::_time_dep_network_graph_id,
              Routable_Network_Implementation::NO_GRAPH);
    const auto& pool = *network->routable_networks[0]->_graph_pool;
    ASSERT_EQ(pool._graphs.size(), 1u);
    // 12 grid segments, each a link in two directions, give 24 edges.
    EXPECT_EQ(pool._graphs[0]->edge_count(), network->link_uids.size());
    EXPECT_EQ(network->link_uids.size(), 24u);

    for (const Link* l : network->links)
    {
        SCOPED_TRACE(testing::Message() << "link " << l->dbid << " dir " << l->direction);
        // In graph 0 an edge's id is the link's uuid.
        const auto* edge = pool.Get_Edge<static_attributes>({0, static_cast<uint64_t>(l->uuid)});
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->_time_cost, l->free_flow_cost);
        EXPECT_EQ(edge->_length, l->length);
        EXPECT_EQ(edge->_mode_mask, 128u);
        EXPECT_EQ(edge->_link_class_weight, expected_weight(*l));
        EXPECT_EQ(edge->_is_highway, l->dbid == 1);
        // Node columns lie 381 m apart: 1250 ft.
        EXPECT_EQ(edge->_x, 1250.0f * static_cast<float>((l->downstream_intersection->uuid - 1) % 3));
        EXPECT_EQ(edge->_y, 1250.0f * static_cast<float>((l->downstream_intersection->uuid - 1) / 3));
        // No search has run yet, so every edge is still unreached.
        EXPECT_EQ(edge->_cost_from_origin, UNREACHED_COST);

        std::vector<uint64_t> neighbours;
        // The visitor takes a non-const edge. Neighbours must come out in the same order as the
        // link's outbound turn movements, and every static turn penalty is 0.
        for_each_connection_group(*const_cast<static_attributes*>(edge),
                                  [&](auto& group)
                                  {
                                      for (const auto& entry : group)
                                      {
                                          neighbours.push_back(entry._neighbor->_edge_id);
                                          EXPECT_EQ(entry._attributes._turn_penalty, 0.0f);
                                      }
                                  });
        std::vector<uint64_t> outbound;
        for (const auto* movement : l->outbound_turn_movements)
            outbound.push_back(static_cast<uint64_t>(movement->outbound_link->uuid));
        EXPECT_EQ(neighbours, outbound);
        EXPECT_FALSE(neighbours.empty());
    }
}

TEST_F(Network_Graphs, EveryWorkerThreadGetsItsOwnLinkedCopy)
{
    Routable_Network_Settings settings = threads(4);
    // Connected-vehicle switching adds a second list of copies, one per thread: 8 routable
    // networks in all.
    settings.enroute_switching_use_cv_info = true;
    network->_construct_routable_networks(settings);
    ASSERT_EQ(network->routable_networks.size(), 4u);
    ASSERT_EQ(network->cv_routable_networks.size(), 4u);

    const uint32_t from = static_cast<uint32_t>(link(*network, 1, 0)->uuid);
    const uint32_t to = static_cast<uint32_t>(link(*network, 6, 0)->uuid);
    const Route reference = static_route(*network->routable_networks[0], from, to);
    ASSERT_LT(reference.result, FAILED_SEARCH_COST);
    // Each copy's graph memory block is collected, so that no two copies, across both lists, share
    // one.
    std::vector<const std::byte*> blocks;
    for (const auto& list : {network->routable_networks, network->cv_routable_networks})
        for (const Routable_Network_Implementation* copy : list)
        {
            const auto& graphs = copy->_graph_pool->_graphs;
            ASSERT_EQ(graphs.size(), 1u);
            EXPECT_EQ(graphs[0]->_graph_id, 0);
            const std::byte* block = graphs[0]->_graph_memory.get();
            for (const std::byte* other : blocks)
                EXPECT_NE(block, other);
            blocks.push_back(block);
            // Every neighbour lies in the copy's own block.
            for (size_t e = 0; e < graphs[0]->edge_count(); ++e)
                for_each_connection_group(
                    *static_cast<static_attributes*>(graphs[0]->edge_at(e)),
                    [&](auto& group)
                    {
                        for (const auto& entry : group)
                        {
                            const auto* neighbour = reinterpret_cast<const std::byte*>(entry._neighbor);
                            // A copy whose neighbour pointers still pointed into another copy's
                            // block would fail here, even if its routes came out equal.
                            EXPECT_TRUE(neighbour >= block && neighbour < block + graphs[0]->_graph_size);
                        }
                    });
            // Every copy, CV copies included, must reproduce copy 0's route exactly.
            EXPECT_EQ(static_route(*copy, from, to), reference);
        }

    // Set up again with one thread: the earlier networks are replaced.
    network->_construct_routable_networks(threads(1));
    EXPECT_EQ(network->routable_networks.size(), 1u);
    EXPECT_TRUE(network->cv_routable_networks.empty());
}

TEST_F(Network_Graphs, TimeDependentGraphPointsAtTheHistoricalColumns)
{
    Historical_File history = free_flow_history();
    // The file lists one turn fewer than the network: that turn has no column.
    history.turn_uids.pop_back();
    for (auto& row : history.turn_penalties)
        row.pop_back();
    history.write(historical_path);
    network->_construct_routable_networks(time_dependent(2));
    // With time-dependent routing the static graph keeps id 0 and the time-dependent graph gets id
    // 1.
    EXPECT_EQ(Routable_Network_Implementation::_static_network_graph_id, 0u);
    EXPECT_EQ(Routable_Network_Implementation::_time_dep_network_graph_id, 1u);

    // The historical tables are static members: the edges of both copies point into the same
    // arrays.
    const auto& table = Routable_Network_Implementation::_moe_data;
    const auto& turn_table = Routable_Network_Implementation::_turn_moe_data;
    EXPECT_EQ(table._num_records, 24);
    EXPECT_EQ(table._end_time, 86400);
    // One record per turn column, and the file has one column fewer than the network has turns.
    EXPECT_EQ(turn_table._num_records, static_cast<int32_t>(network->turn_uids.size() - 1));
    ASSERT_EQ(network->routable_networks.size(), 2u);
    for (const Routable_Network_Implementation* routable : network->routable_networks)
    {
        const auto& pool = *routable->_graph_pool;
        ASSERT_EQ(pool._graphs.size(), 2u);
        size_t column = 0, with_series = 0, without_series = 0;
        for (const Link* l : network->links)
        {
            const auto* edge = pool.Get_Edge<time_dependent_attributes>({1, static_cast<uint64_t>(l->uuid)});
            ASSERT_NE(edge, nullptr);
            // Edges of the time-dependent graph carry mode mask 0, unlike the static edges.
            EXPECT_EQ(edge->_mode_mask, 0u);
            // The k-th link in list order has its series at entry k of the link table.
            EXPECT_EQ(edge->_ttime_series, table._data.data() + column++);
            for_each_connection_group(*const_cast<time_dependent_attributes*>(edge),
                                      [&](auto& group)
                                      {
                                          for (const auto& entry : group)
                                              ++(entry._attributes._turn_penalty_series ? with_series
                                                                                        : without_series);
                                      });
        }
        // Turns with a column get a penalty series; the turn dropped from the file has none, so
        // exactly one connection in the network has no series.
        EXPECT_EQ(with_series, network->turn_uids.size() - 1);
        EXPECT_EQ(without_series, 1u);
    }
}

TEST_F(Network_Graphs, TimeDependentRouteFollowsTheHistoricalTurnPenaltiesOfItsHour)
{
    // From link 1 (1 -> 2) to link 6 (8 -> 9). At 08:00 every turn into link 8 (2 -> 5) costs 10 minutes.
    const Link* up_the_middle = link(*network, 8, 0);
    Historical_File history = free_flow_history();
    // Turn columns follow the order of network->turn_movements, and row 8 holds the penalties for
    // 08:00.
    for (size_t t = 0; t < network->turn_movements.size(); ++t)
        if (network->turn_movements[t]->outbound_link == up_the_middle)
            history.turn_penalties[8][t] = 600.0f;
    history.write(historical_path);
    // One thread is enough, because only routes are checked here.
    network->_construct_routable_networks(time_dependent());

    const auto& routable = *network->routable_networks[0];
    const uint32_t from = static_cast<uint32_t>(link(*network, 1, 0)->uuid);
    const uint32_t to = static_cast<uint32_t>(link(*network, 6, 0)->uuid);
    const Route night = time_dependent_route(routable, from, to, 3 * 3600.0f);
    const Route morning = time_dependent_route(routable, from, to, 8 * 3600.0f);
    const Route free_flow = static_route(routable, from, to);
    ASSERT_LT(night.result, FAILED_SEARCH_COST);
    ASSERT_LT(morning.result, FAILED_SEARCH_COST);

    // Every link takes the same time c. At night the route turns up link 8 at node 2 as at free flow and
    // reaches link 6 after three links; in the morning it goes round by node 3 and 6: five links.
    const float c = up_the_middle->free_flow_cost;
    for (const Link* l : network->links)
        ASSERT_EQ(l->free_flow_cost, c);
    EXPECT_TRUE(uses(night, *up_the_middle));
    EXPECT_FALSE(uses(morning, *up_the_middle));
    EXPECT_EQ(edge_ids(night), edge_ids(free_flow));
    EXPECT_EQ(night.result, 3 * c);
    EXPECT_EQ(morning.result, 5 * c);
    // The 600 s penalties were written into the 08:00 row only, so a 09:00 departure sees zero
    // penalties again and takes the night route.
    EXPECT_EQ(time_dependent_route(routable, from, to, 9 * 3600.0f).path, night.path);
}

TEST_F(Network_Graphs, HistoricalTablesThatCannotBeIndexedStopTheRun)
{
    struct Case
    {
        const char* name;
        std::function<void(Historical_File&)> change;
        std::string message;
    };
    // Each case changes one thing in an otherwise valid free-flow history, and each must make
    // construction throw a runtime_error quoting its message.
    const Case cases[] = {
        {"time step 0", [](Historical_File& h) { h.timestep = 0; },
         "its time step is 0 s; it must be positive"},
        {"negative start", [](Historical_File& h) { h.start_time = -3600; },
         "its start time is -3600 s; time bins before the start of the day cannot be looked up"},
        {"a column more than links",
         [](Historical_File& h)
         {
             for (auto& row : h.link_times)
                 row.push_back(1.0f);
         },
         "link_moe/link_travel_time of \"" + historical_path.string() + "\" has 25 columns for 24 links"},
        {"a link fewer",
         [](Historical_File& h)
         {
             h.link_uids.pop_back();
             for (auto& row : h.link_times)
                 row.pop_back();
         },
         "There is a Link UID mismatch between MOE data size (23) and existing network (24)"},
        {"two links swapped", [](Historical_File& h) { std::swap(h.link_uids[0], h.link_uids[1]); },
         "There is a Link UID mismatch between MOE data and existing network"},
        {"a turn more than the network's",
         [](Historical_File& h)
         {
             // The extra uid matches no turn of the network.
             h.turn_uids.push_back(999);
             for (auto& row : h.turn_penalties)
                 row.push_back(0.0f);
         },
         "There is a Turn UID mismatch between MOE data size"},
        {"two turns swapped", [](Historical_File& h) { std::swap(h.turn_uids[0], h.turn_uids[1]); },
         "There is a Turn UID mismatch between MOE data and existing network"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Historical_File history = free_flow_history();
        test.change(history);
        // The file is rewritten for each case, so the cases do not add up.
        history.write(historical_path);
        expect_error_containing([&] { network->_construct_routable_networks(time_dependent()); },
                                test.message);
    }

    // Without a file on disk, construction fails at reading rather than at checking.
    std::filesystem::remove(historical_path);
    expect_error_containing([&] { network->_construct_routable_networks(time_dependent()); },
                            "Historical link and turn times could not be read from \"" +
                                historical_path.string() + "\"");

    Routable_Network_Settings unnamed = time_dependent();
    // An empty name is rejected before any file is read, with a message that names the scenario
    // key.
    unnamed.input_result_database_name.clear();
    expect_error_containing([&] { network->_construct_routable_networks(unnamed); },
                            "An exception occurred, check your logs: historical results database name is "
                            "required for time-dependent routing.  Use the "
                            "'historical_results_database_name' key in the scenario file.");
}
} // namespace velmora::test
