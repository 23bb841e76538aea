// The multimodal search through its path query: the series of a found path, the mode and cost rules that decide
// it, the fares added to it, and the graph left clean after every search.
#include <algorithm>
#include <array>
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

using Check = std::function<void(const Transit_Line&, const Answer&)>;

// The path a rule gives, by links, with its cumulative cost (s), time (s) and money.
struct Route
{
    std::vector<Link_Member> path;
    std::vector<float> cost, time, money;
};

// Each element within a millionth of its expected value (the rules' arithmetic is single precision).
void expect_series(const std::deque<float>& actual, const std::vector<float>& expected, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::fabs(expected[i]))) << "at " << i;
}

// The route found is `expected`, and `more` holds of it.
Check route_is(Route expected, Check more = nullptr)
{
    return [expected, more](const Transit_Line& line, const Answer& a) {
        std::vector<uint64_t> path;
        for (Link_Member member : expected.path)
            path.push_back(Transit_Line::id(line.*member));
        EXPECT_EQ(edge_ids(a), path);
        expect_series(a.series.out_cost, expected.cost, "cost");
        expect_series(a.series.out_time, expected.time, "time");
        expect_series(a.series.out_monetary_cost, expected.money, "money");
        if (more)
            more(line, a);
    };
}

// Builds the case's line, routes it and checks the answer (no route when the case has no check).
void run_rule_case(const Rule_Case& c, bool zero_origin_cost = false)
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
    const Answer answer =
        line.route(c.mode, origins, destinations, c.start_time, c.unconstrained, zero_origin_cost);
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

void add_trips(Transit_Line& line, std::vector<std::pair<int32_t, int32_t>> first, std::vector<std::pair<int32_t, int32_t>> second)
{
    for (const auto& [departure, arrival] : first)
        line.add_trip(0, departure, arrival);
    for (const auto& [departure, arrival] : second)
        line.add_trip(1, departure, arrival);
}

// The transit chain with a bus at each link's stop 400 s after the one before: T1 at 72 s to T4 at 1272 s,
// 300 s each.
void add_chain_trips(Transit_Line& line)
{
    line.add_transit_chain();
    for (size_t pattern = 0; pattern < 4; ++pattern)
    {
        const auto departure = static_cast<int32_t>(72 + 400 * pattern);
        line.add_trip(pattern, departure, departure + 300);
    }
}

// The walk to the chain and its four rides, each 300 s after a wait of 100 s (none for the first).
std::vector<Link_Member> chain_path()
{
    return {&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2, &Transit_Line::t3, &Transit_Line::t4};
}
std::vector<float> chain_times() { return {72.0f, 372.0f, 772.0f, 1172.0f, 1572.0f}; }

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
        run_rule_case(c);
}

// The zone lower bounds are those of each search's own destination, also when the searches before it on the
// thread met the same zones with another destination.
TEST(MultimodalSearch, ZoneHeuristicFollowsEachSearchsDestination)
{
    Transit_Line line;
    Transit_Line::parameters()._multimodal_dijkstra = true;
    line.w1->zone_index = 0;
    line.t1->zone_index = 1;
    line.w2->zone_index = 2;
    line.t1->heuristic_cost_by_zone = {5.0f, 7.0f, 0.0f};
    line.w2->heuristic_cost_by_zone = {11.0f, 13.0f, 17.0f};
    line.add_trip(0, 72, 372);
    line.build();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const Answer to_t1 = line.route(Modes::BUS, {line.w1}, {line.t1}, 0.0f);
        EXPECT_EQ(values(to_t1.heuristics), (std::vector<float>{5.0f, 7.0f}));
        const Answer to_w2 = line.route(Modes::BUS, {line.w1}, {line.w2}, 0.0f);
        EXPECT_EQ(values(to_w2.heuristics), (std::vector<float>{11.0f, 13.0f, 17.0f}));
    }
    line.expect_clean();
}

