// The person mover's departure: the controller's waits and answers, the load of its own events, pre-trip
// information, routing, replanning and the start of a trip; and the walking and biking legs it splices into
// a trip. Each case runs on a fresh harness; handlers are called directly at the clock the case sets.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Destination_Chooser_Implementation.h"
#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "routing/Routable_Network_Implementation.h"
#include "routing/historical_file.h"
#include "routing/network_fixtures.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using namespace Vehicle_Components::Types;
using velmora::Revision;
using Vehicle = Model::vehicle_type;
using Unit = Movement_Plan::Unit;
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Weather = Network_Event_Components::Implementations::Weather_Network_Event;
using Accident = Network_Event_Components::Implementations::Accident_Network_Event;
using Event_Record = Network_Event_Components::Implementations::Network_Event_Manager_Implementation;
using Leg = Person_Components::Types::Movement_Status_Keys;
using Destination_Chooser = Person_Components::Implementations::PLOVAS_Destination_Chooser_Implementation<Model>;

// The harness network has no skims: an artificial arrival between two places stops where it asks them for the
// travel time.
const std::string arrival_asks_skims = "travel times and costs come from the skims, and the network has none";

// A person at home (location index 0) with a trip to location index 1, its mover, and a car of the household
// that the person holds.
struct Trip
{
    // The person starts at location index 0, with a trip to index 1 leaving at 2000. The car is in
    // the household's list and is held by the person.
    explicit Trip(Person_Harness& harness) : h(harness)
    {
        household = h.household(0);
        person = h.person(household, 40);
        person->current_location = h.location(0);
        mover = person->_Mover();
        plan = h.movement_plan();
        plan->_Update_Locations(h.location(0), h.location(1));
        plan->departure_time = 2000;
        mover->movement_plan = plan;
        car = std::make_unique<Vehicle>();
        // Household searches for a free car go through this list. After drop_car, the car stays
        // here as the household's free car.
        household->vehicles.push_back(car.get());
        // Links both sides, person to car and car to person; replanning and departure cases check
        // both directions.
        hold_car();
    }
    void hold_car()
    {
        person->vehicle = car.get();
        car->person = person;
    }
    void drop_car()
    {
        person->vehicle = nullptr;
        car->person = nullptr;
    }
    // The trip leads to an activity of the type.
    Plan* to_activity(std::int32_t type)
    {
        Plan* activity = h.plan<Plan>(person->planner);
        activity->activity_type = type;
        activity->location = plan->destination_location;
        // Starts 400 s after the trip's departure of 2000.
        activity->start_time = 2400;
        activity->movement_plan = plan;
        // The plan and the activity point at each other, and the activity is in the schedule, so
        // departure code can reach it from either side.
        plan->activity_plan = activity;
        person->scheduler->activities.push_back(activity);
        return activity;
    }
    // Road units on the links with these database ids (direction 0).
    void route_over(const std::vector<std::int32_t>& links)
    {
        for (std::int32_t id : links)
        {
            Unit* unit = velmora::Allocate<Unit>();
            // When no direction-0 link has the id, link() returns nullptr and the unit gets no
            // link.
            unit->link = link(id);
            plan->trajectory.push_back(unit);
        }
    }
    // Looks only at direction 0 and returns nullptr when nothing matches.
    Model::link_type* link(std::int32_t dbid) const
    {
        for (auto* l : h.network->links)
            if (l->dbid == dbid && l->direction == 0)
                return l;
        return nullptr;
    }
    // The first facility on link 1. at(0) throws if the harness network has none there.
    Parking* garage() const { return link(1)->parking_facilities.at(0); }

    // Runs the controller at (iteration, sub-iteration) and answers its next revision.
    Revision run(int iteration, int sub_iteration)
    {
        Person_Harness::set_clock(iteration, sub_iteration);
        velmora::Event_Response response;
        // The response starts at __revision_omega, and run returns whatever the controller leaves
        // in it.
        response.set(velmora::__revision_omega);
        Mover::Movement_Event_Controller(mover, response);
        return response.revision();
    }

    Person_Harness& h;
    Household* household;
    Person* person;
    Mover* mover;
    Movement_Plan* plan;
    std::unique_ptr<Vehicle> car;
};

// Puts num_iterations in the high 32 bits and the largest sub-iteration in the low 32. This is the
// revision of a handler that has answered done, one past the run's last iteration.
Revision done() { return Revision::from_value((std::uint64_t(velmora::World::Instance()->num_iterations()) << 32) | 0xFFFFFFFFu); }

// At sub-iteration 14 the answer is sub-iteration 15 of the same iteration. From 15, the wait goes
// to sub-iteration 16 one second before the departure: 29007 waits until 29006. With aggregated
// routing it rounds down to the minute, 28980, but never earlier than the current iteration: at
// 29000 it stays 29000. At sub-iteration 16 a departure of 500 that has already passed becomes
// 1000 + 1 = 1001, answered at (1001, 18), while 2000 is kept and answered at (2000, 18).
TEST(Person_Mover, WaitsForTheDepartureAsTheTableSays)
{
    struct Wait
    {
        const char* name;
        bool aggregate_routing;
        int iteration, sub_iteration;
        float departure;
        Revision answer;
        float departure_after;
    };
    const Wait waits[] = {
        {"pre-trip information is followed by the wait", false, 1000, 14, 2000, Revision(1000, 15), 2000},
        {"the wait ends one second before the departure", false, 28000, 15, 29007, Revision(29006, 16), 29007},
        {"aggregated routing waits to the whole minute", true, 28000, 15, 29007, Revision(28980, 16), 29007},
        {"never before the current iteration", true, 29000, 15, 29007, Revision(29000, 16), 29007},
        {"a departure that passed moves to one second after now", false, 1000, 16, 500, Revision(1001, 18), 1001},
        {"a departure ahead is kept", false, 1000, 16, 2000, Revision(2000, 18), 2000},
    };
    for (const Wait& w : waits)
    {
        SCOPED_TRACE(w.name);
        Person_Harness h;
        h.scenario->aggregate_routing = w.aggregate_routing;
        Trip trip(h);
        trip.plan->set_mode(WALK); // not routed
        trip.plan->departure_time = w.departure;
        EXPECT_EQ(trip.run(w.iteration, w.sub_iteration), w.answer);
        EXPECT_FLOAT_EQ(trip.plan->departure_time, w.departure_after);
    }
}

