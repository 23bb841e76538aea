// A garage that lends e-scooters in an engine run of the person day: a worker's car parks there and the worker
// borrows the garage's e-scooter, which comes back when the car leaves; a ride-hailing vehicle parked there
// before is offered none and, called by a rider, leaves by itself even with the car's id. The same day on one
// and on four worker threads, and with the parking-choice rows on and off.
//
// The harness network: home is location 1 on link 1, work location 2 on link 7. The only parking is a garage on
// link 4, which has no place, beside work's link 7: the legs between garage and work are straight-line
// estimates, never shorter than five minutes. Walking is slowed to 0.25 m/s so that a walk there (400 s) takes
// longer than the ride on an e-scooter.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Day.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Fleet = Fake_TNC_Fleet<Person_Harness>;
namespace T = Vehicle_Components::Types;

// start|end|access-egress
const std::string trip_rows = "SELECT start||'|'||end||'|'||access_egress_ovtt FROM Trip ORDER BY start";
// can use an e-scooter, of each parking-choice row
const std::string choice_rows = "SELECT can_use_escooter FROM Parking_Choice_Records ORDER BY id";
// facility|vehicle|person|in|out|ride-hailing|e-scooter
const std::string parking_rows =
    "SELECT Parking_ID||'|'||ifnull(vehicle,'-')||'|'||ifnull(person,'-')||'|'||Time_In||'|'||Time_Out||'|'||"
    "Is_TNC_Vehicle||'|'||Escooter_Borrowed FROM Parking_Records ORDER BY Time_In";

// The day's workers, the worker's age and random stream, whether the parking choices are written, the
// ride-hailing vehicle's id (the car's is 1) and when a rider at work calls it home (0: nobody does).
struct Day
{
    int workers = 1;
    std::int32_t age = 50;
    std::uint64_t seed = 1;
    bool choice_rows = true;
    std::int32_t taxi_id = 100;
    int taxi_called_at = 0;
};

Day_Settings garage_with_an_escooter(const Day& d)
{
    Day_Settings settings;
    settings.workers = d.workers;
    settings.amend_supply = [](velmora::test::Supply_Network& supply)
    {
        supply.parking.clear();
        supply.parking_rules.clear();
        supply.parking_pricing.clear();
        supply.add_parking(20, 4, 2, 5, "garage").num_escooters = 1;
    };
    settings.scenario = [d](Model::scenario_type& s)
    {
        s.simulate_parking = true;
        s.dump_parking_choices = d.choice_rows;
    };
    return settings;
}

// The walking speed of the routing parameters, set for a test and given back after it.
struct Walking_Speed
{
    explicit Walking_Speed(float metres_per_second) { parameters().walkSpeed = metres_per_second; }
    ~Walking_Speed() { parameters().walkSpeed = saved; }
    static velmora::Routing_Model_Parameters& parameters()
    {
        return Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
    }
    const float saved = parameters().walkSpeed;
};

// The ride-hailing vehicle's trip to the garage, as the vehicle's trips to a station are sent.
void send_to_park(Fleet::Vehicle* vehicle, Parking* garage)
{
    vehicle->_create_tnc_trip_record();
    vehicle->status = T::TO_PARKING;
    vehicle->parking_facility = garage;
    vehicle->destination_location = nullptr;
    vehicle->destination_link = garage->_links.at(0);
    vehicle->_create_tnc_movement_plan(T::PARKING, vehicle->destination_link);
    vehicle->trip_records.back()->request_time = -1;
    vehicle->_set_next_event(2, 107);
    vehicle->_load_next_event();
}

// The operator chooser that a rider's request goes through, taken away with the rider's trip after the day.
struct Ride_Calls
{
    explicit Ride_Calls(Person_Harness& h) : chooser(h, false) {}
    ~Ride_Calls()
    {
        taxi_trips.clear();
        Model::tnc_operators = nullptr;
    }
    Fake_TNC_Chooser<Person_Harness> chooser;
};

// What the day shows of the garage and the worker's mover at a few moments.
struct Seen
{
    std::int32_t escooters_before = -1;   // after the ride-hailing vehicle parked, before the car came
    std::int32_t escooters_at_work = -1;  // while the car stands in the garage
    bool riding_back = false;             // the worker's way back to the car is on the e-scooter
    std::int32_t escooters_after = -1;    // after the car left
    bool flag_after = true;               // the mover's e-scooter flag after the car left
    double next_draw = -1;                // the worker's stream after the day
    std::vector<std::string> trips, parking, choices;
};

