// The ride-hailing vehicle against what can go wrong: the fatal messages of its calls, a vehicle on the road
// sent where no road goes, and its stop lists read by the vehicle while a dispatcher on another thread adds to
// them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Population_Day.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"
#include "common/error_of.h"

namespace
{
using namespace person_test;
using Request = Model::tnc_request_type;
using Vehicle = Model::tnc_vehicle_type;
using Fleet = Fake_TNC_Fleet<Person_Harness>;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
namespace T = Vehicle_Components::Types;

constexpr int day = 86400;

// The harness network with location 5 on link 1 beside the home location, and the model's operator chooser.
class Ride_Hailing_Vehicle_Errors : public ::testing::Test
{
protected:
    Ride_Hailing_Vehicle_Errors()
        : h(1, day,
            [](velmora::test::Supply_Network& supply)
            {
                supply.add_location(5, 1, 1);
            })
    {
        h.scenario->use_tnc_system = true;
        Model::tnc_operators = &chooser;
        chooser._Initialize(false, 0.0f);
        home = h.location(0);
        for (Location* l : h.network->activity_locations)
        {
            if (l->uuid == 5) beside = l;
        }
    }
    ~Ride_Hailing_Vehicle_Errors() override
    {
        if (HasFailure()) std::cout << log.text();
        for (Station* s : stations)
            velmora::Free(s);
        Model::tnc_operators = nullptr;
    }

    // A station at the location, out of the network's lists.
    Station* station_at(Location* at)
    {
        Station* s = velmora::Allocate<Station>();
        s->_id = static_cast<std::int32_t>(stations.size()) + 1;
        s->_location = at;
        s->_zone = at->zone;
        stations.push_back(s);
        return s;
    }