TEST(Person_Mover, PretripRoutingAsksForTheRouteOrLeavesTheTripUnsimulated)
{
    run_cases({
        {"an SOV trip is routed at its departure with the person's route-cost factor",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
             trip.person->route_cost_factor = 1.5f;
             trip.run(1000, 16);
             EXPECT_EQ(trip.person->router->movement_plan, trip.plan);
             // The router is due at the departure 2000, sub-iteration 3, and the trip's routing
             // gap is the person's factor of 1.5.
             EXPECT_EQ(trip.person->router->next_revision(), Revision(2000, 3));
             EXPECT_FLOAT_EQ(trip.plan->routing_gap, 1.5f);
         }},
        {"in convergence mode the plan keeps its own factor",
         [](Person_Harness& h)
         {
             h.scenario->convergence_mode = true;
             Trip trip(h);
             trip.person->route_cost_factor = 1.5f;
             trip.run(1000, 16);
             // In convergence mode the person's 1.5 is ignored and the plan's gap stays 1.0.
             EXPECT_FLOAT_EQ(trip.plan->routing_gap, 1.0f);
         }},
        {"a person of no household has the router route the trip itself",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.person->household = nullptr;
             trip.run(1000, 16);
             EXPECT_EQ(trip.person->router->movement_plan, trip.plan);
             EXPECT_FLOAT_EQ(trip.person->router->departure_time, 2000);
             EXPECT_EQ(trip.person->router->next_revision(), Revision(2000, 3));
             // The household pointer is put back before the case ends.
             trip.person->household = trip.household;
         }},
        {"a trip between two unsimulated zones is not routed",
         [](Person_Harness& h)
         {
             Trip trip(h);
             for (auto* zone : h.network->zones_by_index)
                 zone->area_type = 98;
             trip.run(1000, 16);
             EXPECT_EQ(trip.plan->trip_type, Demand_Components::Types::UNSIMULATED);
             EXPECT_EQ(trip.person->router->movement_plan, nullptr);
         }},
        {"a park-and-ride trip that does not start at home goes by bus",
         [](Person_Harness& h)
         {
             Trip trip(h);
             // The trip starts at location index 2, away from home, so park-and-ride becomes BUS.
             // Without multimodal routing, no router is asked.
             trip.plan->_Update_Locations(h.location(2), h.location(1));
             trip.plan->set_mode(PARK_AND_RIDE);
             trip.run(1000, 16);
             EXPECT_EQ(trip.plan->mode, BUS);
             EXPECT_EQ(trip.person->router->movement_plan, nullptr); // no multimodal routing
         }},
        {"an SOV trip with parking simulated and no free car in the household stops the run",
         [](Person_Harness& h)
         {
             h.scenario->simulate_parking = true;
             Trip trip(h);
             trip.drop_car();
             trip.car->simulation_status = 2; // on the road with someone else's trip
             trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
             // Parking is simulated and the only car is neither held nor free, so the controller
             // raises this error.
             Runtime_Errors::expect_error([&] { trip.run(1000, 16); }, "No vehicle with person to start a new SOV trip");
         }},
        {"an SOV trip of a person without a car takes the household's free car",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.drop_car();
             trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
             trip.run(1000, 16);
             EXPECT_EQ(trip.person->vehicle, trip.car.get());
             EXPECT_EQ(trip.car->person, trip.person);
             EXPECT_EQ(trip.car->movement_plan, trip.plan);
             // The free car goes to the person both ways and gets the trip, and routing is booked
             // at (2000, 3) as for a held car.
             EXPECT_EQ(trip.person->router->next_revision(), Revision(2000, 3));
         }},
        {"the car parked in a garage starts the trip from the garage's link",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.plan->_Update_Locations(h.location(2), h.location(1));
             trip.mover->parking_facility = trip.garage();
             trip.mover->parked_vehicle = trip.car.get();
             trip.to_activity(Activity_Components::Types::HOME_ACTIVITY);
             trip.plan->activity_plan->location = h.location(0); // home: no parking planned
             trip.run(1000, 16);
             // The trip's origin link becomes the garage's first link, and the parked car is
             // handed to the trip and the person.
             EXPECT_EQ(trip.plan->origin_link, trip.garage()->_links.at(0));
             EXPECT_EQ(trip.car->movement_plan, trip.plan);
             EXPECT_EQ(trip.person->vehicle, trip.car.get());
         }},
    });
}

// A supply whose street facility 40 stands on walk link 60 (node 2 to node 5): the parking chooser may pick it
// for an SOV trip, which cannot drive to it, and pre-trip routing stops the run.
TEST(Person_Mover, PretripRoutingStopsWhenTheChosenParkingIsReachedOnFoot)
{
    using Option = Model::parking_choice_option_type;
    Person_Harness h(1, 86400,
                     [](velmora::test::Supply_Network& supply)
                     {
                         supply.transit_walk.push_back({60, 2, 5, 0, 180, 100});
                         supply.add_parking(40, 60, 1, 10, "street");
                     },
                     true);
    // Precondition for the case: the facility's link has to be a walk link for the error to be
    // reached.
    ASSERT_EQ(h.network->get_parking_by_uuid(40)->_links.at(0)->link_type, Link_Components::Types::WALK);
    h.scenario->simulate_parking = true;
    h.scenario->garage_dist_threshold_miles = 10000; // metres
    h.scenario->n_garage_choices = 5;
    Trip trip(h);
    Plan* activity = trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
    activity->duration = 3600;
    Person_Components::Implementations::Parking_Chooser_Implementation<Model> chooser;
    chooser._person = trip.person;
    trip.person->parking_chooser = &chooser;
    const float on_street = Option::_Const_OS;
    // Raises the on-street constant so that the chooser picks facility 40. The static value is
    // saved above and restored below, so other tests see the usual constant.
    Option::_Const_OS = 500; // the street facility over any garage
    // Parking is looked up in the index of the worker that plans the trip.
    const int main_thread = velmora::__thread_id;
    velmora::__thread_id = 0;
    Runtime_Errors::expect_error([&] { trip.run(1000, 16); }, "Need to drive to here. Cannot be walk");
    velmora::__thread_id = main_thread;
    Option::_Const_OS = on_street;
    // Releases the options the chooser built during the stopped step.
    chooser._Free_Choice_Options();
}

