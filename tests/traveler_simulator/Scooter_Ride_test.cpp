// An e-scooter's ride: where it goes for each rider mode, the trip record it leaves and the plan it frees.
#include <memory>

#include <gtest/gtest.h>

#include "core/Random_Engine.h"
#include "traveler_simulator/Micromobility_Vehicle_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Plan_Test_Support.h"

namespace
{
using namespace plan_test;
using Scooter = Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation;
using Vehicle_Components::Types::Vehicle_Type_Keys;

// A rider whose plan and reached trajectory unit are set directly by the test. Changing reached
// changes which link a transit-bound scooter ride ends at, as RiderModeDecidesTheDestination
// shows.
class Test_Rider : public Vehicle_Components::Implementations::Micromobility_Rider
{
public:
    Plan* _rider_movement_plan() override { return plan; }
    std::int32_t _rider_unit_index() override { return reached; }

    Plan* plan = nullptr;
    // Index into the rider's trajectory; 0 is the unit on link 1 and 1 is the unit on link 3.
    std::int32_t reached = 0;
};

class Scooter_Ride : public Plan_Test
{
protected:
    void SetUp() override
    {
        Plan_Test::SetUp();
        // The global random engine is initialized here, before any trip is scheduled.
        GLOBALS::global_re.Initialize();
        start = add_link(1, 0);
        walk_end = add_link(2, 0);
        transit_end = add_link(3, 0);
        home = network.create_activity_location();
        home->uuid = 11;
        work = network.create_activity_location();
        work->uuid = 12;
        // walk_end is the front of work's origin links, where a plain dockless ride ends.
        // transit_end is the link of the rider's second trajectory unit.
        work->origin_links = {walk_end, transit_end};
        // The rider's own plan: its trajectory runs over links 1 and 3.
        plan->destination_location = work;
        plan->_set_trajectory(network, std::vector<velmora::global_edge_id>{edge(2), edge(6)},
                              std::vector<float>{10, 20});
        rider.plan = plan;
        rider._person_record = std::make_shared<velmora::io::Person>();
        scooter.rider = &rider;
        scooter.current_location = home;
        scooter.current_link = start;
        scooter.vehicle_record = std::make_shared<velmora::io::Vehicle>();
        // The trip record settings point at this fixture's demand settings, so a test changes
        // recording by editing demand.
        settings.demand = &demand;
    }

    // Routes like a router would: records what it was asked and gives the plan its times.
    float ride(Vehicle_Type_Keys rider_mode)
    {
        plan->mode = rider_mode;
        // Records the plan, its end links and its mode, and checks that the scooter already holds
        // the plan and that the departure matches the plan's. It then writes routed time 95,
        // estimated time 90 and length 400, which the tests read back.
        auto route = [this](Plan& p, float departure) {
            routed = &p;
            asked_to = p.destination_link;
            asked_origin = p.origin_link;
            asked_mode = p.mode;
            EXPECT_EQ(departure, p.departure_time);
            EXPECT_EQ(scooter.movement_plan, &p);
            p.routed_travel_time = 95;
            p.estimated_travel_time = 90;
            p.route_length = 400;
        };
        return scooter._schedule_trip(route, 14.5f, settings);
    }

    Link* start = nullptr;
    Link* walk_end = nullptr;
    Link* transit_end = nullptr;
    Network::Activity_Location* home = nullptr;
    Network::Activity_Location* work = nullptr;
    Test_Rider rider;
    Scooter scooter;
    Demand_Components::Types::Demand_Settings demand;
    Scooter::Trip_Record_Settings settings;
    Plan* routed = nullptr;
    Link* asked_to = nullptr;
    Link* asked_origin = nullptr;
    // Starts as SOV, so reading BIKE later proves the route call saw a changed mode.
    Vehicle_Type_Keys asked_mode = Vehicle_Type_Keys::SOV;
};

TEST_F(Scooter_Ride, RiderModeDecidesTheDestination)
{
    EXPECT_EQ(ride(Vehicle_Type_Keys::MICROM_NODOCK), 95);
    EXPECT_EQ(asked_to, walk_end);
    EXPECT_EQ(asked_origin, start);
    // A dockless ride is routed as a bicycle, from the scooter's current link to the front origin
    // link of work.
    EXPECT_EQ(asked_mode, Vehicle_Type_Keys::BIKE);

    rider.reached = 1;
    ride(Vehicle_Type_Keys::MICROM_NODOCK_AND_TRANSIT);
    // With the rider at unit 1, the transit mode ends the ride at that unit's link, link 3.
    EXPECT_EQ(asked_to, transit_end);
    EXPECT_EQ(scooter.movement_plan, nullptr);

    // An unsupported rider mode throws, and the scooter is again left holding no plan.
    expect_error([&] { ride(Vehicle_Type_Keys::WALK); }, "Mode not supported in escooter model");
    EXPECT_EQ(scooter.movement_plan, nullptr);
}

TEST_F(Scooter_Ride, TripRecordTakesThePlanOnlyWhenTripsAreRecorded)
{
    ride(Vehicle_Type_Keys::MICROM_NODOCK);
    // Without database writing, the record holds only status, mode, vehicle and person; distance
    // and origin stay 0 and path stays -1.
    auto record = scooter.trip_record;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->status, 1);
    EXPECT_EQ(record->mode, 30);
    EXPECT_EQ(record->vehicle, scooter.vehicle_record);
    EXPECT_EQ(record->person, rider._person_record);
    EXPECT_EQ(record->path, -1);
    EXPECT_EQ(record->travel_distance, 0);
    EXPECT_EQ(record->origin, 0);

    // With demand written, each ride builds a new record that carries the route's length, the
    // estimated time and the uuids 11 and 12 of the two locations.
    demand.write_demand_to_database = true;
    ride(Vehicle_Type_Keys::MICROM_NODOCK);
    EXPECT_NE(scooter.trip_record, record);
    EXPECT_EQ(scooter.trip_record->travel_distance, 400);
    EXPECT_EQ(scooter.trip_record->routed_travel_time, 90);
    EXPECT_EQ(scooter.trip_record->origin, 11);
    EXPECT_EQ(scooter.trip_record->destination, 12);
    EXPECT_EQ(scooter.trip_record->path, -1); // the scooter writes no trajectory

    // In convergence mode a gap weight of 1 never keeps the path.
    demand.convergence_mode = true;
    demand.time_dependent_routing_use_msa = true;
    scooter.write_trajectory = true;
    ride(Vehicle_Type_Keys::MICROM_NODOCK);
    EXPECT_EQ(scooter.trip_record->path, -1);
}
} // namespace
