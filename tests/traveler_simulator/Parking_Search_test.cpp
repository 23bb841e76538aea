// The parking search of a traveller's car: which trips search and from which unit on, the facilities at
// locations along the link just entered, cruising on the last link, the car's new destination and
// reservation, and the parking row of a search that found nothing.
//
//   12 -- 13 -- ... -- 21 -- 22      a grid of 11 x 2 nodes 200 m apart, two-way links 1-10 along the bottom
//    |     |           |     |       row, 11-20 along the top one, 21-31 upward; the route is links 1 to 10
//    1 --1-- 2 --2-- ... 10 --10-- 11 eastwards (direction 0). The nearest-parking search measures from a
//                                    link's start: the last link's is node 10 at (1800, 0)
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Person_Base.h"

namespace
{
using Network = vehicle_flow::Network;
using Link = vehicle_flow::Link;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Unit = Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Type = Parking_Components::Types::PARKING_TYPE;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Person = Person_Components::Implementations::Person_Base;
using Mover = Person_Components::Implementations::Person_Mover_Base;
using Household = Household_Components::Implementations::Household_Base;
using Activity = Activity_Components::Implementations::Activity_Plan_Base;
using Record = std::shared_ptr<velmora::io::Parking_Records>;
using Traffic_Simulator::flow_settings;
namespace Modes = Vehicle_Components::Types;

constexpr std::uint32_t ten_o_clock = 36000; // one-second iterations

// The person's side as the car sees it: a reserved facility becomes the one the car stands in, and the
// person's position updates are counted.
struct Confirming_Mover : Mover
{
    bool _check_if_parked_at_destination() override
    {
        if (confirm_without_facility) return true;
        if (reserved_parking_facility == nullptr) return false;
        parking_facility = reserved_parking_facility;
        reserved_parking_facility = nullptr;
        return true;
    }
    void _person_trajectory_update() override { ++position_updates; }
    int position_updates = 0;
    bool confirm_without_facility = false;
};

// The activity counts the arrivals it is told of.
struct Arriving_Activity : Activity
{
    void _Arrive_At_Activity() override { ++arrivals; }
    int arrivals = 0;
};

class Parking_Search : public testing::Test
{
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        vehicle_flow::Run_Options options;
        options.seconds = 43200;
        velmora::test::Supply_Network supply = velmora::test::grid_network(11, 2);
        supply.add_location(1, 11, 1); // the reader needs one; far from the route's end
        run = std::make_unique<vehicle_flow::Vehicle_Flow_Run>(supply, options);
        Network& network = run->network();
        // The search runs on the thread that moves the car, with that worker's indexes and routing copy.
        saved_thread = velmora::__thread_id;
        velmora::__thread_id = 0;
        saved_revision = velmora::World::Instance()->current_revision();
        velmora::World::Instance()->set_current_revision(velmora::Revision(ten_o_clock, 0));
        network.indexes->parking_rtrees.resize(1);
        network.indexes->parking_rtrees_by_type.resize(1);
        Parking::record_sink = [this](Record record) { rows.push_back(std::move(record)); };

        zone = network.find_zone(1);
        ASSERT_NE(zone, nullptr);
        for (int k = 1; k <= 10; ++k)
            route.push_back(link(k));
        ASSERT_EQ(route.back()->network, &network);

        plan = velmora::Allocate<Plan>();
        for (Link* on : route)
        {
            Unit* unit = velmora::Allocate<Unit>();
            unit->link = on;
            plan->trajectory.push_back(unit);
        }
        plan->origin_link = route.front();
        plan->destination_link = route.back();
        destination = location(500, route.back());
        plan->destination_location = destination;
        activity.location = destination;
        activity.activity_type = 2; // work
        activity.duration = 2 * 3600;
        plan->activity_plan = &activity;
        plan->vehicle = &vehicle;

