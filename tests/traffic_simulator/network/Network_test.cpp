/*
 * Tests the network's id and lookup layer, checking each result against the numbers it derives
 * from ids. Links and intersections are registered through the network's create and add calls, so
 * its lookup tables index them. Lookups by link id and direction, intersection, location, parking
 * and turn throw, or return null when asked to. The tests also cover the small containers the
 * network is built on: the id map, the record pool, fmap and the pointer queue.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Record_Pool.h"
#include "traffic_simulator/links/Pointer_Queue.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using Network_Components::Implementations::Integrated_Network_Implementation;
using Network_Components::Implementations::Network_Implementation;
using Network_Components::Types::Id_Map;
using Network_Components::Types::Link_ID_Dir;
using Link = Network_Implementation::Link;
using Intersection = Network_Implementation::Intersection;

// Fills a fresh network per test. Each helper sets the object's ids before adding it, because the
// add call indexes the object by those ids.
class Network_Lookups : public traffic_test::Runtime_Errors
{
protected:
    Link* add_link(int id, int dir)
    {
        Link* link = network.create_link();
        link->dbid = id;
        link->direction = dir;
        network._add_link(link);
        return link;
    }
    Intersection* add_intersection(int uuid)
    {
        Intersection* intersection = network.create_intersection();
        intersection->uuid = uuid;
        network.add_intersection(intersection);
        return intersection;
    }

    Integrated_Network_Implementation network;
};

// The link {7, 1} has id 7 in direction 1.
TEST(Link_ID_Dir, TextInternalIdAndHashKey)
{
    const Link_ID_Dir link{7, 1};
    std::ostringstream text;
    text << link;
    EXPECT_EQ(text.str(), "Link(7,1)");
    // The internal id is 2 x id + direction: 2 x 7 + 1 = 15, and from_internal_id(15) reverses it.
    EXPECT_EQ(link.internal_id(), 15);
    // The direction sits in the high 32 bits and the id in the low 32, so {7, 0} hashes to 7 and
    // cannot collide with {7, 1}.
    EXPECT_EQ(link.hash_key(), (std::uint64_t(1) << 32) + 7);
    EXPECT_EQ(Link_ID_Dir::from_internal_id(15), link);
    EXPECT_NE((Link_ID_Dir{7, 0}).hash_key(), link.hash_key());
}

// dense_hash_map reserves two keys; the id maps must still store them and never insert on a lookup.
TEST(Id_Map, ReservedIdsAreOrdinaryIdsAndLookupsDoNotInsert)
{
    Id_Map<std::int32_t, int> zones;
    EXPECT_EQ(zones.find(-1), nullptr);
    EXPECT_EQ(zones.find(-2), nullptr);
    EXPECT_EQ(zones.find(5), nullptr);
    // The three failed finds above left the map empty, so a lookup never inserts.
    EXPECT_TRUE(zones.empty());
    zones.insert_or_assign(-1, 10);
    zones.insert_or_assign(-2, 20);
    zones.insert_or_assign(5, 50);
    // A second insert under key 5 overwrites: the map holds 55 and its size stays at 3.
    zones.insert_or_assign(5, 55);
    ASSERT_NE(zones.find(-1), nullptr);
    EXPECT_EQ(*zones.find(-1), 10);
    EXPECT_EQ(*zones.find(-2), 20);
    EXPECT_EQ(*zones.find(5), 55);
    EXPECT_EQ(zones.size(), 3u);
    int sum = 0;
    zones.for_each([&sum](std::int32_t, int v) { sum += v; });
    // for_each visits every entry once: 10 + 20 + 55 = 85.
    EXPECT_EQ(sum, 85);
    EXPECT_TRUE(zones.erase(-1));
    EXPECT_TRUE(zones.erase(5));
    EXPECT_EQ(zones.find(5), nullptr);
    // After erasing -1 and 5, only -2 remains.
    EXPECT_EQ(zones.size(), 1u);

    Id_Map<std::uint64_t, int> keys;
    // The largest 64-bit key is stored and found like any other.
    keys.insert_or_assign(std::numeric_limits<std::uint64_t>::max(), 1);
    EXPECT_EQ(*keys.find(std::numeric_limits<std::uint64_t>::max()), 1);
}

TEST(Network, NewNetworkIsEmpty)
{
    Integrated_Network_Implementation network;
    EXPECT_EQ(network.skims, nullptr);
    EXPECT_TRUE(network.links.empty());
    EXPECT_TRUE(network.intersections.empty());
    EXPECT_TRUE(network.links_by_id_dir.empty());
    EXPECT_TRUE(network.zones.empty());
    EXPECT_EQ(network.max_free_flow_speed, 0.0f);
    // The reader writes through a pointer to the network's own io_maps.
    EXPECT_EQ(network.db_reader().io_maps_ref, &network.io_maps);
}

TEST_F(Network_Lookups, BothDirectionsOfALinkAreDistinctAndListedTogether)
{
    Link* ab = add_link(12, 0);
    Link* ba = add_link(12, 1);
    // The uuid is 2 x dbid + direction (24 and 25), while internal_id counts links in the order
    // they were added.
    EXPECT_EQ(ab->uuid, 24);
    EXPECT_EQ(ba->uuid, 25);
    EXPECT_EQ(ab->internal_id, 0);
    EXPECT_EQ(ba->internal_id, 1);
    ASSERT_NE(network.links_by_db_id.find(12), nullptr);
    // Both directions share one dbid entry, listed in the order they were added.
    EXPECT_EQ(*network.links_by_db_id.find(12), (std::vector<Link*>{ab, ba}));
    EXPECT_EQ(network.get_link_ptr({12, 0}), ab);
    EXPECT_EQ(network.get_link_ptr({12, 1}), ba);
    EXPECT_EQ(network.links, (std::vector<Link*>{ab, ba}));
}

TEST_F(Network_Lookups, DuplicateLinkIsRejectedAndLeavesTheNetworkUnchanged)
{
    add_link(12, 0);
    Link* again = network.create_link();
    again->dbid = 12;
    again->direction = 0;
    // The same dbid and direction throws before any container changes, so the first link stays the
    // one found.
    expect_error([&] { network._add_link(again); }, "Duplicate link added: 12, 0");
    EXPECT_EQ(network.links.size(), 1u);
    EXPECT_EQ(network.links_by_db_id.find(12)->size(), 1u);
    EXPECT_NE(network.get_link_ptr({12, 0}), again);
}

TEST_F(Network_Lookups, MissingLinksAndIntersections)
{
    add_link(12, 0);
    // With the second argument true, a missing link gives null instead of an error.
    EXPECT_EQ(network.get_link_ptr({99, 0}, true), nullptr);
    EXPECT_EQ(network.get_link_ptr({12, 1}, true), nullptr);
    EXPECT_EQ(network.get_link_ptr({0xFFFFFFFFu, 0xFFFFFFFFu}, true), nullptr);
    expect_error([&] { network.get_link_ptr({99, 0}); }, "Link and direction does not exist!: 99,0");
    // The error prints the id as unsigned.
    expect_error([&] { network.get_link_ptr({4294967295u, 1}); },
                 "Link and direction does not exist!: 4294967295,1");
    EXPECT_EQ(network.get_intersection_by_uuid(5, true), nullptr);
    expect_error([&] { network.get_intersection_by_uuid(5); }, "Intersection does not exist!: 5");
    expect_error([&] { network.get_parking_by_uuid(3); }, "Parking 3 does not exist");
}

TEST_F(Network_Lookups, LaterIntersectionWithTheSameUuidWinsTheLookup)
{
    Intersection* first = add_intersection(5);
    Intersection* second = add_intersection(5);
    Intersection* reserved = add_intersection(-1);
    EXPECT_EQ(network.intersections, (std::vector<Intersection*>{first, second, reserved}));
    EXPECT_EQ(network.get_intersection_by_uuid(5), second);
    // The intersection stored with uuid -1 is found under 0xFFFFFFFF.
    EXPECT_EQ(network.get_intersection_by_uuid(0xFFFFFFFFu), reserved);
}

TEST_F(Network_Lookups, LocationsByIdAndTheMissingMark)
{
    // An index of -1 marks a location as missing, and the lookup reports it the same way as an
    // unknown id.
    network.location_index_by_id[3] = -1;
    expect_error([&] { network.get_location_by_uuid(3); }, "Location 3 does not exist");
    expect_error([&] { network.get_location_by_uuid(-7); }, "Location -7 does not exist");
    network.location_index_by_id[4] = 0;
    // An index with no location stored behind it throws std::out_of_range rather than the
    // network's own error.
    EXPECT_THROW(network.get_location_by_uuid(4), std::out_of_range);
}

TEST_F(Network_Lookups, TurnsByLinkPair)
{
    Link* in = add_link(1, 0);
    Link* out = add_link(2, 1);
    // The message names the links by uuid: 2 x 1 + 0 = 2 and 2 x 2 + 1 = 5.
    expect_error([&] { network.get_turn(in, out); }, "No movement found for turning movement from link 2 to link 5");
    auto* turn = network.create_turn_movement();
    turn->inbound_link = in;
    turn->outbound_link = out;
    turn->num_lanes = 2;
    // Registering the turn indexes it by link pair, sets its movement rule to 1 and adds its 2
    // lanes to the outbound link's entering lanes.
    network.db_reader()._add_turn_movement_to_containers(turn);
    EXPECT_EQ(network.get_turn(in, out), turn);
    EXPECT_EQ(turn->movement_rule, 1);
    EXPECT_EQ(out->num_entering_turn_lanes, 2);
    EXPECT_EQ(network.turn_movements.size(), 1u);
    EXPECT_EQ(network.all_turn_movements.size(), 1u);
    EXPECT_EQ(*network.all_turns_by_link_pair.find(Network_Implementation::link_pair_key(in, out)), turn);
}

TEST_F(Network_Lookups, CartesianFromXNeedsFinitePositions)
{
    // Holds x, y and a null zone; only x and y feed the point.
    Network_Components::Types::XYZone position{3.5f, -2.0f, nullptr};
    const auto point = network.cartesian_from_x(&position);
    EXPECT_EQ(point.get<0>(), 3.5f);
    EXPECT_EQ(point.get<1>(), -2.0f);
    // NaN and infinity are both refused.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        position.x = bad;
        expect_error([&] { network.cartesian_from_x(&position); },
                     "All objects here should have geo-location information to obtain cartesian_from_x");
    }
}

// Objects of a pool keep their addresses and alignment across blocks, start value-initialised, and are destroyed
// once each, in the order made, with the pool; a constructor that throws takes no place.
struct alignas(64) Pooled
{
    static inline std::vector<int> destroyed;
    Pooled() = default;
    // A negative id throws while the object is being built, so its destructor never runs and it
    // never appears in destroyed.
    explicit Pooled(int id_) : id(id_)
    {
        if (id < 0) throw std::runtime_error("refused");
    }
    ~Pooled() { destroyed.push_back(id); }
    int id;
    // Together with alignas(64), makes each object large enough that blocks hold fewer of them.
    double values[20];
};

TEST(Record_Pool, ObjectsStayInPlaceAndAreDestroyedInOrderWithThePool)
{
    Pooled::destroyed.clear();
    constexpr int count = 70000; // well beyond a huge page of objects
    {
        Network_Components::Types::Record_Pool<Pooled> pool;
        // With no arguments the object is value-initialised, so id and all of values read 0.
        const Pooled* blank = pool.create();
        EXPECT_EQ(blank->id, 0);
        EXPECT_EQ(blank->values[19], 0.0);
        std::vector<Pooled*> made;
        for (int id = 1; id < count; ++id)
        {
            made.push_back(pool.create(id));
            if (id == 1000)
            {
                // The refused object takes no slot, so the ids in made stay consecutive from 1.
                EXPECT_THROW(pool.create(-1), std::runtime_error);
            }
        }
        for (std::size_t i = 0; i < made.size(); ++i)
        {
            ASSERT_EQ(made[i]->id, int(i) + 1);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(made[i]) % alignof(Pooled), 0u);
        }
        ASSERT_TRUE(Pooled::destroyed.empty());
    }
    // 70000 = the blank object plus the 69999 made; the refused one is not counted.
    ASSERT_EQ(Pooled::destroyed.size(), std::size_t(count));
    // Destruction follows creation order: 0, 1, 2 and so on.
    for (int id = 0; id < count; ++id) ASSERT_EQ(Pooled::destroyed[id], id);
}

TEST(Fmap, AppliesTheFunctionInOrder)
{
    const std::vector<int> values{1, 2, 3};
    // The result's element type is the function's return type, so ints become doubles.
    EXPECT_EQ(velmora::fmap(values, [](int v) { return v * 0.5; }), (std::vector<double>{0.5, 1.0, 1.5}));
}
} // namespace

namespace
{
TEST(Pointer_Queue, FirstInFirstOutAcrossCompaction)
{
    velmora::Pointer_Queue<int> queue;
    EXPECT_TRUE(queue.empty());
    int next_out = 0;
    for (int i = 0; i < 1000; ++i)
    {
        queue.push_back(i);
        // True for i = 2, 5, ..., 998: 333 pops while pushing, so 333 elements were already
        // removed from the front.
        if (i % 3 == 2)
        {
            EXPECT_EQ(queue.front(), next_out++);
            queue.pop_front();
        }
    }
    EXPECT_EQ(queue.size(), 1000u - next_out);
    // Indexing counts from the current front, so queue[0] is 333 after those pops.
    EXPECT_EQ(queue[0], next_out);
    EXPECT_EQ(queue.back(), 999);
    int expected = next_out;
    // Iteration runs front to back over the 667 elements left.
    for (int v : queue) EXPECT_EQ(v, expected++);
    while (!queue.empty())
    {
        EXPECT_EQ(queue.front(), next_out++);
        queue.pop_front();
    }
    // Every value from 0 to 999 came out once and in order.
    EXPECT_EQ(next_out, 1000);
}
} // namespace
