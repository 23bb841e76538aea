// The network's queries: nearest parking and locations, expected parking costs, skimmed travel times and
// generalised-cost statistics, ride-hailing first/last-mile availability; on networks and skims made in code.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Simulation_Thread.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/services/Parking_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using Network_Components::Implementations::Integrated_Network_Implementation;
using Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using Network_Skimming_Components::Types::Skim_Settings;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Parking_Components::Types::PARKING_TYPE;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link = Integrated_Network_Implementation::Link;
using Intersection = Integrated_Network_Implementation::Intersection;
using Operator = Network_Components::Implementations::Network_Implementation::TNC_Operator;
using XYZone = Network_Components::Types::XYZone;
using skim_test::Zone;

constexpr float largest = std::numeric_limits<float>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();
const std::string no_position = "Vehicle does not have position information.";

struct Skim_Types
{
    Skim_Types() { skim_test::register_skim_components(); }
};

// A network of zones 1, 2 (skim indexes 0, 1) with a location and a link in each, and skims of the intervals.
class Travel_Times : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        skim_test::add_zones(network, {1, 2});
        for (std::int32_t i : {0, 1})
        {
            locations[i].zone = network.zones_by_index[i];
            links[i] = network.create_link();
            links[i]->zone = i + 1;
            links[i]->zone_index = i;
        }
    }
    // Tables in memory ending at the minutes given (the last one at the end of the day).
    Basic_Network_Skimming_Implementation& skim(std::vector<float> ends)
    {
        Skim_Settings settings;
        settings.use_skim_intervals = true;
        settings.skim_interval_endpoint_minutes = std::move(ends);
        holder.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, false);
        holder->Initialize();
        network.skims = holder.skims;
        return *holder.skims;
    }
    // The record from zone 1 to zone 2 of table i.
    Network_Skimming_Components::Implementations::LOS_Value_Implementation& los(std::size_t i)
    {
        return *holder->skim_tables.at(i)->los(0, 1);
    }
    Zone* zone(std::size_t i) { return network.zones_by_index[i]; }

    // The same query between the zones, the links and the locations; all three must agree.
    float ttime(Vehicle_Type_Keys mode, float time, bool average, bool reverse_access)
    {
        const float by_zone = network.Get_TTime(zone(0), zone(1), mode, time, average, reverse_access);
        EXPECT_EQ(network.Get_TTime(links[0], links[1], mode, time, average, reverse_access), by_zone);
        EXPECT_EQ(network.Get_TTime(&locations[0], &locations[1], mode, time, average, reverse_access), by_zone);
        return by_zone;
    }

    Skim_Types types;
    traffic_test::Test_World world;
    Integrated_Network_Implementation network;
    skim_test::Skims_Holder holder;
    Location locations[2];
    Link* links[2] = {};
};

TEST_F(Travel_Times, SameOriginAndDestinationIsZeroWithoutAskingTheSkims)
{
    // No skims at all: only the trip to the same object has an answer.
    for (const bool average : {false, true})
    {
        EXPECT_EQ(network.Get_TTime(zone(0), zone(0), SOV, 28800, average, false), 0.0f);
        EXPECT_EQ(network.Get_TTime(links[1], links[1], BUS, 28800, average, true), 0.0f);
        EXPECT_EQ(network.Get_TTime(&locations[0], &locations[0], TAXI, 28800, average, false), 0.0f);
    }
    expect_error([&] { network.Get_TTime(zone(0), zone(1), SOV, 28800, false, false); },
                 "travel times and costs come from the skims, and the network has none");
    // Two locations in the same zone are different objects: the skims answer.
    skim({1440});
    holder->skim_tables[0]->los(0, 0)->auto_los.auto_ttime = 120;
    Location neighbour;
    neighbour.zone = zone(0);
    EXPECT_EQ(network.Get_TTime(&locations[0], &neighbour, SOV, 0, false, false), 120.0f);
}

