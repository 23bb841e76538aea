// A person's multimodal trip on a small commuter-rail line written as a GTFS feed in code: walk to the
// platform, wait, ride, alight, walk on. The test drives the trains (boarding at a departure, arrivals at the
// stops, trains that leave early) and calls the mover's multimodal handler at the revisions it asks for.
//
//   A (zone Z1) --- B (Z2) --- C1 (Z2)      trains T1..T4 leave A at 08:00, 08:10, 08:20, 08:30 and reach
//                               |           B 3 min and C1 6 min later; C1 and C2 are platforms of one
//                               C2 (Z2)     station, joined by a walk link. Fare Z1 -> Z2: $2.125.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "batch_router/Component_Registry.h"
#include "batch_router/MasterType_IntegratedModel.h"
#include "common/gtfs_import.h"
#include "common/supply_builder.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Routable_Network_Methods.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"

namespace
{
using Model = MasterType_IntegratedModel;
using Person = Model::person_type;
using Mover = Model::person_mover_type;
using Movement_Plan = Model::movement_plan_type;
using Router = Model::routing_type;
using Location = Model::activity_location_type;
using Trip = Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation;
using MM_Unit = Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation;
using Routing_Components::Implementations::Routable_Network_Implementation;
namespace modes = Vehicle_Components::Types;
namespace link_types = Link_Components::Types;

constexpr int first_departure = 8 * 3600;

void write_feed(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const auto file = [&](const char* name, const std::string& text) { std::ofstream(folder / name) << text; };
    file("agency.txt", "agency_id,agency_name,agency_url,agency_timezone\nL,Line,http://line.test,America/Los_Angeles\n");
    file("stops.txt", "stop_id,stop_name,stop_lat,stop_lon,zone_id,location_type,parent_station\n"
                      "A,A,37.0,-122.00,Z1,0,\nB,B,37.0,-121.98,Z2,0,\nC1,C1,37.0,-121.96,Z2,0,SC\n"
                      "C2,C2,37.001,-121.96,Z2,0,SC\nSC,C,37.0005,-121.96,,1,\n");
    file("routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\nR,L,R,Line,2\n");
    file("calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                         "WD,1,1,1,1,1,0,0,20160101,20301231\n");
    file("fare_attributes.txt", "fare_id,price,currency_type,payment_method,transfers\nF,2.125,USD,0,0\n");
    file("fare_rules.txt", "fare_id,route_id,origin_id,destination_id,contains_id\nF,,Z1,Z2,\n");
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    const auto hms = [](int s) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        return std::string(text);
    };
    for (int k = 1; k <= 4; ++k)
    {
        const std::string id = "T" + std::to_string(k);
        const int t = first_departure + (k - 1) * 600;
        trips += "R,WD," + id + ",0\n";
        times += id + "," + hms(t) + "," + hms(t) + ",A,1\n";
        times += id + "," + hms(t + 180) + "," + hms(t + 180) + ",B,2\n";
        times += id + "," + hms(t + 360) + "," + hms(t + 360) + ",C1,3\n";
    }
    file("trips.txt", trips);
    file("stop_times.txt", times);
}

// A world with the integrated model, a network of a GTFS feed's day beside a small road grid, with its routable
// networks, and one person whose mover the tests drive.
class Transit_Trip_Test : public testing::Test
{
protected:
    void load(const std::filesystem::path& feed)
    {
        std::filesystem::create_directories(folder);
        velmora::Velmora_Logging_Interface::setup_test_logger();
        Batch_Router_Components::Register_Integrated_Model_Components();
        auto configuration = velmora::Simulation_Configuration::Standard(1, 86400);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        scenario = std::make_unique<Model::scenario_type>("");
        scenario->multimodal_routing = true;
        scenario->do_skimming = true; // no skims
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        Model::scenario = scenario.get();

        // A road beside the line, for a ride-hailing last mile.
        velmora::test::Supply_Network supply = velmora::test::grid_network(2, 1, 100.0);
        supply.add_location(1, 1, 1);
        velmora::test::Gtfs_Options options;
        options.service_day = "wednesday";
        summary = velmora::test::import_gtfs(feed, options, supply);
        auto db = velmora::test::write_supply_database(supply, folder / "line-Supply.sqlite");
        network = std::make_unique<Model::network_type>();
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.multimodal_routing = true;
        network->db_reader().read_network_data(db, settings);
        Model::network = network.get();
        auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
        zone_tables = parameters._multimodal_dijkstra;
        parameters._multimodal_dijkstra = false;
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = 2; // the worker's copy and the main thread's
        routing.multimodal_routing = true;
        network->_simulation_initialize(routing);

        person = velmora::Allocate<Person>();
        mover = person->_Mover();
        router = velmora::Allocate<Router>();
        router->use_first_routable_network = true;
    }

