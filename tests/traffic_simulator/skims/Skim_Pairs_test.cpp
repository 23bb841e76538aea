// Who the skims are computed for: the valid locations, the seeded driving sample per zone, the transit
// origins and destination sets, and the skim routers made for them with their first departure times; on
// zones, locations and links made in code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "routing/Skim_Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Implementation.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using Network_Components::Implementations::Integrated_Network_Implementation;
using Network_Skimming_Components::Implementations::Basic_Network_Skimming_Implementation;
using Network_Skimming_Components::Types::Skim_Settings;
using Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation;
using Routing_Components::Implementations::Skim_Routing_Context;
using Routing_Components::Implementations::Skim_Routing_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Link = Integrated_Network_Implementation::Link;
using Operator = Network_Components::Implementations::Network_Implementation::TNC_Operator;
using Link_Ids = std::unordered_set<std::uint32_t>;
using skim_test::Zone;
namespace Land = Activity_Location_Components::Types;

// What makes a location valid or not.
enum class Kind
{
    valid,
    // A location with no origin links at all is invalid.
    no_origin_link,
    first_origin_link_without_turn, // the second one has a turn: only the first counts
    // A transit stop is invalid even with a turning origin link and destination links.
    transit_stop,
    no_land_use,
};

// The skim types and both skim routers, registered before the world starts.
struct Skim_Types
{
    // Built as a fixture member declared before the Test_World member, so the registrations run
    // before the world is constructed.
    Skim_Types()
    {
        skim_test::register_skim_components();
        velmora::Register_Component<Skim_Routing_Implementation>();
        velmora::Register_Component<Multimodal_Skim_Routing_Implementation>();
    }
};

// A network of zones whose locations each have their own links: location u leaves by road link (u, 0) and is
// reached by road link (u, 1) (internal id 2u + 1) and by walk link (10000 + u, 0) (internal id 20000 + 2u).
// The road links lie in the location's zone, for the first/last-mile test.
struct Zone_Network
{
    // Zone `id` with skim index `index`; added to the zone map in the order of the calls.
    Zone* zone(std::int32_t id, std::int32_t index)
    {
        Zone* z = network.create_zone();
        z->uuid = id;
        z->internal_id = index;
        // insert_or_assign means that adding an id again replaces the zone stored under it.
        network.zones.insert_or_assign(id, z);
        // The index table grows to index + 1, so zones may be added in any index order. If index 2
        // comes first, slots 0 and 1 stay empty until their zones are added.
        if (network.zones_by_index.size() <= static_cast<std::size_t>(index))
            network.zones_by_index.resize(static_cast<std::size_t>(index) + 1);
        network.zones_by_index[static_cast<std::size_t>(index)] = z;
        return z;
    }

    Location* location(Zone* z, std::int32_t uuid, Kind kind = Kind::valid)
    {
        Location* l = network.create_activity_location();
        l->uuid = uuid;
        l->zone = z;
        l->land_use = kind == Kind::transit_stop  ? Land::TRANSIT_STOP
                      : kind == Kind::no_land_use ? Land::NONE
                                                  : Land::RES;
        // The turnless link is pushed before the turning one. A check that looks only at the first
        // origin link therefore sees no turn, even though the location has a turning link.
        if (kind == Kind::first_origin_link_without_turn)
            l->origin_links.push_back(road_link(20000 + uuid, 0, z->uuid, false));
        if (kind != Kind::no_origin_link)
            l->origin_links.push_back(road_link(uuid, 0, z->uuid, true));
        // Every location gets exactly one destination road link and one destination walk link.
        // This is what drive_id and walk_id rely on.
        l->destination_links.push_back(road_link(uuid, 1, z->uuid, false));
        l->destination_walk_links.push_back(road_link(10000 + uuid, 0, z->uuid, false));
        z->activity_locations.push_back(l);
        return l;
    }

    // Each link gets its own pair of intersections, both in the given zone. It gets one outbound
    // turn movement only when with_turn is set.
    Link* road_link(std::int32_t id, std::int32_t direction, std::int32_t zone_id, bool with_turn)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->direction = direction;
        link->upstream_intersection = network.create_intersection();
        link->upstream_intersection->zone = zone_id;
        link->downstream_intersection = network.create_intersection();
        link->downstream_intersection->zone = zone_id;
        if (with_turn)
            link->outbound_turn_movements.push_back(network.create_turn_movement());
        network._add_link(link);
        return link;
    }

    Integrated_Network_Implementation network;
};