// A road origin under TNC_AND_RIDE starts a ride-hailing leg: twice the zone's area-type wait, weighted, and the
// ride's time at tncWeight; the fare is money, not cost.
TEST(MultimodalSearch, RideHailingOriginWaitsTwiceTheZoneTime)
{
    Transit_Line line;
    line.add_zone(1);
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

// Cycling on the bike path: B1 and B2 take 100 s each at bike weight 3, the walk links 72 s at walk weight 3.
// Micromobility rides dockless (-2) or docked (-3); a docked vehicle is taken and left only at docks.
TEST(MultimodalSearch, BikeAndMicromobilityMoves)
{
    const auto bus = Types::BUS;
    // The bike path, with docks at the ends of the listed bike links, and a bus at T1's stop at 72 s.
    const auto path = [](std::vector<std::pair<Link_Member, std::pair<int32_t, int32_t>>> docks) {
        return [docks](Transit_Line& line) {
            line.add_bike_path();
            for (const auto& [link, counts] : docks)
                line.add_dock(line.*link, counts.first, counts.second);
            add_trips(line, {{72, 372}}, {});
        };
    };
    const auto legs = [](std::vector<int32_t> codes, std::vector<int32_t> sequences) {
        return [codes, sequences](const Transit_Line&, const Answer& a) {
            EXPECT_EQ(values(a.series.out_status), codes);
            EXPECT_EQ(values(a.series.out_seq), sequences);
        };
    };
    // bikeSpeed 1: the maximum bike time is the threshold itself, plus half the bike origin's 100 s.
    const auto bike_limit = [](float threshold) {
        return [threshold](Transit_Line& line) {
            line.add_bike_path();
            Transit_Line::parameters().bikeSpeed = 1.0f;
            Transit_Line::parameters().bikeThreshold = threshold;
        };
    };
    const std::vector<Link_Member> walk_bike_walk{&Transit_Line::w1, &Transit_Line::b1, &Transit_Line::b2,
                                                  &Transit_Line::w3};
    const Route walk_ride_walk{walk_bike_walk, {216.0f, 516.0f, 816.0f, 1032.0f}, {72.0f, 172.0f, 272.0f, 344.0f},
                               {0.0f, 0.0f, 0.0f, 0.0f}};
    const Rule_Case cases[] = {
        {"BIKE cycles on from a walk origin", bus, bus, path({}), Modes::BIKE, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::b2}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::b1, &Transit_Line::b2},
                   {216.0f, 516.0f, 816.0f},
                   {72.0f, 172.0f, 272.0f},
                   {0.0f, 0.0f, 0.0f}},
                  [](const Transit_Line&, const Answer& a) {
                      EXPECT_EQ(values(a.series.out_status), (std::vector<int32_t>{2, 10, 10}));
                      EXPECT_EQ(values(a.series.out_seq), (std::vector<int32_t>{-1, -1, -1}));
                      EXPECT_EQ(values(a.series.out_bike_time), (std::vector<float>{0.0f, 100.0f, 200.0f}));
                      EXPECT_EQ(values(a.series.out_walk_time), (std::vector<float>{72.0f, 72.0f, 72.0f}));
                  })},
        {"BIKE does not walk off the bike path", bus, bus, path({}), Modes::BIKE, 0.0f, {&Transit_Line::b1},
         {&Transit_Line::w3}, false, nullptr},
        {"MICROM_NODOCK rides dockless and walks on anywhere", bus, bus, path({}), Modes::MICROM_NODOCK, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::w3}, false,
         route_is(walk_ride_walk, legs({2, 11, 11, 2}, {-1, -2, -2, -1}))},
        {"MICROM takes no vehicle where there is no dock", bus, bus, path({{&Transit_Line::b2, {2, 0}}}),
         Modes::MICROM, 0.0f, {&Transit_Line::w1}, {&Transit_Line::w3}, false, nullptr},
        {"MICROM takes a docked vehicle at a dock and leaves it at one", bus, bus,
         path({{&Transit_Line::b1, {2, 0}}, {&Transit_Line::b2, {1, 0}}}), Modes::MICROM, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::w3}, false, route_is(walk_ride_walk, legs({2, 12, 12, 2}, {-1, -3, -3, -1}))},
        {"charging docks are docks", bus, bus, path({{&Transit_Line::b1, {0, 1}}, {&Transit_Line::b2, {0, 3}}}),
         Modes::MICROM, 0.0f, {&Transit_Line::w1}, {&Transit_Line::w3}, false,
         route_is(walk_ride_walk, legs({2, 12, 12, 2}, {-1, -3, -3, -1}))},
        {"MICROM does not leave a docked vehicle where there is no dock", bus, bus,
         path({{&Transit_Line::b1, {2, 0}}}), Modes::MICROM, 0.0f, {&Transit_Line::w1}, {&Transit_Line::w3}, false,
         nullptr},
        {"MICROM_AND_TRANSIT does not board from a docked vehicle", bus, bus, path({{&Transit_Line::b0, {2, 0}}}),
         Modes::MICROM_AND_TRANSIT, 0.0f, {&Transit_Line::b0}, {&Transit_Line::t1}, false, nullptr},
        // 20 s at bike weight 3, 52 s waiting at wait weight 3, 300 s in the bus.
        {"MICROM_NODOCK_AND_TRANSIT boards from a dockless vehicle", bus, bus, path({}),
         Modes::MICROM_NODOCK_AND_TRANSIT, 0.0f, {&Transit_Line::b0}, {&Transit_Line::t1}, false,
         route_is({{&Transit_Line::b0, &Transit_Line::t1}, {60.0f, 516.0f}, {20.0f, 372.0f}, {0.0f, 0.0f}},
                  legs({11, 5}, {-2, 1}))},
        {"a bike move reaching the maximum bike time is made", bus, bus, bike_limit(150.0f), Modes::BIKE, 0.0f,
         {&Transit_Line::b1}, {&Transit_Line::b2}, false,
         route_is({{&Transit_Line::b1, &Transit_Line::b2}, {300.0f, 600.0f}, {100.0f, 200.0f}, {0.0f, 0.0f}})},
        {"a bike move beyond the maximum bike time is not", bus, bus, bike_limit(149.0f), Modes::BIKE, 0.0f,
         {&Transit_Line::b1}, {&Transit_Line::b2}, false, nullptr},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// A destination reached on a docked vehicle (stop sequence -3) does not end the search; the edge is expanded