    void TearDown() override
    {
        mover->movement_plan = nullptr;
        velmora::Free(person);
        velmora::Free(router);
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        Model::network = nullptr;
        Model::scenario = nullptr;
        network.reset();
        Routable_Network_Implementation::_clear_graph_ids();
        Routable_Network_Implementation::_routing_model_parameters._multimodal_dijkstra = zone_tables;
        std::filesystem::remove_all(folder);
        velmora::World::Instance()->Terminate_Simulation();
    }

    Location* beside(const std::string& platform) const
    {
        const int id = summary.locations.at(platform);
        for (auto* location : network->activity_locations)
            if (location->uuid == id)
                return location;
        return nullptr;
    }

    // A rail trip from beside one platform to beside another, routed at `departure` and handed to the mover.
    void route(const std::string& from, const std::string& to, float departure)
    {
        plan = velmora::Allocate<Movement_Plan>();
        plan->set_mode(modes::RAIL);
        plan->origin_location = beside(from);
        plan->destination_location = beside(to);
        plan->origin_link = plan->origin_location->origin_walk_links.at(0);
        plan->destination_link = plan->destination_location->destination_walk_links.at(0);
        plan->departure_time = departure;
        router->movement_plan = plan;
        router->departure_time = departure;
        router->_Compute_Route();
        ASSERT_TRUE(plan->routed);
        plan->destination_link = plan->trajectory.back()->link;
        mover->movement_plan = plan;
        person->movement_state = 1;
    }

    MM_Unit& unit(std::int64_t i) const { return *static_cast<MM_Unit*>(plan->trajectory.at(static_cast<std::size_t>(i))); }
    MM_Unit& current() const { return unit(plan->current_position); }

    std::int64_t first_transit_unit() const
    {
        for (std::size_t i = 0; i < plan->trajectory.size(); ++i)
            if (link_types::is_transit_link(plan->trajectory[i]->link->link_type))
                return static_cast<std::int64_t>(i);
        return -1;
    }

    static void set_clock(float seconds, int sub_iteration)
    {
        velmora::World::Instance()->set_current_revision(
            velmora::Revision(static_cast<int>(std::floor(seconds)), sub_iteration));
    }

    // Runs the mover's multimodal handler at the revision it asked for, or at `at` seconds when given.
    velmora::Event_Response step(float at = -1)
    {
        set_clock(at >= 0 ? at : mover->next_event_time, mover->next_sub_iteration);
        velmora::Event_Response response{};
        Mover::move_persons_in_multimodal_network_conditional(mover, response);
        return response;
    }

    // Walks from the origin to the first platform, reaching it at `at`.
    void walk_to_platform(float at = -1)
    {
        mover->_schedule_person_movements_in_multimodal_network();
        ASSERT_EQ(mover->next_sub_iteration, 22);
        while (plan->current_position + 1 < first_transit_unit())
        {
            step();
            ASSERT_EQ(mover->next_sub_iteration, 28);
            step();
            ASSERT_EQ(mover->next_sub_iteration, 22);
        }
        if (at >= 0)
            step(at);
        else
            step();
    }