        mover.movement_plan = plan;
        mover.parking_search_lead = 3;
        person.mover = &mover;
        person.household = &household;
        person.person_record = std::make_shared<velmora::io::Person>();
        person.person_record->id = 42;
        homes = {location(600, route.front())};
        household.activity_locations = &homes;
        household.home_location_index = 0;
        vehicle.movement_plan = plan;
        vehicle.person = &person;
        vehicle.vehicle_id = 7;
        vehicle.integrated = true;
        vehicle.vehicle_record = std::make_shared<velmora::io::Vehicle>();
    }
    void TearDown() override
    {
        flow_settings.simulate_parking = false;
        Parking::record_sink = nullptr;
        if (plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        velmora::World::Instance()->set_current_revision(saved_revision);
        velmora::__thread_id = saved_thread;
        run.reset();
        testing::internal::GetCapturedStdout();
    }

    Link* link(std::int32_t id, std::int32_t dir = 0)
    {
        Link* found = run->link(id, dir);
        EXPECT_NE(found, nullptr) << "link " << id << " direction " << dir;
        return found;
    }
    // A location along the link, reached by it, in the grid's zone.
    Location* location(std::int32_t uuid, Link* along)
    {
        Location* place = run->network().create_activity_location();
        place->uuid = uuid;
        place->zone = zone;
        place->destination_links.push_back(along);
        along->activity_locations.push_back(place);
        return place;
    }
    // A facility on the link, placed at the link's start on the nearest-parking indexes, with `capacity`
    // spaces and a flat price for any stay of the day.
    Parking* facility(Type type, Link* on, std::int32_t capacity = 5, float price = 0)
    {
        Network& network = run->network();
        Parking* f = network.create_parking();
        f->_type = type;
        f->_capacity = f->_free_spaces = capacity;
        f->_index = static_cast<std::int32_t>(network.parking_facilities.size());
        f->_id = 900 + f->_index;
        f->_links.push_back(on);
        f->_walk_link = run->link(on->dbid, 1 - on->direction); // the other side of the road
        f->_rules[1] = std::make_shared<Parking::Parking_Rule>(Parking::Parking_Rule{1, 0, 1, 0, 0, 240});
        f->_pricing[1].add(0, 172800, units::currency::dollar_t(price));
        network.parking_facilities.push_back(f);
        const auto* start = on->upstream_intersection;
        const Network_Components::Types::Indexed_Point entry{{start->x, start->y}, f->_index};
        network.indexes->parking_rtrees_by_type[0][static_cast<std::int32_t>(type)].insert(entry);
        network.indexes->parking_rtrees[0].insert(entry);
        return f;
    }
    // Takes every facility off the network's list and indexes.
    void clear_facilities()
    {
        Network& network = run->network();
        network.parking_facilities.clear();
        for (auto& trees : network.indexes->parking_rtrees_by_type[0])
            trees.second.clear();
        network.indexes->parking_rtrees[0].clear();
    }
    // Before the search: the route of links 1 to 10 to the destination, nothing reserved.
    void back_on_route()
    {
        const auto size = static_cast<std::int32_t>(plan->trajectory.size());
        if (size > 10)
            plan->_clear_trajectory(10, size);
        mover.reserved_parking_facility = nullptr;
        plan->destination_location = destination;
        plan->destination_link = route.back();
    }
    // The car has just entered the unit at `position`.
    bool enter(std::int64_t position)
    {
        plan->current_position = position;
        return vehicle._check_need_to_park();
    }
    void expect_sent_to(Parking* f, Location* at)
    {
        EXPECT_EQ(mover.reserved_parking_facility, f);
        EXPECT_EQ(plan->destination_link, f->_links.front());
        EXPECT_EQ(plan->destination_location, at);
        EXPECT_EQ(plan->park_link, f->_links.front());
        EXPECT_EQ(plan->unpark_link, f->_walk_link);
        ASSERT_EQ(f->_reservations.size(), 1u);
        EXPECT_EQ(f->_reservations[0]->vehicle, &vehicle);
        EXPECT_EQ(f->_reservations[0]->reserve_time, ten_o_clock);
        EXPECT_EQ(f->_reservations[0]->anticipated_duration, activity.duration);
    }

    std::unique_ptr<vehicle_flow::Vehicle_Flow_Run> run;
    int saved_thread = 0;
    velmora::Revision saved_revision;
    Zone* zone = nullptr;
    std::vector<Link*> route;
    Plan* plan = nullptr;
    Location* destination = nullptr;
    Arriving_Activity activity;
    Confirming_Mover mover;
    std::vector<Location*> homes;
    Household household;
    Person person;
    Vehicle vehicle;
    std::vector<Record> rows;
};

// Trips to a zone of area type 98, trips home, pick-up/drop-off and charging trips never search, not even on
// the last unit with a free facility along it; any other activity does.
TEST_F(Parking_Search, SomeTripsNeverSearch)
{
    struct Case
    {
        const char* trip;
        std::int32_t area_type;
        std::int32_t activity_type; // -1: no activity
        bool home;
        bool searches;
    };
    const Case cases[] = {
        {"work", 1, 2, false, true},          {"area type 98", 98, 2, false, false},
        {"home", 1, 2, true, false},          {"pick-up/drop-off", 1, 11, false, false},
        {"EV charging", 1, 23, false, false}, {"no activity", 1, -1, false, true},
    };
    Parking* free = facility(Type::STREET, route.back());
    destination->free_parking_facilities.push_back(free);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.trip);
        zone->area_type = c.area_type;
        activity.activity_type = c.activity_type;
        activity.location = c.home ? household.Home_Location() : destination;
        plan->activity_plan = c.activity_type < 0 ? nullptr : &activity;
        mover.reserved_parking_facility = nullptr;
        free->_reservations.clear();