// like any other.
TEST(MultimodalSearch, DockedVehicleDestinationIsRefused)
{
    const auto bus = Types::BUS;
    const auto docks = [](Transit_Line& line) {
        line.add_bike_path();
        line.add_dock(line.b1, 2, 0);
        line.add_dock(line.b2, 2, 0);
    };
    const Rule_Case cases[] = {
        {"MICROM ending on a bike link finds no route", bus, bus, docks, Modes::MICROM, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::b2}, false, nullptr},
        {"a MICROM bike origin is no destination", bus, bus, docks, Modes::MICROM, 0.0f, {&Transit_Line::b1},
         {&Transit_Line::b1}, false, nullptr},
        {"MICROM_NODOCK may end on a bike link", bus, bus, docks, Modes::MICROM_NODOCK, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::b2}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::b1, &Transit_Line::b2},
                   {216.0f, 516.0f, 816.0f},
                   {72.0f, 172.0f, 272.0f},
                   {0.0f, 0.0f, 0.0f}})},
        {"MICROM goes on past the refused destination to the next", bus, bus, docks, Modes::MICROM, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::b2, &Transit_Line::w3}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::b1, &Transit_Line::b2, &Transit_Line::w3},
                   {216.0f, 516.0f, 816.0f, 1032.0f},
                   {72.0f, 172.0f, 272.0f, 344.0f},
                   {0.0f, 0.0f, 0.0f, 0.0f}},
                  [](const Transit_Line& line, const Answer& a) {
                      EXPECT_EQ(a.destinations, std::vector<uint32_t>{Transit_Line::id(line.w3)});
                  })},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// Driving on from the road origin R (10 s at car weight 15) onto R2, a mile long and 60 s, with tolls 1.5