    std::vector<Person_Components::Implementations::Person_Base*>& waiting_at(const Trip* trip, int stop) const
    {
        auto& waiting = trip->pattern->waiting_persons;
        waiting.resize(trip->pattern->links.size());
        return waiting.at(static_cast<std::size_t>(stop));
    }

    // The train leaves `stop` at `time` with everyone waiting there, as the transit side boards them.
    void depart(Trip* trip, int stop, int time)
    {
        trip->actual_departures.at(static_cast<std::size_t>(stop)) = time;
        for (auto* waiting : waiting_at(trip, stop))
        {
            auto* rider = static_cast<Person*>(waiting);
            auto* m = rider->_Mover();
            rider->movement_state = 5;
            rider->transit_vehicle = trip;
            const auto* zone = trip->pattern->links.at(static_cast<std::size_t>(stop))->upstream_intersection->fare_zone;
            auto& boarded = m->boarding_fare_zones.at(static_cast<std::size_t>(trip->pattern->route->agency->index));
            if (boarded < 0)
                boarded = zone->index;
            auto* u = static_cast<MM_Unit*>(m->_Movement_Plan()->trajectory.at(
                static_cast<std::size_t>(m->_Movement_Plan()->current_position)));
            u->experienced_components.comm_rail_wait_time = static_cast<float>(time) - u->enter_time;
        }
        waiting_at(trip, stop).clear();
    }

    // The train reaches `stop`; its riders decide what to do.
    void arrive(Trip* trip, int stop)
    {
        const int time = trip->scheduled_arrivals.at(static_cast<std::size_t>(stop));
        trip->actual_arrivals.at(static_cast<std::size_t>(stop)) = time;
        set_clock(static_cast<float>(time), 22);
        mover->_person_action_at_beginning_of_link();
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("transit_movement_" + std::to_string(::getpid()));
    std::unique_ptr<Model::scenario_type> scenario;
    std::unique_ptr<Model::network_type> network;
    velmora::test::Gtfs_Summary summary;
    Person* person = nullptr;
    Mover* mover = nullptr;
    Router* router = nullptr;
    Movement_Plan* plan = nullptr;
    bool zone_tables = true;
};

class Transit_Movement : public Transit_Trip_Test
{
protected:
    void SetUp() override
    {
        write_feed(folder / "feed");
        load(folder / "feed");
        for (Trip* trip : network->transit_vehicle_trips)
            trips.push_back(trip);
        std::sort(trips.begin(), trips.end(),
                  [](const Trip* a, const Trip* b) { return a->scheduled_departures[0] < b->scheduled_departures[0]; });
        ASSERT_EQ(trips.size(), 4u);
    }
    void route(float departure) { Transit_Trip_Test::route("A", "C2", departure); }