TEST(Person_Mover, LoadsItsOwnEventOnlyWhenFree)
{
    Person_Harness h;
    Trip trip(h);
    Person_Harness::set_clock(100, 0);
    Mover& mover = *trip.mover;
    // The load event sets the revision, next_sub_iteration and next_event_time together.
    mover._Schedule_Load_Event(500, 16);
    EXPECT_EQ(mover.next_revision(), Revision(500, 16));
    EXPECT_EQ(mover.next_sub_iteration, 16);
    EXPECT_FLOAT_EQ(mover.next_event_time, 500);

    struct Again
    {
        int sub_iteration;
        bool warns;
    };
    for (const Again a : {Again{14, true}, Again{16, false}, Again{-1, false}})
    {
        SCOPED_TRACE(a.sub_iteration);
        Log_Capture log;
        // A later load at 600 leaves (500, 16) in place for sub-iterations 14, 16 and -1. Only 14,
        // a change of sub-iteration, is logged.
        mover._Schedule_Load_Event(600, a.sub_iteration);
        EXPECT_EQ(mover.next_revision(), Revision(500, 16));
        EXPECT_EQ(log.text().find("Changing from: 16; to: 14") != std::string::npos, a.warns) << log.text();
    }

    // A multimodal wait gives way; so does a mover that answered done.
    for (std::int32_t waiting : {22, 24, 26, 28})
    {
        // Sub-iterations 22 to 28 with a pending time of 800 count as a multimodal wait. A load at
        // 700 replaces it.
        mover.next_sub_iteration = waiting;
        mover.next_event_time = 800;
        mover._Schedule_Load_Event(700, 16);
        EXPECT_EQ(mover.next_revision(), Revision(700, 16));
    }
    // The end time as next event time is the mover's done state, so a load at 900, 14 takes over.
    mover.next_event_time = static_cast<float>(velmora::End_Time_t().value());
    mover._Schedule_Load_Event(900, 14);
    EXPECT_EQ(mover.next_revision(), Revision(900, 14));
}

TEST(Person_Mover, StartsATripOrLetsItArriveWithoutSimulation)
{
    // Driven puts the car on the first link's origin queue. Arrives raises the skims error, or
    // answers sub-iteration 0 with an arrival pending for a trip to where the person already is.
    // Ignored logs that the generic trip is dropped. Waits answers done.
    enum Outcome
    {
        Driven,
        Arrives,
        Ignored,
        Waits
    };
    struct Start
    {
        const char* name;
        Vehicle_Type_Keys mode;
        bool activity;
        bool valid;
        // The table uses car simulation statuses 0 and 3 for a free car and 1 for a car that is
        // taken.
        std::int32_t car_status;
        Outcome outcome;
        std::function<void(Trip&)> amend = {};
    };
    const Start starts[] = {
        {"an SOV trip with a route and a free car is driven", SOV, true, true, 0, Driven},
        {"a car back from its last trip is free", SOV, true, true, 3, Driven},
        {"a trip of no activity is driven", SOV, false, true, 0, Driven},
        {"an HOV trip of an activity is never driven", HOV, true, true, 0, Arrives},
        {"a walk to an activity arrives", WALK, true, true, 0, Arrives},
        {"a trip without a route arrives", SOV, true, false, 0, Arrives},
        {"a car on the road is not free", SOV, true, true, 1, Arrives},
        {"a generic trip without a route is dropped", SOV, false, false, 0, Ignored},
        {"a taxi without the ride-hailing system arrives", TAXI, true, true, 0, Arrives},
        {"an unsimulated trip arrives", SOV, true, true, 0, Arrives,
         [](Trip& t) { t.plan->trip_type = Demand_Components::Types::UNSIMULATED; }},
        {"a taxi rider already waiting stays", TAXI, true, true, 0, Waits,
         [](Trip& t) { t.person->movement_state = 4; }},
        {"a trip to where the person is arrives", SOV, true, true, 0, Arrives,
         [](Trip& t) { t.plan->_Update_Locations(t.h.location(0), t.h.location(0)); }},
    };
    for (const Start& s : starts)
    {
        SCOPED_TRACE(s.name);
        Person_Harness h;
        Trip trip(h);
        trip.plan->set_mode(s.mode);
        trip.plan->valid_trajectory = s.valid;
        trip.car->simulation_status = s.car_status;
        trip.route_over({1, 2});
        if (s.activity)
            trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
        if (s.amend)
            s.amend(trip);
        auto* first = trip.link(1);
        Log_Capture log;
        // Computed after amend, since one amend moves the destination onto the origin.
        const bool in_place = trip.plan->origin_location == trip.plan->destination_location;
        if (s.outcome == Arrives && !in_place)
            Runtime_Errors::expect_error([&] { trip.run(1000, 18); }, arrival_asks_skims);
        else if (s.outcome == Arrives)
            EXPECT_EQ(trip.run(1000, 18)._sub_iteration, 0u); // the arrival event
        else
            EXPECT_EQ(trip.run(1000, 18), done());

        // Every outcome marks the mover as moving and records the mode the trip leaves home in.
        EXPECT_TRUE(trip.mover->is_moving);
        EXPECT_EQ(trip.mover->leave_home_mode, s.mode); // the trip leaves home
        const bool queued = !first->link_origin_vehicle_queue.empty();
        EXPECT_EQ(queued, s.outcome == Driven);
        if (s.outcome == Driven)
        {
            EXPECT_EQ(trip.car->movement_plan, trip.plan);
            // A driven trip moves the person to the destination at once.
            EXPECT_EQ(trip.person->current_location, trip.plan->destination_location);
        }
        EXPECT_EQ(log.text().find("for generic trip. This trip will be ignored in the simulation.") != std::string::npos,
                  s.outcome == Ignored);
        EXPECT_EQ(trip.mover->artificial_arrival_pending, s.outcome == Arrives && in_place);
        // Empties the queue so that no loaded vehicle stays on the link after the case.
        first->link_origin_vehicle_queue.clear();
    }
}

TEST(Person_Mover, RideHailingWaitsEndAtTheLastIteration)
{
    run_cases({
        {"waiting for the pickup sleeps until the last iteration of the run",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.plan->set_mode(TAXI);
             Model::tnc_request_type request;
             trip.mover->tnc_request = &request;
             // The wait for a pickup lasts until sub-iteration 24 of the last iteration,
             // num_iterations minus 1, with movement state 4.
             const int last = static_cast<int>(velmora::World::Instance()->num_iterations()) - 1;
             EXPECT_EQ(trip.run(1000, 98), Revision(last, 24));
             EXPECT_EQ(trip.person->movement_state, 4);
             // The request is a local, so the mover's pointer to it is cleared before it goes out
             // of scope.
             trip.mover->tnc_request = nullptr;
         }},
        {"a rider picked up meanwhile is done",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.plan->set_mode(TAXI);
             trip.mover->is_moving = true;
             EXPECT_EQ(trip.run(86399, 24), done());
         }},
        {"a request still open at the last iteration is given up and the person arrives",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.plan->set_mode(TAXI);
             Model::tnc_request_type request;
             trip.mover->tnc_request = &request;
             // At the last iteration, 86399, an open request is given up and the arrival asks the
             // skims for a travel time.
             Runtime_Errors::expect_error([&] { trip.run(86399, 24); }, arrival_asks_skims);
             trip.mover->tnc_request = nullptr;
         }},
        {"the ride-hailing steps belong to taxi trips, and unknown steps stop the run",
         [](Person_Harness& h)
         {
             Trip trip(h);
             const std::string wrong =
                 "should not reach this point in conditional, improper response.revision set at some point.";
             // The trip keeps its default mode, not TAXI, so 24 and 96 are refused, as is the
             // unknown 7.
             for (int sub_iteration : {24, 96, 7})
                 Runtime_Errors::expect_error([&] { trip.run(1000, sub_iteration); }, wrong);
         }},
    });
}