// (ordinary), 4 (medium trucks) and 9 (heavy trucks): money = miles x cost per mile + toll, weighed at the value
// of time (18 per hour, so 200 s per unit of money).
TEST(MultimodalSearch, CarMoveMoney)
{
    const auto bus = Types::BUS;
    // The roads, the agent's running cost per mile and the direct time estimate (s).
    const auto roads = [](float cost_per_mile, float direct_time) {
        return [cost_per_mile, direct_time](Transit_Line& line) {
            line.add_roads();
            line.r2->link_toll = 1.5f;
            line.r2->link_toll_md_truck = 4.0f;
            line.r2->link_toll_hd_truck = 9.0f;
            line.road->link_toll_md_truck = 5.0f;
            line.agent._cost_per_mile = cost_per_mile;
            line.context.skim_travel_time = [direct_time](const auto&, const auto&, float) { return direct_time; };
        };
    };
    const std::vector<Link_Member> drive{&Transit_Line::road, &Transit_Line::r2};
    const auto car_time = [](const Transit_Line&, const Answer& a) {
        expect_series(a.series.out_car_time, {10.0f, 70.0f}, "car time");
    };
    const Rule_Case cases[] = {
        {"SOV pays the running cost of the mile and the ordinary toll", bus, bus, roads(0.2f, 1.0f), Modes::SOV,
         0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false,
         route_is({drive, {150.0f, 150.0f + 900.0f + 1.7f * 200.0f}, {10.0f, 70.0f}, {0.0f, 1.7f}}, car_time)},
        {"no running cost: the toll alone", bus, bus, roads(0.0f, 1.0f), Modes::SOV, 0.0f, {&Transit_Line::road},
         {&Transit_Line::r2}, false,
         route_is({drive, {150.0f, 150.0f + 900.0f + 1.5f * 200.0f}, {10.0f, 70.0f}, {0.0f, 1.5f}})},
        {"PARK_AND_RIDE drives up to half the direct time", bus, bus, roads(0.2f, 140.0f), Modes::PARK_AND_RIDE,
         0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false,
         route_is({drive, {150.0f, 150.0f + 900.0f + 1.7f * 200.0f}, {10.0f, 70.0f}, {0.0f, 1.7f}})},
        {"PARK_AND_RIDE drives no further than half the direct time", bus, bus, roads(0.2f, 139.0f),
         Modes::PARK_AND_RIDE, 0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        // A direct time that would let a drive-access trip drive on: only the mode stops the trucks.
        {"MD_TRUCK makes no car move", bus, bus, roads(0.2f, 1000.0f), Modes::MD_TRUCK, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        {"HD_TRUCK makes no car move", bus, bus, roads(0.2f, 1000.0f), Modes::HD_TRUCK, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        {"a truck's road origin pays the ordinary toll", bus, bus,
         [&roads](Transit_Line& line) {
             roads(0.2f, 1.0f)(line);
             line.road->link_toll = 2.0f;
         },
         Modes::MD_TRUCK, 0.0f, {&Transit_Line::road}, {&Transit_Line::road}, false,
         route_is({{&Transit_Line::road}, {150.0f + 2.0f * 200.0f}, {10.0f}, {2.0f}})},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// Ride-hailing under TNC_AND_RIDE, base fare 3, 2.25 per mile and 0.33 per minute: a mile of 60 s costs
// 2.58, and 516 s at the value of time. The road origin R starts a leg: twice the area-type wait of 120 s at
// wait weight 3 plus 10 s at tncWeight 5; W1 is walked at the rail walk weight 2.
TEST(MultimodalSearch, RideHailingMoves)
{
    const auto bus = Types::BUS;
    const float origin_money = 3.0f + 2.25f * 150.0f * 125.0f / 201168.0f + 0.33f * 10.0f / 60.0f;
    struct Service
    {
        std::vector<Link_Member> fmlm; // links with first/last-mile service
        float direct_time = 10000.0f;
        float count_threshold = 2.0f; // tncWaitCountThreshold
    };
    // The roads, zone 0 of area type 1 for every link, the bus at T1's stop at `departure`.
    const auto service = [](Service s, int32_t departure = 72) {
        return [s, departure](Transit_Line& line) {
            line.add_roads();
            line.add_zone(1);
            line.context.tncandride_base_fare = 3.0f;
            std::vector<const Transit_Line::Link*> served;
            for (Link_Member member : s.fmlm)
                served.push_back(line.*member);
            line.context.fmlm_available = [served](const auto& link) {
                return std::find(served.begin(), served.end(), &link) != served.end();
            };
            line.context.skim_travel_time = [s](const auto&, const auto&, float) { return s.direct_time; };
            Transit_Line::parameters()._tncWaitCountThreshold = s.count_threshold;
            Transit_Line::parameters()._fmlmMinDriveTimeSeconds = 5.0f;
            add_trips(line, {{departure, departure + 300}}, {});
        };
    };
    const auto legs = [](std::vector<int32_t> count, std::vector<float> wait, std::vector<float> transfer) {
        return [count, wait, transfer](const Transit_Line&, const Answer& a) {
            EXPECT_EQ(values(a.series.out_tnc_leg), count);
            EXPECT_EQ(values(a.series.out_tnc_wait), wait);
            EXPECT_EQ(values(a.series.out_transfer_pen), transfer);
        };
    };
    const Route drive_on{{&Transit_Line::road, &Transit_Line::r2},
                         {770.0f, 770.0f + 300.0f + 516.0f},
                         {10.0f, 70.0f},
                         {origin_money, origin_money + 2.58f}};
    // Off the bus: 300 s at tncWeight 5, the second vehicle's 900 s, 240 s of waiting at weight 3 and 5.58.
    const Route off_the_bus{{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::r3},
                            {144.0f, 444.0f, 444.0f + 300.0f + 900.0f + 720.0f + 5.58f * 200.0f},
                            {72.0f, 372.0f, 432.0f},
                            {0.0f, 0.0f, 5.58f}};
    const std::vector<Link_Member> r3{&Transit_Line::r3};
    const Rule_Case cases[] = {
        {"a leg driving on adds no wait, base fare or penalty", bus, bus, service({}), Modes::TNC_AND_RIDE, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::r2}, false,
         route_is(drive_on, legs({1, 1}, {240.0f, 240.0f}, {0.0f, 0.0f}))},
        {"a leg may drive fmlmProportion times the direct time", bus, bus, service({{}, 35.0f}),
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false, route_is(drive_on)},
        {"a leg drives no further than fmlmProportion times the direct time", bus, bus, service({{}, 34.9f}),
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        {"a leg off the bus waits, pays the base fare and the second vehicle's penalty", bus, bus, service({r3}),
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::w1}, {&Transit_Line::r3}, false,
         route_is(off_the_bus, legs({0, 0, 1}, {0.0f, 0.0f, 240.0f}, {0.0f, 0.0f, 900.0f}))},
        {"no leg where first/last-mile service is unavailable", bus, bus, service({}), Modes::TNC_AND_RIDE, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::r3}, false, nullptr},
        {"tncWaitCountThreshold 0 allows no new leg", bus, bus, service({r3, 10000.0f, 0.0f}), Modes::TNC_AND_RIDE,
         0.0f, {&Transit_Line::w1}, {&Transit_Line::r3}, false, nullptr},
        // Under tnc_feedback the wait at 5400 s is the larger series value at hour round(1.5) = 2, rounded:
        // 101 s.
        {"tnc_feedback takes the wait of the nearest hour", bus, bus,
         [&service, &r3](Transit_Line& line) {
             service({r3}, 5100)(line);
             line.context.tnc_feedback = true;
             auto& series = line.network.tnc_wait_series;
             series[0] = {std::vector<float>(24, 7.0f)};
             series[1] = {std::vector<float>(24, 0.0f)};
             series[0][0][2] = 100.5f;
             line.context.tnc_wait_series = &series;
         },
         Modes::TNC_AND_RIDE, 5028.0f, {&Transit_Line::w1}, {&Transit_Line::r3}, false,
         route_is({off_the_bus.path,
                   {144.0f, 444.0f, 444.0f + 300.0f + 900.0f + 303.0f + 5.58f * 200.0f},
                   {72.0f, 372.0f, 432.0f},
                   {0.0f, 0.0f, 5.58f}},
                  legs({0, 0, 1}, {0.0f, 0.0f, 101.0f}, {0.0f, 0.0f, 900.0f}))},
        // R's leg (10 s of driving, over fmlmMinDriveTimeSeconds 5) walks to the bus at 100 s, whose boarding
        // is the second vehicle (900 s); the leg after it is the third (1800 s).
        {"tncWaitCountThreshold 2 allows a second leg", bus, bus,
         service({{&Transit_Line::road, &Transit_Line::r3}}, 100), Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::road},
         {&Transit_Line::r3}, false,
         route_is({{&Transit_Line::road, &Transit_Line::w1, &Transit_Line::t1, &Transit_Line::r3},
                   {770.0f, 914.0f, 2168.0f, 2168.0f + 300.0f + 1800.0f + 720.0f + 5.58f * 200.0f},
                   {10.0f, 82.0f, 400.0f, 460.0f},
                   {origin_money, origin_money, origin_money, origin_money + 5.58f}},
                  legs({1, 1, 1, 2}, {240.0f, 240.0f, 240.0f, 480.0f}, {0.0f, 0.0f, 900.0f, 2700.0f}))},
        {"tncWaitCountThreshold 1 allows no second leg", bus, bus,
         service({{&Transit_Line::road, &Transit_Line::r3}, 10000.0f, 1.0f}, 100), Modes::TNC_AND_RIDE, 0.0f,
         {&Transit_Line::road}, {&Transit_Line::r3}, false, nullptr},
        // Outside the zones no operator serves: a leg neither starts at such an origin nor off such a link,
        // whatever the wait weight.
        {"no leg from an origin in no zone", bus, bus,
         [&service](Transit_Line& line) {
             service({})(line);
             line.road->zone_index = -1;
         },
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        {"no leg from an origin in no zone at wait weight 0", bus, bus,
         [&service](Transit_Line& line) {
             service({})(line);
             line.road->zone_index = -1;
             Transit_Line::parameters()._waitWeight = 0.0f;
         },
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::road}, {&Transit_Line::r2}, false, nullptr},
        {"no leg off a bus link in no zone", bus, bus,
         [&service, &r3](Transit_Line& line) {
             service({r3})(line);
             line.t1->zone_index = -1;
         },
         Modes::TNC_AND_RIDE, 0.0f, {&Transit_Line::w1}, {&Transit_Line::r3}, false, nullptr},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// One trip over T1 and T2 placed in one pattern: riding on to the next stop is no boarding; the same trip two
// stops on is refused, and no later trip of the pattern is looked at.
TEST(MultimodalSearch, SameTripOnlyFromTheStopBefore)
{
    const auto bus = Types::BUS;
    const auto one_pattern = [](int32_t position, std::vector<std::vector<int32_t>> runs) {
        return [position, runs](Transit_Line& line) {
            line.place(line.t2, 0, position);
            for (const auto& times : runs)
                line.add_run(0, times);
        };
    };
    const std::vector<Link_Member> ride{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2};
    const Rule_Case cases[] = {
        {"riding on to the next stop", bus, bus, one_pattern(1, {{72, 372, 672, 972}}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t2}, false,
         route_is({ride, {216.0f, 516.0f, 816.0f}, {72.0f, 372.0f, 672.0f}, {0.0f, 0.0f, 0.0f}},
                  [](const Transit_Line& line, const Answer& a) {
                      EXPECT_EQ(a.series.out_trip[0], nullptr);
                      EXPECT_EQ(a.series.out_trip[1], &line.trips[0]);
                      EXPECT_EQ(a.series.out_trip[2], &line.trips[0]);
                      EXPECT_EQ(values(a.series.out_seq), (std::vector<int32_t>{-1, 1, 2}));
                      EXPECT_EQ(values(a.series.out_wait_count), (std::vector<int32_t>{0, 1, 1}));
                      EXPECT_EQ(values(a.series.out_transfer_pen), (std::vector<float>{0.0f, 0.0f, 0.0f}));
                  })},
        {"the same trip two stops on is refused", bus, bus, one_pattern(2, {{72, 372, 672, 972}}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t2}, false, nullptr},
        {"a later trip of the pattern is not looked at", bus, bus,
         one_pattern(2, {{72, 372, 672, 972}, {100, 400, 700, 1000}}), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t2}, false, nullptr},
        // 300 s of waiting at weight 3, 300 s on board and the second vehicle's 900 s.
        {"another trip two stops on is a transfer", bus, bus,
         [](Transit_Line& line) {
             line.place(line.t2, 1, 2);
             line.add_run(0, {72, 372});
             line.add_run(1, {0, 0, 672, 972});
         },
         Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t2}, false,
         route_is({ride, {216.0f, 516.0f, 2616.0f}, {72.0f, 372.0f, 972.0f}, {0.0f, 0.0f, 0.0f}},
                  [](const Transit_Line&, const Answer& a) {
                      EXPECT_EQ(values(a.series.out_wait_count), (std::vector<int32_t>{0, 1, 2}));
                      EXPECT_EQ(values(a.series.out_transfer_pen), (std::vector<float>{0.0f, 0.0f, 900.0f}));
                  })},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// The wait (28 s) and ride (300 s) of T1 by its link type: buses and trolley buses count as bus, commuter rail
// as commuter rail, other rail as rail (rail weights 2 and 0.8), a ferry in the time and cost only (weights 3
// and 1). RAIL trips board rail-type links only.
TEST(MultimodalSearch, TransitComponentsByVehicleType)
{
    const auto bus = Types::BUS;
    const auto trip = [](Transit_Line& line) { add_trips(line, {{100, 400}}, {}); };
    // Wait and in-vehicle time at T1: bus, rail, commuter rail.
    const auto components = [](std::array<float, 6> expected) {
        return [expected](const Transit_Line&, const Answer& a) {
            const auto& s = a.series;
            EXPECT_EQ((std::array<float, 6>{s.out_bus_wait_time[1], s.out_bus_ivt_time[1], s.out_rail_wait_time[1],
                                            s.out_rail_ivt_time[1], s.out_comm_rail_wait_time[1],
                                            s.out_comm_rail_ivt_time[1]}),
                      expected);
            EXPECT_EQ(values(s.out_wait_count), (std::vector<int32_t>{0, 1}));
        };
    };
    const std::vector<Link_Member> ride{&Transit_Line::w1, &Transit_Line::t1};
    const Route weighed_as_bus{ride, {216.0f, 600.0f}, {72.0f, 400.0f}, {0.0f, 0.0f}};
    const Route weighed_as_rail{ride, {216.0f, 512.0f}, {72.0f, 400.0f}, {0.0f, 0.0f}};
    const Rule_Case cases[] = {
        {"bus", Types::BUS, bus, trip, Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t1}, false,
         route_is(weighed_as_bus, components({28.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f}))},
        {"trolley bus", Types::TROLLEY_BUS, bus, trip, Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t1},
         false, route_is(weighed_as_bus, components({28.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f}))},
        {"ferry", Types::FERRY, bus, trip, Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t1}, false,
         route_is(weighed_as_bus, components({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}))},
        {"commuter rail", Types::COMMUTER_RAIL, bus, trip, Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, route_is(weighed_as_rail, components({0.0f, 0.0f, 0.0f, 0.0f, 28.0f, 300.0f}))},
        {"light rail", Types::LIGHT_RAIL, bus, trip, Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t1},
         false, route_is(weighed_as_rail, components({0.0f, 0.0f, 28.0f, 300.0f, 0.0f, 0.0f}))},
        {"RAIL does not board a ferry", Types::FERRY, bus, trip, Modes::RAIL, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, nullptr},
        {"RAIL boards commuter rail, walking at the rail walk weight", Types::COMMUTER_RAIL, bus, trip, Modes::RAIL,
         0.0f, {&Transit_Line::w1}, {&Transit_Line::t1}, false,
         route_is({ride, {144.0f, 440.0f}, {72.0f, 400.0f}, {0.0f, 0.0f}},
                  components({0.0f, 0.0f, 0.0f, 0.0f, 28.0f, 300.0f}))},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// transitWaitCountThreshold bounds the vehicles boarded (T1 at 72 s, T2 at 472 s); riding on boards none.
TEST(MultimodalSearch, TransitWaitCountThreshold)
{
    const auto bus = Types::BUS;
    const auto threshold = [](float count, bool one_trip = false) {
        return [count, one_trip](Transit_Line& line) {
            Transit_Line::parameters()._transitWaitCountThreshold = count;
            if (one_trip)
            {
                line.place(line.t2, 0, 1);
                line.add_run(0, {72, 372, 672});
            }
            else
            {
                add_trips(line, {{72, 372}}, {{472, 772}});
            }
        };
    };
    const Route first{{&Transit_Line::w1, &Transit_Line::t1}, {216.0f, 516.0f}, {72.0f, 372.0f}, {0.0f, 0.0f}};
    const Rule_Case cases[] = {
        {"0 allows no boarding", bus, bus, threshold(0.0f), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, nullptr},
        {"1 allows the first boarding", bus, bus, threshold(1.0f), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t1}, false, route_is(first)},
        {"1 allows no transfer", bus, bus, threshold(1.0f), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t2}, false, nullptr},
        {"2 allows a transfer", bus, bus, threshold(2.0f), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t2}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2},
                   {216.0f, 516.0f, 2016.0f},
                   {72.0f, 372.0f, 772.0f},
                   {0.0f, 0.0f, 0.0f}},
                  [](const Transit_Line&, const Answer& a) {
                      EXPECT_EQ(values(a.series.out_wait_count), (std::vector<int32_t>{0, 1, 2}));
                  })},
        {"1 lets the rider stay on board", bus, bus, threshold(1.0f, true), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t2}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2},
                   {216.0f, 516.0f, 816.0f},
                   {72.0f, 372.0f, 672.0f},
                   {0.0f, 0.0f, 0.0f}})},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// The buses of T1 to T4 leave at 72, 472, 872 and 1272 s; each transfer waits 100 s at weight 3 and rides