    std::vector<Trip*> trips;
};

TEST_F(Transit_Movement, RideAlightWithTheFareInCentsWalkOnAtSubIteration28AndArrive)
{
    route(first_departure - 200.0f);
    ASSERT_EQ(first_transit_unit(), 1);
    ASSERT_EQ(unit(1).transit_trip, trips[0]);
    walk_to_platform(first_departure - 100.0f);
    EXPECT_EQ(person->movement_state, 4);
    ASSERT_EQ(waiting_at(trips[0], 0).size(), 1u);

    depart(trips[0], 0, first_departure);
    arrive(trips[0], 1);
    EXPECT_EQ(mover->next_sub_iteration, -1) << "rides on";
    EXPECT_EQ(person->movement_state, 5);
    // The first leg: 180 s in the train after a 100 s wait, at the morning-peak rail weight.
    const auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    EXPECT_FLOAT_EQ(unit(1).experienced_components.comm_rail_ivt_time, 180.0f);
    EXPECT_FLOAT_EQ(unit(1).experienced_components.cost, 180.0f * parameters._rail_ivtWeight_ampeak);

    depart(trips[0], 1, first_departure + 180);
    arrive(trips[0], 2);
    const float at_c1 = static_cast<float>(first_departure + 360);
    EXPECT_EQ(person->transit_vehicle, nullptr);
    EXPECT_EQ(person->movement_state, 2);
    EXPECT_EQ(current().link->link_type, link_types::WALK);
    EXPECT_EQ(mover->next_sub_iteration, 28);
    EXPECT_EQ(mover->next_event_time, at_c1) << "the walk starts in the same iteration";
    // Z1 -> Z2 costs $2.125: the unit and the plan hold whole cents.
    EXPECT_FLOAT_EQ(unit(2).experienced_components.monetary_cost, 2.13f);
    EXPECT_FLOAT_EQ(plan->total_money, 2.13f);

    step();
    EXPECT_EQ(mover->next_sub_iteration, 22);
    EXPECT_GT(mover->next_event_time, at_c1);
    while (mover->next_sub_iteration != -1)
        step();
    EXPECT_EQ(person->movement_state, 1);
    EXPECT_EQ(plan->current_position + 1, static_cast<std::int64_t>(plan->trajectory.size()));
    EXPECT_GT(plan->arrival_time, at_c1);
    EXPECT_EQ(plan->mode, modes::RAIL);
}

TEST_F(Transit_Movement, AValidTripStartsAtItsFirstUnitAndRouteFailuresWithoutAReplanAreFatal)
{
    route(first_departure - 200.0f);
    set_clock(first_departure - 200.0f, 18);
    mover->_Do_Multimodal_Movement();
    EXPECT_TRUE(mover->is_moving);
    EXPECT_EQ(person->current_location, plan->destination_location);
    EXPECT_EQ(mover->next_sub_iteration, 22);
    EXPECT_EQ(mover->next_event_time, first_departure - 200.0f);
    EXPECT_EQ(mover->boarding_fare_zones, std::vector<std::int32_t>(network->transit_agencies.size(), -1));

    // Failure codes that neither replan nor arrive, and a regular mode whose person is already on the way, of
    // a person with a planner (without one a failure arrives artificially).
    Model::person_planner_type planner;
    person->planner = &planner;
    for (const auto mode : {modes::FAIL_ROUTE, modes::FAIL_REROUTE, modes::FAIL_UNPARK2, modes::RAIL})
    {
        plan->set_mode(mode);
        plan->valid_trajectory = mode == modes::RAIL;
        person->movement_state = mode == modes::RAIL ? 4 : 1;
        try
        {
            mover->_Do_Multimodal_Movement();
            ADD_FAILURE() << "no error for mode " << static_cast<int>(mode);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()),
                      "An exception occurred, check your logs: Unknown fail condition for Do_Multimodal_Movement!");
        }
    }
    person->planner = nullptr;
}

