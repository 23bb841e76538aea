// Whole runs of the multimodal skim tree on a small transit line: which starts a mode takes, which destinations
// it reports and what it reports for them.
#include <cfloat>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "multimodal_search_fixtures.h"
#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace
{
using namespace Routing_Components::Implementations;
using velmora::test::Transit_Line;
using Link = Transit_Line::Link;
namespace Modes = Vehicle_Components::Types;
namespace Land_Uses = Activity_Location_Components::Types;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link_Type_Keys = Link_Components::Types::Link_Type_Keys;

// The transit line (T1 light rail with parking at its stop, T2 bus) with three more links:
//
//   bike K (5 -> 0) --> W1              on foot only: W1 --> walk W3 (1 -> 5)
//   W2 --> road R3 (3 -> 5), parking    (driving off after the ride)
//
// R takes 200 s, so a car parked after it may be left for the walk to the station. One origin location in zone
// 0 whose drive and walk access links the tests choose; T1's trip leaves at 600 s, T2's at 1000 s.
class Skim_Tree : public testing::Test
{
protected:
    Skim_Tree() : line(Link_Components::Types::LIGHT_RAIL, Link_Components::Types::BUS)
    {
        line.road->free_flow_cost = 200.0f;
        line.road->free_flow_travel_time = 200.0f;
        k = add_link(6, Link_Components::Types::BIKEWAY, 5, 0, 300.0f, 30.0f);
        w3 = add_link(7, Link_Components::Types::WALK, 1, 5, 100.0f, 72.0f);
        r3 = add_link(8, Link_Components::Types::ARTERIAL, 3, 5, 150.0f, 10.0f);
        r3->_park_and_ride_access.store(1);
        connect(k, line.w1);
        connect(line.w1, w3);
        connect(line.w2, r3);
        // Every link is left by its turns (W3 has none), so any may stand first in a location's drive links.
        for (Link* link : line.network.links)
            link->outbound_turn_movements = link->all_outbound_turn_movements;
        line.network.multimodal_links.get_or_create(line.t1->uuid).stop_has_parking = true;
        line.add_trip(0, 600, 900);
        line.add_trip(1, 1000, 1300);

        zone = line.network.create_zone();
        zone->internal_id = 0;
        zone->tnc_wait_time = 45.0f;
        line.network.zones_by_index.push_back(zone);
        zone->activity_locations = {&origin};
        origin.zone = zone;
        origin.land_use = Land_Uses::RES;
        for (Link* link : line.network.links)
        {
            link->zone_index = 0;
            router._destination_links.insert(Transit_Line::id(link));
        }
        router._destination_links.insert(unknown_link);
        router._origin = &origin;

        auto& parameters = Transit_Line::parameters();
        parameters.waitThreshold = 1200.0f;
        parameters._fmlmMinDriveTimeSeconds = 180.0f;
        parameters._tncWaitCountThreshold = 2.0f;
        line.context.fmlm_available = [this](const Link& link) { return fmlm && &link == line.road; };
        line.build();
        line.network.routable_networks.assign(256, line.routable.get()); // one per thread
        Skim_Routing_Context::network = &line.network;
        Skim_Routing_Context::search = &line.context;
        Skim_Routing_Context::settings = Skim_Router_Settings{};
        Skim_Routing_Context::settings.multimodal_routing = true;
    }
    ~Skim_Tree() override
    {
        Skim_Routing_Context::network = nullptr;
        Skim_Routing_Context::search = nullptr;
        Skim_Routing_Context::settings = Skim_Router_Settings{};
    }

    // The reported destinations with their transfer counts, checking that every series and the index agree.
    std::map<const Link*, float> reported() const
    {
        const std::size_t n = router._bus_ivt_times.size();
        EXPECT_EQ(router._destination_index.size(), n);
        for (const auto* series : {&router._rail_ivt_times, &router._comm_rail_ivt_times, &router._walk_bike_times,
                                   &router._car_times, &router._bus_wait_times, &router._rail_wait_times,
                                   &router._comm_rail_wait_times, &router._tnc_wait_times, &router._transfer_counts,
                                   &router._monetary_costs})
            EXPECT_EQ(series->size(), n);
        EXPECT_EQ(router.position_of(unknown_link), std::nullopt) << "not in the graph";
        std::map<const Link*, float> transfers;
        for (const Link* link : line.network.links)
            if (const auto position = router.position_of(Transit_Line::id(link)))
                transfers[link] = router._transfer_counts.at(*position);
        return transfers;
    }

    Link* add_link(int id, Link_Type_Keys type, std::size_t from, std::size_t to, float length, float time)
    {
        Link* link = line.network.create_link();
        link->dbid = id;
        link->link_type = type;
        link->length = length;
        link->free_flow_travel_time = time;
        link->free_flow_cost = time;
        link->upstream_intersection = line.nodes[from];
        link->downstream_intersection = line.nodes[to];
        line.network._add_link(link);
        return link;
    }
    void connect(Link* from, Link* to)
    {
        auto* movement = line.network.create_turn_movement();
        movement->uuid = from->dbid * 10 + to->dbid;
        movement->inbound_link = from;
        movement->outbound_link = to;
        from->all_outbound_turn_movements.push_back(movement);
    }

    static constexpr std::uint32_t unknown_link = 999;
    Transit_Line line;
    Link *k = nullptr, *w3 = nullptr, *r3 = nullptr;
    Zone_Components::Implementations::Zone_Implementation* zone = nullptr;
    Location origin;
    bool fmlm = false; // ride-hailing first/last-mile service on R
    Multimodal_Skim_Routing_Implementation router;
};

TEST_F(Skim_Tree, StartsAndReportedDestinationsByMode)
{
    struct Case
    {
        const char* name;
        Modes::Vehicle_Type_Keys mode;
        std::vector<Link*> drive, walk; // the origin's access links
        std::map<const Link*, float> expected; // reported link -> transfers
        Land_Uses::LAND_USE land_use = Land_Uses::RES;
        bool fmlm = false;
        bool multimodal_routing = true;
    };
    Link* const r = line.road;
    Link* const w1 = line.w1;
    Link* const t1 = line.t1;
    Link* const w2 = line.w2;
    Link* const t2 = line.t2;
    const Case cases[] = {
        {"bus from W1: one boarding 0 transfers, two boardings 1; W1 and W3 only walked",
         Modes::BUS, {r}, {w1}, {{t1, 0.0f}, {w2, 0.0f}, {t2, 1.0f}}},
        {"bus does not start on a road link", Modes::BUS, {r}, {r}, {}},
        {"bus does not start on a bike link", Modes::BUS, {r}, {k}, {}},
        {"park and ride from R: drives 200 s, walks to the station", Modes::PARK_AND_RIDE, {r}, {w1},
         {{t1, 0.0f}, {w2, 0.0f}, {t2, 1.0f}}},
        {"park and ride does not start on a walk link", Modes::PARK_AND_RIDE, {w1}, {w1}, {}},
        {"ride and unpark: only the road driven after the ride", Modes::RIDE_AND_UNPARK, {r}, {w1}, {{r3, 0.0f}}},
        {"ride-hailing on R: one leg and one boarding 1 transfer, two boardings 2", Modes::TNC_AND_RIDE, {r}, {},
         {{t1, 1.0f}, {w2, 1.0f}, {t2, 2.0f}}, Land_Uses::RES, true},
        {"ride-hailing unavailable on R: from W1 without car time", Modes::TNC_AND_RIDE, {r}, {w1}, {}},
        {"no land use", Modes::BUS, {r}, {w1}, {}, Land_Uses::NONE},
        {"a transit stop", Modes::BUS, {r}, {w1}, {}, Land_Uses::TRANSIT_STOP},
        {"first drive link without turns", Modes::BUS, {w3, r}, {w1}, {}},
        {"multimodal routing off", Modes::BUS, {r}, {w1}, {}, Land_Uses::RES, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        origin.origin_links = c.drive;
        origin.origin_walk_links = c.walk;
        origin.land_use = c.land_use;
        fmlm = c.fmlm;
        Skim_Routing_Context::settings.multimodal_routing = c.multimodal_routing;
        router._skim_mode = c.mode;
        router._Compute_Tree();
        EXPECT_EQ(reported(), c.expected);
        for (const auto& entry : c.expected)
        {
            const std::uint32_t id = Transit_Line::id(entry.first);
            const auto position = router.position_of(id);
            if (!position)
                continue; // reported as missing above
            EXPECT_GT(router._Get_Transit_IVTT_To_Destination(id), 0.0f);
            EXPECT_EQ(router._Get_Transit_IVTT_To_Destination(id), router._bus_ivt_times[*position] +
                                                                      router._rail_ivt_times[*position] +
                                                                      router._comm_rail_ivt_times[*position]);
        }
    }
}

// A ride-hailing tree from a drive link in no zone: no operator serves there, so the leg does not start and
// only what is walked from W1 is reported.
TEST_F(Skim_Tree, RideHailingStartsNowhereOutsideTheZones)
{
    origin.origin_links = {line.road};
    origin.origin_walk_links = {line.w1};
    fmlm = true;
    line.road->zone_index = -1; // the tree reads the link's zone
    router._skim_mode = Modes::TNC_AND_RIDE;
    router._Compute_Tree();
    EXPECT_EQ(reported().count(line.road), 0u);
    EXPECT_EQ(reported().count(line.t2), 0u);
}

// W1 walked 72 s, a first wait of half the 528 s to T1's trip, a ride of 300 s; then W2 walked 72 s. The car
// time of R3 is its own 10 s.
TEST_F(Skim_Tree, ReportedComponents)
{
    origin.origin_links = {line.road};
    origin.origin_walk_links = {line.w1};
    router._skim_mode = Modes::BUS;
    router._Compute_Tree();
    const std::uint32_t w2 = *router.position_of(Transit_Line::id(line.w2));
    EXPECT_EQ(router._rail_ivt_times[w2], 300.0f);
    EXPECT_EQ(router._bus_ivt_times[w2], 0.0f);
    EXPECT_EQ(router._rail_wait_times[w2], 264.0f);
    EXPECT_EQ(router._walk_bike_times[w2], 144.0f);
    EXPECT_EQ(router._car_times[w2], 0.0f);
    // T2: boarded at 72 + 264 + 300 = 636 s, waiting for the 1000 s trip.
    const std::uint32_t t2 = *router.position_of(Transit_Line::id(line.t2));
    EXPECT_EQ(router._bus_wait_times[t2], 364.0f);
    EXPECT_EQ(router._bus_ivt_times[t2], 300.0f);

    router._skim_mode = Modes::RIDE_AND_UNPARK;
    router._Compute_Tree();
    const std::uint32_t r3_position = *router.position_of(Transit_Line::id(r3));
    EXPECT_EQ(router._car_times[r3_position], 10.0f);
    EXPECT_EQ(router._rail_ivt_times[r3_position], 300.0f);
}

// With no search context set, the tree searches the network it runs on.
TEST_F(Skim_Tree, RunsWithoutSearchContext)
{
    Skim_Routing_Context::search = nullptr;
    origin.origin_links = {line.road};
    origin.origin_walk_links = {line.w1};
    router._skim_mode = Modes::BUS;
    router._Compute_Tree();
    const std::map<const Link*, float> expected{{line.t1, 0.0f}, {line.w2, 0.0f}, {line.t2, 1.0f}};
    EXPECT_EQ(reported(), expected);
}

// A car part of half the auto skim time or more is not reported.
TEST_F(Skim_Tree, CarPartBoundedByTheAutoSkim)
{
    origin.origin_links = {line.road};
    router._skim_mode = Modes::PARK_AND_RIDE;
    for (const auto& [auto_time, kept] : {std::pair{401.0f, true}, std::pair{400.0f, false}})
    {
        SCOPED_TRACE(auto_time);
        line.context.skim_travel_time = [&, auto_time = auto_time](const Link& from, const Link&, float) {
            EXPECT_EQ(&from, line.road) << "from the last start";
            return auto_time;
        };
        router._Compute_Tree();
        EXPECT_EQ(router.position_of(Transit_Line::id(line.w2)).has_value(), kept);
    }
}

// The ride-hailing wait at the start: the larger of the two hourly series, in seconds and rounded, with
// feedback on; twice the zone's area-type wait without.
TEST_F(Skim_Tree, RideHailingWaitAtTheStart)
{
    origin.origin_links = {line.road};
    router._skim_mode = Modes::TNC_AND_RIDE;
    fmlm = true;
    auto& waits = line.network.tnc_wait_series;
    for (auto& series : waits)
        series.assign(1, std::vector<float>(24, 0.0f));
    waits[0][0][0] = 12.4f;
    waits[1][0][0] = 7.0f;
    line.context.tnc_wait_series = &waits;
    for (const auto& [feedback, wait] : {std::pair{true, 12.0f}, std::pair{false, 90.0f}})
    {
        SCOPED_TRACE(feedback);
        line.context.tnc_feedback = feedback;
        router._Compute_Tree();
        const auto position = router.position_of(Transit_Line::id(line.w2));
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(router._tnc_wait_times[*position], wait);
        EXPECT_EQ(router._car_times[*position], 200.0f);
    }
}

// Each run replaces the last: a second origin that reaches nothing by transit reports nothing, and the first
// origin, run again on the same graph copy, reports what it did at first.
TEST_F(Skim_Tree, ResultsReplaceThePreviousRun)
{
    origin.origin_links = {line.road};
    origin.origin_walk_links = {line.w1};
    router._skim_mode = Modes::BUS;
    router._Compute_Tree();
    const auto first = reported();
    const auto first_ivt = router._rail_ivt_times;
    ASSERT_EQ(first.size(), 3u);

    Zone_Components::Implementations::Zone_Implementation* other_zone = line.network.create_zone();
    other_zone->internal_id = 1;
    Location other;
    other.zone = other_zone;
    other.land_use = Land_Uses::RES;
    other.origin_links = {line.road};
    other.origin_walk_links = {w3};
    other_zone->activity_locations = {&other};
    router._origin = &other;
    router._Compute_Tree();
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(router._bus_ivt_times.empty());
    EXPECT_TRUE(router._monetary_costs.empty());

    router._origin = &origin;
    router._Compute_Tree();
    EXPECT_EQ(reported(), first);
    EXPECT_EQ(router._rail_ivt_times, first_ivt);
}
} // namespace