// 300 s. The second vehicle pays transferPenalty (900 s), the third twice, the fourth four times.
TEST(MultimodalSearch, TransferPenaltyDoublesWithEachBoarding)
{
    const auto bus = Types::BUS;
    const auto chain = [](Transit_Line& line) { add_chain_trips(line); };
    const auto penalties = [](std::vector<float> expected) {
        return [expected](const Transit_Line&, const Answer& a) {
            EXPECT_EQ(values(a.series.out_transfer_pen), expected);
        };
    };
    const Rule_Case cases[] = {
        {"the second boarding pays the penalty", bus, bus, chain, Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t2}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2},
                   {216.0f, 516.0f, 2016.0f},
                   {72.0f, 372.0f, 772.0f},
                   {0.0f, 0.0f, 0.0f}},
                  penalties({0.0f, 0.0f, 900.0f}))},
        {"the third pays twice the penalty", bus, bus, chain, Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t3}, false,
         route_is({{&Transit_Line::w1, &Transit_Line::t1, &Transit_Line::t2, &Transit_Line::t3},
                   {216.0f, 516.0f, 2016.0f, 4416.0f},
                   {72.0f, 372.0f, 772.0f, 1172.0f},
                   {0.0f, 0.0f, 0.0f, 0.0f}},
                  penalties({0.0f, 0.0f, 900.0f, 2700.0f}))},
        {"the fourth pays four times the penalty", bus, bus, chain, Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t4}, false,
         route_is({chain_path(), {216.0f, 516.0f, 2016.0f, 4416.0f, 8616.0f}, chain_times(),
                   {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
                  penalties({0.0f, 0.0f, 900.0f, 2700.0f, 6300.0f}))},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
}

