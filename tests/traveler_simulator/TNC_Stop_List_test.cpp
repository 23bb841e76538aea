// The ride-hailing vehicle's stop list: adding and removing stops, the shared-ride order, the delay and range
// checks, and the stop list shared with a dispatcher on another thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "traveler_simulator/TNC_Vehicle_Test_Support.h"

namespace tnc_vehicle_test
{
namespace
{
using Node = std::pair<float, float>;
const Node n1{0, 0}, n2{100, 0}, n3{200, 0}, n4{0, 100}, n5{100, 100}, n6{200, 100};

class Stop_List : public person_test::Runtime_Errors
{
public:
    // A pickup from the link leaving `from` to the link leaving `to`.
    Request& pickup(Node from, Node to, std::int32_t party = 1)
    {
        Request& r = h.request();
        r._party_size = party;
        h.vehicle._add_to_pickup_dropoff_list(&r, 'p', out_of(from), out_of(to), -1);
        return r;
    }
    // A rider on board, to be dropped on the link leaving `at`.
    Request& rider(Node at, std::int32_t party = 1)
    {
        Request& r = h.request();
        r._party_size = party;
        h.vehicle.onboard_party_sizes.push_back(party);
        h.vehicle._add_to_pickup_dropoff_list(&r, 'd', out_of(at), out_of(at), 0);
        return r;
    }
    // A link whose upstream node is at the position.
    static Link* out_of(Node node)
    {
        for (Link* l : Vehicle_Master::network->links)
            if (l->upstream_intersection->x == node.first && l->upstream_intersection->y == node.second)
                return l;
        throw std::runtime_error("no link");
    }
    // The order as "p1 d1 ...", by request id.
    std::string order() const
    {
        std::string text;
        for (const auto& label : h.vehicle.pickup_and_dropoff_order)
            text +=
                (text.empty() ? "" : " ") + std::string(1, label->type) + std::to_string(label->request->_id);
        return text;
    }