// Each step hands the trip to its leg; on the harness (no skims, operators or routing copies) each leg stops
// where it first needs one of them, which shows that it was reached.
TEST(Person_Mover, HandsOverToTheOtherLegsOfTheTrip)
{
    struct Hand_Over
    {
        int sub_iteration;
        Vehicle_Type_Keys mode;
        bool multimodal_routing;
        const char* reached;
    };
    const Hand_Over hand_overs[] = {
        {18, BUS, true, "Unknown fail condition for Do_Multimodal_Movement!"}, // no route: the multimodal start
        {18, FAIL_MODE, true, arrival_asks_skims.c_str()},                        // a failed mode arrives
        {18, TAXI, false, "TNC Operator Chooser error likely."},                  // the ride-hailing request
        {96, TAXI, false, "TNC Operator Chooser error likely."},
        {99, TAXI, false, arrival_asks_skims.c_str()},                            // arrival after the drop-off
        {5000, MICROM_NODOCK, false, "_routable_networks is undefined."},         // the scooter ride's route
        {5000, SOV, false, "Person->vehicle is not an e-scooter."},               // a car is no scooter
    };
    for (const Hand_Over& o : hand_overs)
    {
        SCOPED_TRACE(o.reached);
        Person_Harness h;
        h.scenario->multimodal_routing = o.multimodal_routing;
        h.scenario->use_tnc_system = true;
        Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation scooter;
        Trip trip(h);
        trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
        trip.plan->set_mode(o.mode);
        // Only the scooter row gives the person the scooter. The SOV row keeps the car, which is
        // what the error names.
        if (o.mode == MICROM_NODOCK)
            trip.person->vehicle = &scooter;
        Runtime_Errors::expect_error([&] { trip.run(1000, o.sub_iteration); }, o.reached);
        // What the stopped step had made: the ride-hailing request, the scooter ride's plan.
        if (trip.mover->tnc_request != nullptr)
            velmora::Free(trip.mover->tnc_request);
        if (scooter.movement_plan != nullptr)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(scooter.movement_plan);
    }
}

TEST(Person_Mover, TheWalkFromTheGarageEndsAtTheActivity)
{
    Person_Harness h;
    Trip trip(h);
    // An activity at home: the day ends there, so the arrival needs no travel time home from the skims.
    Plan* activity = trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
    activity->location = h.location(0);
    trip.person->current_location = nullptr;
    // Sub-iteration 40 ends the walk: the person is put at the activity's location, and the car is
    // set on the plan.
    EXPECT_EQ(trip.run(1000, 40), done());
    EXPECT_EQ(trip.person->current_location, h.location(0));
    EXPECT_EQ(trip.plan->vehicle, trip.car.get());
}

TEST(Person_Mover, AfterTheWalkToTheGarageTheCarLeavesItAndIsDriven)
{
    Person_Harness h;
    Trip trip(h);
    trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
    trip.route_over({1, 2});
    trip.plan->valid_trajectory = true;
    Person_Harness::set_clock(900, 0);
    // Parks the car at the clock's 900. The assertion confirms that parking gives it status 4
    // before the mover is pointed at the garage.
    trip.garage()->_Park_Vehicle(trip.car.get());
    ASSERT_EQ(trip.car->simulation_status, 4);
    trip.mover->parking_facility = trip.garage();
    trip.mover->parked_car_drive_link = trip.link(1);
    trip.mover->parked_car_walk_link = trip.link(1);
    trip.mover->parked_vehicle = trip.car.get();

    // Sub-iteration 41 unparks and loads the car, clears all four parking fields of the mover, and
    // queues the car on link 1.
    EXPECT_EQ(trip.run(1000, 41), done());
    EXPECT_EQ(trip.car->simulation_status, 1); // unparked, then loaded
    EXPECT_EQ(trip.mover->parking_facility, nullptr);
    EXPECT_EQ(trip.mover->parked_car_drive_link, nullptr);
    EXPECT_EQ(trip.mover->parked_car_walk_link, nullptr);
    EXPECT_EQ(trip.mover->parked_vehicle, nullptr);
    EXPECT_FALSE(trip.link(1)->link_origin_vehicle_queue.empty());
    trip.link(1)->link_origin_vehicle_queue.clear();
}

// A car left in the queue of the station where it charged leaves the queue when it is driven off; a car of no
// queue finds none to leave.
TEST(Person_Mover, ADrivenOffCarLeavesTheChargingQueueItWaitsIn)
{
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    Person_Harness h;
    Trip trip(h);
    trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
    trip.route_over({1, 2});
    trip.plan->valid_trajectory = true;
    Vehicle_Components::Implementations::EV_Powertrain_Implementation battery;
    battery._vehicle = trip.car.get();
    trip.car->ev_powertrain = &battery;
    Station* station = velmora::Allocate<Station>();
    Vehicle other;
    Vehicle_Components::Implementations::EV_Powertrain_Implementation other_battery;
    other.ev_powertrain = &other_battery;
    Person_Harness::set_clock(900, 0);
    // The other car is queued first, so once the trip's car leaves, it is the only one left at the
    // front.
    station->_add_to_charging_queue(other._charging_view(), 5000, false, EV_Charging_Station_Components::Types::PERSONAL);
    station->_add_to_charging_queue(trip.car->_charging_view(), 5000, false,
                                    EV_Charging_Station_Components::Types::PERSONAL);
    // The battery names the station whose queue the car is in.
    battery._station = station;

    trip.run(2000, 18);
    ASSERT_EQ(station->_queue.size(), 1u);
    EXPECT_EQ(station->_queue.front()->vehicle, other._charging_view());
    EXPECT_FALSE(trip.link(1)->link_origin_vehicle_queue.empty());
    trip.link(1)->link_origin_vehicle_queue.clear();
    // The car lives in trip and outlives this local battery, so its pointer to the battery is
    // cleared first.
    trip.car->ev_powertrain = nullptr;
    velmora::Free(station);
}

