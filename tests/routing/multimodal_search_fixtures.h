#pragma once
// A small transit line for the multimodal search tests, built in code and routed through the multimodal path
// query:
//
//   road R (5 -> 0) --> walk W1 (0 -> 1) --> transit T1 (1 -> 2) --> walk W2 (2 -> 3)
//                                                    \--> transit T2 (2 -> 4)
//
// T1 is the only link of pattern 0 and T2 of pattern 1; both patterns' routes belong to agency 0. Trips are
// added by the tests, each pattern's in order of departure. The routing parameters are class-wide: the fixture
// keeps them and puts them back, and searches with the straight-line heuristic unless a test says otherwise.
// Tests may add, before the build, the bike path, the roads and the further transit links below.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Multimodal_A_Star.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "transit_agencies_operations/Transit_Agency_Implementation.h"
#include "transit_agencies_operations/Transit_Route_Implementation.h"

namespace velmora::test
{
using Routing_Components::Implementations::Routable_Network_Implementation;
using Routing_Components::Types::multimodal_attributes;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
using Link_Type = Link_Components::Types::Link_Type_Keys;

class Transit_Line
{
public:
    using Network = Network_Components::Implementations::Network_Implementation;
    using Link = Network::Link;
    using Agency = Transit_Agency_Components::Implementations::Transit_Agency_Implementation;
    using Route = Transit_Route_Components::Implementations::Transit_Route_Implementation;
    using Pattern = Transit_Pattern_Components::Implementations::Transit_Pattern_Implementation;
    using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;

    // What one query answers.
    struct Answer
    {
        float result = 0.0f;
        std::vector<uint32_t> origins, destinations;
        Multimodal_Path_Series series;
        std::deque<float> heuristics;
    };

    explicit Transit_Line(Link_Type first = Link_Components::Types::BUS,
                          Link_Type second = Link_Components::Types::BUS)
    {
        agency.index = 0;
        network.transit_agencies.push_back(&agency);
        transit_route.agency = &agency;
        for (int i = 0; i < 6; ++i)
            add_node();
        road = add_link(1, Link_Components::Types::ARTERIAL, 5, 0, 150.0f, 10.0f);
        w1 = add_link(2, Link_Components::Types::WALK, 0, 1, 100.0f, 72.0f);
        t1 = add_link(3, first, 1, 2, 2000.0f, 1.0f);
        w2 = add_link(4, Link_Components::Types::WALK, 2, 3, 100.0f, 72.0f);
        t2 = add_link(5, second, 2, 4, 2000.0f, 1.0f);
        connect(road, w1);
        connect(w1, t1);
        connect(t1, w2);
        connect(t1, t2);
        for (Link* link : {t1, t2})
            add_pattern(link);
        saved_parameters = Routable_Network_Implementation::_routing_model_parameters;
        parameters()._multimodal_dijkstra = false;
        context.network = &network;
    }
    ~Transit_Line()
    {
        Routable_Network_Implementation::_routing_model_parameters = saved_parameters;
        Routable_Network_Implementation::_clear_graph_ids();
    }
    Transit_Line(const Transit_Line&) = delete;
    Transit_Line& operator=(const Transit_Line&) = delete;

    static Routing_Model_Parameters& parameters() { return Routable_Network_Implementation::_routing_model_parameters; }

    // A trip of pattern 0 (T1) or 1 (T2) leaving its stop at `departure` with `load` on board and arriving at
    // the next stop at `arrival`.
    Trip& add_trip(size_t pattern, int32_t departure, int32_t arrival, float load = 0.0f, int32_t seated = 40,
                   int32_t standing = 10)
    {
        Trip& trip = trips.emplace_back();
        trip.index = static_cast<int32_t>(trips.size());
        trip.pattern = &patterns[pattern];
        trip.scheduled_departures = {departure, arrival};
        trip.scheduled_arrivals = {departure, arrival};
        trip.stop_values = {load, 0.0f};
        trip.seated_capacity = seated;
        trip.standing_capacity = standing;
        patterns[pattern].trips.push_back(&trip);
        return trip;
    }

