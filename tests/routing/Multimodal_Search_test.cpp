// The multimodal search through its path query: the series of a found path, the mode and cost rules that decide
// it, the fares added to it, and the graph left clean after every search.
#include <cfloat>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "multimodal_search_fixtures.h"
#include "routing/Transit_Fares.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace velmora::test
{
namespace
{
namespace Modes = Vehicle_Components::Types;
namespace Types = Link_Components::Types;
using Answer = Transit_Line::Answer;
using Link_Member = Transit_Line::Link* Transit_Line::*;

std::vector<uint64_t> edge_ids(const Answer& answer)
{
    std::vector<uint64_t> ids;
    for (const global_edge_id& id : answer.series.path)
        ids.push_back(id.edge_id);
    return ids;
}

template <class T> std::vector<T> values(const std::deque<T>& series) { return {series.begin(), series.end()}; }
} // namespace

// A walk of 72 s to the stop at 552 s, 48 s of waiting for the bus of 600 s, 300 s on board, and half of the last
// walk link (36 s) to the destination point. A road origin is offered too: it costs more than the walk origin.
TEST(MultimodalSearch, CorridorQueryGivesTheSeriesAndLeavesTheGraphClean)
{
    Transit_Line line;
    line.set_fares({2.0f, 0.5f}, {0.0f, 3600.0f});
    Transit_Line::Trip& bus = line.add_trip(0, 600, 900);
    line.build();

    const Answer found = line.route(Modes::BUS, {line.road, line.w1}, {150.0f, 100.0f}, {line.w2}, {50.0f}, 480.9f);
    EXPECT_EQ(found.result, 420.0f);
    EXPECT_EQ(found.origins, std::vector<uint32_t>{Transit_Line::id(line.w1)});
    EXPECT_EQ(found.destinations, std::vector<uint32_t>{Transit_Line::id(line.w2)});
    const auto& s = found.series;
    EXPECT_EQ(edge_ids(found), (std::vector<uint64_t>{Transit_Line::id(line.w1), Transit_Line::id(line.t1),
                                                     Transit_Line::id(line.w2)}));
    for (const global_edge_id& id : s.path)
        EXPECT_EQ(id.graph_id, Routable_Network_Implementation::_multimodal_network_graph_id);
    EXPECT_EQ(values(s.out_status), (std::vector<int32_t>{2, 5, 2}));
    EXPECT_EQ(values(s.out_type), (std::vector<Link_Type>{Types::WALK, Types::BUS, Types::WALK}));
    EXPECT_EQ(values(s.out_trip), (std::vector<Transit_Line::Trip*>{nullptr, &bus, nullptr}));
    EXPECT_EQ(values(s.out_seq), (std::vector<int32_t>{-1, 1, -1}));
    EXPECT_EQ(values(s.out_time), (std::vector<float>{72.0f, 420.0f, 456.0f}));
    // The departure counts in whole seconds.
    EXPECT_EQ(values(s.out_arr_time), (std::vector<float>{552.0f, 900.0f, 936.0f}));
    EXPECT_EQ(values(s.out_walk_time), (std::vector<float>{72.0f, 72.0f, 108.0f}));
    EXPECT_EQ(values(s.out_bus_wait_time), (std::vector<float>{0.0f, 48.0f, 48.0f}));
    EXPECT_EQ(values(s.out_bus_ivt_time), (std::vector<float>{0.0f, 300.0f, 300.0f}));
    EXPECT_EQ(values(s.out_wait_count), (std::vector<int32_t>{0, 1, 1}));
    // Walk weight 3 over 72 s; wait weight 3 over 48 s and 300 s in the bus; walk weight 3 over 36 s.
    EXPECT_EQ(values(s.out_cost), (std::vector<float>{216.0f, 660.0f, 768.0f}));
    EXPECT_EQ(values(s.out_monetary_cost), (std::vector<float>{0.0f, 2.0f, 2.0f}));
    for (const auto* zeros : {&s.out_rail_wait_time, &s.out_rail_ivt_time, &s.out_car_time, &s.out_bike_time,
                              &s.out_transfer_pen, &s.out_standing_pen, &s.out_capacity_pen, &s.out_tnc_wait})
        EXPECT_EQ(values(*zeros), std::vector<float>(3, 0.0f));
    EXPECT_EQ(values(s.out_tnc_leg), std::vector<int32_t>(3, 0));
    EXPECT_EQ(found.heuristics.size(), 3u);
    line.expect_clean();

    // The bus has left: no route, and the lists keep their first candidates.
    const Answer missed = line.route(Modes::BUS, {line.road, line.w1}, {150.0f, 100.0f}, {line.w2}, {50.0f}, 700.0f);
    EXPECT_EQ(missed.result, FLT_MAX);
    EXPECT_EQ(missed.origins, std::vector<uint32_t>{Transit_Line::id(line.road)});
    EXPECT_EQ(missed.destinations, std::vector<uint32_t>{Transit_Line::id(line.w2)});
    EXPECT_TRUE(missed.series.path.empty());
    EXPECT_TRUE(missed.series.out_cost.empty());
    EXPECT_TRUE(missed.series.out_monetary_cost.empty());
    EXPECT_TRUE(missed.heuristics.empty());
    line.expect_clean();
}

struct Rule_Case
{
    const char* name;
    Link_Type first, second; // types of T1 and T2
    std::function<void(Transit_Line&)> setup;
    Mode mode;
    float start_time;
    std::vector<Link_Member> origins, destinations;
    bool unconstrained;
    // Checks the route found; null: no route.
    std::function<void(const Transit_Line&, const Answer&)> check;
};

void PrintTo(const Rule_Case& c, std::ostream* out) { *out << c.name; }

// Walk weight 2 (the rail set) over 72 s, rail wait weight 2 over 28 s, the period's in-vehicle weight over 1000 s.
std::function<void(const Transit_Line&, const Answer&)> rail_weight(float weight)
{
    return [weight](const Transit_Line&, const Answer& a) {
        EXPECT_EQ(a.series.out_rail_wait_time[1], 28.0f);
        EXPECT_EQ(a.series.out_rail_ivt_time[1], 1000.0f);
        EXPECT_FLOAT_EQ(a.series.out_cost[1], 2.0f * 28.0f + 144.0f + weight * 1000.0f);
    };
}

// The trip boarded at T1 and the crowding and standing penalties paid there.
std::function<void(const Transit_Line&, const Answer&)> boarded(size_t trip, float crowding, float standing)
{
    return [=](const Transit_Line& line, const Answer& a) {
        EXPECT_EQ(a.series.out_trip[1], &line.trips[trip]);
        EXPECT_FLOAT_EQ(a.series.out_capacity_pen[1], crowding);
        EXPECT_FLOAT_EQ(a.series.out_standing_pen[1], standing);
    };
}

std::function<void(const Transit_Line&, const Answer&)> money(std::vector<float> expected)
{
    return [expected](const Transit_Line&, const Answer& a) {
        EXPECT_EQ(values(a.series.out_monetary_cost), expected);
    };
}

void add_trips(Transit_Line& line, std::vector<std::pair<int32_t, int32_t>> first, std::vector<std::pair<int32_t, int32_t>> second)
{
    for (const auto& [departure, arrival] : first)
        line.add_trip(0, departure, arrival);
    for (const auto& [departure, arrival] : second)
        line.add_trip(1, departure, arrival);
}

TEST(MultimodalSearch, ModeCostAndFareRules)
{
    const auto params = [](std::function<void(Routing_Model_Parameters&)> change) {
        return [change](Transit_Line& line) {
            change(Transit_Line::parameters());
            add_trips(line, {{72, 372}}, {});
        };
    };
    // Loads at T1 of the first of two trips (40 seated, 10 standing), with capacityBeta 0.8 and capacityAlpha 2.
    const auto crowded = [](float load) {
        return [load](Transit_Line& line) {
            Transit_Line::parameters()._capacityBeta = 0.8f;
            Transit_Line::parameters()._capacityAlpha = 2.0f;
            line.add_trip(0, 100, 400, load, 40, 10);
            line.add_trip(0, 200, 500, 0.0f, 40, 10);
        };
    };
    const float rho = (45.0f - 0.8f * 50.0f) / 45.0f;
    const auto drive = [](float seconds) { return [seconds](Transit_Line& line) { line.road->free_flow_cost = seconds; }; };
    // waitThreshold 600; the walk reaches T1 at 72 s and the first bus arrives at T2's stop at 372 s.
    const auto waits = [](std::vector<std::pair<int32_t, int32_t>> first, std::vector<std::pair<int32_t, int32_t>> second) {
        return [first, second](Transit_Line& line) {
            Transit_Line::parameters().waitThreshold = 600.0f;
            add_trips(line, first, second);
        };
    };
    // Fares [2.0, 0.5] with transfer limits [0, 3600]; the first bus leaves at 72 s.
    const auto fares = [](std::vector<std::pair<int32_t, int32_t>> second) {
        return [second](Transit_Line& line) {
            line.set_fares({2.0f, 0.5f}, {0.0f, 3600.0f});
            add_trips(line, {{72, 372}}, second);
        };
    };
    // Lower bounds towards T1 from the zones 0 and 1; W1 lies in zone 0, T1 in zone 1.
    const auto tables = [](std::vector<float> table) {
        return [table](Transit_Line& line) {
            Transit_Line::parameters()._multimodal_dijkstra = true;
            line.w1->zone_index = 0;
            line.t1->zone_index = 1;
            line.t1->heuristic_cost_by_zone = table;
            add_trips(line, {{72, 372}}, {});
        };
    };
    const auto heuristics = [](std::vector<float> expected) {
        return [expected](const Transit_Line&, const Answer& a) { EXPECT_EQ(values(a.heuristics), expected); };
    };
    const auto rail = Types::RAIL;
    const auto bus = Types::BUS;
    const Rule_Case cases[] = {
        {"rail in-vehicle weight of the morning peak at 23400 s", rail, bus,
         [](Transit_Line& l) { add_trips(l, {{23500, 24500}}, {}); }, Modes::RAIL, 23400.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, rail_weight(0.7f)},
        {"off-peak rail in-vehicle weight at 34201 s", rail, bus,
         [](Transit_Line& l) { add_trips(l, {{34301, 35301}}, {}); }, Modes::RAIL, 34201.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, rail_weight(0.8f)},
        {"rail in-vehicle weight of the evening peak at 66600 s", rail, bus,
         [](Transit_Line& l) { add_trips(l, {{66700, 67700}}, {}); }, Modes::RAIL, 66600.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, rail_weight(0.6f)},
        {"scanThreshold 1 fails at the first pop", bus, bus, params([](auto& p) { p._scanThreshold = 1.0f; }),
         Modes::WALK, 0.0f, {&Transit_Line::w1}, {&Transit_Line::w1}, true, nullptr},
        {"scanThreshold 2 lets the same one-edge search through", bus, bus,
         params([](auto& p) { p._scanThreshold = 2.0f; }), Modes::WALK, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::w1}, false, [](const Transit_Line&, const Answer& a) { EXPECT_EQ(a.result, 72.0f); }},
        {"load 30 boards without crowding or standing", bus, bus, crowded(30.0f), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t1}, false, boarded(0, 0.0f, 0.0f)},
        {"load 45 boards crowded and standing", bus, bus, crowded(45.0f), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, boarded(0, std::exp(2.0f * rho) / (1.0f - rho), 0.5f * 300.0f)},
        {"load 50 is full: the next trip is boarded", bus, bus, crowded(50.0f), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t1}, false, boarded(1, 0.0f, 0.0f)},
        {"PARK_AND_RIDE does not walk after 180 s of driving", bus, bus, drive(180.0f), Modes::PARK_AND_RIDE, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::w1}, false, nullptr},
        {"PARK_AND_RIDE walks after 181 s of driving", bus, bus, drive(181.0f), Modes::PARK_AND_RIDE, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::w1}, false,
         [](const Transit_Line&, const Answer& a) { EXPECT_EQ(values(a.series.out_car_time), (std::vector<float>{181.0f, 181.0f})); }},
        {"waitThreshold 600: a first boarding may wait 900 s", bus, bus, waits({{972, 1272}}, {}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t1}, false,
         [](const Transit_Line&, const Answer& a) { EXPECT_EQ(a.series.out_bus_wait_time[1], 900.0f); }},
        {"waitThreshold 600: a first boarding may not wait 1300 s", bus, bus, waits({{1372, 1672}}, {}), Modes::BUS,
         0.0f, {&Transit_Line::w1}, {&Transit_Line::t1}, false, nullptr},
        {"waitThreshold 600: a transfer may not wait 900 s", bus, bus, waits({{72, 372}}, {{1272, 1572}}), Modes::BUS,
         0.0f, {&Transit_Line::w1}, {&Transit_Line::t2}, false, nullptr},
        {"waitThreshold 600: a transfer may wait 500 s", bus, bus, waits({{72, 372}}, {{872, 1172}}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t2}, false,
         [](const Transit_Line&, const Answer& a) {
             EXPECT_EQ(values(a.series.out_bus_wait_time), (std::vector<float>{0.0f, 0.0f, 500.0f}));
             EXPECT_EQ(a.series.out_transfer_pen[2], Transit_Line::parameters().transferPenalty);
         }},
        {"one boarding of fares [2.0, 0.5] pays 2.0", bus, bus, fares({}), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, true, money({0.0f, 2.0f})},
        {"a transfer 1800 s after the first boarding pays 0.5", bus, bus, fares({{1872, 2172}}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t2}, true, money({0.0f, 2.0f, 2.5f})},
        {"a transfer 4000 s after the first boarding starts a new ticket", bus, bus, fares({{4072, 4372}}),
         Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t2}, true, money({0.0f, 2.0f, 4.0f})},
        {"zone tables give the heuristic", bus, bus, tables({5.0f, 7.0f}), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, heuristics({5.0f, 7.0f})},
        {"an empty zone table is a missing lower bound", bus, bus, tables({}), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, heuristics({UNREACHED_COST, UNREACHED_COST})},
    };
    for (const Rule_Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c));
        Transit_Line line(c.first, c.second);
        c.setup(line);
        line.build();
        std::vector<Transit_Line::Link*> origins, destinations;
        for (Link_Member member : c.origins)
            origins.push_back(line.*member);
        for (Link_Member member : c.destinations)
            destinations.push_back(line.*member);
        const Answer answer = line.route(c.mode, origins, destinations, c.start_time, c.unconstrained);
        if (c.check)
        {
            ASSERT_NE(answer.result, FLT_MAX);
            ASSERT_FALSE(answer.series.path.empty());
            c.check(line, answer);
        }
        else
        {
            EXPECT_EQ(answer.result, FLT_MAX);
            EXPECT_TRUE(answer.series.path.empty());
        }
        line.expect_clean();
    }
}