// The schedule's earliest trip goes to the mover: at once when the mover is free, in place of a later trip it
// still waits for, and again when the trip it waits for leaves the schedule; never while a trip is under way.
TEST(Person_Mover, TakesTheEarliestTripOfTheSchedule)
{
    Person_Harness h;
    Trip trip(h);
    auto* scheduler = trip.person->scheduler;
    // Inserts before the first plan that leaves later, which keeps the schedule sorted by
    // departure. Equal departures go after one another.
    const auto trip_at = [&](float departure) {
        Movement_Plan* m = h.movement_plan();
        m->_Update_Locations(h.location(0), h.location(1));
        m->departure_time = departure;
        const auto later = std::find_if(scheduler->movement_plans.begin(), scheduler->movement_plans.end(),
                                        [&](const Movement_Plan* o) { return o->departure_time > departure; });
        scheduler->movement_plans.insert(later, m);
        return m;
    };
    Person_Harness::set_clock(1000, 27);
    trip.mover->movement_plan = nullptr;
    // The end time as next event time leaves the mover free.
    trip.mover->next_event_time = static_cast<float>(velmora::End_Time_t().value());

    Movement_Plan* late = trip_at(9000);
    trip.mover->_Schedule_Next_Trip();
    EXPECT_EQ(trip.mover->movement_plan, late);
    // A trip at 9000 is awaited from 8998, sub-iteration 14, two seconds ahead. The earlier 5000
    // replaces it at 4998.
    EXPECT_EQ(trip.mover->next_revision(), Revision(8998, 14));

    Movement_Plan* early = trip_at(5000);
    trip.mover->_Schedule_Next_Trip();
    EXPECT_EQ(trip.mover->movement_plan, early);
    EXPECT_EQ(trip.mover->next_revision(), Revision(4998, 14));

    // Leaving in a second: straight to the routing, in the next iteration.
    scheduler->_Remove_Movement_Plan(early);
    Movement_Plan* now = trip_at(1001);
    trip.mover->_Schedule_Next_Trip();
    EXPECT_EQ(trip.mover->movement_plan, now);
    // 1001 is within two seconds of the clock's 1000, so the wait is skipped and routing is booked
    // at (1001, 16).
    EXPECT_EQ(trip.mover->next_revision(), Revision(1001, 16));

    scheduler->_Remove_Movement_Plan(now);
    // Removing the awaited trip hands the mover the next one still in the schedule, the 9000 trip,
    // with its wait.
    EXPECT_EQ(trip.mover->movement_plan, late);
    EXPECT_EQ(trip.mover->next_revision(), Revision(8998, 14));

    scheduler->_Remove_Movement_Plan(late);
    EXPECT_EQ(trip.mover->movement_plan, nullptr);
    // With no trip left, the next revision is past the run's last iteration.
    EXPECT_GE(trip.mover->next_revision()._iteration, velmora::World::Instance()->num_iterations());

    trip.mover->movement_plan = trip.plan;
    trip.mover->is_moving = true;
    trip_at(3000);
    trip.mover->_Schedule_Next_Trip();
    // A moving mover keeps its current trip, even though the schedule has an earlier one.
    EXPECT_EQ(trip.mover->movement_plan, trip.plan);
    // Drops the schedule's plans so no list refers to them after the case.
    scheduler->movement_plans.clear();
}

TEST(Person_Mover, ArrivesArtificiallyWhenTheArrivalIsPending)
{
    run_cases({
        {"a ride-hailing request of no activity gets its times",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.plan->trip_type = Demand_Components::Types::TNC_REQUEST;
             trip.plan->planning_time = 900;
             trip.mover->artificial_arrival_pending = true;
             // A ride-hailing request trip with no activity gets departure 900 (its planning time)
             // and arrival 1500 (the clock). The pending flag is cleared and the mover is left
             // free.
             EXPECT_EQ(trip.run(1500, 0), done());
             EXPECT_FLOAT_EQ(trip.plan->departure_time, 900);
             EXPECT_FLOAT_EQ(trip.plan->arrival_time, 1500);
             EXPECT_FALSE(trip.mover->artificial_arrival_pending);
             EXPECT_FLOAT_EQ(trip.mover->next_event_time, static_cast<float>(velmora::End_Time_t().value()));
         }},
        {"whatever the step, a pending arrival comes first",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY)->location = h.location(0); // at home
             trip.mover->artificial_arrival_pending = true;
             // The pending arrival is handled at sub-iteration 18 instead of a departure, and the
             // car is never given the trip.
             EXPECT_EQ(trip.run(1500, 18), done());
             EXPECT_FALSE(trip.mover->artificial_arrival_pending);
             EXPECT_TRUE(trip.car->movement_plan == nullptr); // not driven
         }},
    });
}

// Weather and accidents the origin link reports before the trip.
struct Events
{
    // Attaches a fresh event record to the trip's origin link. The destructor detaches it and
    // frees the record along with every event added.
    explicit Events(Trip& trip) : record(velmora::Allocate<Event_Record>()), link(trip.plan->origin_link)
    {
        link->network_event_record = record;
    }
    ~Events()
    {
        link->network_event_record = nullptr;
        for (auto& [id, list] : record->_events_by_component_id)
            for (auto* e : list)
                velmora::Free(e);
        velmora::Free(record);
    }
    template <class T> T* add()
    {
        T* e = velmora::Allocate<T>();
        e->active = true;
        // Events are filed under their type's component id, one list per type.
        record->_events_by_component_id[T::component_id].push_back(e);
        return e;
    }
    Event_Record* record;
    Model::link_type* link;
};

