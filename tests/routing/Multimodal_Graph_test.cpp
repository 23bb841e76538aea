// The multimodal routing graph: one edge per link of every kind with its outbound multimodal movements, the
// lower-bound costs and walk and drive starting values it writes on the links, and its per-thread copies.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/data_path.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "multimodal_copy_checks.h"
#include "network_fixtures.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"

namespace velmora::test
{
namespace
{
using Routing_Components::Types::multimodal_attributes;
using Link = Network_Implementation::Link;
using Link_Type = Link_Components::Types::Link_Type_Keys;
using Agency = Transit_Agency_Components::Implementations::Transit_Agency_Implementation;
using Fare_Zone = Transit_Agency_Components::Implementations::Transit_Zone_Implementation;
using Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
namespace Types = Link_Components::Types;

// These weights make the expected lower bounds easy to trace: walk link 2 has a free-flow time of
// 60 s, so its weighted cost is 60 × 2 = 120.
constexpr float walk_weight = 2.0f;
constexpr float bike_weight = 1.5f;
constexpr float ivt_weight = 1.25f;

// Nodes 381 m apart on a line (1250 ft); the stops 2 to 4 lie in fare zones 2, 0 and 1 of the second agency.
// Link 1 (node 1 -> 2, a freeway) leaves through three multimodal movements, to links 5, 2 and 3 in that
// order. Links 5 and 6 are the two links of pattern 100, whose trips run them in 60 or 90 s, and 150 or 200 s;
// link 7 is the only link of pattern 200, which has no trips, and link 8 is a transit link of no pattern.
class Multimodal_Network
{
public:
    // With with_agencies false, the network gets no agencies, fare zones or node zones, so every
    // edge's fare vectors stay empty and its fare zone stays -1.
    explicit Multimodal_Network(bool with_agencies = true)
    {
        if (with_agencies)
        {
            for (int32_t i = 0; i < 2; ++i)
            {
                // The network keeps raw pointers to these agencies, so they live in a deque:
                // emplace_back there never moves elements that already exist.
                agencies.emplace_back().index = i;
                network.transit_agencies.push_back(&agencies.back());
            }
            for (int32_t i = 0; i < 3; ++i)
            {
                // Three zones with indices 0 to 2, all owned by the second agency (index 1).
                fare_zones.emplace_back().index = i;
                fare_zones.back().agency = &agencies[1];
            }
        }
        for (int i = 0; i < 5; ++i)
        {
            auto* node = network.create_intersection();
            node->uuid = i + 1;
            // Nodes lie 381 m apart on a line. The tests expect edge coordinates of 1250 × (uuid −
            // 1) and 2500, so node 3 at x = 762 m gives an edge _x of 2500.
            node->x = 381.0f * static_cast<float>(i);
            node->y = 762.0f;
            nodes.push_back(node);
        }
        if (with_agencies)
        {
            // The tests expect each edge to carry the zone of its link's upstream node: links 4
            // and 5 leave node 2 (zone 2), link 6 leaves node 3 (zone 0), and link 7 leaves node 4
            // (zone 1).
            nodes[1]->fare_zone = &fare_zones[2];
            nodes[2]->fare_zone = &fare_zones[0];
            nodes[3]->fare_zone = &fare_zones[1];
        }
        // The arguments are database id, type, upstream and downstream node positions, length in
        // metres and free-flow time in seconds.
        add_link(1, Types::FREEWAY, 0, 1, 1000.0f, 30.0f);
        add_link(2, Types::WALK, 0, 1, 75.0f, 60.0f);
        add_link(3, Types::BIKEWAY, 0, 1, 500.0f, 100.0f);
        add_link(4, Types::ARTERIAL, 1, 0, 381.0f, 20.0f);
        // 2235.2 m at 50 mph is 100 s. That bound is above link 5's fastest run of 60 s, so the
        // expected cost uses 100; link 6's fastest run of 150 s is above it, so its cost uses 150.
        add_link(5, Types::BUS, 1, 2, 2235.2f, 1.0f);
        add_link(6, Types::BUS, 2, 3, 2235.2f, 1.0f);
        add_link(7, Types::RAIL, 3, 4, 100.0f, 1.0f);
        add_link(8, Types::LIGHT_RAIL, 4, 3, 100.0f, 1.0f);
        // The three tolls differ so that each can be matched to its own edge field (_toll,
        // _toll_mdt, _toll_hdt).
        links[0]->link_toll = 1.0f;
        links[0]->link_toll_md_truck = 2.0f;
        links[0]->link_toll_hd_truck = 3.0f;
        links[0]->free_flow_cost = 32.0f; // the travel time a run prepares can differ from the free-flow time
        // The targets are not in id order, so the neighbour check can tell list order from id
        // order. These movements get uuids 10, 11 and 12.
        for (int to : {5, 2, 3})
            connect(1, to);
        // This is the fourth movement (uuid 13), so the fixture has four connections, the entry
        // count the rank test expects.
        connect(2, 4);

        Pattern& served = patterns.emplace_back();
        served.links = {links[4], links[5]};
        // Each trip lists one arrival per stop of the pattern: three stops for two links. A link's
        // run time is the gap between two neighbouring arrivals, e.g. the second trip takes 1060 −
        // 1000 = 60 s on link 5.
        for (const std::vector<int32_t>& arrivals : {std::vector<int32_t>{0, 90, 290}, {1000, 1060, 1210}})
        {
            Trip& trip = trips.emplace_back();
            trip.pattern = &served;
            trip.scheduled_arrivals = arrivals;
            served.trips.push_back(&trip);
        }
        Pattern& unserved = patterns.emplace_back();
        unserved.links = {links[6]};
        // Every link of a pattern gets multimodal attributes pointing at the pattern, with the
        // link's position in it. Link 8 belongs to no pattern, so it gets no attributes.
        for (Pattern& pattern : patterns)
        {
            network.transit_patterns.push_back(&pattern);
            for (size_t i = 0; i < pattern.links.size(); ++i)
            {
                auto& attributes = network.multimodal_links.get_or_create(pattern.links[i]->uuid);
                attributes.pattern = &pattern;
                attributes.pattern_index = static_cast<int32_t>(i);
            }
        }
    }