    Vehicle_Harness h;
};

struct Order_Case
{
    const char* name;
    float seats;
    std::function<void(Stop_List&)> stops; // made in request-id order
    std::string expected;
};

class Shared_Order : public Stop_List, public testing::WithParamInterface<Order_Case>
{
};

// The vehicle starts at node 1.
TEST_P(Shared_Order, NearestAcceptableStopFirst)
{
    h.vehicle.seats = GetParam().seats;
    GetParam().stops(*this);
    h.vehicle._check_shared_routing();
    EXPECT_EQ(order(), GetParam().expected);
    EXPECT_EQ(h.vehicle.temporary_order, h.vehicle.pickup_and_dropoff_order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shared_Order,
    testing::Values(
        // Rider 1 gets off far away; the pickup beside the vehicle waits while the seat is taken.
        Order_Case{"full_vehicle_drops_first", 1,
                   [](Stop_List& t)
                   {
                       t.rider(n6);
                       t.pickup(n1, n2);
                   },
                   "d1 p2 d2"},
        Order_Case{"free_seat_takes_the_nearest", 2,
                   [](Stop_List& t)
                   {
                       t.rider(n6);
                       t.pickup(n1, n2);
                   },
                   "p2 d2 d1"},
        // Two riders fill the seats: both get off before the pickup at the vehicle's node.
        Order_Case{"two_riders_fill_two_seats", 2,
                   [](Stop_List& t)
                   {
                       t.rider(n3);
                       t.rider(n6);
                       t.pickup(n1, n4);
                   },
                   "d1 d2 p3 d3"},
        // The drop-off lies at the vehicle's node, its pickup far away.
        Order_Case{"drop_off_never_before_its_pickup", 2, [](Stop_List& t) { t.pickup(n6, n1); }, "p1 d1"},
        // A load at the seats with no drop-off to make: nothing is acceptable and the walk ends.
        Order_Case{"inconsistent_load_ends_the_walk", 1,
                   [](Stop_List& t)
                   {
                       t.h.vehicle.onboard_party_sizes.push_back(1);
                       t.pickup(n2, n3);
                   },
                   ""}),
    [](const testing::TestParamInfo<Order_Case>& info) { return std::string(info.param.name); });

TEST_F(Stop_List, PickupTakesTheDropOffRecordOfItsLabel)
{
    Request& r = pickup(n2, n6);
    h.vehicle.pickup_list.front()->value = 3;
    h.vehicle._check_shared_routing();
    ASSERT_EQ(order(), "p1 d1");
    const auto dropoff_label = h.vehicle.pickup_and_dropoff_order.back();
    EXPECT_EQ(dropoff_label->info, nullptr);

    Vehicle_Harness::set_clock(1500);
    h.vehicle._remove_from_pickup_dropoff_list(&r, 'p', 'd');
    EXPECT_TRUE(h.vehicle.pickup_list.empty());
    ASSERT_EQ(h.vehicle.dropoff_list.size(), 1u);
    auto* record = h.vehicle.dropoff_list.front();
    EXPECT_EQ(order(), "d1");
    EXPECT_EQ(dropoff_label->info, record);
    EXPECT_EQ(record->type, 'd');
    EXPECT_EQ(record->destination_link, out_of(n6));
    EXPECT_EQ(record->origin_link, out_of(n6));
    EXPECT_EQ(record->value, 3);
    EXPECT_FLOAT_EQ(record->time, 1500);
}

TEST_F(Stop_List, DispatchThatAddsItsOwnDropOffGetsNone)
{
    h.dispatch()._own_dropoff = true;
    Request& r = pickup(n2, n6);
    h.vehicle._check_shared_routing();
    h.vehicle._remove_from_pickup_dropoff_list(&r, 'p', 'd');
    EXPECT_TRUE(h.vehicle.pickup_list.empty());
    EXPECT_TRUE(h.vehicle.dropoff_list.empty());
    EXPECT_EQ(order(), "d1");
}

TEST_F(Stop_List, DropOffLeavesTheListsAndTheFront)
{
    Request& first = rider(n2);
    rider(n6);
    h.vehicle._check_shared_routing();
    ASSERT_EQ(order(), "d1 d2");
    h.vehicle._remove_from_pickup_dropoff_list(&first, 'd', ' ');
    EXPECT_EQ(order(), "d2");
    ASSERT_EQ(h.vehicle.dropoff_list.size(), 1u);
    EXPECT_EQ(h.vehicle.dropoff_list.front()->request->_id, 2);
}

TEST_F(Stop_List, UnknownRemovalIsFatal)
{
    Request& r = pickup(n2, n6);
    expect_error([&] { h.vehicle._remove_from_pickup_dropoff_list(&r, 'd', 'p'); },
                 "Request to update pickup_and_dropoff_order is not accounted for.");
}

// The cancelled request's own labels leave the order, wherever they stand; the others stay.
TEST_F(Stop_List, CancellationRemovesTheCancelledRequestsLabels)
{
    for (bool cancel_front : {false, true})
    {
        Request& front = pickup(n1, n2);
        Request& back = pickup(n5, n6);
        h.vehicle._check_shared_routing();
        ASSERT_EQ(h.vehicle.pickup_and_dropoff_order.size(), 4u);
        ASSERT_EQ(h.vehicle.pickup_and_dropoff_order.front()->request, &front);

        Request& cancelled = cancel_front ? front : back;
        Request& kept = cancel_front ? back : front;
        h.vehicle._remove_from_pickup_dropoff_list(&cancelled, 'p', ' ');
        ASSERT_EQ(h.vehicle.pickup_and_dropoff_order.size(), 2u) << "cancelling the front: " << cancel_front;
        for (const auto& label : h.vehicle.pickup_and_dropoff_order)
            EXPECT_EQ(label->request, &kept);
        ASSERT_EQ(h.vehicle.pickup_list.size(), 1u);
        EXPECT_EQ(h.vehicle.pickup_list.front()->request, &kept);
        h.vehicle._remove_from_pickup_dropoff_list(&kept, 'p', ' ');
        EXPECT_TRUE(h.vehicle.pickup_list.empty());
        EXPECT_TRUE(h.vehicle.pickup_and_dropoff_order.empty());
    }
}

// Delay D = now - reserve - T against the dispatch limits: the share when T > 100 A / P, else the time.
TEST_F(Stop_List, DelayedRiderEndsRideSharing)
{
    struct Case
    {
        float travel_time, waited, max_time, max_share;
        bool ignore, sharing;
    };
    const Case cases[] = {
        {1000, 1400, 300, 50, false, true},  // T > 600 s: 400 s is 40 % of 50 %
        {1000, 1600, 300, 50, false, false}, // 60 %
        {400, 750, 300, 50, false, false},   // T <= 600 s: 350 s over 300 s
        {400, 650, 300, 50, false, true},    // 250 s
        {400, 750, 300, 50, true, true},     // limits ignored
    };
    for (const Case& c : cases)
    {
        h.vehicle.ride_sharing_available = true;
        h.dispatch()._max_added_time = c.max_time;
        h.dispatch()._max_added_share = c.max_share;
        h.dispatch()._ignore_detour = c.ignore;
        Request& r = h.request(c.travel_time);
        r._reserve_time = 0;
        Vehicle_Harness::set_clock(static_cast<int>(c.waited));
        h.vehicle._add_to_pickup_dropoff_list(&r, 'd', out_of(n2), out_of(n2), 0);
        h.vehicle.onboard_party_sizes.push_back(1);
        h.vehicle._check_shared_routing();
        EXPECT_EQ(h.vehicle.ride_sharing_available, c.sharing)
            << c.travel_time << " s trip, " << c.waited << " s";
        auto* record = h.vehicle.dropoff_list.back();
        EXPECT_FLOAT_EQ(record->delay, c.waited - c.travel_time);
        h.vehicle._remove_from_pickup_dropoff_list(&r, 'd', ' ');
        h.vehicle.onboard_party_sizes.clear();
    }
}

// Reserve 50 % of 10 kWh plus 1 kWh per mile over the planned stops, against what is left.
TEST_F(Stop_List, RangeCheckNeedsAnElectricVehicle)
{
    Vehicle_Components::Implementations::EV_Powertrain_Implementation powertrain;
    h.charging()._reserve_percentage = 50;
    h.owner._energy_use_per_mile = 1000;
    h.vehicle.battery_capacity = 10000;
    rider(n3);
    h.vehicle._check_shared_routing();
    // From node 1 to the downstream node of the link leaving node 3.
    const float needed = h.vehicle._approx_range_needed();
    EXPECT_GT(needed, 5000);
    EXPECT_LT(needed, 5000 + 1000 * 0.25f);

    h.vehicle.pickup_reached = true; // decides nothing beyond the range check
    for (bool electric : {false, true})
        for (float left : {needed - 1, needed + 1})
        {
            h.vehicle.ev_powertrain = electric ? &powertrain : nullptr;
            h.vehicle.ride_sharing_available = true;
            h.vehicle.remaining_energy = left;
            h.vehicle._decide_pickup_or_dropoff_next();
            EXPECT_EQ(h.vehicle.ride_sharing_available, !electric || left > needed)
                << (electric ? "electric, " : "no powertrain, ") << left << " Wh left";
        }
}

TEST_F(Stop_List, NextStepFollowsTheFrontLabel)
{
    Request& r = pickup(n2, n6);
    h.vehicle.routing_recheck = true;
    h.vehicle._decide_pickup_or_dropoff_next();
    EXPECT_FALSE(h.vehicle.routing_recheck);
    EXPECT_EQ(order(), "p1 d1");
    EXPECT_EQ(calls.pickups_scheduled, 1);

    h.vehicle._remove_from_pickup_dropoff_list(&r, 'p', 'd');
    h.vehicle._decide_pickup_or_dropoff_next();
    EXPECT_EQ(calls.dropoffs_scheduled, 1);

    // Dwelling at a stop only looks ahead; at the end of the day a vehicle with an event pending schedules
    // nothing more.
    h.vehicle.at_stop = true;
    h.vehicle._decide_pickup_or_dropoff_next();
    h.vehicle.at_stop = false;
    h.vehicle.next_event_revision = velmora::Revision(2000, 92);
    calls.end_of_simulation = true;
    h.vehicle._decide_pickup_or_dropoff_next();
    EXPECT_EQ(calls.pickups_scheduled + calls.dropoffs_scheduled, 2);
    EXPECT_EQ(h.vehicle.lookahead_end_link, out_of(n6));
}

TEST_F(Stop_List, NothingToOrderIsFatal)
{
    expect_error([&] { h.vehicle._decide_pickup_or_dropoff_next(); },
                 "Unexpected status for ordering pickups and dropoffs.");
}

// A dispatcher adds pickups from its own thread while the vehicle reorders, looks ahead, estimates its range
// and serves or cancels stops on its thread.
TEST_F(Stop_List, DispatchAddsStopsWhileTheVehicleReorders)
{
    h.vehicle.seats = 4;
    constexpr int added = 40;
    std::deque<Request> extra;
    for (int i = 0; i < added; ++i)
    {
        extra.emplace_back();
        extra.back()._id = 100 + i;
        extra.back()._estimated_travel_time = 600;
    }
    std::atomic<bool> started{false};
    std::thread dispatcher(
        [&]
        {
            started = true;
            for (Request& r : extra)
                h.vehicle._add_to_pickup_dropoff_list(&r, 'p', out_of(n5), out_of(n3), -1);
        });
    while (!started)
        std::this_thread::yield();
    int cancelled = 0;
    for (int i = 0; i < 100; ++i)
    {
        h.vehicle._check_shared_routing();
        h.vehicle._create_temp_shared_route();
        h.vehicle._approx_range_needed();
        if (i % 5 == 0 && cancelled < added / 2)
            h.vehicle._remove_from_pickup_dropoff_list(&extra[static_cast<std::size_t>(cancelled++)], 'p',
                                                       ' ');
    }
    dispatcher.join();
    // A cancellation that came before its pickup was added found nothing to remove.
    std::size_t present = h.vehicle.pickup_list.size();
    EXPECT_GE(present, static_cast<std::size_t>(added - cancelled));
    EXPECT_LE(present, static_cast<std::size_t>(added));
    EXPECT_EQ(h.vehicle.pending_party_sizes.size(), static_cast<std::size_t>(added));
}
} // namespace
} // namespace tnc_vehicle_test