TEST(Person_Mover, PretripInformationReadsTheOriginLinksEvents)
{
    run_cases({
        {"weather in the destination zone of work, school or home changes nothing",
         [](Person_Harness& h)
         {
             using namespace Activity_Components::Types;
             for (std::int32_t type : {WORK_AT_HOME_ACTIVITY, HOME_ACTIVITY, WORK_ACTIVITY, SCHOOL_ACTIVITY,
                                       PART_TIME_WORK_ACTIVITY})
             {
                 Trip trip(h);
                 trip.person->pretrip_information = true;
                 Plan* activity = trip.to_activity(type);
                 Events events(trip);
                 events.add<Weather>()->affected_zones.push_back(trip.plan->destination_zone());
                 // Each of these types answers (1000, 15) and keeps its destination, its start at
                 // 2400 and the mover's informed flag unset.
                 EXPECT_EQ(trip.run(1000, 14), Revision(1000, 15));
                 EXPECT_FALSE(trip.mover->informed_by_network_event) << type;
                 EXPECT_EQ(trip.plan->destination_location, h.location(1));
                 EXPECT_FLOAT_EQ(activity->start_time, 2400);
             }
         }},
        {"weather elsewhere leaves a social trip alone",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
             Events events(trip);
             Weather* weather = events.add<Weather>();
             weather->affected_zones.push_back(h.location(0)->zone);
             // No weight is given to weather outside the destination zone, and the mover is not
             // marked informed.
             EXPECT_FLOAT_EQ(trip.mover->_Evaluate_Network_Event_sfinae(weather), 0);
             EXPECT_FALSE(trip.mover->informed_by_network_event);
         }},
        {"weather at the destination of a trip of no activity changes nothing",
         [](Person_Harness& h)
         {
             Trip trip(h);
             Events events(trip);
             Weather* weather = events.add<Weather>();
             weather->affected_zones.push_back(trip.plan->destination_zone());
             EXPECT_FLOAT_EQ(trip.mover->_Evaluate_Network_Event_sfinae(weather), 0);
             EXPECT_FALSE(trip.mover->informed_by_network_event);
             EXPECT_EQ(trip.plan->destination_location, h.location(1));
         }},
        {"an accident on the route is announced once, one elsewhere is not",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.person->pretrip_information = true;
             trip.route_over({1, 2});
             Events events(trip);
             events.add<Accident>()->affected_links.push_back(trip.link(2));
             // Only the accident on link 2 is on the route over links 1 and 2, so exactly one
             // advisory is printed.
             events.add<Accident>()->affected_links.push_back(trip.link(5));
             testing::internal::CaptureStdout();
             trip.run(1000, 14);
             EXPECT_EQ(testing::internal::GetCapturedStdout(),
                       "\nACCIDENT_ADVISORY: there is an accident along your route.");
         }},
        {"without the person's flag nothing is read",
         [](Person_Harness& h)
         {
             Trip trip(h);
             trip.route_over({1});
             Events events(trip);
             events.add<Accident>()->affected_links.push_back(trip.link(1));
             testing::internal::CaptureStdout();
             trip.run(1000, 14);
             // The person's pretrip_information flag is left unset here, so even an accident on
             // the route prints nothing.
             EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
         }},
    });
}

// Weather over the destination zone: with skims and a destination chooser, a social trip goes to a place the
// weather leaves alone and starts when it can get there; a work trip keeps its place and time.
TEST(Person_Mover, WeatherAtTheDestinationSendsASocialTripElsewhereAndLeavesWorkAlone)
{
    using namespace Activity_Components::Types;
    struct Case
    {
        ACTIVITY_TYPES type;
        bool informed;
        std::size_t destination; // location index afterwards
        float start;
    };
    const Case cases[] = {
        {SOCIAL_ACTIVITY, true, 2, 1000 + 600}, // now plus the skims' 10 minutes
        {WORK_ACTIVITY, false, 1, 2400},
    };
    using Mode_Option = Model::mode_choice_option_type;
    const float saved_cost = Mode_Option::_b_Monetary_Cost;
    // A static coefficient shared with other tests, saved above and restored after the loop.
    Mode_Option::_b_Monetary_Cost = -0.1f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Person_Harness h;
        Set_Skims skims(h);
        // Samples every zone, so the unaffected location 2 can be in the choice set.
        h.scenario->zone_sample_fraction = 1;
        // The handler runs here as the one worker would: the network's per-worker parts are its.
        const int main_thread = velmora::__thread_id;
        velmora::__thread_id = 0;
        Trip trip(h);
        Destination_Chooser chooser;
        chooser._planner = trip.person->planner;
        // A fixed seed makes the chooser's draws the same on every run.
        chooser._rng.seed(7, 7, 7);
        // A static, set back to 0 once the loop is done.
        Destination_Chooser::_choice_set_size = 400;
        trip.person->planner->destination_chooser = &chooser;
        // Its value of time, of a cost coefficient and every other coefficient 0.
        Model::mode_chooser_type modes;
        modes.owner = trip.person;
        // Zeroes the first 40 random mode parameters, leaving only the monetary cost coefficient
        // set above.
        for (std::int32_t key = 0; key < 40; ++key)
            modes._random_parameters[static_cast<RANDOM_MODE_PARAMETERS>(key)] = 0;
        trip.person->planner->mode_chooser = &modes;
        trip.person->pretrip_information = true;
        Plan* activity = trip.to_activity(c.type);
        Events events(trip);
        Weather* weather = events.add<Weather>();
        weather->affected_zones.push_back(trip.plan->destination_zone());
        // Location 2 is the one place in the affected zone that the weather leaves alone.
        weather->unaffected_locations.push_back(h.location(2));

        EXPECT_EQ(trip.run(1000, 14), Revision(1000, 15));
        EXPECT_EQ(trip.mover->informed_by_network_event, c.informed);
        EXPECT_EQ(trip.person->informed_by_network_event, c.informed);
        EXPECT_EQ(trip.plan->destination_location, h.location(c.destination));
        EXPECT_EQ(activity->location, h.location(c.destination));
        // The trip's destination link follows the new location, and so do the activity's location
        // and its start.
        EXPECT_EQ(trip.plan->destination_link, h.location(c.destination)->destination_links.at(0));
        EXPECT_FLOAT_EQ(activity->start_time, c.start);
        // Restores the thread id at the end of each pass, as each pass sets it to 0 again.
        velmora::__thread_id = main_thread;
    }
    Destination_Chooser::_choice_set_size = 0;
    Mode_Option::_b_Monetary_Cost = saved_cost;
}

TEST(Person_Mover, ReplanningGivesTheModesAndCarsOfTheTable)
{
    enum Car
    {
        None,
        Own,
        Free
    };
    // holds: the person holds a second car of their own, parked (status 4). parked: the mover
    // stands in the garage. free: the household car is unused, or else taken by another member.
    // at_home: the person is at location 0, or else at 2. planned_parking: the garage is reserved
    // at the destination.
    struct Replan
    {
        const char* name;
        bool holds, parked, free, at_home, planned_parking;
        Vehicle_Type_Keys mode;
        Car car;
    };
    // Without a mode choice to make: a facility the car stands in, or one planned at the destination.
    const Replan replans[] = {
        {"holding a parked car with a free one at home: ride", true, true, true, true, false, HOV, None},
        {"holding a parked car and no other: drive it", true, true, false, false, false, SOV, Own},
        {"a free car and a facility: drive the free car", false, true, true, true, false, SOV, Free},
        {"no car at all and a facility: ride", false, true, false, true, false, HOV, None},
        {"holding a car with parking planned: drive it", true, false, false, false, true, SOV, Own},
        {"a free car at home with parking planned", false, false, true, true, true, SOV, Free},
        {"a free car away from home with parking planned", false, false, true, false, true, SOV, Free},
        {"parking planned but no car: ride", false, false, false, true, true, HOV, None},
    };
    for (const Replan& r : replans)
    {
        SCOPED_TRACE(r.name);
        Person_Harness h;
        Trip trip(h);
        trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
        Vehicle own;
        Person* other = h.person(trip.household, 30);
        if (r.holds)
        {
            trip.person->vehicle = &own;
            own.person = trip.person;
            own.simulation_status = 4;
        }
        // A car whose person is another member counts as in use. Without a person it is the
        // household's free car.
        trip.car->person = r.free ? nullptr : other; // the household's other car
        if (!r.holds)
            trip.person->vehicle = nullptr;
        if (r.parked)
            trip.mover->parking_facility = trip.garage();
        if (r.planned_parking)
            trip.mover->reserved_parking_facility = trip.garage();
        trip.person->current_location = h.location(r.at_home ? 0 : 2);
        // Replanning resets this state to 0.
        trip.person->movement_state = 2;
        trip.plan->valid_trajectory = true;
        Person_Harness::set_clock(1000, 18);

        trip.mover->_Replan_Movement(true, true, true, true, true);

        EXPECT_EQ(trip.plan->mode, r.mode);
        Vehicle* expected = r.car == Own ? &own : r.car == Free ? trip.car.get() : nullptr;
        if (expected != nullptr)
        {
            EXPECT_EQ(expected->movement_plan, trip.plan);
            EXPECT_EQ(expected->person, trip.person);
        }
        if (r.car != Free && r.free) { EXPECT_EQ(trip.car->person, nullptr); }
        EXPECT_EQ(trip.person->movement_state, 0);
        // Every row leaves one second after the clock, at 1001, with its route invalidated.
        // Routing is booked at (1001, 16).
        EXPECT_FLOAT_EQ(trip.plan->departure_time, 1001);
        EXPECT_FALSE(trip.plan->valid_trajectory);
        EXPECT_TRUE(trip.mover->replanned);
        EXPECT_EQ(trip.mover->next_revision(), Revision(1001, 16));
        // own is a local of this pass, while the person belongs to the harness, so the person's
        // pointer to own is cleared.
        trip.person->vehicle = nullptr;
    }
}