    // Sets free_flow_cost equal to the free-flow time. Only link 1 overrides it afterwards, to
    // check that edges read the cost and not the time.
    Link* add_link(int id, Link_Type type, size_t from, size_t to, float length, float free_flow_time)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->direction = 0;
        link->link_type = type;
        link->length = length;
        link->free_flow_travel_time = free_flow_time;
        link->free_flow_cost = free_flow_time;
        link->upstream_intersection = nodes[from];
        link->downstream_intersection = nodes[to];
        network._add_link(link);
        links.push_back(link);
        return link;
    }

    // A multimodal movement from link `from` to link `to` (database ids), with the next movement id.
    void connect(int from, int to)
    {
        auto* movement = network.create_turn_movement();
        // Ids start at 10 and follow creation order, so movements[1] is the link 1 → link 2
        // movement (uuid 11).
        movement->uuid = static_cast<int32_t>(movements.size()) + 10;
        movement->inbound_link = links[from - 1];
        movement->outbound_link = links[to - 1];
        links[from - 1]->all_outbound_turn_movements.push_back(movement);
        movements.push_back(movement);
    }

    // The containers below are deques because the network and the patterns hold pointers into
    // them.
    Network_Implementation network;
    std::deque<Agency> agencies;
    std::deque<Fare_Zone> fare_zones;
    std::deque<Pattern> patterns;
    std::deque<Trip> trips;
    std::vector<Network_Implementation::Intersection*> nodes;
    // Code indexes this as links[id - 1] throughout.
    std::vector<Link*> links; // position = database id - 1
    std::vector<Network_Implementation::Movement*> movements;
};

// Routing parameters and historical tables are class-wide: each test sets its own and leaves them as found.
class Multimodal_Graph : public testing::Test
{
protected:
    // Clearing the graph ids lets each build give the multimodal graph id 0, which the tests check
    // and use as _graphs[0].
    void SetUp() override
    {
        Routable_Network_Implementation::_clear_graph_ids();
        auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
        parameters._walkWeight = walk_weight;
        parameters._bikeWeight = bike_weight;
        parameters._ivtWeight = ivt_weight;
    }
    // Restores the shared parameters and empties the static historical tables and id maps that one
    // test fills, so later tests see none of it.
    void TearDown() override
    {
        Routable_Network_Implementation::_routing_model_parameters = saved_parameters;
        Routable_Network_Implementation::_moe_data._data.clear();
        Routable_Network_Implementation::_turn_moe_data._data.clear();
        Routable_Network_Implementation::_link_id_to_moe_data.clear();
        Routable_Network_Implementation::_turn_id_to_moe_data.clear();
        Routable_Network_Implementation::_clear_graph_ids();
    }