// The return of a park-and-ride tour: its transit part ends at the walk link of the parked car, from which the
// drive home is routed (from either direction of the car's link) and the person drives on at sub-iteration 28;
// without a road to the destination the trip ends as FAIL_UNPARK2 there and then.
TEST_F(Transit_Movement, ReturnParkAndRideDrivesOnFromTheParkedCarOrEndsAsUnparkFailure)
{
    Location* home = nullptr;
    for (auto* location : network->activity_locations)
        if (location->uuid == 1)
            home = location;
    ASSERT_NE(home, nullptr);
    Model::link_type* road = home->destination_links.at(0);
    Model::link_type* other_way = nullptr;
    for (auto* link : network->links)
        if (link->dbid == road->dbid && link->direction != road->direction)
            other_way = link;
    ASSERT_NE(other_way, nullptr);

    const auto at_the_car = [&](Location* destination) {
        route(first_departure - 200.0f);
        plan->set_mode(modes::RIDE_AND_UNPARK);
        plan->destination_location = destination;
        plan->current_position = static_cast<std::int64_t>(plan->trajectory.size()) - 1;
        mover->parked_car_walk_link = plan->trajectory.back()->link;
        mover->parked_car_drive_link = other_way;
        person->movement_state = 2;
        set_clock(first_departure + 1000.0f, 22);
    };

    {
        SCOPED_TRACE("a road home");
        at_the_car(home);
        const auto units = static_cast<std::int64_t>(plan->trajectory.size());
        mover->_person_unparking();
        // The drive is appended behind the walk, on which the person stays until sub-iteration 28; the car
        // stands on home's link the other way, one of home's own links, where the drive ends.
        EXPECT_EQ(plan->current_position, units - 1);
        ASSERT_EQ(static_cast<std::int64_t>(plan->trajectory.size()), units + 1);
        EXPECT_EQ(plan->trajectory.back()->link, other_way);
        EXPECT_EQ(plan->destination_link, other_way);
        EXPECT_EQ(plan->mode, modes::RIDE_AND_UNPARK);
        EXPECT_EQ(person->movement_state, 9);
        EXPECT_EQ(current().experienced_status, 9);
        EXPECT_EQ(mover->next_sub_iteration, 28);
        EXPECT_EQ(mover->next_event_time, first_departure + 1001.0f);
        EXPECT_EQ(mover->next_revision(), velmora::Revision(first_departure + 1001, 28));
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        plan = nullptr;
    }
    {
        SCOPED_TRACE("no road to the destination");
        at_the_car(beside("A"));
        mover->_person_unparking();
        EXPECT_EQ(plan->mode, modes::FAIL_UNPARK2);
        EXPECT_EQ(person->movement_state, 1);
        EXPECT_EQ(mover->next_sub_iteration, -1);
        EXPECT_EQ(plan->arrival_time, first_departure + 1000.0f);
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        plan = nullptr;
    }
    {
        SCOPED_TRACE("the transit part ends elsewhere");
        at_the_car(home);
        --plan->current_position;
        try
        {
            mover->_person_unparking();
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: Transit portion of the return "
                                             "PNR, PNRAIL etc. should terminate at parking walk link");
        }
    }
}

TEST_F(Transit_Movement, RailInVehicleWeightByDepartureAroundTheMorningPeakEnd)
{
    const auto& parameters = Routable_Network_Implementation::_routing_model_parameters;
    ASSERT_NE(parameters._rail_ivtWeight_ampeak, parameters._rail_ivtWeight);
    route(first_departure - 200.0f);
    const struct
    {
        float departure;
        float weight;
    } cases[] = {{23400.0f, parameters._rail_ivtWeight_ampeak},
                 {34200.0f, parameters._rail_ivtWeight_ampeak},
                 {34201.0f, parameters._rail_ivtWeight},
                 {55800.0f, parameters._rail_ivtWeight_pmpeak},
                 {70000.0f, parameters._rail_ivtWeight}};
    for (const auto& c : cases)
    {
        plan->departure_time = c.departure;
        unit(1).enter_time = 40000.0f;
        unit(1).experienced_components = {};
        unit(1).experienced_components.comm_rail_wait_time = 20.0f;
        plan->current_position = 2;
        person->movement_state = 5;
        set_clock(40200.0f, 22);
        mover->_person_trajectory_update();
        EXPECT_FLOAT_EQ(unit(1).experienced_components.comm_rail_ivt_time, 180.0f) << c.departure;
        EXPECT_FLOAT_EQ(unit(1).experienced_components.cost, 180.0f * c.weight) << c.departure;
        EXPECT_EQ(unit(2).enter_time, 40200.0f);
    }
    // Standing adds its weight on the in-vehicle time.
    unit(1).experienced_components = {};
    person->movement_state = 6;
    mover->_person_trajectory_update();
    EXPECT_FLOAT_EQ(unit(1).experienced_components.standing_penalty, 200.0f * parameters._standWeight);
}