TEST(Person_Mover, ReplanningDoesNotTakeACarInUse)
{
    Person_Harness h;
    Trip trip(h);
    trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
    // With its only car on the road, the household has no car to fall back on.
    trip.car->simulation_status = 1; // the person's car, the household's only one, is on the road
    trip.mover->parking_facility = trip.garage();
    Person_Harness::set_clock(1000, 18);
    Runtime_Errors::expect_error([&] { trip.mover->_Replan_Movement(true, true, true, true, true); },
                                 "Was previously assuming assigned vehicle is not used by others.");
}

// Walking and biking legs.

TEST(Person_Mover, StraightLineLegsTakeAtLeastFiveMinutes)
{
    struct Straight
    {
        Leg status;
        float metres;
        float seconds;
    };
    // Each distance is the hypotenuse of the 0.6 and 0.8 parts set below. Times under 300 s are
    // raised to 300: walk 60 / 1.2 = 50 s and bike 600 / 4 = 150 s both become 300, while 600 /
    // 1.2 and 2000 / 4 both give 500.
    const Straight legs[] = {
        {Person_Components::Types::WALK_EGRESS, 60, 300},   // 50 s at 1.2 m/s
        {Person_Components::Types::WALK_ACCESS, 600, 500},  // at 1.2 m/s
        {Person_Components::Types::BIKE_EGRESS, 600, 300},  // 150 s at 4 m/s
        {Person_Components::Types::BIKE_ACCESS, 2000, 500}, // at 4 m/s
    };
    for (const Straight& leg : legs)
    {
        SCOPED_TRACE(leg.metres);
        Person_Harness h;
        auto& parameters = Movement_Plan::routing_parameters();
        parameters.walkSpeed = 1.2f;
        parameters.bikeSpeed = 4.0f;
        Trip trip(h);
        trip.route_over({1, 2});
        // The leg's time is written on unit 1, the current one, as the clock plus the leg.
        trip.plan->current_position = 1;
        // The leg is added to the 10 s of out-of-vehicle time already there.
        trip.plan->access_egress_ovtt = 10;
        Location* from = h.location(2);
        Location* to = h.location(3);
        from->x = 0;
        from->y = 0;
        to->x = leg.metres * 0.6f;
        to->y = leg.metres * 0.8f;
        Person_Harness::set_clock(1000, 40);
        EXPECT_NEAR(trip.mover->_Get_Walking_Trajectory_and_TTime(from, to, leg.status), leg.seconds, 1e-3);
        EXPECT_NEAR(trip.plan->trajectory.at(1)->estimated_arrival_time, 1000 + leg.seconds, 1e-3);
        EXPECT_NEAR(trip.plan->access_egress_ovtt, 10 + leg.seconds, 1e-3);
        // A straight-line leg adds no units to the trajectory.
        EXPECT_EQ(trip.plan->trajectory.size(), 2u);
    }
    // The routing parameters are static, so they are reset for the tests that follow.
    Movement_Plan::routing_parameters() = velmora::Routing_Model_Parameters{};
}

TEST(Person_Mover, LinkLegsMeasureFromTheFirstLinksStartToTheLastLinksEnd)
{
    Person_Harness h;
    Movement_Plan::routing_parameters() = velmora::Routing_Model_Parameters{};
    Movement_Plan::routing_parameters().walkSpeed = 0.5f;
    Trip trip(h);
    Person_Harness::set_clock(1000, 99);
    // Link 1 starts at (0, 0); link 7 ends at (200, 100): 223.6 m at 0.5 m/s.
    EXPECT_NEAR(trip.mover->_Get_Walking_Trajectory_and_TTime(trip.link(1), trip.link(7), Person_Components::Types::WALK_EGRESS),
                std::hypot(200.0f, 100.0f) / 0.5f, 1e-2);
    // 447.2 s is above the 300 s floor, so the full link-to-link time is added to the
    // out-of-vehicle time.
    EXPECT_NEAR(trip.plan->access_egress_ovtt, std::hypot(200.0f, 100.0f) / 0.5f, 1e-2);
    Movement_Plan::routing_parameters() = velmora::Routing_Model_Parameters{};
}