    // The graph must be constructed before Link_Graphs is called; the connection groups and ranks
    // that the tests read are used only after this order has run.
    static std::unique_ptr<Routable_Network_Implementation> build(Network_Implementation& network)
    {
        auto routable = std::make_unique<Routable_Network_Implementation>();
        routable->_graph_pool = std::make_unique<Graph_Pool_Implementation>();
        routable->_construct_multimodal_routable_network(network);
        routable->_graph_pool->Link_Graphs();
        return routable;
    }

    // Looks an edge up by the multimodal graph id and the link's uuid, which is also the edge id.
    static multimodal_attributes* edge_of(const Routable_Network_Implementation& routable, const Link& link)
    {
        return routable._graph_pool->Get_Edge<multimodal_attributes>(
            {Routable_Network_Implementation::_multimodal_network_graph_id, static_cast<uint64_t>(link.uuid)});
    }

    // This copy is taken when the fixture object is built, before SetUp changes the weights, so
    // TearDown puts back the values from before the test.
    velmora::Routing_Model_Parameters saved_parameters = Routable_Network_Implementation::_routing_model_parameters;
    traffic_test::Test_World world;
};

// One expected row per link: its weighted lower bound, walk length and drive time on the link, and
// the fare zone on its edge.
struct Link_Case
{
    int link;                 // database id
    float mm_weighted_cost;
    float walk_length;
    float drive_time;
    int32_t fare_zone;
};

// Traces print only the link id, not every float.
void PrintTo(const Link_Case& c, std::ostream* out) { *out << "link " << c.link; }
} // namespace