        EXPECT_EQ(enter(9), c.searches);
        EXPECT_EQ(free->_reservations.size(), c.searches ? 1u : 0u);
        EXPECT_EQ(mover.reserved_parking_facility, c.searches ? free : nullptr);
    }
    EXPECT_TRUE(rows.empty());
    // Without an activity the stay is taken as six hours.
    EXPECT_EQ(free->_reservations[0]->anticipated_duration, 6 * 3600);
}

// With a lead of 3 on a route of ten units the search begins on entering unit 7; once a facility is reserved
// the car does not search again. A route no longer than the lead searches from its first unit.
TEST_F(Parking_Search, SearchBeginsOnTheLastUnitsAndStopsOnceReserved)
{
    // The lead drawn from a uniform u: 1 + floor(5u), 1 to 5 links.
    for (const auto& [u, lead] : {std::pair{0.0, 1}, std::pair{0.999, 5}, std::pair{0.45, 3}})
    {
        mover._draw_parking_search_lead(u);
        EXPECT_EQ(mover.parking_search_lead, lead) << "u = " << u;
    }
    // Along every link a location whose facility is on the destination link.
    std::vector<Parking*> along;
    for (Link* on : route)
    {
        along.push_back(facility(Type::STREET, route.back()));
        Location* place = location(700 + on->dbid, on);
        place->destination_links = {route.back()};
        place->free_parking_facilities.push_back(along.back());
    }
    for (std::int64_t position = 0; position < 10; ++position)
        EXPECT_EQ(enter(position), position == 7) << "unit " << position;
    for (std::size_t k = 0; k < along.size(); ++k)
        EXPECT_EQ(along[k]->_reservations.size(), k == 7 ? 1u : 0u) << "facility along unit " << k;
    EXPECT_EQ(mover.reserved_parking_facility, along[7]);
    EXPECT_TRUE(rows.empty());

    // A route of three units: the lead covers all of it.
    mover.reserved_parking_facility = nullptr;
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
    plan = velmora::Allocate<Plan>();
    for (std::size_t k = 7; k < 10; ++k)
    {
        plan->trajectory.push_back(velmora::Allocate<Unit>());
        plan->trajectory.back()->link = route[k];
    }
    plan->destination_link = route.back();
    plan->destination_location = destination;
    mover.movement_plan = vehicle.movement_plan = plan;
    EXPECT_TRUE(enter(0));
    EXPECT_EQ(mover.reserved_parking_facility, along[7]);
}