// With zero_origin_cost the origins start with no cost, time, money or distance: the walk to the bus at 600 s
// then waits from the departure at 480 s (wait weight 2 here).
TEST(MultimodalSearch, ZeroOriginCost)
{
    const auto bus = Types::BUS;
    const auto walk_to_bus = [](Transit_Line& line) {
        Transit_Line::parameters()._waitWeight = 2.0f;
        line.add_trip(0, 600, 900);
    };
    const auto tolled = [](Transit_Line& line) {
        line.road->link_toll = 2.0f;
        line.add_zone(1);
    };
    const auto drive_on = [](Transit_Line& line) {
        line.add_roads();
        line.r2->link_toll = 1.5f;
        line.agent._cost_per_mile = 0.2f;
    };
    const auto result = [](float expected) {
        return [expected](const Transit_Line&, const Answer& a) { EXPECT_EQ(a.result, expected); };
    };
    const auto bike_path = [](Transit_Line& line) { line.add_bike_path(); };
    const std::vector<Link_Member> walk_ride{&Transit_Line::w1, &Transit_Line::t1};
    const std::vector<Link_Member> road{&Transit_Line::road};
    struct Case
    {
        bool zero_origin_cost;
        Rule_Case rule;
    };
    const Case cases[] = {
        {false,
         {"a walk origin costs its walk", bus, bus, walk_to_bus, Modes::BUS, 480.0f, {&Transit_Line::w1},
          {&Transit_Line::t1}, false,
          route_is({walk_ride, {216.0f, 216.0f + 96.0f + 300.0f}, {72.0f, 420.0f}, {0.0f, 0.0f}}, result(72.0f))}},
        {true,
         {"a zero-cost walk origin waits from the departure", bus, bus, walk_to_bus, Modes::BUS, 480.0f,
          {&Transit_Line::w1}, {&Transit_Line::t1}, false,
          route_is({walk_ride, {0.0f, 240.0f + 300.0f}, {0.0f, 420.0f}, {0.0f, 0.0f}},
                   [](const Transit_Line&, const Answer& a) {
                       EXPECT_EQ(a.result, 0.0f);
                       EXPECT_EQ(values(a.series.out_walk_time), (std::vector<float>{0.0f, 0.0f}));
                       EXPECT_EQ(values(a.series.out_bus_wait_time), (std::vector<float>{0.0f, 120.0f}));
                   })}},
        {false,
         {"a road origin costs its time and toll", bus, bus, tolled, Modes::SOV, 0.0f, {&Transit_Line::road},
          {&Transit_Line::road}, false, route_is({road, {150.0f + 400.0f}, {10.0f}, {2.0f}})}},
        {true,
         {"a zero-cost road origin has no time, toll or car time", bus, bus, tolled, Modes::SOV, 0.0f,
          {&Transit_Line::road}, {&Transit_Line::road}, false,
          route_is({road, {0.0f}, {0.0f}, {0.0f}}, [](const Transit_Line&, const Answer& a) {
              EXPECT_EQ(a.series.out_car_time[0], 0.0f);
          })}},
        {true,
         {"a zero-cost ride-hailing origin keeps its leg and wait", bus, bus, tolled, Modes::TNC_AND_RIDE, 0.0f,
          {&Transit_Line::road}, {&Transit_Line::road}, false,
          route_is({road, {0.0f}, {0.0f}, {0.0f}}, [](const Transit_Line&, const Answer& a) {
              EXPECT_EQ(values(a.series.out_tnc_leg), std::vector<int32_t>{1});
              EXPECT_EQ(values(a.series.out_tnc_wait), std::vector<float>{240.0f});
          })}},
        // B1 and B2 take 100 s each at bike weight 3.
        {true,
         {"a zero-cost bike origin has no bike time", bus, bus, bike_path, Modes::BIKE, 0.0f, {&Transit_Line::b1},
          {&Transit_Line::b2}, false,
          route_is({{&Transit_Line::b1, &Transit_Line::b2}, {0.0f, 300.0f}, {0.0f, 100.0f}, {0.0f, 0.0f}},
                   [](const Transit_Line&, const Answer& a) {
                       EXPECT_EQ(values(a.series.out_bike_time), (std::vector<float>{0.0f, 100.0f}));
                   })}},
        {true,
         {"driving on from a zero-cost origin counts from zero", bus, bus, drive_on, Modes::SOV, 0.0f,
          {&Transit_Line::road}, {&Transit_Line::r2}, false,
          route_is({{&Transit_Line::road, &Transit_Line::r2}, {0.0f, 900.0f + 1.7f * 200.0f}, {0.0f, 60.0f},
                    {0.0f, 1.7f}},
                   [](const Transit_Line&, const Answer& a) {
                       expect_series(a.series.out_car_time, {0.0f, 60.0f}, "car time");
                   })}},
    };
    for (const Case& c : cases)
        run_rule_case(c.rule, c.zero_origin_cost);
}