TEST_F(Travel_Times, DriveFromTransitModesAskForRideAndUnpark)
{
    skim({1440});
    auto& record = los(0);
    record.auto_los.auto_ttime = 600;
    // Each group's part answers its own time: in-vehicle only.
    const std::pair<Vehicle_Type_Keys, float> parts[] = {
        {PARK_AND_RIDE, 1100}, {PARK_AND_RAIL, 1300}, {RIDE_AND_UNPARK, 2500}, {TNC_AND_RIDE, 1500}};
    for (const auto& [mode, seconds] : parts)
    {
        auto* part = record.GetOrAllocateTransitLOS(mode);
        *part = {};
        part->ivttime = seconds;
    }
    struct Case
    {
        Vehicle_Type_Keys mode;
        bool reverse_access;
        float expected;
    };
    const Case cases[] = {
        {KISS_AND_RAIL, false, 1300}, {KISS_AND_RAIL, true, 2500},   {PARK_AND_RIDE, false, 1100},
        {PARK_AND_RIDE, true, 2500},  {KISS_AND_RIDE, true, 2500},   {PARK_AND_RAIL, true, 2500},
        {RAIL_AND_REKISS, false, 2500}, {RIDE_AND_UNPARK, true, 2500}, {TNC_AND_RIDE, true, 1500},
        {SOV, true, 600},             {BUS, true, infinity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.reverse_access ? " reverse" : ""));
        EXPECT_EQ(ttime(c.mode, 3600, false, c.reverse_access), c.expected);
    }
}

TEST_F(Travel_Times, AverageOfTheDepartureAndTheEarlierTime)
{
    // The first table ends at 28500 s.
    struct Case
    {
        float earlier;  // the first table's time
        float later;    // the second table's time
        float time;
        bool average;
        float expected;
    };
    const Case cases[] = {
        {700, 600, 28800, false, 600},
        {700, 600, 28800, true, 650},       // 600 at 28800, 700 at 28200
        {700, 600, 29100, true, 600},       // 28500 already lies in the second table
        {90000, 600, 28800, true, 600},     // a second time beyond a day is not used
        {700, 86400, 28800, true, 86400},   // nor a first one
        {700, -90000, 28800, true, -90000}, // of either sign
    };
    skim({475, 1440});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.earlier) + " " + std::to_string(c.later) + " at " + std::to_string(c.time));
        los(0).auto_los.auto_ttime = c.earlier;
        los(1).auto_los.auto_ttime = c.later;
        EXPECT_FLOAT_EQ(ttime(SOV, c.time, c.average, false), c.expected);
    }
    // No BUS service: an infinite first time is the answer.
    EXPECT_EQ(ttime(BUS, 28800, true, false), infinity);
}