// Along the link just entered, location by location: its free facilities first, then its paid ones except
// garages. The car is sent to the facility's link, with the location as its destination.
TEST_F(Parking_Search, FacilitiesAlongTheLinkFreeBeforePaidAndNeverAGarage)
{
    struct Case
    {
        const char* situation;
        std::vector<std::vector<int>> free; // per location along the link: indexes into `f`
        std::vector<std::vector<int>> paid;
        int reserved; // index into `f`, -1 for none
        int location; // index of the location it is reached from
    };
    const Case cases[] = {
        {"free before paid", {{1}}, {{0}}, 1, 0},
        {"a full free one is passed over", {{3, 1}}, {{0}}, 1, 0},
        {"paid when nothing is free", {{3}}, {{0}}, 0, 0},
        {"a paid garage is never tried", {{}}, {{2, 0}}, 0, 0},
        {"only a paid garage", {{}}, {{2}}, -1, 0},
        {"location by location", {{}, {}, {1}}, {{}, {0}, {}}, 0, 1},
    };
    Link* on = route[8];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.situation);
        clear_facilities();
        on->activity_locations.clear();
        mover.reserved_parking_facility = nullptr;
        plan->destination_location = destination;
        plan->destination_link = route.back();
        plan->park_link = plan->unpark_link = nullptr;
        // 0 a paid meter, 1 a free street space, 2 a paid garage, 3 a free street facility that is full; all
        // on the destination link.
        std::vector<Parking*> f{
            facility(Type::METER, route.back(), 5, 4), facility(Type::STREET, route.back()),
            facility(Type::GARAGE, route.back(), 5, 4), facility(Type::STREET, route.back(), 0)};
        std::vector<Location*> places;
        for (std::size_t i = 0; i < c.free.size(); ++i)
        {
            places.push_back(location(800 + static_cast<std::int32_t>(i), on));
            places.back()->destination_links = {route.back()};
            for (int k : c.free[i])
                places.back()->free_parking_facilities.push_back(f[static_cast<std::size_t>(k)]);
            for (int k : c.paid[i])
                places.back()->paid_parking_facilities.push_back(f[static_cast<std::size_t>(k)]);
        }

        EXPECT_EQ(enter(8), c.reserved >= 0);
        for (std::size_t k = 0; k < f.size(); ++k)
            if (static_cast<int>(k) != c.reserved) { EXPECT_TRUE(f[k]->_reservations.empty()) << "facility " << k; }
        if (c.reserved < 0)
        {
            EXPECT_EQ(mover.reserved_parking_facility, nullptr);
            EXPECT_EQ(plan->destination_location, destination);
            EXPECT_EQ(plan->park_link, nullptr);
            continue;
        }
        expect_sent_to(f[static_cast<std::size_t>(c.reserved)], places[static_cast<std::size_t>(c.location)]);
    }
    EXPECT_TRUE(rows.empty()); // not the last unit: no record of a failed search
}