std::uint32_t drive_id(std::int32_t uuid)
{
    // Road link (u, 1) has internal id 2u + 1. For example, location 6 gives 13.
    return static_cast<std::uint32_t>(2 * uuid + 1);
}
std::uint32_t walk_id(std::int32_t uuid)
{
    // Walk link (10000 + u, 0) has internal id 2(10000 + u). For example, location 6 gives 20012.
    return static_cast<std::uint32_t>(2 * (10000 + uuid));
}

std::vector<std::int32_t> ids(const std::vector<Location*>& locations)
{
    std::vector<std::int32_t> result;
    for (const Location* l : locations)
        result.push_back(l->uuid);
    return result;
}

class Skim_Pairs : public traffic_test::Runtime_Errors
{
protected:
    // Two slots let two skimming objects live at once, as SameSeedSameSampleWhateverTheZoneOrder
    // needs for networks a and b.
    enum class Skims_Slot
    {
        first,
        second
    };
    // Skims with interval ends at 361 and 1440 minutes, updating on, nothing allocated yet.
    Basic_Network_Skimming_Implementation& skims(Zone_Network& zones, Skim_Settings settings = {},
                                                 Skims_Slot slot = Skims_Slot::first)
    {
        // Tests that create skims again in the same slot first release the old ones with
        // Release(first.skims).
        skim_test::Skims_Holder& holder = slot == Skims_Slot::first ? first : second;
        holder.skims = Basic_Network_Skimming_Implementation::Create(zones.network, settings, false, true);
        // The ends are in minutes: 361 is 21660 s and 1440 is 86400 s. IntervalBounds checks these
        // values.
        holder->skim_intervals = {361.0f, 1440.0f};
        return *holder.skims;
    }

    Skim_Types types;
    traffic_test::Test_World world{1, 90000};
    Zone_Network a;
    Zone_Network b;
    // These are the per-case networks of DrivingSampleSize. They stay alive until the fixture is
    // torn down.
    std::vector<std::unique_ptr<Zone_Network>> networks;
    skim_test::Skims_Holder first;
    skim_test::Skims_Holder second;
};

TEST_F(Skim_Pairs, ValidLocations)
{
    Zone* z = a.zone(1, 0);
    struct Case
    {
        Kind kind;
        bool valid;
    };
    const Case cases[] = {{Kind::valid, true},
                          {Kind::no_origin_link, false},
                          {Kind::first_origin_link_without_turn, false},
                          {Kind::transit_stop, false},
                          {Kind::no_land_use, false}};
    // The uuid is incremented for each case, so each location is distinct and lies in the same
    // zone.
    std::int32_t uuid = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(Basic_Network_Skimming_Implementation::valid_location(*a.location(z, ++uuid, c.kind)),
                  c.valid);
    }
}