    // A trip of a pattern with its clock time at each stop (departure and arrival alike), empty.
    Trip& add_run(size_t pattern, std::vector<int32_t> times)
    {
        Trip& trip = add_trip(pattern, times.at(0), times.at(1));
        trip.scheduled_departures = times;
        trip.scheduled_arrivals = times;
        trip.stop_values.assign(times.size(), 0.0f);
        return trip;
    }

    // Puts a transit link at a position of a pattern (its stop index).
    void place(Link* link, size_t pattern, int32_t position)
    {
        auto& attributes = network.multimodal_links.get_or_create(link->uuid);
        attributes.pattern = &patterns.at(pattern);
        attributes.pattern_index = position;
    }

    // Cycling: B0 (0 -> 1) beside W1 into T1's stop, and W1 -> B1 -> B2 -> W3 off the line, each bike link
    // 500 m and 100 s (B0 100 m and 20 s).
    void add_bike_path()
    {
        const size_t a = add_node(), b = add_node(), c = add_node();
        b0 = add_link(6, Link_Components::Types::BIKEWAY, 0, 1, 100.0f, 20.0f);
        b1 = add_link(7, Link_Components::Types::BIKEWAY, 1, a, 500.0f, 100.0f);
        b2 = add_link(8, Link_Components::Types::BIKEWAY, a, b, 500.0f, 100.0f);
        w3 = add_link(9, Link_Components::Types::WALK, b, c, 100.0f, 72.0f);
        connect(b0, t1);
        connect(w1, b1);
        connect(b1, b2);
        connect(b2, w3);
    }

    // A dock at the end of a bike link.
    void add_dock(const Link* bike, int32_t regular, int32_t charging)
    {
        network.multimodal_links.get_or_create(bike->uuid).dock_counts.fill({regular, charging});
    }

    // Roads of a mile (1609.344 m) and 60 s: R -> R2 driving on, and T1 -> R3 off the bus.
    void add_roads()
    {
        const size_t a = add_node(), b = add_node();
        r2 = add_link(10, Link_Components::Types::ARTERIAL, 0, a, 1609.344f, 60.0f);
        r3 = add_link(11, Link_Components::Types::ARTERIAL, 2, b, 1609.344f, 60.0f);
        connect(road, r2);
        connect(t1, r3);
    }

    // T2 -> T3 -> T4, two more bus links of agency 0, alone in patterns 2 and 3.
    void add_transit_chain()
    {
        const size_t a = add_node(), b = add_node();
        t3 = add_link(12, Link_Components::Types::BUS, 4, a, 2000.0f, 1.0f);
        t4 = add_link(13, Link_Components::Types::BUS, a, b, 2000.0f, 1.0f);
        connect(t2, t3);
        connect(t3, t4);
        add_pattern(t3);
        add_pattern(t4);
    }

    // A zone of an area type, next in the zone list.
    void add_zone(int32_t area_type)
    {
        auto* zone = network.create_zone();
        zone->tnc_wait_time = Zone_Components::Implementations::Zone_Implementation::tnc_wait_time_for(area_type);
        network.zones_by_index.push_back(zone);
    }

    // Boarding fares and transfer limits of agency 0.
    void set_fares(std::vector<float> fares, std::vector<float> limits)
    {
        for (float fare : fares)
            agency.boarding_fares.emplace_back(fare);
        for (float limit : limits)
            agency.transfer_durations.emplace_back(limit);
    }

    void build()
    {
        Routable_Network_Implementation::_clear_graph_ids();
        routable = std::make_unique<Routable_Network_Implementation>();
        routable->_graph_pool = std::make_unique<Graph_Pool_Implementation>();
        routable->_construct_multimodal_routable_network(network);
        routable->_graph_pool->Link_Graphs();
    }

    multimodal_attributes& edge(const Link* link) const
    {
        return *routable->_graph_pool->Get_Edge<multimodal_attributes>(
            {Routable_Network_Implementation::_multimodal_network_graph_id, static_cast<uint64_t>(link->uuid)});
    }

