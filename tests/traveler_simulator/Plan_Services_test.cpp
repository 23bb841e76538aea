// The plan's services around a trip: its locations and end links, its destination zone, the gap of a trip
// ended artificially, the dump's location lines and the arrival handed to the demand recorder; and the HDF5
// writer's interval that the recorder sets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/World.h"
#include "repository/HDF5_Read_Write.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Plan_Test_Support.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace
{
using namespace plan_test;
using Location = Network::Activity_Location;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Demand = Demand_Components::Implementations::Demand_Implementation;
using Traffic_Simulator::flow_settings;
namespace Modes = Vehicle_Components::Types;

const bool registered = [] {
    velmora::Register_Component<Demand>();
    velmora::Register_Component<Network::Zone>();
    return true;
}();

class Plan_Services : public Plan_Test
{
protected:
    void SetUp() override
    {
        Plan_Test::SetUp();
        flow_settings = {};
        drive_a = add_link(1, 0);
        drive_b = add_link(2, 0);
        walk_a = add_link(3, 0, Link_Components::Types::WALK);
        walk_b = add_link(4, 0, Link_Components::Types::WALK);
        home = location(1, {drive_a}, {walk_a});
        work = location(2, {drive_b}, {walk_b});
    }
    void TearDown() override
    {
        if (world_started) velmora::World::Instance()->Terminate_Simulation();
        Demand::recorder = nullptr;
        flow_settings = {};
        Plan_Test::TearDown();
    }

    Location* location(std::int32_t uuid, std::vector<Link*> drive, std::vector<Link*> walk)
    {
        Location* l = network.create_activity_location();
        l->uuid = uuid;
        l->origin_links = std::move(drive);
        l->origin_walk_links = std::move(walk);
        return l;
    }

    // A recorder of a one-worker world that records nothing, so it frees the road plans handed to it.
    Demand* recorder(float trajectory_write_interval = 4)
    {
        auto configuration = velmora::Simulation_Configuration::Standard(1, 100);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        world_started = true;
        Demand_Components::Types::Demand_Settings settings;
        settings.trajectory_write_interval = trajectory_write_interval;
        auto* demand = velmora::Allocate<Demand>();
        demand->_Initialize(settings, nullptr, writer, hdf5_lock);
        return demand;
    }

    Link* drive_a = nullptr;
    Link* drive_b = nullptr;
    Link* walk_a = nullptr;
    Link* walk_b = nullptr;
    Location* home = nullptr;
    Location* work = nullptr;
    velmora::h5::PathWriter writer{1};
    std::atomic<unsigned int> hdf5_lock{0};
    bool world_started = false;
};

// The end links follow the mode under multimodal routing; a missing location or link leaves the links alone.
TEST_F(Plan_Services, LocationsGiveTheEndLinksOfTheMode)
{
    Location* no_walk = location(3, {drive_b}, {});
    Location* no_drive = location(4, {}, {walk_b});
    struct Case
    {
        const char* name;
        bool multimodal_routing;
        Modes::Vehicle_Type_Keys mode;
        Location* origin;
        Location* destination;
        bool result;
        Link* origin_link;
        Link* destination_link;
        Location* stored_destination;
    };
    const std::vector<Case> cases{
        {"car", true, Modes::SOV, home, work, true, drive_a, drive_b, work},
        {"walk", true, Modes::WALK, home, work, true, walk_a, walk_b, work},
        {"walk without multimodal routing", false, Modes::WALK, home, work, true, drive_a, drive_b, work},
        {"park and ride", true, Modes::PARK_AND_RIDE, home, work, true, drive_a, walk_b, work},
        {"walk to no walk link", true, Modes::WALK, home, no_walk, false, nullptr, nullptr, no_walk},
        {"park and ride to no walk link", true, Modes::PARK_AND_RIDE, home, no_walk, false, nullptr, nullptr, no_walk},
        {"no drive link", true, Modes::SOV, home, no_drive, false, nullptr, nullptr, no_drive},
        {"no destination", true, Modes::SOV, home, nullptr, false, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        flow_settings.multimodal_routing = c.multimodal_routing;
        plan->mode = c.mode;
        plan->origin_link = plan->destination_link = nullptr;
        plan->destination_location = nullptr;
        EXPECT_EQ(plan->_Update_Locations(c.origin, c.destination), c.result);
        EXPECT_EQ(plan->origin_link, c.origin_link);
        EXPECT_EQ(plan->destination_link, c.destination_link);
        EXPECT_EQ(plan->destination_location, c.stored_destination);
    }
}

TEST_F(Plan_Services, DestinationZoneOfTheLocationElseOfTheLink)
{
    auto configuration = velmora::Simulation_Configuration::Standard(1, 10);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    world_started = true;
    Network zoned; // freed while the world that holds its zones lives
    Network::Zone* zone = zoned.create_zone();
    zone->uuid = 9;
    zoned.zones.get_or_create(9) = zone;
    Network::Zone* own = zoned.create_zone();
    drive_b->network = &zoned;

    plan->destination_link = drive_b;
    drive_b->zone = 9;
    EXPECT_EQ(plan->destination_zone(), zone);
    drive_b->zone = 8;
    EXPECT_EQ(plan->destination_zone(), nullptr);
    work->zone = own;
    plan->destination_location = work;
    EXPECT_EQ(plan->destination_zone(), own);
    drive_b->network = nullptr;
    work->zone = nullptr;
}

// A trip ended artificially counts as at least twice as late as estimated.
TEST_F(Plan_Services, GapOfAnArtificialTripIsAtLeastTwo)
{
    struct Case
    {
        float arrival;
        std::int32_t artificial;
        float gap;
    };
    const std::vector<Case> cases{{1000, 0, 0.5f}, {880, 0, 0.3f}, {880, 3, 2}, {2800, 4, 3.5f}, {500, 2, 2}};
    Vehicle v;
    plan->vehicle = &v;
    plan->departure_time = 100;
    plan->estimated_travel_time = 600;
    for (const Case& c : cases)
    {
        v.has_artificial_trip = c.artificial;
        plan->arrival_time = c.arrival;
        EXPECT_FLOAT_EQ(plan->_calculate_gap(), c.gap) << c.arrival << " " << c.artificial;
    }
}

TEST_F(Plan_Services, DumpNamesTheLocationsItHas)
{
    {
        traffic_test::Log_Capture log;
        plan->origin_location = home;
        plan->_Display_Movement();
        const std::string text = log.text();
        EXPECT_NE(text.find("NOTICE plan time     = 0\nNOTICE origin        = 1\nNOTICE position      = -1\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("dest"), std::string::npos) << text;
    }
    traffic_test::Log_Capture log;
    plan->destination_location = work;
    plan->_Display_Movement();
    EXPECT_NE(log.text().find("NOTICE origin        = 1\nNOTICE dest          = 2\nNOTICE position"), std::string::npos)
        << log.text();
}

// The arrival is stamped with the clock less the offset; the recorder takes road trips (and frees what it
// does not keep, which the vehicle then no longer holds), not the trips of ride-hailing vehicles or dockless
// scooters.
TEST_F(Plan_Services, ArrivalGoesToTheRecorder)
{
    recorder();
    velmora::World::Instance()->set_current_revision(velmora::Revision(50, 0));
    struct Case
    {
        const char* name;
        Demand_Components::Types::Trip_Types type;
        Modes::Vehicle_Type_Keys mode;
        bool use_micromobility;
        bool handed;
    };
    const std::vector<Case> cases{
        {"road trip", Demand_Components::Types::ABM, Modes::SOV, false, true},
        {"ride-hailing vehicle", Demand_Components::Types::TNC_VEHICLE, Modes::SOV, false, false},
        {"dockless scooter", Demand_Components::Types::ABM, Modes::MICROM_NODOCK, true, false},
        {"dockless mode without micromobility", Demand_Components::Types::ABM, Modes::MICROM_NODOCK, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        flow_settings.use_micromobility = c.use_micromobility;
        Plan* trip = velmora::Allocate<Plan>();
        trip->trip_type = c.type;
        trip->mode = c.mode;
        trip->arrival_time_offset = 5;
        Vehicle v;
        v.movement_plan = trip;
        trip->vehicle = &v;
        trip->_arrive_to_destination(true);
        EXPECT_EQ(v.movement_plan == nullptr, c.handed);
        if (c.handed) continue;
        EXPECT_EQ(trip->arrival_time, 45);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(trip);
    }
}

TEST_F(Plan_Services, RecorderGivesTheWriterItsTrajectoryInterval)
{
    Demand* demand = recorder(0.5f);
    EXPECT_EQ(velmora::HDF5_Read_Write::write_interval, 0.5f);
    EXPECT_EQ(Demand::recorder, demand);
}
} // namespace

namespace
{
// The activity a trip leads to: the arrivals it is told of.
struct Arriving_Activity : Activity_Components::Implementations::Activity_Plan_Base
{
    void _Arrive_At_Activity() override { ++arrivals; }
    int arrivals = 0;
};

// A trip of an activity writes its mode into the activity unless asked to keep the activity's, and the dump
// says it is integrated.
TEST_F(Plan_Services, TripOfAnActivityKeepsItsModeOnRequestAndDumpsAsIntegrated)
{
    Arriving_Activity activity;
    plan->activity_plan = &activity;
    plan->set_mode(Modes::HOV);
    EXPECT_EQ(activity.mode, Modes::HOV);
    plan->set_mode(Modes::BUS, true);
    EXPECT_EQ(plan->mode, Modes::BUS);
    EXPECT_EQ(activity.mode, Modes::HOV);
    for (const bool integrated : {true, false})
    {
        plan->activity_plan = integrated ? &activity : nullptr;
        traffic_test::Log_Capture log;
        plan->_Display_Movement();
        EXPECT_NE(log.text().find(integrated ? "NOTICE integrated    = 1\n" : "NOTICE integrated    = 0\n"),
                  std::string::npos)
            << log.text();
    }
}

// A trip of an activity ends at the activity, road or multimodal: its travel time and the arrival, and no trip
// record.
TEST_F(Plan_Services, TripOfAnActivityEndsAtTheActivity)
{
    recorder();
    velmora::World::Instance()->set_current_revision(velmora::Revision(50, 0));
    for (const bool multimodal : {false, true})
    {
        Arriving_Activity activity;
        Plan* trip = velmora::Allocate<Plan>();
        trip->activity_plan = &activity;
        trip->departure_time = 20;
        Vehicle v;
        v.movement_plan = trip;
        trip->vehicle = &v;
        if (multimodal)
            trip->_arrive_to_mm_destination(false, 44);
        else
            trip->_arrive_to_destination(true);
        EXPECT_EQ(activity.arrivals, 1);
        EXPECT_EQ(activity.actual_travel_time, multimodal ? 24 : 30);
        EXPECT_EQ(v.movement_plan, trip); // not handed to the recorder
        Movement_Plan_Components::Implementations::Release_Movement_Plan(trip);
    }
}
} // namespace