TEST_F(Travel_Times, GeneralisedCostStatisticsSampleWholeHoursBeforeTheEnd)
{
    std::vector<float> hourly;
    for (int h = 1; h <= 24; ++h) hourly.push_back(60.0f * h);
    skim(hourly);
    // Hour h: 10 + h minutes and 2 dollars, 10 minutes at 12 dollars an hour. Back from zone 2: nothing.
    for (std::size_t h = 0; h < 24; ++h)
    {
        los(h).auto_los = {600.0f + 60.0f * h, 2, 1};
        holder->skim_tables[h]->los(1, 0)->auto_los = {0, 0, 0};
    }
    struct Case
    {
        float start;
        float end;
        float mean;
        float spread;
    };
    const Case cases[] = {
        {7, 9, 27.5f, 1 / 27.5f}, // hours 7 and 8 only
        {7, 8, 27, 0},
        {7.5f, 9, 27.5f, 1 / 27.5f}, // 7.5 h and 8.5 h
        {6, 8.5f, 27, 2 / 27.0f},    // hours 6, 7 and 8
        {8, 8, largest, 0},
        {9, 7, largest, 0},
        {std::nanf(""), 9, largest, 0},
        {0, infinity, largest, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        const auto [mean, spread] = network._Get_GenCost_Statistics(zone(0), zone(1), SOV, c.start, c.end, 12);
        EXPECT_FLOAT_EQ(mean, c.mean);
        EXPECT_FLOAT_EQ(spread, c.spread);
    }
    EXPECT_EQ(network._Get_GenCost_Statistics(zone(1), zone(0), SOV, 7, 9, 12), std::make_pair(largest, 0.0f));
    expect_error([&] { network._Get_GenCost_Statistics(nullptr, zone(1), SOV, 7, 9, 12); },
                 "Zone is invalid. Address == 0");
}

// Facilities on links of their own, placed at the links' upstream intersections, in the calling thread's trees.
class Parking_Queries : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        thread = static_cast<std::size_t>(velmora::__thread_id);
        network.indexes->parking_rtrees.resize(thread + 1);
        network.indexes->parking_rtrees_by_type.resize(thread + 1);
    }

    Intersection* node(float x, float y)
    {
        Intersection* at = network.create_intersection();
        at->x = x;
        at->y = y;
        return at;
    }
    // A facility of the type at (x, y) with `capacity` spaces, `occupied` of them parked or reserved, priced
    // `price` dollars for any stay from 8 h to 9 h (no rule without a price).
    Parking* add(PARKING_TYPE type, float x, float y = 0, int capacity = 1, int occupied = 0,
                 std::optional<float> price = std::nullopt)
    {
        Link* link = network.create_link();
        link->upstream_intersection = node(x, y);
        Parking* facility = network.create_parking();
        facility->_links.push_back(link);
        facility->_type = type;
        facility->_capacity = capacity;
        facility->_index = static_cast<std::int32_t>(network.parking_facilities.size());
        for (int i = 0; i < occupied; ++i) (i % 2 ? facility->_reservations : facility->_parked).emplace_back();
        if (price)
        {
            facility->_rules[1] = std::make_shared<Parking::Parking_Rule>(Parking::Parking_Rule{1, 0, 1, 0, 0, 240});
            facility->_pricing[1].add(28800, 32400, units::currency::dollar_t(*price));
        }
        network.parking_facilities.push_back(facility);
        const Network_Components::Types::Indexed_Point entry{{x, y}, facility->_index};
        network.indexes->parking_rtrees_by_type[thread][static_cast<std::int32_t>(type)].insert(entry);
        network.indexes->parking_rtrees[thread].insert(entry);
        return facility;
    }

    struct Found
    {
        std::vector<Parking*> facilities;
        std::vector<float> distances;
    };
    Found nearest(float x, float y, PARKING_TYPE type, std::size_t n, bool no_fallback)
    {
        Found found;
        network.find_nearest_parking_to_xy(x, y, type, found.facilities, found.distances, n, no_fallback);
        return found;
    }

    traffic_test::Test_World world;
    Integrated_Network_Implementation network;
    std::size_t thread = 0;
};

TEST_F(Parking_Queries, FullFacilitiesAreSkippedNotReplaced)
{
    Parking* near = add(PARKING_TYPE::GARAGE, 3, 4);
    add(PARKING_TYPE::GARAGE, 10, 0, 2, 2); // one parked, one reserved: full
    Parking* far = add(PARKING_TYPE::GARAGE, 0, 30, 3, 2);
    Parking* street = add(PARKING_TYPE::STREET, 1, 0);

    Found found = nearest(0, 0, PARKING_TYPE::GARAGE, 5, false);
    EXPECT_EQ(found.facilities, (std::vector<Parking*>{near, far}));
    EXPECT_EQ(found.distances, (std::vector<float>{5, 30}));
    // The full garage is the nearest one from (10, 1): n = 1 finds nothing, n = 2 the next.
    EXPECT_TRUE(nearest(10, 1, PARKING_TYPE::GARAGE, 1, true).facilities.empty());
    EXPECT_EQ(nearest(10, 1, PARKING_TYPE::GARAGE, 2, true).facilities, (std::vector<Parking*>{near}));
    EXPECT_TRUE(nearest(0, 0, PARKING_TYPE::GARAGE, 0, false).facilities.empty());

    // No meter: the search falls back on every facility unless told not to.
    found = nearest(0, 0, PARKING_TYPE::METER, 5, false);
    EXPECT_EQ(found.facilities, (std::vector<Parking*>{street, near, far}));
    EXPECT_EQ(found.distances, (std::vector<float>{1, 5, 30}));
    EXPECT_TRUE(nearest(0, 0, PARKING_TYPE::METER, 5, true).facilities.empty());
    // A garage found: no fall-back, though the street is nearer.
    EXPECT_EQ(nearest(0, 0, PARKING_TYPE::GARAGE, 1, false).facilities, (std::vector<Parking*>{near}));

    // Results are appended to what the lists hold.
    found = nearest(0, 0, PARKING_TYPE::STREET, 1, true);
    network.find_nearest_parking_to_xy(0, 0, PARKING_TYPE::GARAGE, found.facilities, found.distances, 1, false);
    EXPECT_EQ(found.facilities, (std::vector<Parking*>{street, near}));
}