    static uint32_t id(const Link* link) { return static_cast<uint32_t>(link->uuid); }
    static std::vector<uint32_t> ids(const std::vector<Link*>& links)
    {
        std::vector<uint32_t> result;
        for (const Link* link : links)
            result.push_back(id(link));
        return result;
    }
    // The full length of each link: from its start, or up to its end.
    static std::vector<float> lengths(const std::vector<Link*>& links)
    {
        std::vector<float> result;
        for (const Link* link : links)
            result.push_back(link->length);
        return result;
    }

    Answer route(Mode mode, const std::vector<Link*>& origins, const std::vector<Link*>& destinations,
                 float start_time, bool unconstrained = false, bool zero_origin_cost = false) const
    {
        return route(mode, origins, lengths(origins), destinations, lengths(destinations), start_time, unconstrained,
                     zero_origin_cost);
    }
    Answer route(Mode mode, const std::vector<Link*>& origins, const std::vector<float>& origin_distances,
                 const std::vector<Link*>& destinations, const std::vector<float>& destination_distances,
                 float start_time, bool unconstrained = false, bool zero_origin_cost = false) const
    {
        Answer answer;
        answer.origins = ids(origins);
        answer.destinations = ids(destinations);
        answer.result = routable->_compute_multimodal_network_path(
            agent, answer.origins, origin_distances, answer.destinations, destination_distances, start_time,
            answer.series, answer.heuristics, mode, zero_origin_cost ? 1u : 0u, unconstrained, context, 0.0f);
        return answer;
    }

    // Every edge in its reset state, and with its link's full time and length.
    void expect_clean() const
    {
        for (const Link* link : network.links)
        {
            SCOPED_TRACE(testing::Message() << "link " << link->dbid);
            const multimodal_attributes& e = edge(link);
            EXPECT_EQ(e._cost_from_origin, UNREACHED_COST);
            EXPECT_EQ(e._estimated_cost_origin_destination, UNREACHED_COST);
            EXPECT_EQ(e._came_from, nullptr);
            EXPECT_EQ(e._touched, 0);
            EXPECT_EQ(e._closed, 0);
            EXPECT_EQ(e._in_open_set, 0);
            EXPECT_EQ(e._time_cost, link->free_flow_cost);
            EXPECT_EQ(e._length, link->length);
        }
    }

    traffic_test::Test_World world;
    Network network;
    Agency agency;
    Route transit_route;
    std::deque<Pattern> patterns;
    std::deque<Trip> trips;
    std::vector<Network::Intersection*> nodes;
    Link* road = nullptr;
    Link* w1 = nullptr;
    Link* t1 = nullptr;
    Link* w2 = nullptr;
    Link* t2 = nullptr;
    Link* b0 = nullptr; // the bike path's links
    Link* b1 = nullptr;
    Link* b2 = nullptr;
    Link* w3 = nullptr;
    Link* r2 = nullptr; // the roads'
    Link* r3 = nullptr;
    Link* t3 = nullptr; // the transit chain's
    Link* t4 = nullptr;
    Routable_Agent_Implementation agent;
    Multimodal_Search_Context context;
    std::unique_ptr<Routable_Network_Implementation> routable;

private:
    // A node 100 m east of the last one.
    size_t add_node()
    {
        auto* node = network.create_intersection();
        node->uuid = static_cast<int>(nodes.size()) + 1;
        node->x = 100.0f * static_cast<float>(nodes.size());
        nodes.push_back(node);
        return nodes.size() - 1;
    }

    void add_pattern(Link* link)
    {
        Pattern& pattern = patterns.emplace_back();
        pattern.route = &transit_route;
        pattern.links = {link};
        place(link, patterns.size() - 1, 0);
    }

    Link* add_link(int id, Link_Type type, size_t from, size_t to, float length, float time)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->length = length;
        link->free_flow_travel_time = time;
        link->free_flow_cost = time;
        link->upstream_intersection = nodes[from];
        link->downstream_intersection = nodes[to];
        network._add_link(link);
        return link;
    }

    void connect(Link* from, Link* to)
    {
        auto* movement = network.create_turn_movement();
        movement->uuid = from->dbid * 10 + to->dbid;
        movement->inbound_link = from;
        movement->outbound_link = to;
        from->all_outbound_turn_movements.push_back(movement);
    }

    Routing_Model_Parameters saved_parameters;
};
} // namespace velmora::test
