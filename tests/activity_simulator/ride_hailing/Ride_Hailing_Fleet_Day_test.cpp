// A ride-hailing fleet's day on Sioux Falls, on four workers: 200 two-seat vehicles spread over the network
// serve 2,000 taxi trips of the harness's persons between places drawn at random. Every leg a vehicle drives
// is routed on its worker's routing copy and driven over the links by the road agents; the requests go through
// the model's operator chooser to the fake dispatch. Every request is completed with its record, no vehicle
// carries more than its seats, and what the vehicles hold at each hour's end stays bounded. Meant to be run
// under ThreadSanitizer as well; bench/ride_hailing_fleet_day.sh times it and prints the hourly samples.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Population_Day.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"
#include "common/data_path.h"

namespace
{
using namespace person_test;
using Fleet = Fake_TNC_Fleet<Person_Harness>;
namespace T = Vehicle_Components::Types;

// The size of the day; FLEET_DAY_RIDERS and FLEET_DAY_VEHICLES make a bigger one (the bench script does).
int from_environment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// A day of the fleet: the vehicles spread over the locations, each rider's trip between two places drawn from
// the rider's stream, the requests evenly spaced from `first_request` over `request_span` seconds.
struct Fleet_Day
{
    Fleet_Day(int riders, int vehicles, int first_request, int request_span, int day_seconds)
        : day(4, 0, day_seconds), h(day.harness()), chooser(h, false),
          fleet(h, static_cast<std::size_t>(vehicles), 2, h.network->activity_locations.front())
    {
        const auto& locations = h.network->activity_locations;
        for (std::size_t i = 0; i < fleet.op._fleet.size(); ++i)
        {
            Location* at = locations[(i * 7) % locations.size()];
            fleet.op._fleet[i]->current_location = at;
            fleet.op._fleet[i]->current_link = at->origin_links.at(0);
        }
        for (int i = 0; i < riders; ++i)
        {
            Person* p = h.person(h.household(), 30, 100 + static_cast<std::uint64_t>(i));
            p->person_record = std::make_shared<velmora::io::Person>();
            const auto pick = [&] {
                return locations[std::min(static_cast<std::size_t>(p->random_engine.get_rand() * locations.size()),
                                          locations.size() - 1)];
            };
            Location* from = pick();
            Location* to = pick();
            while (to == from)
                to = pick();
            const int iteration =
                first_request + static_cast<int>(static_cast<long long>(i) * request_span / riders);
            ask_for_taxi(h, p, from, to, iteration);
            persons.push_back(p);
        }
    }
    ~Fleet_Day()
    {
        taxi_trips.clear();
        Model::tnc_operators = nullptr;
    }