TEST_F(Skim_Pairs, ZoneOfInvalidLocationsContributesNothing)
{
    // Zone 7 (skim index 0): only invalid locations, more of them than the sample size. Zone 8 (index 1): an
    // invalid location before two valid ones.
    Zone* bad = a.zone(7, 0);
    a.location(bad, 1, Kind::no_origin_link);
    a.location(bad, 2, Kind::first_origin_link_without_turn);
    a.location(bad, 3, Kind::transit_stop);
    a.location(bad, 4, Kind::no_land_use);
    Zone* good = a.zone(8, 1);
    a.location(good, 5, Kind::transit_stop);
    a.location(good, 6);
    a.location(good, 7);
    Skim_Settings settings;
    settings.nodes_per_zone = 5;
    Basic_Network_Skimming_Implementation& s = skims(a, settings);
    s.Choose_OD_Routing_Pairs();

    // Counts are per skim index. Zone 7 (index 0) has none. Zone 8 (index 1) has 2, because
    // location 5 is a transit stop and a sample of 5 is larger than the 2 valid locations.
    EXPECT_EQ(s.driving_sample_count, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(s.multimodal_origin_count, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(s.valid_location_count, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(ids(s.sampled_driving_locations), (std::vector<std::int32_t>{6, 7})) << "stored order, no draw";
    EXPECT_EQ(ids(s.multimodal_origin_locations), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(ids(s.multimodal_destination_locations), (std::vector<std::int32_t>{6, 7}));
    // Locations 6 and 7 give drive ids 13 and 15 and walk ids 20012 and 20014.
    EXPECT_EQ(s.auto_destination_link_ids, (Link_Ids{drive_id(6), drive_id(7)}));
    EXPECT_EQ(s.drive_destination_link_ids, (Link_Ids{drive_id(6), drive_id(7)}));
    EXPECT_EQ(s.walk_destination_link_ids, (Link_Ids{walk_id(6), walk_id(7)}));
}

TEST_F(Skim_Pairs, DrivingSampleSize)
{
    struct Case
    {
        const char* name;
        std::int32_t nodes_per_zone;
        std::vector<Kind> locations; // uuids 1, 2, ...
        // The ids a sample may be drawn from. When this set has as many members as the sample, the
        // sample must be the whole set.
        std::set<std::int32_t> sampled_from;
        std::size_t sampled;
    };
    const Kind ok = Kind::valid;
    const Kind bad = Kind::transit_stop;
    const Case cases[] = {
        {"one valid location, sample 1: taken", 1, {ok}, {1}, 1},
        {"one invalid location, sample 1: none", 1, {bad}, {}, 0},
        {"sample 0: none", 0, {ok, ok, ok}, {}, 0},
        {"fewer valid than the sample: all valid ones", 3, {bad, ok, bad, bad, ok}, {2, 5}, 2},
        {"a sample of the valid ones", 2, {ok, bad, ok, ok, ok, ok}, {1, 3, 4, 5, 6}, 2},
        {"sample above the location count: every valid one", 9, {ok, bad, ok}, {1, 3}, 2},
    };
    std::int32_t zone_id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own network and zone, so the cases share no state.
        Zone_Network& zones = *networks.emplace_back(std::make_unique<Zone_Network>());
        Zone* z = zones.zone(++zone_id, 0);
        for (std::size_t i = 0; i < c.locations.size(); ++i)
            zones.location(z, static_cast<std::int32_t>(i + 1), c.locations[i]);
        Skim_Settings settings;
        settings.nodes_per_zone = c.nodes_per_zone;
        settings.generate_transit_skims = false;
        Basic_Network_Skimming_Implementation& s = skims(zones, settings);
        s.Choose_OD_Routing_Pairs();
        // Allocate_Skim_Trees makes one auto router per sampled location, in the order the
        // locations were sampled.
        s.Allocate_Skim_Trees();

        const std::vector<std::int32_t> sampled = ids(s.sampled_driving_locations);
        EXPECT_EQ(sampled.size(), c.sampled);
        EXPECT_EQ(std::set<std::int32_t>(sampled.begin(), sampled.end()).size(), sampled.size())
            << "no repeats";
        for (std::int32_t id : sampled)
            EXPECT_TRUE(c.sampled_from.count(id)) << id;
        // When there is no real draw, the sample must equal the candidate set. Otherwise only
        // membership and the absence of repeats are checked.
        if (c.sampled_from.size() == c.sampled)
        {
            EXPECT_EQ(std::set<std::int32_t>(sampled.begin(), sampled.end()), c.sampled_from);
        }
        EXPECT_EQ(s.driving_sample_count, (std::vector<std::int32_t>{static_cast<std::int32_t>(c.sampled)}));
        Link_Ids auto_ids;
        for (std::int32_t id : sampled)
            auto_ids.insert(drive_id(id));
        EXPECT_EQ(s.auto_destination_link_ids, auto_ids);
        ASSERT_EQ(s.auto_skim_routers.size(), c.sampled);
        for (std::size_t i = 0; i < c.sampled; ++i)
            EXPECT_EQ(s.auto_skim_routers[i]->_origin->uuid, sampled[i]);
        // Released before the next case creates skims again in the first slot.
        Basic_Network_Skimming_Implementation::Release(first.skims);
    }
}

// Zones 1, 33 and 65 share a bucket of the zone map, so the map's order follows the order they were added in.
TEST_F(Skim_Pairs, SameSeedSameSampleWhateverTheZoneOrder)
{
    const std::int32_t zone_ids[] = {1, 33, 65};
    const auto build = [&](Zone_Network& zones, bool reversed)
    {
        for (std::size_t k = 0; k < 3; ++k)
        {
            // Built in reverse, index 2 (zone 65) is added first, so zones_by_index is resized
            // before its lower slots are filled.
            const std::size_t i = reversed ? 2 - k : k;
            Zone* z = zones.zone(zone_ids[i], static_cast<std::int32_t>(i));
            for (std::int32_t j = 1; j <= 6; ++j)
                zones.location(z, 100 * zone_ids[i] + j, j == 4 ? Kind::no_land_use : Kind::valid);
        }
    };
    build(a, false);
    build(b, true);
    const auto zone_order = [](Zone_Network& zones)
    {
        std::vector<std::int32_t> order;
        zones.network.zones.for_each([&](std::int32_t id, Zone*) { order.push_back(id); });
        return order;
    };
    // If the two maps iterated in the same order, the comparison below would prove nothing.
    ASSERT_NE(zone_order(a), zone_order(b)) << "the test needs two zone orders";

    Skim_Settings settings;
    settings.nodes_per_zone = 3;
    settings.skim_seed = 42;
    settings.generate_transit_skims = false;
    // Sampled location -> departure time, and each zone's sample in draw order.
    struct Result
    {
        std::map<std::int32_t, float> departures;
        std::map<std::int32_t, std::vector<std::int32_t>> by_zone;
        std::vector<std::int32_t> counts;
    };
    const auto run = [&](Zone_Network& zones, Skims_Slot slot, std::uint64_t seed)
    {
        // settings is captured by reference, so each run overwrites the seed it was given.
        settings.skim_seed = seed;
        Basic_Network_Skimming_Implementation& s = skims(zones, settings, slot);
        s.Choose_OD_Routing_Pairs();
        s.Allocate_Skim_Trees();
        Result result;
        for (const auto* router : s.auto_skim_routers)
        {
            // Departures are keyed by location, so comparing them ignores the order of the
            // routers. by_zone keeps each zone's draw order.
            result.departures[router->_origin->uuid] = router->departure_time;
            result.by_zone[router->_origin->zone->uuid].push_back(router->_origin->uuid);
        }
        result.counts = s.driving_sample_count;
        return result;
    };
    const Result forward = run(a, Skims_Slot::first, 42);
    // The second slot keeps a's skims alive while b's are made.
    const Result backward = run(b, Skims_Slot::second, 42);
    // Equal results from the two insertion orders show that the sample depends on the seed and the
    // zone, not on the zone map's order.
    EXPECT_EQ(forward.departures, backward.departures);
    EXPECT_EQ(forward.by_zone, backward.by_zone);
    // Every zone has 5 valid locations, which is at least the sample of 3.
    EXPECT_EQ(forward.counts, (std::vector<std::int32_t>{3, 3, 3}));
    EXPECT_EQ(backward.counts, forward.counts);

    // Another seed draws another sample somewhere.
    Basic_Network_Skimming_Implementation::Release(first.skims);
    // The first slot can be reused here because its skims were released just above.
    const Result reseeded = run(a, Skims_Slot::first, 43);
    EXPECT_NE(reseeded.departures, forward.departures);
}

// Zones 1 and 2 (indexes 0, 1) with one valid location each (uuids 1 and 2); ride-hailing by an operator that
// offers first/last-mile rides in zone 1 only.
TEST_F(Skim_Pairs, DestinationSetsByMode)
{
    Zone* one = a.zone(1, 0);
    Zone* two = a.zone(2, 1);
    a.location(one, 1);
    a.location(two, 2);
    Scenario_Components::Implementations::Scenario_Implementation scenario{""};
    scenario.use_tnc_system = true;
    a.network.scenario = &scenario;
    Operator op;
    // The service area has one bit per zone index, and only index 0 (zone 1) is set.
    op._service_area.resize(2);
    op._service_area.set(0);
    op._fmlm_flag = true;
    // The same operator is listed under both the mixed and the person types.
    a.network.tnc_operators[TNC_Operator_Components::Types::mixed].push_back(&op);
    a.network.tnc_operators[TNC_Operator_Components::Types::person].push_back(&op);

    Basic_Network_Skimming_Implementation& s = skims(a);
    s.Choose_OD_Routing_Pairs();
    s.Allocate_Skim_Trees();
    EXPECT_EQ(Skim_Routing_Context::network, &a.network);
    // No search context set by the creator: the routers search the skimmed network.
    ASSERT_NE(Skim_Routing_Context::search, nullptr);
    EXPECT_EQ(Skim_Routing_Context::search->network, &a.network);

    // The walk set is {20002, 20004} and the drive set is {3, 5}.
    const Link_Ids walk{walk_id(1), walk_id(2)};
    const Link_Ids drive{drive_id(1), drive_id(2)};
    ASSERT_EQ(s.auto_skim_routers.size(), 2u);
    for (const auto* router : s.auto_skim_routers)
    {
        EXPECT_EQ(router->_skimming, &s);
        EXPECT_EQ(router->_skim_mode, SOV);
        EXPECT_EQ(router->_destination_links, drive);
    }
    struct Case
    {
        Vehicle_Type_Keys mode;
        Link_Ids destinations;
    };
    const Case cases[] = {
        {BUS, walk},
        {RAIL, walk},
        {PARK_AND_RIDE, walk},
        {PARK_AND_RAIL, walk},
        {RIDE_AND_UNPARK, drive},
        {TNC_AND_RIDE, {walk_id(1), walk_id(2), drive_id(1)}},
    };
    // Six lists, one per case below and none for SOV.
    EXPECT_EQ(s.transit_skim_routers.size(), std::size(cases)) << "no list for SOV";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const auto& routers = s.transit_skim_routers[c.mode];
        ASSERT_EQ(routers.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i)
        {
            // Transit routers follow the order of multimodal_origin_locations.
            EXPECT_EQ(routers[i]->_origin, s.multimodal_origin_locations[i]);
            EXPECT_EQ(routers[i]->_skimming, &s);
            EXPECT_EQ(routers[i]->_skim_mode, c.mode);
            EXPECT_EQ(routers[i]->_destination_links, c.destinations);
        }
    }
    // scenario and op are locals of the test body, while a belongs to the fixture and outlives
    // them. Clearing these leaves the network holding no pointer to objects already destroyed.
    a.network.scenario = nullptr;
    for (auto& operators : a.network.tnc_operators)
        operators.clear();
}

TEST_F(Skim_Pairs, IntervalBounds)
{
    Basic_Network_Skimming_Implementation& s = skims(a);
    struct Case
    {
        std::int32_t interval;
        float start, end;
    };
    // Ends at 361 and 1440 minutes; the run ends at 90000 s.
    const Case cases[] = {{0, 0, 21660}, {1, 21660, 86400}, {2, 86400, 90000}, {3, 90000, 90000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(s.interval_bounds(c.interval), std::make_pair(c.start, c.end));
    }
    // 360.4 minutes is taken as 360, which makes the start 21600 s.
    s.skim_intervals = {360.4f, 1440.0f};
    EXPECT_EQ(s.interval_bounds(1), std::make_pair(21600.0f, 86400.0f)) << "ends to the nearest minute";
}

TEST_F(Skim_Pairs, FirstRunsInTheCurrentInterval)
{
    Zone* z = a.zone(1, 0);
    // All 20 locations are valid and nodes_per_zone is 20, so every location is sampled and each
    // gets a router.
    for (std::int32_t j = 1; j <= 20; ++j)
        a.location(z, j);
    struct Case
    {
        std::int32_t interval;
        float start, end, middle_run;
    };
    // Assignment interval 6 s x 10 = 60 s; the middles 10830 and 54030 round down to whole minutes.
    const Case cases[] = {{0, 0, 21660, 10800}, {1, 21660, 86400, 54000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        Skim_Settings settings;
        settings.nodes_per_zone = 20;
        settings.skim_seed = 7;
        Basic_Network_Skimming_Implementation& s = skims(a, settings);
        s.current_interval = c.interval;
        s.Choose_OD_Routing_Pairs();
        s.Allocate_Skim_Trees();
        EXPECT_EQ(Skim_Routing_Context::settings.skim_seed, 7u);
        EXPECT_EQ(Skim_Routing_Context::settings.assignment_interval, 60.0f);

        // The earliest run is the interval start plus 5% of its width, floored to a minute.
        // Interval 0: 1083 s gives 1080. Interval 1: 21660 + 3237 = 24897 s gives 24840.
        const float earliest = std::floor((c.start + 0.05f * (c.end - c.start)) / 60.0f) * 60.0f;
        std::set<float> departures;
        ASSERT_EQ(s.auto_skim_routers.size(), 20u);
        for (const auto* router : s.auto_skim_routers)
        {
            const float t = router->departure_time;
            departures.insert(t);
            EXPECT_GE(t, earliest);
            EXPECT_LE(t, c.end);
            EXPECT_EQ(t, std::floor(t / 60.0f) * 60.0f) << "a whole assignment interval";
            EXPECT_EQ(
                router->next_revision(),
                velmora::Revision(static_cast<int>(velmora::Time_To_Timestep(units::time::second_t(t))), 21));
        }
        // More than five distinct times across 20 routers show that each location draws its own
        // time rather than sharing one.
        EXPECT_GT(departures.size(), 5u) << "drawn per location";
        // From interval 1 on, each router's time must be within one assignment interval (60 s) of
        // next_skim_run_time, computed from the previous interval for the same location and seed
        // 7.
        if (c.interval > 0)
            for (const auto* router : s.auto_skim_routers)
            {
                // The draw a router makes for its run in this interval after a run in the one before.
                const float later = Routing_Components::Implementations::next_skim_run_time(
                    s.skim_intervals, c.interval - 1, 90000.0f, true, router->_origin->uuid, 7, 60.0f);
                EXPECT_LE(std::fabs(router->departure_time - later), 60.0f) << router->_origin->uuid;
            }
        // Transit routers do not draw. Every one of them runs at the interval's middle, floored to
        // a minute.
        for (const auto& [mode, routers] : s.transit_skim_routers)
            for (const auto* router : routers)
            {
                EXPECT_EQ(router->departure_time, c.middle_run) << mode;
                EXPECT_EQ(
                    router->next_revision(),
                    velmora::Revision(
                        static_cast<int>(velmora::Time_To_Timestep(units::time::second_t(c.middle_run))), 21))
                    << mode;
            }
        // Transit skims are on by default and give six mode lists, the same modes as in
        // DestinationSetsByMode.
        EXPECT_EQ(s.transit_skim_routers.size(), 6u);
        Basic_Network_Skimming_Implementation::Release(first.skims);
    }
}

TEST_F(Skim_Pairs, TransitModes)
{
    a.location(a.zone(1, 0), 1);
    {
        Skim_Settings settings;
        // With transit skims off, only the auto router of the single location is made.
        settings.generate_transit_skims = false;
        Basic_Network_Skimming_Implementation& s = skims(a, settings);
        s.Choose_OD_Routing_Pairs();
        s.Allocate_Skim_Trees();
        EXPECT_EQ(s.auto_skim_routers.size(), 1u);
        EXPECT_TRUE(s.transit_skim_routers.empty());
        Basic_Network_Skimming_Implementation::Release(first.skims);
    }
    Basic_Network_Skimming_Implementation& s = skims(a);
    // In this mode list, at least one mode has no skim router, so Allocate_Skim_Trees raises the
    // skimmer's error.
    s.transit_modes = {SOV, BUS, TAXI};
    s.Choose_OD_Routing_Pairs();
    expect_error([&] { s.Allocate_Skim_Trees(); }, "this mode is not considered yet in skimmer. 9");
}

TEST_F(Skim_Pairs, ZonesThatCannotBeSkimmedAreReportedOnOneLine)
{
    // Zones 100 to 111 (indexes 0 to 11) each hold only a transit stop, so none can be skimmed.
    // Zone 99 holds one valid location.
    for (std::int32_t i = 0; i < 12; ++i)
        a.location(a.zone(100 + i, i), i + 1, Kind::transit_stop);
    a.location(a.zone(99, 12), 13);
    traffic_test::Log_Capture log;
    skims(a).Choose_OD_Routing_Pairs();
    const std::string text = log.text();
    // The twelve zones must be reported together on a single log line, not one line each.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("INFO "), std::string::npos) << text;
    EXPECT_NE(text.find(" 12 of 13 zones"), std::string::npos) << text;
    // The ids are listed in zone order up to ten, and the rest are replaced by an ellipsis.
    EXPECT_NE(text.find("100, 101, 102, 103, 104, 105, 106, 107, 108, 109, ..."), std::string::npos) << text;
    EXPECT_EQ(text.find("110"), std::string::npos) << "at most ten ids: " << text;
}
} // namespace