// Cruising on the last unit: street facilities before meters before location parking whatever their distance,
// the nearest first within a type, and none beyond the threshold (1 mile) even if it would take the car.
TEST_F(Parking_Search, CruisingOnTheLastUnitByTypeThenDistanceWithinTheThreshold)
{
    struct Place
    {
        Type type;
        std::int32_t link; // eastwards; link k starts 200 x (10 - k) m from the last link's start
        std::int32_t capacity;
    };
    struct Case
    {
        const char* situation;
        std::vector<Place> places;
        int reserved; // index into places
    };
    const Case cases[] = {
        {"street first", {{Type::LOCATION, 9, 5}, {Type::METER, 8, 5}, {Type::STREET, 5, 5}}, 2},
        {"meter before location", {{Type::LOCATION, 9, 5}, {Type::METER, 5, 5}}, 1},
        {"location last", {{Type::GARAGE, 9, 5}, {Type::LOCATION, 5, 5}}, 1},
        {"nearest street", {{Type::STREET, 5, 5}, {Type::STREET, 7, 5}}, 1},
        {"full street passed over", {{Type::STREET, 5, 5}, {Type::STREET, 7, 0}}, 0},
        {"street beyond reach skipped", {{Type::STREET, 1, 5}, {Type::METER, 2, 5}}, 1}, // 1800 m, 1600 m
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.situation);
        clear_facilities();
        back_on_route();
        std::vector<Parking*> f;
        for (const Place& p : c.places)
            f.push_back(facility(p.type, link(p.link), p.capacity));
        // The chosen facility's link has a location: it becomes the destination.
        Link* chosen = f[static_cast<std::size_t>(c.reserved)]->_links.front();
        chosen->activity_locations.clear();
        Location* at = location(990, chosen);

        EXPECT_TRUE(enter(9));
        for (std::size_t k = 0; k < f.size(); ++k)
            if (static_cast<int>(k) != c.reserved) { EXPECT_TRUE(f[k]->_reservations.empty()) << "facility " << k; }
        expect_sent_to(f[static_cast<std::size_t>(c.reserved)], at);
    }
    EXPECT_TRUE(rows.empty());

    // A facility whose link serves no location leaves the car without a destination location.
    clear_facilities();
    back_on_route();
    Link* bare_link = link(6);
    bare_link->activity_locations.clear();
    Parking* bare = facility(Type::LOCATION, bare_link);
    EXPECT_TRUE(enter(9));
    EXPECT_EQ(mover.reserved_parking_facility, bare);
    EXPECT_EQ(plan->destination_location, nullptr);
    EXPECT_EQ(plan->destination_link, bare_link);
}

// The car drives to the facility it reserved: the route from the last link on is replaced by one to the
// facility's link, as a parking-search switch.
TEST_F(Parking_Search, CarIsReroutedToTheReservedFacility)
{
    // On the top row, going west from above the route's end: 200 m from the last link's start.
    Link* top = link(19, 1);
    Parking* f = facility(Type::STREET, top);
    Location* at = location(990, top);
    EXPECT_TRUE(enter(9));
    expect_sent_to(f, at);
    ASSERT_GT(plan->trajectory.size(), 10u);
    EXPECT_EQ(plan->trajectory.back()->link, top);
    EXPECT_EQ(plan->number_of_switches, 1);
    for (std::size_t k = 10; k < plan->trajectory.size(); ++k)
        EXPECT_EQ(plan->trajectory[k]->switch_cause, Scenario_Components::Types::PARKING_SEARCH)
            << "unit " << k;
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(plan->trajectory[k]->link, route[k]);
}

// Nothing on the last unit: one parking row of a failed search, stamped with the clock, and false. Before the
// last unit a failure writes nothing.
TEST_F(Parking_Search, NothingFoundOnTheLastUnitWritesOneRow)
{
    facility(Type::GARAGE, link(9)); // not a type looked for
    facility(Type::STREET, link(1)); // beyond reach
    vehicle.parking_choice_id = 4;
    EXPECT_FALSE(enter(8));
    EXPECT_TRUE(rows.empty());

    velmora::World::Instance()->set_current_revision(velmora::Revision(ten_o_clock + 61, 0));
    EXPECT_FALSE(enter(9));
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = *rows[0];
    EXPECT_EQ(row.Parking_ID, -1);
    EXPECT_EQ(row.Location_ID, 500);
    EXPECT_EQ(row.Link_ID, route.back()->uuid);
    EXPECT_EQ(row.vehicle, vehicle.vehicle_record);
    EXPECT_EQ(row.person, person.person_record);
    EXPECT_EQ(row.Time_In, 36061);
    EXPECT_EQ(row.Time_Out, 36061);
    EXPECT_EQ(row.Is_TNC_Vehicle, 0);
    EXPECT_EQ(row.Cost, 0);
    EXPECT_EQ(row.Choice_ID, -1);
    EXPECT_FALSE(row.Escooter_Borrowed);
    EXPECT_EQ(vehicle.parking_choice_id, -1);
    EXPECT_EQ(mover.reserved_parking_facility, nullptr);
    EXPECT_EQ(plan->park_link, nullptr);
    EXPECT_EQ(plan->trajectory.size(), 10u);

    // Without a destination location the row names none.
    rows.clear();
    plan->destination_location = nullptr;
    EXPECT_FALSE(enter(9));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Location_ID, -1);
    EXPECT_EQ(rows[0]->Link_ID, route.back()->uuid);
}