TEST_F(Transit_Movement, TrainAlreadyGoneReroutesWithCode7OntoTheNextTrain)
{
    route(first_departure - 200.0f);
    trips[0]->actual_departures[0] = first_departure;
    walk_to_platform(first_departure + 30.0f);
    EXPECT_EQ(plan->number_of_switches, 1);
    EXPECT_EQ(person->movement_state, 7);
    EXPECT_EQ(current().transit_trip, trips[1]);
    EXPECT_EQ(current().switch_cause, 7);
    EXPECT_EQ(mover->next_sub_iteration, 24);
    EXPECT_TRUE(waiting_at(trips[0], 0).empty());

    step();
    EXPECT_EQ(person->movement_state, 4) << "waits for the next train";
    EXPECT_EQ(waiting_at(trips[1], 0).size(), 1u);
}

TEST_F(Transit_Movement, TrainsThatLeftEarlyAreMissedEvenBeforeTheirTimeAndTheThirdMissFails)
{
    route(first_departure - 200.0f);
    // The first three trains left their first stop early: the person reaches the platform, and then each
    // new route's platform, before the scheduled departure, but after the actual one.
    trips[0]->actual_departures[0] = first_departure - 100;
    trips[1]->actual_departures[0] = first_departure - 80;
    trips[2]->actual_departures[0] = first_departure - 80;
    walk_to_platform(first_departure - 60.0f);
    EXPECT_EQ(plan->number_of_switches, 1);
    EXPECT_EQ(current().switch_cause, 7);
    EXPECT_EQ(current().transit_trip, trips[1]) << "not the train that has gone";
    EXPECT_EQ(mover->next_sub_iteration, 24);

    step();
    EXPECT_EQ(plan->number_of_switches, 2);
    EXPECT_EQ(current().transit_trip, trips[2]);
    EXPECT_EQ(mover->next_sub_iteration, 24);

    step();
    EXPECT_EQ(plan->mode, modes::FAIL_REROUTE);
    EXPECT_EQ(person->movement_state, 1);
    EXPECT_EQ(mover->next_sub_iteration, -1);
    EXPECT_FLOAT_EQ(plan->arrival_time, static_cast<float>(first_departure - 58));
    for (const Trip* trip : trips)
        EXPECT_TRUE(waiting_at(trip, 0).empty());
}

TEST_F(Transit_Movement, AFirstMileWithoutServiceBeforeAnyLinkEndsAsATripThatCannotBeRerouted)
{
    route(first_departure - 200.0f);
    plan->set_mode(modes::TNC_AND_RIDE);
    for (auto* link : network->links)
        if (link_types::is_drive_link(link->link_type))
            unit(0).link = link;
    ASSERT_TRUE(link_types::is_drive_link(unit(0).link->link_type));
    traffic_test::Log_Capture log;
    set_clock(first_departure - 200.0f, 22);
    mover->_person_action_at_beginning_of_link();
    EXPECT_NE(log.text().find("==== Start Issue ===="), std::string::npos);
    EXPECT_EQ(plan->mode, modes::FAIL_REROUTE);
    EXPECT_EQ(person->movement_state, 1);
    EXPECT_EQ(mover->next_sub_iteration, -1);
    EXPECT_FLOAT_EQ(plan->arrival_time, first_departure - 200.0f);
    EXPECT_EQ(mover->tnc_request, nullptr);
}

// A park-and-ride trip starts with its drive leg; a person left without a car (the household's car taken
// since the trip was planned) cannot drive it, and the run stops with the trip's mode in the message.
TEST_F(Transit_Movement, ADriveLegOfAPersonWithoutACarStopsTheRun)
{
    route(first_departure - 200.0f);
    plan->set_mode(modes::PARK_AND_RIDE);
    for (auto* link : network->links)
        if (link_types::is_drive_link(link->link_type))
            unit(0).link = link;
    ASSERT_TRUE(link_types::is_drive_link(unit(0).link->link_type));
    ASSERT_EQ(person->vehicle, nullptr);
    set_clock(first_departure - 200.0f, 22);
    try
    {
        mover->_person_action_at_beginning_of_link();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "An exception occurred, check your logs: No vehicle is assigned for a "
                                         "multimodal with driving trip with mode: 11");
    }
    EXPECT_EQ(person->movement_state, 3) << "about to drive";
}