TEST(Person_Mover, RoutedLegsAreSplicedIntoTheTrip)
{
    Person_Harness h;
    h.scenario->use_walk_router_for_parking = true;
    h.scenario->fuel_price = 3.0f;
    h.scenario->fuel_efficiency = 25.0f;
    velmora::test::prepare_network(*h.network);
    h.network->_construct_routable_networks(velmora::test::threads(2)); // the worker's and this thread's
    Trip trip(h);
    Person_Harness::set_clock(1000, 40);

    Runtime_Errors::expect_error(
        [&] { trip.mover->_Get_Walking_Trajectory_and_TTime(trip.link(3), trip.link(7), static_cast<Leg>(0)); },
        "Uknown status for walk/bike access");

    // The bike route from link 5 to link 2 has four units: 5, 3, 6 (reverse), 2. Walk legs are spliced alike.
    // Egress: the route's units after its first go after the trip's; the position is on the last.
    trip.route_over({1, 5});
    trip.plan->current_position = 1;
    const float egress = trip.mover->_Get_Walking_Trajectory_and_TTime(trip.link(5), trip.link(2),
                                                                      Person_Components::Types::BIKE_EGRESS);
    // The 2 trip units plus the route's 3 units after link 5 make 5, and the position moves to the
    // last, index 4.
    ASSERT_EQ(trip.plan->trajectory.size(), 5u);
    EXPECT_EQ(trip.plan->trajectory.at(1)->link, trip.link(5));
    EXPECT_EQ(trip.plan->trajectory.at(2)->link, trip.link(3));
    EXPECT_EQ(trip.plan->trajectory.back()->link, trip.link(2));
    EXPECT_EQ(trip.plan->current_position, 4);
    EXPECT_GT(egress, 0);
    EXPECT_FLOAT_EQ(trip.plan->trajectory.back()->estimated_arrival_time, 1000 + egress);
    EXPECT_FLOAT_EQ(trip.plan->access_egress_ovtt, egress);

    // Access: all but the route's last unit go before the trip's; the position is on the last inserted.
    const Unit* first = trip.plan->trajectory.front();
    const float access = trip.mover->_Get_Walking_Trajectory_and_TTime(trip.link(5), trip.link(2),
                                                                      Person_Components::Types::BIKE_ACCESS);
    // The route's first three units go in front of the 5, which makes 8. The old front moves to
    // index 3, and the position is the last one inserted, index 2.
    ASSERT_EQ(trip.plan->trajectory.size(), 8u);
    EXPECT_EQ(trip.plan->trajectory.front()->link, trip.link(5));
    EXPECT_EQ(trip.plan->trajectory.at(1)->link, trip.link(3));
    EXPECT_EQ(trip.plan->trajectory.at(3), first);
    EXPECT_EQ(trip.plan->current_position, 2);
    EXPECT_FLOAT_EQ(trip.plan->trajectory.at(2)->estimated_arrival_time, 1000 + access);

    // A walk the router finds no way for (no walk links here) falls back on the straight line.
    const std::size_t units = trip.plan->trajectory.size();
    EXPECT_FLOAT_EQ(trip.mover->_Get_Walking_Trajectory_and_TTime(trip.link(5), trip.link(2),
                                                                  Person_Components::Types::WALK_EGRESS),
                    300.0f);
    // The straight-line fallback adds no units.
    EXPECT_EQ(trip.plan->trajectory.size(), units);
}
// The person's route-cost factor is the information gap of the trip's search. With the time-dependent cost
// blending current and historical turn costs by that gap, the trip from home (link 1) to location 2 (link 7)
// departing at 08:00 sees the turn from link 1 into link 2 with its current cost (none) at the factor 1 and
// goes straight on; at a small factor it sees the historical 600 s of that turn at 08:00 and turns north.
TEST(Person_Mover, ThePersonsRouteCostFactorIsTheGapOfTheTripsSearch)
{
    Person_Harness h;
    h.scenario->time_dependent_routing = true;
    h.scenario->fuel_price = 3;
    h.scenario->fuel_efficiency = 25;
    auto& network = *h.network;
    const auto road = [&](std::int32_t dbid) {
        for (auto* l : network.links)
            if (l->dbid == dbid && l->direction == 0)
                return l;
        return static_cast<Model::link_type*>(nullptr);
    };
    // The historical tables have a column per road link and per road movement, in list order.
    velmora::test::Historical_File history;
    for (auto* l : network.links)
        if (Link_Components::Types::is_drive_link(l->link_type))
            history.link_uids.push_back(l->uuid);
    // 24 hourly rows: every road link takes 10 s, and every turn costs nothing except the one set
    // below.
    history.link_times.assign(24, std::vector<float>(history.link_uids.size(), 10.0f));
    history.turn_penalties.assign(24, std::vector<float>(network.turn_movements.size(), 0.0f));
    bool found = false;
    for (auto* movement : network.turn_movements)
    {
        if (movement->inbound_link == road(1) && movement->outbound_link == road(2))
        {
            // Before the push, the number of turn ids is this movement's column, so 600 s goes in
            // hour 8's row in the turn's own column.
            history.turn_penalties[8][history.turn_uids.size()] = 600.0f;
            found = true;
        }
        history.turn_uids.push_back(movement->uuid);
    }
    ASSERT_TRUE(found) << "no turn from link 1 into link 2";
    // The process id in the name keeps parallel test processes from sharing a file. The file is
    // removed as soon as the network has read it.
    const auto file = std::filesystem::temp_directory_path() / ("route_cost_factor_" + std::to_string(::getpid()) + ".h5");
    history.write(file);
    Routing_Components::Implementations::Routable_Network_Settings routing;
    routing.num_threads = 2;
    routing.time_dependent_routing = true;
    routing.input_result_database_name = file;
    network._simulation_initialize(routing);
    std::filesystem::remove(file);

    // A static shared across tests, saved here and restored once both routes are taken.
    auto& blend = velmora::Routable_Agent_Implementation::_time_dependent_parameters;
    const auto saved = blend;
    blend._ttime_weight_scale = 1800;
    blend._ttime_weight_shape = 2.5f;
    blend._ttime_weight_factor = 1;
    blend._ttime_weight_gap_cap = 3;
    blend._link_based_gap = false;

    const auto route_with = [&](float factor) {
        Trip trip(h);
        trip.to_activity(Activity_Components::Types::SOCIAL_ACTIVITY);
        // Departs at 08:00:10. Running the controller at (28800, 16) hands the plan to the router.
        trip.plan->departure_time = 8 * 3600 + 10;
        trip.person->route_cost_factor = factor;
        trip.run(8 * 3600, 16);
        Router* router = trip.person->router;
        EXPECT_EQ(router->movement_plan, trip.plan);
        // Sets the clock to the router's own step and routes directly, without waiting for the
        // router's event.
        Person_Harness::set_clock(8 * 3600 + 10, 3);
        router->use_first_routable_network = true;
        router->_Compute_Route();
        std::vector<std::int32_t> links;
        for (auto* unit : trip.plan->trajectory)
            links.push_back(unit->link->dbid);
        // Detaches the plan, so the next Trip's route is not mixed with this one.
        router->movement_plan = nullptr;
        return links;
    };
    const auto current = route_with(1.0f);
    const auto historical = route_with(0.001f);
    blend = saved;
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current, (std::vector<std::int32_t>{1, 2, 7}));
    ASSERT_GE(historical.size(), 2u);
    // The small factor weighs the historical 600 s turn into link 2 heavily enough that the second
    // link is 6 and not 2.
    EXPECT_EQ(historical[1], 6) << "the small factor sees the historical turn cost";
}
} // namespace