// A destination link in a zone the network does not have: no search, a warning naming the link, and the zone
// map left as it was.
TEST_F(Parking_Search, DestinationLinkWithoutZoneWarnsAndDoesNotSearch)
{
    Network& network = run->network();
    const std::size_t zones = network.zones.size();
    route.back()->zone = 77;
    plan->destination_location = nullptr;
    destination->free_parking_facilities.push_back(facility(Type::STREET, route.back()));

    traffic_test::Log_Capture log;
    EXPECT_FALSE(enter(9));
    EXPECT_EQ(network.zones.size(), zones);
    EXPECT_EQ(network.find_zone(77), nullptr);
    EXPECT_EQ(mover.reserved_parking_facility, nullptr);
    EXPECT_TRUE(rows.empty());
    const std::string text = log.text();
    EXPECT_NE(
        text.find("WARN Destination link 10 (direction 0) of vehicle 7 lies in zone 77, which the network "
                  "does not have"),
        std::string::npos)
        << text;

    // The same link in a known zone searches.
    route.back()->zone = 1;
    EXPECT_TRUE(enter(9));
}
} // namespace

namespace
{
// The car reaches the end of its route with a garage on the last link reserved by the search.
class Parking_At_Destination : public Parking_Search
{
protected:
    Parking* reserve_garage(std::int32_t capacity = 1)
    {
        Parking* garage = facility(Type::GARAGE, route.back(), capacity, 4);
        if (garage->_Reserve_Parking(&vehicle, ten_o_clock, 2)) mover.reserved_parking_facility = garage;
        plan->current_position = 9;
        plan->departure_time = ten_o_clock - 600;
        vehicle.simulation_status = 2;
        return garage;
    }
};

TEST_F(Parking_At_Destination, ReservedGarageParksTheCarAndTheTripGoesOnOnFoot)
{
    flow_settings.simulate_parking = true;
    Parking* garage = reserve_garage();
    vehicle._unload();
    EXPECT_EQ(vehicle.simulation_status, 4);
    ASSERT_EQ(garage->_parked.size(), 1u);
    EXPECT_EQ(garage->_parked[0]->vehicle, &vehicle);
    EXPECT_TRUE(garage->_reservations.empty());
    EXPECT_EQ(mover.parking_facility, garage);
    EXPECT_EQ(activity.arrivals, 0); // the walk from the garage ends the trip

    // Unparked for the next trip: one parking row.
    velmora::World::Instance()->set_current_revision(velmora::Revision(ten_o_clock + 7200, 0));
    garage->_Unpark_Vehicle(&vehicle, false);
    EXPECT_TRUE(garage->_parked.empty());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Time_In, static_cast<int>(ten_o_clock));
    EXPECT_EQ(rows[0]->Time_Out, static_cast<int>(ten_o_clock + 7200));
}