TEST_F(Multimodal_Graph, EveryLinkBecomesAnEdgeWithItsLowerBoundAndStartingValues)
{
    Multimodal_Network fixture;
    const auto routable = build(fixture.network);
    // This holds only because SetUp cleared the ids.
    EXPECT_EQ(Routable_Network_Implementation::_multimodal_network_graph_id, 0u);
    const Graph_Implementation& graph = *routable->_graph_pool->_graphs[0];
    EXPECT_EQ(graph.edge_type(), typeid(multimodal_attributes));
    ASSERT_EQ(graph.edge_count(), fixture.links.size());

    // Links that do not fit a mode get UNREACHED_COST. Transit links without a bound keep
    // UNREACHED_COST × ivt_weight, so that value is the product itself.
    const Link_Case cases[] = {
        {1, UNREACHED_COST, UNREACHED_COST, 30.0f, -1},              // road: free-flow time, not the travel time
        {2, 60.0f * walk_weight, 75.0f, UNREACHED_COST, -1},         // walk
        {3, 100.0f * bike_weight, 500.0f, UNREACHED_COST, -1},       // bike
        {4, UNREACHED_COST, UNREACHED_COST, 20.0f, 2},               // road leaving the stop in fare zone 2
        {5, 100.0f * ivt_weight, UNREACHED_COST, UNREACHED_COST, 2}, // fastest run 60 s, 50 mph bound 100 s
        {6, 150.0f * ivt_weight, UNREACHED_COST, UNREACHED_COST, 0}, // fastest run 150 s
        {7, UNREACHED_COST * ivt_weight, UNREACHED_COST, UNREACHED_COST, 1}, // pattern without trips
        {8, UNREACHED_COST * ivt_weight, UNREACHED_COST, UNREACHED_COST, -1}, // no pattern
    };
    for (const Link_Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c));
        const Link& link = *fixture.links[c.link - 1];
        EXPECT_EQ(link._mm_weighted_cost, c.mm_weighted_cost);
        EXPECT_EQ(link._walk_length, c.walk_length);
        EXPECT_EQ(link._drive_time, c.drive_time);
        // No link starts near transit or parking in this build, so both values stay unreached.
        EXPECT_EQ(link._walk_distance_to_transit, UNREACHED_COST);
        EXPECT_EQ(link._drive_time_to_parking, UNREACHED_COST);

        const multimodal_attributes* edge = edge_of(*routable, link);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->_edge_id, static_cast<uint64_t>(link.uuid));
        EXPECT_EQ(edge->_link, &link);
        EXPECT_EQ(edge->_fare_zone, c.fare_zone);
        // For example, link 5 ends at node 3, so its edge _x is 1250 × 2 = 2500.
        EXPECT_EQ(edge->_x, 1250.0f * static_cast<float>(link.downstream_intersection->uuid - 1));
        EXPECT_EQ(edge->_y, 2500.0f);
        EXPECT_EQ(edge->_time_cost, link.free_flow_cost);
        EXPECT_EQ(edge->_length, link.length);
        EXPECT_EQ(edge->_is_highway, link.link_type == Types::FREEWAY);
        EXPECT_EQ(edge->_link_class_weight, 0.0f);
        EXPECT_EQ(edge->_mode_mask, 0u);
        EXPECT_EQ(edge->_cost_from_origin, UNREACHED_COST);
        EXPECT_EQ(edge->_estimated_cost_origin_destination, UNREACHED_COST);
        EXPECT_EQ(edge->_ttime_series, nullptr);
        EXPECT_EQ(edge->_stop_sequence, 0);
        EXPECT_EQ(edge->_transit_trip, nullptr);
        // Each vector has one slot per agency (two here). Boardings and ticket start times begin
        // at 0, and boarding zones begin at -1.
        EXPECT_EQ(*edge->_agency_boardings, std::vector<int32_t>(2, 0));
        EXPECT_EQ(*edge->_agency_ticket_start_time, std::vector<float>(2, 0.0f));
        EXPECT_EQ(*edge->_agency_boarding_zone, std::vector<int32_t>(2, -1));
    }
    const auto* freeway = edge_of(*routable, *fixture.links[0]);
    EXPECT_EQ(freeway->_toll, 1.0f);
    EXPECT_EQ(freeway->_toll_mdt, 2.0f);
    EXPECT_EQ(freeway->_toll_hdt, 3.0f);
    // Each edge owns its fare state.
    EXPECT_NE(freeway->_agency_boardings, edge_of(*routable, *fixture.links[1])->_agency_boardings);
}

TEST_F(Multimodal_Graph, OutboundMovementsBecomeOneGroupInListOrderWithTheirHistoricalColumns)
{
    Multimodal_Network fixture;
    // Link 1 and the second movement (1 -> 2) have columns 1 of their tables; the other movements have none.
    Routable_Network_Implementation::_moe_data._data.assign(4, 0.0f);
    // Two tables of four floats each. Mapping an id to 1 makes that object's series start at the
    // second element.
    Routable_Network_Implementation::_turn_moe_data._data.assign(4, 0.0f);
    Routable_Network_Implementation::_link_id_to_moe_data[static_cast<uint32_t>(fixture.links[0]->uuid)] = 1;
    // movements[1] is the link 1 → link 2 movement (uuid 11).
    Routable_Network_Implementation::_turn_id_to_moe_data[static_cast<uint32_t>(fixture.movements[1]->uuid)] = 1;
    const auto routable = build(fixture.network);
    EXPECT_EQ(multimodal_attributes::_moe_data, &Routable_Network_Implementation::_moe_data);
    EXPECT_EQ(Routing_Components::Types::multimodal_to_multimodal::_turn_moe_data,
              &Routable_Network_Implementation::_turn_moe_data);

    // Expected series pointers: the table's start plus the mapped column.
    const float* link_column = Routable_Network_Implementation::_moe_data._data.data() + 1;
    const float* turn_column = Routable_Network_Implementation::_turn_moe_data._data.data() + 1;
    multimodal_attributes* freeway = edge_of(*routable, *fixture.links[0]);
    EXPECT_EQ(freeway->_ttime_series, link_column);

    std::vector<const A_Star_Edge_Implementation*> neighbours;
    std::vector<const float*> series;
    size_t groups = 0;
    // The callback runs once for each connection group of the edge; the count shows all outbound
    // movements fall into a single group.
    for_each_connection_group(*freeway,
                              [&](auto& group)
                              {
                                  ++groups;
                                  for (const auto& entry : group)
                                  {
                                      neighbours.push_back(entry._neighbor);
                                      series.push_back(entry._attributes._turn_penalty_series);
                                      EXPECT_EQ(entry._attributes._turn_cost, 0.0f);
                                      EXPECT_EQ(entry._attributes._turn_penalty, 0.0f);
                                      EXPECT_EQ(entry._attributes._extra_cost, 0.0f);
                                  }
                              });
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(neighbours, (std::vector<const A_Star_Edge_Implementation*>{
                              edge_of(*routable, *fixture.links[4]), edge_of(*routable, *fixture.links[1]),
                              edge_of(*routable, *fixture.links[2])}));
    // Only the movement mapped at 272 gets a turn series; the others have a null pointer.
    EXPECT_EQ(series, (std::vector<const float*>{nullptr, turn_column, nullptr}));

    // A link without outbound multimodal movements has one empty group.
    multimodal_attributes* dead_end = edge_of(*routable, *fixture.links[7]);
    // Link 8 has no outbound movements, yet it still has one group, with zero neighbours.
    size_t dead_end_groups = 0;
    for_each_connection_group(*dead_end,
                              [&](auto& group)
                              {
                                  ++dead_end_groups;
                                  EXPECT_EQ(group._num_neighbors, 0u);
                              });
    EXPECT_EQ(dead_end_groups, 1u);
}