    Person_Harness h;
    Log_Capture log;
    Model::tnc_operator_chooser_type chooser;
    Location* home = nullptr;
    Location* beside = nullptr;
    std::vector<Station*> stations;
};

// Each call as a dispatcher or the vehicle's own event makes it, on a vehicle in the state that the message is
// about: the run stops with the message, after the ERROR lines that go with it.
TEST_F(Ride_Hailing_Vehicle_Errors, CallsThatCannotGoOnStopTheRunWithTheirMessage)
{
    Fleet fleet(h, 5, 4, home);
    Request request;
    request._id = 1;
    request._party_size = 1;
    Request riding;
    riding._id = 2;
    riding._party_size = 1;
    Location* away = h.location(1); // zone 2, links away from home
    Person_Harness::set_clock(1000);
    struct Case
    {
        const char* what;
        std::function<void(Vehicle&)> call;
        std::string message;
        std::vector<std::string> errors; // logged at ERROR before the stop
    };
    const std::vector<Case> cases{
        {"sent to a pickup while its next stop is a drop-off",
         [&](Vehicle& v)
         {
             v._add_to_pickup_dropoff_list(&request, 'd', beside, beside, -1);
             v._check_shared_routing();
             v._tnc_schedule_traveler_pickup();
         },
         "Wrong call.",
         {}},
        {"sent to a drop-off while its next stop is a pickup",
         [&](Vehicle& v)
         {
             v._add_to_pickup_dropoff_list(&request, 'p', home, beside, -1);
             v._check_shared_routing();
             v._tnc_schedule_traveler_dropoff();
         },
         "Wrong call.",
         {}},
        {"ending a stop while the dispatcher has put a rider's pickup again before its drop-off",
         [&](Vehicle& v)
         {
             // Picked up where the vehicle stands, then handed to it once more.
             v._add_to_pickup_dropoff_list(&riding, 'p', home, away, -1);
             v._check_shared_routing();
             v._tnc_schedule_traveler_pickup();
             v._finish_pickup();
             v._add_to_pickup_dropoff_list(&riding, 'p', home, away, -1);
             v._check_shared_routing();
             v._tnc_complete_trip();
         },
         "Strategy should not dropoff traveler before pickup",
         {}},
        {"leaving for a charger without a route, mid-day",
         [&](Vehicle& v)
         {
             v._tnc_schedule_charging_trip(false, station_at(beside));
             v.movement_plan->routed = false;
             v._tnc_goes_to_xxx();
         },
         "Not sure what is wrong",
         {}},
        {"asked to charge with no powertrain to find a station",
         [&](Vehicle& v) { v._tnc_schedule_charging_trip(false); },
         "No charging station found nearby? But Rtree spans entire network.",
         {"ERROR RTree for all EVCS size: ", "ERROR RTree for all private/fleet EVCS size: "}},
    };
    ASSERT_LE(cases.size(), fleet.op._fleet.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::size_t logged = log.text().size();
        Runtime_Errors::expect_error([&] { c.call(*fleet.op._fleet[i]); }, c.message);
        const std::string text = log.text().substr(logged);
        std::size_t at = 0;
        for (const std::string& line : c.errors)
        {
            at = text.find(line, at);
            EXPECT_NE(at, std::string::npos) << line;
        }
    }
}

// Sioux Falls with an island: a two-way road between two nodes of its own, east of node 1, with a location on it
// and no road to or from the rest of the network.
constexpr int island = 1001;

void add_island(velmora::test::Supply_Network& supply)
{
    const velmora::io::Node west = *supply.node(1);
    supply.add_node(island, west.x + 3000, west.y, west.zone);
    supply.add_node(island + 1, west.x + 3300, west.y, west.zone);
    supply.add_two_way(island, island, island + 1);
    supply.add_location(island, island, west.zone);
}

// The dispatcher sends vehicle 0 repositioning to the location farthest from it at iteration 60; in its first
// step in which the vehicle is on the road with at least two links still ahead, it hands the vehicle a stop at
// the island: a pickup, as a dispatcher hands a ride to a vehicle on its way elsewhere, or a drop-off, as one
// that adds the drop-offs itself.
class Retargeting_Dispatch : public Fake_TNC_Dispatch
{
public:
    void dispatch() override
    {
        Vehicle* v = fleet->front();
        const auto now = static_cast<int>(velmora::World::Instance()->current_revision()._iteration);
        if (now == 60) v->_tnc_schedule_reposition_trip(far);
        const Movement_Plan* plan = v->movement_plan;
        if (retargeted_at >= 0 || plan == nullptr || !v->_has_no_next_event() || plan->current_position < 1 ||
            static_cast<std::int64_t>(plan->trajectory.size()) - plan->current_position < 3)
            return;
        retargeted_at = now;
        next_link = plan->trajectory.at(static_cast<std::size_t>(plan->current_position + 1))->link->dbid;
        request._reserve_time = static_cast<float>(now);
        if (stop == 'p')
            v->_add_to_pickup_dropoff_list(&request, 'p', target, far, -1);
        else
            v->_add_to_pickup_dropoff_list(&request, 'd', target, target, -1);
        v->_check_shared_routing();
        v->_decide_pickup_or_dropoff_next();
    }

    Location* far = nullptr;
    Location* target = nullptr; // the island's location
    char stop = 'p';
    Request request;
    int retargeted_at = -1;
    std::int32_t next_link = -1; // the link the vehicle enters next when it is re-targeted
};

// One vehicle of four seats at a location of zone 1, the model's operator chooser in place before its operator.
struct Retargeted_Day
{
    explicit Retargeted_Day(char stop)
        : day(1, 0, 1800, 11, add_island), h(day.harness()), chooser(h, true), fleet(h, 1, 4, h.location(0))
    {
        auto& d = fleet.strategy;
        d.stop = stop;
        d.far = h.location(0);
        for (Location* l : h.network->activity_locations)
        {
            if (l->uuid == island)
                d.target = l;
            else if (std::hypot(l->x - h.location(0)->x, l->y - h.location(0)->y) >
                     std::hypot(d.far->x - h.location(0)->x, d.far->y - h.location(0)->y))
                d.far = l;
        }
        d.request._id = 1;
        d.request._party_size = 1;
    }
    ~Retargeted_Day() { Model::tnc_operators = nullptr; }