// Without any one of the conditions the car does not park: the trip ends at the activity, with its travel time.
TEST_F(Parking_At_Destination, OtherwiseTheTripEndsAtTheActivity)
{
    struct Case
    {
        const char* name;
        bool simulate_parking, integrated;
        Modes::Vehicle_Type_Keys mode;
        bool reserved;
    };
    const Case cases[] = {
        {"parking not simulated", false, true, Modes::SOV, true},
        {"not a traveller's car", true, false, Modes::SOV, true},
        {"a shared ride", true, true, Modes::HOV, true},
        {"nothing reserved", true, true, Modes::SOV, false},
    };
    for (const Case& c : cases)
    {
        flow_settings.simulate_parking = c.simulate_parking;
        vehicle.integrated = c.integrated;
        plan->mode = c.mode;
        activity.arrivals = 0;
        mover.reserved_parking_facility = nullptr;
        mover.parking_facility = nullptr;
        Parking* garage = reserve_garage();
        if (!c.reserved) mover.reserved_parking_facility = nullptr;
        vehicle._unload();
        EXPECT_EQ(vehicle.simulation_status, 3) << c.name;
        EXPECT_TRUE(garage->_parked.empty()) << c.name;
        EXPECT_EQ(activity.arrivals, 1) << c.name;
        EXPECT_EQ(activity.actual_travel_time, 600) << c.name;
        EXPECT_EQ(plan->arrival_time, ten_o_clock) << c.name;
    }
}

// A full garage takes no reservation, so the car is not sent there and its trip ends at the activity.
TEST_F(Parking_At_Destination, FullGarageIsNotReservedAndTheTripEnds)
{
    flow_settings.simulate_parking = true;
    Vehicle other;
    Parking* garage = facility(Type::GARAGE, route.back(), 1, 4);
    ASSERT_TRUE(garage->_Reserve_Parking(&other, ten_o_clock, 2));
    EXPECT_FALSE(garage->_Reserve_Parking(&vehicle, ten_o_clock, 2));
    plan->current_position = 9;
    vehicle.simulation_status = 2;
    vehicle._unload();
    EXPECT_EQ(vehicle.simulation_status, 3);
    EXPECT_TRUE(garage->_parked.empty());
    EXPECT_EQ(activity.arrivals, 1);
}

// A stay confirmed without a facility to park in stops the run rather than leaving the car nowhere.
TEST_F(Parking_At_Destination, ConfirmedStayWithoutAFacilityIsAnError)
{
    flow_settings.simulate_parking = true;
    mover.confirm_without_facility = true;
    plan->current_position = 9;
    vehicle.simulation_status = 2;
    EXPECT_THROW(
        {
            try
            {
                vehicle._unload();
            }
            catch (const std::exception& e)
            {
                EXPECT_NE(std::string(e.what()).find("Parking lot we tried to park in wasn't able to park our vehicle."),
                          std::string::npos)
                    << e.what();
                throw;
            }
        },
        std::exception);
    EXPECT_EQ(activity.arrivals, 0);
}

// Drive-to and drive-from-transit cars move their person along the trip on every link; other cars do not.
TEST_F(Parking_Search, DriveToAndFromTransitMovesThePersonOnEachLink)
{
    const std::pair<Modes::Vehicle_Type_Keys, int> cases[] = {
        {Modes::SOV, 0},           {Modes::TAXI, 0},           {Modes::PARK_AND_RIDE, 1},
        {Modes::KISS_AND_RAIL, 1}, {Modes::RIDE_AND_UNPARK, 1}, {Modes::RAIL_AND_REKISS, 1},
    };
    for (const auto& [mode, updates] : cases)
    {
        plan->mode = mode;
        plan->current_position = 2;
        mover.position_updates = 0;
        vehicle._move_to_link(route[3]);
        EXPECT_EQ(plan->current_position, 3);
        EXPECT_EQ(mover.position_updates, updates) << "mode " << mode;
    }
}

// A car removed for congestion that enters a link short of its destination is logged with its traveller and
// the trip's two places.
TEST_F(Parking_Search, CongestionRemovalNamesTheTravellerAndThePlaces)
{
    traffic_test::Log_Capture log;
    plan->current_position = 3;
    plan->origin_location = homes[0];
    vehicle.has_artificial_trip = 2;
    route[3]->_accept_vehicle_from_network(&vehicle);
    const std::string text = log.text();
    for (const char* line : {"INFO   * Traveler    42", "INFO   * origin      600", "INFO   * destination 500"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
} // namespace