Seen garage_day(const Day& d)
{
    const Walking_Speed slow(0.25f);
    Person_Day day(garage_with_an_escooter(d));
    Household* home = day.household(0);
    Person* worker = day.person(home, d.age, d.seed);
    day.car(home);
    day.activity(worker, WORK_ACTIVITY, 1, 8 * 3600, 8 * 3600);
    Parking* garage = day.h.network->parking_facilities.at(0);

    std::optional<Ride_Calls> calls;
    if (d.taxi_called_at > 0)
        calls.emplace(day.h);
    Fleet fleet(day.h, 1, 2, day.h.location(0));
    Fleet::Vehicle* taxi = fleet.op._fleet.front();
    taxi->vehicle_id = d.taxi_id;
    {
        velmora::orm::transaction stored(*day.output->database);
        day.output->database->persist(taxi->vehicle_record);
        stored.commit();
    }
    if (calls)
    {
        Person* rider = day.h.person(day.h.household(), 30, 99);
        rider->person_record = std::make_shared<velmora::io::Person>();
        ask_for_taxi(day.h, rider, day.h.location(1), day.h.location(0), d.taxi_called_at);
    }

    Seen seen;
    auto* mover = worker->_Mover();
    day.at(20000, 0, [&] { send_to_park(taxi, garage); });
    day.at(28000, 0, [&] { seen.escooters_before = garage->_num_escooters; });
    day.at(30000, 0, [&] { seen.escooters_at_work = garage->_num_escooters; });
    day.at(57700, 0, [&] { seen.riding_back = worker->movement_state == 2 && mover->escooter_parking_access; });
    day.at(60000, 0, [&] {
        seen.escooters_after = garage->_num_escooters;
        seen.flag_after = mover->escooter_parking_access;
    });
    day.run();
    seen.trips = day.rows(trip_rows);
    seen.parking = day.rows(parking_rows);
    seen.choices = day.rows(choice_rows);
    seen.next_draw = worker->random_engine.get_rand();
    return seen;
}

TEST(Parking_Day, TheDriverBorrowsTheGaragesEscooterAndARideHailingVehicleIsOfferedNone)
{
    for (const int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        // Aged 50, not male, with an income of 50,000: no veto of the e-scooter is drawn; work takes one.
        Day d;
        d.workers = workers;
        const Seen seen = garage_day(d);
        EXPECT_EQ(seen.escooters_before, 1);
        EXPECT_EQ(seen.escooters_at_work, 0);
        EXPECT_TRUE(seen.riding_back);
        EXPECT_EQ(seen.escooters_after, 1);
        EXPECT_FALSE(seen.flag_after);
        // The walk from the garage to work (400 s) is planned before the car parks and the garage lends; the
        // way back at 16:00 is the e-scooter's five minutes, then the drive home from 57900.
        EXPECT_EQ(seen.trips, (std::vector<std::string>{"28200.0|28631.0|400.0", "57600.0|57929.0|300.0"}));
        // The ride-hailing vehicle (record 2, no person) stays to the end of the run.
        EXPECT_EQ(seen.parking, (std::vector<std::string>{"20|2|-|20027|86397|1|0", "20|1|1|28229|57900|0|1"}));
        EXPECT_EQ(seen.choices, (std::vector<std::string>{"1"}));
    }
}

// The ride-hailing vehicle has the car's id. The car leaves at 57900 and the garage gets its e-scooter back,
// the vehicle when a rider calls it at 62000; each leaves once, itself.
TEST(Parking_Day, ARideHailingVehicleWithTheCarsIdLeavesWhenItIsCalledAndTheCarWhenItDrivesOff)
{
    for (const int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        Day d;
        d.workers = workers;
        d.taxi_id = 1;
        d.taxi_called_at = 62000;
        const Seen seen = garage_day(d);
        EXPECT_EQ(seen.escooters_at_work, 0);
        EXPECT_TRUE(seen.riding_back);
        EXPECT_EQ(seen.escooters_after, 1);
        EXPECT_FALSE(seen.flag_after);
        EXPECT_EQ(seen.parking, (std::vector<std::string>{"20|2|-|20027|62000|1|0", "20|1|1|28229|57900|0|1"}));
    }
}

// Aged 30, the worker may veto the e-scooter by a draw of the worker's stream, which the garage makes when the
// car parks. Writing the parking-choice rows draws nothing from that stream: the day, the garage's lending and
// the worker's next draw are the same with the rows on and off. No draw comes between the choice and the
// parking here, so the rows tell what the garage then did.
TEST(Parking_Day, TheWorkersDayIsTheSameWithTheParkingChoiceRowsOnAndOff)
{
    constexpr std::uint64_t seeds = 6;
    std::uint64_t lent = 0;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE(seed);
        Day d;
        d.age = 30;
        d.seed = seed;
        const Seen on = garage_day(d);
        d.choice_rows = false;
        const Seen off = garage_day(d);
        EXPECT_EQ(on.trips, off.trips);
        EXPECT_EQ(on.parking, off.parking);
        EXPECT_EQ(on.escooters_at_work, off.escooters_at_work);
        EXPECT_EQ(on.next_draw, off.next_draw);
        EXPECT_TRUE(off.choices.empty());
        const bool borrowed = on.escooters_at_work == 0;
        lent += borrowed ? 1 : 0;
        EXPECT_EQ(on.choices, (std::vector<std::string>{borrowed ? "1" : "0"}));
    }
    // Both answers of the veto occur among the seeds.
    EXPECT_GT(lent, 0u);
    EXPECT_LT(lent, seeds);
}
} // namespace