// The search reads an edge's rank from its record and each neighbour's from the connection entry; both are the
// block order of the shared index, on the graph and on its copy.
TEST_F(Multimodal_Graph, RecordsAndEntriesCarryTheBlockRanks)
{
    // The copy is checked the same way, to show it keeps the ranks of the original.
    Multimodal_Network fixture;
    const auto routable = build(fixture.network);
    const auto copy = routable->_create_routable_network_copy();
    for (const auto* network : {routable.get(), copy.get()})
    {
        const Graph_Implementation& graph =
            *network->_graph_pool->graph(Routable_Network_Implementation::_multimodal_network_graph_id);
        const Graph_Edge_Index& index = *graph._edge_index;
        ASSERT_EQ(graph.edge_count(), fixture.links.size());
        size_t entries = 0;
        // The loop walks the graph in rank order; _position_of_rank gives each rank's storage
        // position, and _rank_of_position maps a position back to its rank.
        for (uint32_t rank = 0; rank < graph.edge_count(); ++rank)
        {
            auto& edge = static_cast<multimodal_attributes&>(*graph.edge_at(index._position_of_rank[rank]));
            EXPECT_EQ(edge._rank, rank);
            for_each_connection_group(edge,
                                      [&](auto& group)
                                      {
                                          for (const auto& entry : group)
                                          {
                                              ++entries;
                                              // The rank stored in an entry must equal the index's
                                              // rank for the neighbour's position, or the search
                                              // would read a stale rank.
                                              EXPECT_EQ(entry._attributes._neighbor_rank,
                                                        index._rank_of_position[entry._neighbor->_graph_position])
                                                  << "edge " << edge._edge_id;
                                          }
                                      });
        }
        // Each of the four movements must appear as exactly one entry.
        EXPECT_EQ(entries, fixture.movements.size());
    }
}

TEST_F(Multimodal_Graph, WithoutAgenciesEveryEdgeHasThreeEmptyFareVectors)
{
    // Even with no agencies, all three fare vectors must exist (non-null) and be empty.
    Multimodal_Network fixture(false);
    const auto routable = build(fixture.network);
    for (const Link* link : fixture.links)
    {
        const multimodal_attributes* edge = edge_of(*routable, *link);
        ASSERT_NE(edge, nullptr);
        ASSERT_NE(edge->_agency_boardings, nullptr);
        ASSERT_NE(edge->_agency_ticket_start_time, nullptr);
        ASSERT_NE(edge->_agency_boarding_zone, nullptr);
        EXPECT_TRUE(edge->_agency_boardings->empty());
        EXPECT_TRUE(edge->_agency_ticket_start_time->empty());
        EXPECT_TRUE(edge->_agency_boarding_zone->empty());
        EXPECT_EQ(edge->_fare_zone, -1);
    }
}