TEST_F(Transit_Movement, AMissingLastMileServiceIsLoggedWithCode13AndRerouted)
{
    route(first_departure - 200.0f);
    walk_to_platform(first_departure - 100.0f);
    depart(trips[0], 0, first_departure);
    arrive(trips[0], 1);
    depart(trips[0], 1, first_departure + 180);
    arrive(trips[0], 2);
    // The rest of the trip becomes a ride-hailing last mile from a road link; no operator serves it.
    plan->set_mode(modes::TNC_AND_RIDE);
    Model::link_type* road = nullptr;
    for (auto* link : network->links)
        if (link_types::is_drive_link(link->link_type))
            road = link;
    ASSERT_NE(road, nullptr);
    const auto last_mile = plan->current_position + 1;
    unit(last_mile).link = road;
    traffic_test::Log_Capture log;
    set_clock(static_cast<float>(first_departure + 400), 22);
    mover->_person_action_at_beginning_of_link();
    const std::string text = log.text();
    EXPECT_NE(text.find("==== Start Issue ===="), std::string::npos) << text;
    EXPECT_NE(text.find("FMLM mode: "), std::string::npos);
    EXPECT_NE(text.find("\t == Following traj not traversed =="), std::string::npos);
    EXPECT_NE(text.find("==== End Issue ===="), std::string::npos);
    EXPECT_EQ(mover->tnc_request, nullptr);
    EXPECT_EQ(mover->fmlm_start_index, -1);
    EXPECT_EQ(mover->fmlm_end_index, -1);
    ASSERT_EQ(plan->number_of_switches, 1);
    EXPECT_EQ(plan->mode, modes::TNC_AND_RIDE);
    EXPECT_EQ(plan->trajectory.back()->switch_cause, 13);
    for (std::int64_t i = plan->current_position; i < static_cast<std::int64_t>(plan->trajectory.size()); ++i)
        EXPECT_FALSE(link_types::is_drive_link(unit(i).link->link_type)) << "walks to the destination instead";
}

// The return of a rail-and-park tour misses its train: the new search ends, as the first route did, at the
// walk link of the parked car (not at the car's road link, which a transit search cannot reach), so the person
// takes the next train, walks to the car and drives home from there.
TEST_F(Transit_Movement, AReturnToTheParkedCarThatMissesItsTrainTakesTheNextOneToTheCar)
{
    Location* home = nullptr;
    for (auto* location : network->activity_locations)
        if (location->uuid == 1)
            home = location;
    ASSERT_NE(home, nullptr);
    Model::link_type* car_link = home->destination_links.at(0);

    route(first_departure - 200.0f);
    Model::link_type* walk_to_car = plan->trajectory.back()->link;
    ASSERT_EQ(walk_to_car->link_type, link_types::WALK);
    plan->set_mode(modes::RAIL_AND_UNPARK);
    plan->destination_location = home;
    plan->park_link = car_link;
    plan->unpark_link = walk_to_car;
    mover->parked_car_drive_link = car_link;
    mover->parked_car_walk_link = walk_to_car;

    trips[0]->actual_departures[0] = first_departure;
    walk_to_platform(first_departure + 30.0f);
    ASSERT_EQ(plan->mode, modes::RAIL_AND_UNPARK) << "the search found no way to the car";
    EXPECT_EQ(plan->number_of_switches, 1);
    EXPECT_EQ(current().switch_cause, 7);
    EXPECT_EQ(current().transit_trip, trips[1]);
    EXPECT_EQ(plan->destination_link, walk_to_car);
    EXPECT_EQ(plan->trajectory.back()->link->dbid, walk_to_car->dbid);
    step();
    ASSERT_EQ(person->movement_state, 4) << "waits for the next train";

    depart(trips[1], 0, first_departure + 600);
    arrive(trips[1], 1);
    depart(trips[1], 1, first_departure + 780);
    arrive(trips[1], 2);
    ASSERT_EQ(person->movement_state, 2);
    while (mover->next_sub_iteration != -1 && person->movement_state != 9)
        step();
    EXPECT_EQ(person->movement_state, 9) << "drives home from the car";
    EXPECT_EQ(plan->mode, modes::RAIL_AND_UNPARK);
    EXPECT_EQ(plan->trajectory.back()->link, car_link);
}