TEST_F(Parking_Queries, LinksAndLocationsSearchFromTheirPositions)
{
    Parking* west = add(PARKING_TYPE::LOT, -10, 0);
    Parking* east = add(PARKING_TYPE::LOT, 10, 0);
    Link link;
    link.downstream_intersection = node(8, 0);
    Location location;
    location.x = -9;
    const auto from = [&](auto* place) {
        Found found;
        network.find_nearest_parking(place, PARKING_TYPE::LOT, found.facilities, found.distances, 1, true);
        return found;
    };
    EXPECT_EQ(from(&link).facilities, (std::vector<Parking*>{east})); // no upstream intersection
    link.upstream_intersection = node(-7, 0);
    EXPECT_EQ(from(&link).facilities, (std::vector<Parking*>{west}));
    EXPECT_EQ(from(&link).distances, (std::vector<float>{3}));
    EXPECT_EQ(from(&location).distances, (std::vector<float>{1}));
}

TEST_F(Parking_Queries, PositionsMustBeKnown)
{
    add(PARKING_TYPE::GARAGE, 0, 0);
    for (const float bad : {std::nanf(""), infinity, -infinity, largest})
    {
        SCOPED_TRACE(bad);
        expect_error([&] { nearest(bad, 0, PARKING_TYPE::GARAGE, 1, false); }, no_position);
        expect_error([&] { nearest(0, bad, PARKING_TYPE::GARAGE, 1, false); }, no_position);
    }
    std::vector<Parking*> facilities;
    std::vector<float> distances;
    expect_error([&] {
        network.find_nearest_parking(static_cast<const Link*>(nullptr), PARKING_TYPE::GARAGE, facilities, distances,
                                     1, false);
    }, no_position);
    expect_error([&] {
        network.find_nearest_parking(static_cast<const Location*>(nullptr), PARKING_TYPE::GARAGE, facilities,
                                     distances, 1, false);
    }, no_position);
    // A facility placed nowhere stops the search that reaches it.
    Parking* lost = add(PARKING_TYPE::STREET, 5, 0);
    lost->_links[0]->upstream_intersection->y = std::nanf("");
    traffic_test::Log_Capture log;
    expect_error([&] { nearest(5, 0, PARKING_TYPE::STREET, 1, true); },
                 "All objects here should have geo-location information to obtain cartesian_from_x");
    EXPECT_NE(log.text().find("ERROR x position: 5, y position: nan"), std::string::npos) << log.text();
}

TEST_F(Parking_Queries, ExpectedCostOfTheCheaperOfGarageAndStreetSide)
{
    struct Facility
    {
        PARKING_TYPE type;
        float x;
        std::optional<float> price;
    };
    struct Case
    {
        const char* what;
        std::vector<Facility> facilities;
        float start;
        bool alternative;
        float expected;
    };
    using T = PARKING_TYPE;
    const Case cases[] = {
        {"cheaper street", {{T::GARAGE, 5, 5}, {T::STREET, 50, 3}}, 8, false, 3},
        {"cheaper garage", {{T::GARAGE, 5, 2}, {T::STREET, 1, 3}}, 8, false, 2},
        {"garage only", {{T::GARAGE, 5, 5}}, 8, false, 5},
        {"street before a cheaper meter", {{T::STREET, 5, 6}, {T::METER, 1, 1}}, 8, false, 6},
        {"meter without a street", {{T::METER, 5, 4}, {T::LOCATION, 1, 1}}, 8, false, 4},
        {"location last", {{T::LOCATION, 5, 7}, {T::LOT, 1, 1}}, 8, false, 7},
        {"only the nearest garage counts", {{T::GARAGE, 1, std::nullopt}, {T::GARAGE, 5, 1}}, 8, false, 20},
        {"10000 is still a cost", {{T::GARAGE, 5, 10000}}, 8, false, 10000},
        {"above 10000: the location's average", {{T::GARAGE, 5, 10001}}, 8, false, 20},
        {"no facility", {{T::LOT, 5, 1}}, 8, false, 20},
        {"no facility, 8-hour average", {}, 8, true, 160},
        {"start in hours: no price at 7 h", {{T::GARAGE, 5, 5}}, 7, true, 160},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        network.parking_facilities.clear();
        network.indexes->parking_rtrees[thread].clear();
        network.indexes->parking_rtrees_by_type[thread].clear();
        for (const Facility& f : c.facilities) add(f.type, f.x, 0, 1, 0, f.price);
        Location destination;
        destination.avg_parking_cost = 20;
        destination.avg_parking_cost_8h = 160;
        EXPECT_EQ(network.get_expected_parking_cost(&destination, c.start, 1, c.alternative), c.expected);
    }
    expect_error([&] { network.get_expected_parking_cost(nullptr, 8, 1, false); },
                 "Destination was nullptr for get_expected_parking_cost");
}