TEST_F(Multimodal_Graph, BrokenNetworksStopTheBuild)
{
    struct Case
    {
        const char* name;
        std::function<void(Multimodal_Network&)> change;
        // Only an out_of_range error is matched by an empty message. A runtime_error must contain
        // the listed text.
        std::string message; // empty: the out-of-range error of a timetable lookup
    };
    // The cases: a link type out of range, a trip with too few arrivals for link 6's lookup, and a
    // link listed twice in the network's link list.
    const Case cases[] = {
        {"link type above MONO_RAIL",
         [](Multimodal_Network& n) { n.links[3]->link_type = static_cast<Link_Type>(Types::MONO_RAIL + 1); },
         "Link type must match either drive, walk, bike, or transit!"},
        {"trip without the arrival at the link's next stop",
         [](Multimodal_Network& n) { n.trips[1].scheduled_arrivals.pop_back(); }, ""},
        {"two links with one internal id",
         [](Multimodal_Network& n) { n.network.links.push_back(n.links[2]); }, "Duplicate Edge Added: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Multimodal_Network fixture;
        c.change(fixture);
        // Captures the build's console output for each case so it does not reach the test log.
        testing::internal::CaptureStdout();
        try
        {
            // Any exception type other than the two caught below escapes and fails the test.
            build(fixture.network);
            ADD_FAILURE() << "the build went through";
        }
        catch (const std::out_of_range&)
        {
            EXPECT_TRUE(c.message.empty());
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_FALSE(c.message.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Ends the capture before the next case starts its own; the text is thrown away.
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(Multimodal_Graph, EveryWorkerThreadGetsItsOwnCopyOfTheMultimodalGraph)
{
    Multimodal_Network fixture;
    // Four worker threads, each of which should get its own multimodal graph.
    Routable_Network_Settings settings = threads(4);
    settings.multimodal_routing = true;
    fixture.network._construct_routable_networks(settings);
    // Here the static graph is expected to take id 0.
    EXPECT_EQ(Routable_Network_Implementation::_static_network_graph_id, 0u);
    // The helper gets the thread count, the expected connection count and link 5 to check the
    // copies.
    expect_separate_multimodal_copies(fixture.network, 4, fixture.movements.size(), *fixture.links[4]);
}

// Build time and per-thread bytes of the multimodal graph of a real network; its links are all road links.
TEST_F(Multimodal_Graph, RealNetworkBuildTimeAndCopyBytes)
{
    const auto folder = std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / "chicago-sketch";
    ASSERT_TRUE(velmora::test::data_found(folder));
    // This loads a real network from the shared data folder; the test stops with an assertion
    // failure when the folder is not found.
    auto network = load_network(tntp_supply_network(read_tntp_network(folder), 0.3048), "multimodal_chicago");
    auto routable = std::make_unique<Routable_Network_Implementation>();
    routable->_graph_pool = std::make_unique<Graph_Pool_Implementation>();
    // built − start times only the construction. copied − built covers both Link_Graphs and the
    // per-thread copy.
    const auto start = std::chrono::steady_clock::now();
    routable->_construct_multimodal_routable_network(*network);
    const auto built = std::chrono::steady_clock::now();
    routable->_graph_pool->Link_Graphs();
    const auto copy = routable->_create_routable_network_copy();
    const auto copied = std::chrono::steady_clock::now();

    // Reads the copy's graph, so the counts printed are those of the copy.
    const Graph_Implementation& graph = *copy->_graph_pool->_graphs[0];
    ASSERT_EQ(graph.edge_count(), network->links.size());
    size_t movements = 0;
    // Counts the outbound movements of all links, the connections the graph should hold.
    for (const Link* link : network->links)
        movements += link->all_outbound_turn_movements.size();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::cout << "chicago-sketch: " << graph.edge_count() << " edges, " << movements << " connections; build "
              << ms(built - start) << " ms, copy " << ms(copied - built) << " ms, "
              << routable->_graph_pool->copy_bytes() << " bytes per thread copy" << std::endl;
}
} // namespace velmora::test