    Population_Day day;
    Person_Harness& h;
    Fake_TNC_Chooser<Person_Harness> chooser;
    Fleet fleet;
    std::vector<const Person*> persons;
};

class Ride_Hailing_Fleet_Day : public Sioux_Falls_Day_Test
{
};

// The riders ask from 0:05 for ten hours, one a vehicle each hour; the day ends three hours later, when every
// vehicle is long done.
TEST_F(Ride_Hailing_Fleet_Day, EveryRequestIsCompletedWithinTheSeatsAndTheVehiclesHoldLittle)
{
    const int riders = from_environment("FLEET_DAY_RIDERS", 2000);
    const int first_request = 300;
    const int request_span = 10 * 3600;
    const int day_seconds = 13 * 3600;
    Fleet_Day run(riders, from_environment("FLEET_DAY_VEHICLES", 200), first_request, request_span, day_seconds);
    const auto& fleet = run.fleet;
    run.day.run();

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(riders));
    std::vector<std::int32_t> ids;
    for (const auto& r : requests)
    {
        ids.push_back(r->TNC_request_id);
        EXPECT_GE(r->pickup_time, r->request_time);
        EXPECT_GT(r->dropoff_time, r->pickup_time);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), riders);
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    // Two rows per rider; the legs to a pickup and to a drop-off that were driven carry their route.
    const auto rows = Fleet::all(fleet.op._trip_records);
    EXPECT_EQ(rows.size(), 2u * riders);
    std::size_t driven = 0;
    for (const auto& row : rows)
    {
        EXPECT_LE(row->passengers, 2);
        EXPECT_LE(row->start, row->end);
        if (row->travel_distance > 0) ++driven;
    }
    EXPECT_GT(driven, rows.size() * 3 / 4) << "most legs start and end at different places";
    for (const Person* p : run.persons)
    {
        EXPECT_EQ(p->movement_state, 1);
        EXPECT_EQ(p->current_location, taxi_trips.at(p)->destination_location);
    }
    int pickups = 0;
    for (const auto* v : fleet.op._fleet)
    {
        EXPECT_EQ(v->tot_pickups, v->tot_dropoffs);
        EXPECT_TRUE(v->onboard_requests.empty());
        EXPECT_EQ(v->status, T::IDLE);
        pickups += v->tot_pickups;
    }
    EXPECT_EQ(pickups, riders);

    // The rides completed in each hour.
    const int hours = day_seconds / 3600;
    std::vector<std::size_t> completed(static_cast<std::size_t>(hours) + 1, 0);
    for (const auto& r : requests)
        ++completed.at(static_cast<std::size_t>(r->dropoff_time / 3600.0f) + 1);

    const auto& samples = fleet.strategy.samples;
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(hours));
    const int busy_hours = (first_request + request_span) / 3600;
    Fake_TNC_Dispatch::Sample low = samples.at(2), high = samples.at(2);
    for (const auto& s : samples)
    {
        SCOPED_TRACE(s.hour);
        EXPECT_LE(s.max_load, 2);
        std::cout << "hour " << s.hour << ": rides " << completed.at(static_cast<std::size_t>(s.hour))
                  << ", stops " << s.stops << ", trip records " << s.records << ", plans " << s.plans << ", heap "
                  << s.heap_bytes << " bytes\n";
        if (s.hour < 3 || s.hour > busy_hours) continue;
        low.stops = std::min(low.stops, s.stops);
        high.stops = std::max(high.stops, s.stops);
        low.records = std::min(low.records, s.records);
        high.records = std::max(high.records, s.records);
        low.plans = std::min(low.plans, s.plans);
        high.plans = std::max(high.plans, s.plans);
        // What the heap gains in an hour is the records of the rides completed in it: requests and trip rows.
        const auto& before = samples.at(static_cast<std::size_t>(s.hour) - 2);
        EXPECT_LE(s.heap_bytes, before.heap_bytes + 3 * 1024 * completed.at(static_cast<std::size_t>(s.hour)) +
                                    128 * 1024);
    }
    // While the riders keep asking at one pace, what the vehicles hold keeps one level.
    EXPECT_LE(high.stops, low.stops + low.stops / 2);
    EXPECT_LE(high.records, low.records + low.records / 2);
    EXPECT_LE(high.plans, low.plans + low.plans / 2);
    // Once every rider is served the vehicles hold no stop or record, and an idle hour adds nothing (the last
    // sample is taken in the run's final step, after the network's end-of-run work).
    const auto& idle = samples.at(samples.size() - 2);
    const auto& idle_before = samples.at(samples.size() - 3);
    EXPECT_EQ(idle.stops, 0u);
    EXPECT_EQ(idle.records, 0u);
    EXPECT_EQ(idle.plans, idle_before.plans);
    EXPECT_LE(idle.heap_bytes, idle_before.heap_bytes + 64 * 1024);
}
// Requests up to the day's last seconds: a vehicle that leaves for its next stop while the day ends keeps
// its riders, and the end of the run serves every stop still planned, each request with its record.
struct End_Of_Day
{
    int riders;
    int vehicles;
    int first_request;
    int request_span;
    int day_seconds;
};

class Ride_Hailing_End_Of_Day : public Ride_Hailing_Fleet_Day, public ::testing::WithParamInterface<End_Of_Day>
{
};

TEST_P(Ride_Hailing_End_Of_Day, EveryRequestEndsWithItsRecordAndNoVehicleHoldsAStop)
{
    const End_Of_Day c = GetParam();
    Fleet_Day run(c.riders, c.vehicles, c.first_request, c.request_span, c.day_seconds);
    run.day.run();

    const auto requests = Fleet::all(run.fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.riders));
    std::vector<std::int32_t> ids;
    for (const auto& r : requests)
    {
        ids.push_back(r->TNC_request_id);
        EXPECT_GE(r->pickup_time, r->request_time);
        EXPECT_GE(r->dropoff_time, r->pickup_time);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    int pickups = 0;
    for (const auto* v : run.fleet.op._fleet)
    {
        SCOPED_TRACE(v->vehicle_id);
        EXPECT_TRUE(v->pickup_and_dropoff_order.empty());
        EXPECT_TRUE(v->onboard_requests.empty());
        EXPECT_EQ(v->tot_pickups, v->tot_dropoffs);
        pickups += v->tot_pickups;
    }
    EXPECT_EQ(pickups, c.riders);
}

// The riders ask in the last quarter hour of a one-hour day; then up to its final seconds.
INSTANTIATE_TEST_SUITE_P(Fleet_Day, Ride_Hailing_End_Of_Day,
                         ::testing::Values(End_Of_Day{120, 40, 2700, 880, 3600},
                                           End_Of_Day{60, 20, 3300, 299, 3600}));
} // namespace