TEST_F(Parking_Queries, NearestLocation)
{
    XYZone position{90, 5, nullptr};
    EXPECT_EQ(network.get_nearest_location(&position), nullptr);
    Location near;
    Location far;
    far.x = 100;
    network.activity_locations = {&far, &near};
    network.indexes->location_rtree.insert({{100, 0}, 0});
    network.indexes->location_rtree.insert({{0, 0}, 1});
    EXPECT_EQ(network.get_nearest_location(&position), &far);
    position.x = 40;
    EXPECT_EQ(network.get_nearest_location(&position), &near);
    position.y = std::nanf("");
    expect_error([&] { network.get_nearest_location(&position); },
                 "All objects here should have geo-location information to obtain cartesian_from_x");
}

// Zones 1 to 4 (indexes 0 to 3) and three person-carrying operators, in this order:
//   A zones 1, 2  first/last mile
//   B zones 2, 3  first/last mile
//   C zone 4      no first/last mile
class First_Last_Mile : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        skim_test::add_zones(network, {1, 2, 3, 4});
        add(A, {0, 1}, true);
        add(B, {1, 2}, true);
        add(C, {3}, false);
        scenario.use_tnc_system = true;
        network.scenario = &scenario;
    }
    void add(Operator& op, std::initializer_list<std::size_t> served, bool fmlm)
    {
        op._service_area.resize(4);
        for (std::size_t zone : served) op._service_area.set(zone);
        op._fmlm_flag = fmlm;
        network.tnc_operators[TNC_Operator_Components::Types::mixed].push_back(&op);
        network.tnc_operators[TNC_Operator_Components::Types::person].push_back(&op);
    }
    // A link from an intersection in the first zone id to one in the second.
    Link* link(std::int32_t from, std::int32_t to)
    {
        Link* l = network.create_link();
        l->upstream_intersection = network.create_intersection();
        l->upstream_intersection->zone = from;
        l->downstream_intersection = network.create_intersection();
        l->downstream_intersection->zone = to;
        return l;
    }

    traffic_test::Test_World world;
    Scenario_Components::Implementations::Scenario_Implementation scenario{""};
    Integrated_Network_Implementation network;
    Operator A, B, C;
};

TEST_F(First_Last_Mile, TheFirstOperatorOfTheUpstreamZoneMustComeFirstDownstream)
{
    struct Case
    {
        std::int32_t from;
        std::int32_t to;
        bool expected;
    };
    const Case cases[] = {
        {1, 1, true},   // A
        {1, 2, true},   // A, then A first in zone 2
        {2, 1, true},   // A first in zone 2
        {3, 3, true},   // B
        {3, 2, false},  // B, but A comes first in zone 2
        {4, 4, false},  // C offers no first/last mile
        {4, 1, false},
        {1, 4, false},  // A does not serve zone 4
        {99, 99, false}, // zones the network does not have
        {1, 99, false},
        {99, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_EQ(network._Evaluate_FMLM_Availability(link(c.from, c.to)), c.expected);
    }
    // Unknown zones are looked up, never entered.
    EXPECT_EQ(network.zones.size(), 4u);
    EXPECT_EQ(network.zones.find(99), nullptr);
}

TEST_F(First_Last_Mile, FalseWithoutRideHailing)
{
    Link* served = link(1, 1);
    scenario.use_tnc_system = false;
    EXPECT_FALSE(network._Evaluate_FMLM_Availability(served));
    scenario.use_tnc_system = true;
    network.scenario = nullptr;
    EXPECT_FALSE(network._Evaluate_FMLM_Availability(served));
}
} // namespace