const std::filesystem::path caltrain = VELMORA_SHARED_DATA "/gtfs/caltrain-2016/caltrain_20160406.zip";

// The weekday network of the Caltrain feed.
class Caltrain_Trip : public Transit_Trip_Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(caltrain)) << "no data at " << caltrain;
        load(caltrain);
    }

    std::int32_t stop_of(const MM_Unit& u) const { return network->multimodal_links.find(u.link->uuid)->pattern_index; }
};

TEST_F(Caltrain_Trip, WalkRailWalkTakesTheNextTrainAfterAnEarlyOneAndPaysItsZoneFareInCents)
{
    // San Francisco to Palo Alto in the morning.
    route("70012", "70172", 7.5f * 3600.0f);
    const auto board = first_transit_unit();
    ASSERT_GT(board, 0);
    Trip* early = unit(board).transit_trip;
    const int scheduled = early->scheduled_departures.at(static_cast<std::size_t>(stop_of(unit(board))));
    // The routed train leaves 90 s early; the person is on the platform a minute before its time.
    early->actual_departures.at(static_cast<std::size_t>(stop_of(unit(board)))) = scheduled - 90;
    walk_to_platform(static_cast<float>(scheduled - 60));
    EXPECT_EQ(plan->number_of_switches, 1);
    EXPECT_EQ(current().switch_cause, 7);
    Trip* next = current().transit_trip;
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, early);
    const int stop = stop_of(current());
    EXPECT_GT(next->scheduled_departures.at(static_cast<std::size_t>(stop)), scheduled);
    step();
    ASSERT_EQ(person->movement_state, 4);

    // The next train keeps to its timetable.
    const auto* boarding_zone = current().link->upstream_intersection->fare_zone;
    ASSERT_NE(boarding_zone, nullptr);
    depart(next, stop, next->scheduled_departures.at(static_cast<std::size_t>(stop)));
    for (int s = stop + 1; person->movement_state == 5; ++s)
    {
        ASSERT_LT(s, next->num_stops);
        arrive(next, s);
        if (person->movement_state == 5)
            depart(next, s, next->scheduled_departures.at(static_cast<std::size_t>(s)));
    }
    // The fare from the boarding zone to the zone of the alighting stop, where the last ridden link ends, in
    // whole cents.
    const MM_Unit& last_ride = unit(plan->current_position - 1);
    ASSERT_EQ(last_ride.transit_trip, next);
    const auto* agency = next->pattern->route->agency;
    const float fare = static_cast<float>(
        agency->zone_fares(static_cast<std::size_t>(boarding_zone->index),
                           static_cast<std::size_t>(last_ride.link->downstream_intersection->fare_zone->index))
            .value());
    EXPECT_GT(fare, 0.0f);
    EXPECT_FLOAT_EQ(plan->total_money, std::round(fare * 100.0f) / 100.0f);
    EXPECT_FLOAT_EQ(last_ride.experienced_components.monetary_cost, plan->total_money);

    while (mover->next_sub_iteration != -1)
        step();
    EXPECT_EQ(person->movement_state, 1);
    EXPECT_EQ(plan->mode, modes::RAIL);
    EXPECT_EQ(plan->current_position + 1, static_cast<std::int64_t>(plan->trajectory.size()));
}
} // namespace