// The fares of four bus rides of agency 0 over T1 to T4 (leaving at 72, 472, 872 and 1272 s): with K listed
// fares the count restarts after the K-th boarding, and the restarted ticket starts at that boarding; an empty
// list charges nothing but still counts boardings on the path's edges.
TEST(MultimodalSearch, FareListRestartsAfterKBoardings)
{
    const auto bus = Types::BUS;
    const auto fares = [](std::vector<float> amounts, std::vector<float> limits) {
        return [amounts, limits](Transit_Line& line) {
            line.set_fares(amounts, limits);
            add_chain_trips(line);
        };
    };
    // Boardings of the current ticket and its start, on T1 to T4 after the search.
    const auto tickets = [](std::vector<int32_t> boardings, std::vector<float> starts) {
        return [boardings, starts](const Transit_Line& line, const Answer&) {
            std::vector<int32_t> counted;
            std::vector<float> started;
            for (const Transit_Line::Link* link : {line.t1, line.t2, line.t3, line.t4})
            {
                counted.push_back(line.edge(link)._agency_boardings->at(0));
                started.push_back(line.edge(link)._agency_ticket_start_time->at(0));
            }
            EXPECT_EQ(counted, boardings);
            EXPECT_EQ(started, starts);
        };
    };
    const std::vector<float> costs{216.0f, 516.0f, 2016.0f, 4416.0f, 8616.0f};
    const Rule_Case cases[] = {
        {"two fares: the third boarding pays the first again", bus, bus, fares({2.0f, 0.5f}, {0.0f, 3600.0f}),
         Modes::BUS, 0.0f, {&Transit_Line::w1}, {&Transit_Line::t4}, false,
         route_is({chain_path(), costs, chain_times(), {0.0f, 2.0f, 2.5f, 4.5f, 5.0f}},
                  tickets({1, 2, 1, 2}, {72.0f, 72.0f, 872.0f, 872.0f}))},
        {"three fares: the fourth boarding pays the first again", bus, bus,
         fares({2.0f, 0.5f, 0.25f}, {0.0f, 3600.0f, 3600.0f}), Modes::BUS, 0.0f, {&Transit_Line::w1},
         {&Transit_Line::t4}, false,
         route_is({chain_path(), costs, chain_times(), {0.0f, 2.0f, 2.5f, 2.75f, 4.75f}},
                  tickets({1, 2, 3, 1}, {72.0f, 72.0f, 72.0f, 1272.0f}))},
        {"an empty fare list charges nothing and counts boardings", bus, bus, fares({}, {}), Modes::BUS, 0.0f,
         {&Transit_Line::w1}, {&Transit_Line::t4}, false,
         route_is({chain_path(), costs, chain_times(), {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
                  tickets({1, 2, 3, 4}, {0.0f, 0.0f, 0.0f, 0.0f}))},
    };
    for (const Rule_Case& c : cases)
        run_rule_case(c);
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