    Population_Day day;
    Person_Harness& h;
    Fake_TNC_Chooser<Person_Harness> chooser;
    Fake_TNC_Fleet<Person_Harness, Retargeting_Dispatch> fleet;
};

// Re-targeted on its way to a place no road reaches, for a pickup or a drop-off, the vehicle reroutes as it
// enters its next link, finds no path and stops the run, naming the link it entered and the stop's link.
class Ride_Hailing_Moving_Vehicle : public Sioux_Falls_Day_Test
{
};

TEST_F(Ride_Hailing_Moving_Vehicle, SentWhereNoRoadGoesItStopsTheRunNamingBothLinks)
{
    const struct
    {
        char stop;
        T::TNC_Status status;
    } cases[] = {{'p', T::TO_PICKUP}, {'d', T::TO_DROPOFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stop);
        const std::size_t logged = log.text().size();
        Retargeted_Day run(c.stop);
        const auto& d = run.fleet.strategy;
        ASSERT_NE(d.target, nullptr);
        const std::string error = velmora::test::error_text_of([&] { run.day.run(); });
        // The run's error carries the worker's cause.
        EXPECT_EQ(error.rfind("There was an exception on a worker thread - aborting simulation: Worker thread ", 0), 0u)
            << error;
        EXPECT_NE(error.find(": no path between origin link uuid "), std::string::npos) << error;

        ASSERT_GE(d.retargeted_at, 60);
        const Vehicle& v = *run.fleet.op._fleet.front();
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.enroute_switches, 1);
        ASSERT_NE(v.movement_plan, nullptr);
        const auto& plan = *v.movement_plan;
        EXPECT_EQ(plan.trajectory.at(static_cast<std::size_t>(plan.current_position))->link->dbid, d.next_link);
        const std::string message = "no path between origin link uuid " + std::to_string(d.next_link) +
                                    " and destination link uuid " + std::to_string(island);
        const std::string text = log.text().substr(logged);
        EXPECT_NE(text.find("RUNTIME_ERROR at libs/tnc_operator/TNC_Vehicle_Methods:"), std::string::npos);
        EXPECT_NE(text.find("\tMessage: " + message + "\n"), std::string::npos);
        EXPECT_NE(text.find("ERROR Worker thread 0 stopped by an exception: An exception occurred, check your logs: " +
                            message + "\n"),
                  std::string::npos);
    }
}

// The vehicle arrives at its drop-off and books the fare (both reading its front stop) while a dispatcher on
// another thread adds drop-offs to the same vehicle: both go through the stop-list lock, so the vehicle always
// finds its own rider at the front and every stop arrives. Meant for ThreadSanitizer, which reports the two threads when the reader skips the lock.
TEST_F(Ride_Hailing_Vehicle_Errors, TheVehicleReadsItsStopsWhileADispatcherAddsToThem)
{
    Fleet fleet(h, 1, 4, home);
    Vehicle& v = *fleet.op._fleet.front();
    Person_Harness::set_clock(1000);
    constexpr int rounds = 2000;
    Request riding;
    riding._origin_zone = home->zone->internal_id;
    riding._added_time_for_dropoff = 30;
    std::vector<Request> added(rounds);
    v.status = T::TO_DROPOFF;
    v._add_to_pickup_dropoff_list(&riding, 'd', beside, beside, -1);
    v._create_tnc_trip_record();

    std::atomic<bool> go{false};
    std::thread dispatcher(
        [&]
        {
            while (!go) std::this_thread::yield();
            for (Request& r : added)
                v._add_to_pickup_dropoff_list(&r, 'd', home, home, -1);
        });
    go = true;
    int front_is_rider = 0;
    for (int i = 0; i < rounds; ++i)
    {
        v.tnc_unload_callback(); // arrived at the drop-off: dwells for the rider at the front
        v._store_revenue_earned();
        front_is_rider += v._front_request() == &riding;
    }
    dispatcher.join();

    EXPECT_EQ(front_is_rider, rounds);
    EXPECT_TRUE(v.at_stop);
    EXPECT_EQ(v.next_event_revision, velmora::Revision(1030, 92));
    EXPECT_EQ(v.dropoff_list.size(), 1u + rounds);
    EXPECT_FLOAT_EQ(v.revenue_by_zone.at(home->zone->internal_id), rounds * fleet.strategy.fare);
}
} // namespace