// A road origin under TNC_AND_RIDE starts a ride-hailing leg: twice the zone's area-type wait, weighted, and the
// ride's time at tncWeight; the fare is money, not cost.
TEST(MultimodalSearch, RideHailingOriginWaitsTwiceTheZoneTime)
{
    Transit_Line line;
    auto* zone = line.network.create_zone();
    zone->tnc_wait_time = Zone_Components::Implementations::Zone_Implementation::tnc_wait_time_for(1);
    line.network.zones_by_index.push_back(zone);
    line.road->zone_index = 0;
    line.build();
    const Answer a = line.route(Modes::TNC_AND_RIDE, {line.road}, {line.road}, 0.0f);
    ASSERT_EQ(a.series.path.size(), 1u);
    EXPECT_EQ(a.series.out_tnc_wait[0], 240.0f);
    EXPECT_EQ(a.series.out_tnc_leg[0], 1);
    EXPECT_EQ(a.series.out_cost[0], 240.0f * 3.0f + 5.0f * 10.0f);
    EXPECT_FLOAT_EQ(a.series.out_monetary_cost[0], 0.0f + 2.25f * 150.0f * 125.0f / 201168.0f + 0.33f * 10.0f / 60.0f);
    line.expect_clean();
}

// Destination edges are shortened to the destination point during a search and always given back whole.
TEST(MultimodalSearch, DestinationEdgesAreShortenedSafely)
{
    struct Case
    {
        const char* name;
        std::function<void(Transit_Line&)> change; // before the build
        std::vector<float> origin_distances;
        std::vector<Link_Member> destinations;
        std::vector<float> destination_distances;
        float last_time; // of the path; 0: the query throws std::out_of_range
    };
    const Case cases[] = {
        {"a short destination distance list changes no edge", nullptr, {100.0f},
         {&Transit_Line::w2, &Transit_Line::t1}, {50.0f}, 0.0f},
        {"a short origin distance list changes no edge", nullptr, {}, {&Transit_Line::w2}, {50.0f}, 0.0f},
        {"a destination link of length 0 keeps its time", [](Transit_Line& l) { l.w2->length = 0.0f; }, {100.0f},
         {&Transit_Line::w2}, {0.0f}, 420.0f + 72.0f},
        {"an origin link of length 0 counts whole", [](Transit_Line& l) { l.w1->length = 0.0f; }, {0.0f},
         {&Transit_Line::w2}, {50.0f}, 420.0f + 36.0f},
        {"a destination listed twice takes its last distance and is given back whole", nullptr, {100.0f},
         {&Transit_Line::w2, &Transit_Line::w2}, {50.0f, 25.0f}, 420.0f + 18.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transit_Line line;
        line.add_trip(0, 600, 900);
        if (c.change)
            c.change(line);
        line.build();
        std::vector<Transit_Line::Link*> destinations;
        for (Link_Member member : c.destinations)
            destinations.push_back(line.*member);
        if (c.last_time == 0.0f)
        {
            EXPECT_THROW(line.route(Modes::BUS, {line.w1}, c.origin_distances, destinations,
                                    c.destination_distances, 480.0f),
                         std::out_of_range);
        }
        else
        {
            const Answer a =
                line.route(Modes::BUS, {line.w1}, c.origin_distances, destinations, c.destination_distances, 480.0f);
            ASSERT_EQ(a.series.path.size(), 3u);
            EXPECT_EQ(a.result, 420.0f);
            EXPECT_EQ(a.series.out_time.back(), c.last_time);
        }
        line.expect_clean();
    }
}

// The fare pass over hand-labelled paths W1, T1, T2[, W2] where T1 and T2 ride one trip of ten stops.
TEST(MultimodalSearch, FaresOfAPath)
{
    struct Case
    {
        const char* name;
        bool zone_fares;
        int32_t t2_stop_sequence; // T1 is at stop sequence 6 (stop index 5)
        std::vector<Link_Member> path;
        std::vector<float> money;
    };
    const std::vector<Link_Member> walk_ride_walk{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2,
                                                  &Transit_Line::w2};
    const Case cases[] = {
        {"consecutive stops of one trip are one ride", false, 7, walk_ride_walk, {0.0f, 2.0f, 2.0f, 2.0f}},
        {"a jump from stop 5 to stop 7 of one trip is a new ride", false, 8, walk_ride_walk, {0.0f, 2.0f, 2.5f, 2.5f}},
        {"a ride begun on the first edge pays but leaves no fare state", false, 8,
         {&Transit_Line::t1, &Transit_Line::t2}, {2.0f, 4.0f}},
        {"a zone-fare ride pays on its last edge when a walk follows", true, 7, walk_ride_walk,
         {0.0f, 0.0f, 3.0f, 3.0f}},
        {"a zone-fare ride ending on the path's last edge pays nothing", true, 7,
         {&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transit_Line line;
        if (c.zone_fares)
        {
            line.agency.zone_based = true;
            line.agency.zone_fares = matrix<units::currency::dollar_t>(3, 3);
            line.agency.zone_fares(1, 2) = units::currency::dollar_t(3.0f);
        }
        else
        {
            line.set_fares({2.0f, 0.5f}, {0.0f, 3600.0f});
        }
        Transit_Line::Trip& trip = line.add_trip(0, 0, 100);
        trip.scheduled_departures = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
        line.build();
        multimodal_attributes& t1 = line.edge(line.t1);
        multimodal_attributes& t2 = line.edge(line.t2);
        t1._transit_trip = t2._transit_trip = &trip;
        t1._stop_sequence = 6;
        t2._stop_sequence = c.t2_stop_sequence;
        // The zones of the stops the two edges leave.
        t1._fare_zone = 1;
        t2._fare_zone = 2;

        std::vector<multimodal_attributes*> path;
        for (Link_Member member : c.path)
            path.push_back(&line.edge(line.*member));
        std::deque<float> money(path.size(), 0.0f);
        add_transit_fares(path, money);
        EXPECT_EQ(values(money), c.money);
    }
}
} // namespace velmora::test
