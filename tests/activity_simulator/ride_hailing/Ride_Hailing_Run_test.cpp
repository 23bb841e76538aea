// Ride-hailing trips of the harness's persons run by the engine: the person's request goes through the model's
// operator chooser to a fake dispatch, and the vehicle serves it in its own events. Every stop lies on the
// link the fleet stands on, so the vehicles serve without driving. Also the traveller's side of requests that
// no operator can take, and of e-scooters.
#include <algorithm>
#include <iostream>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "activity_simulator/fakes/Fake_TNC_Dispatch.h"
#include "core/Simulation_Thread.h"

namespace
{
using namespace person_test;
using Request = Model::tnc_request_type;
using Fleet = Fake_TNC_Fleet<Person_Harness>;
namespace T = Vehicle_Components::Types;

constexpr int day = 86400;

// What each requesting person does when its event runs.
// The harness network with location 5 on link 1 beside the home location, and the model's operator chooser.
class Ride_Hailing_Run : public ::testing::Test
{
protected:
    Ride_Hailing_Run() : h(1, day, [](velmora::test::Supply_Network& supply) { supply.add_location(5, 1, 1); })
    {
        h.scenario->use_tnc_system = true;
        Model::tnc_operators = &chooser;
        chooser._Initialize(false, 0.0f);
        home = h.location(0);
        for (Location* l : h.network->activity_locations)
            if (l->uuid == 5) beside = l;
    }
    ~Ride_Hailing_Run() override
    {
        if (HasFailure())
            std::cout << log.text();
        taxi_trips.clear();
        Model::tnc_operators = nullptr;
    }

    // A person whose TAXI trip from `from` to `to` is requested at the iteration.
    Person* rider(int iteration, Location* from, Location* to)
    {
        Person* p = h.person(h.household(), 30, 11 + taxi_trips.size());
        p->person_record = std::make_shared<velmora::io::Person>();
        Movement_Plan* trip = h.movement_plan();
        trip->mode = T::TAXI;
        trip->origin_location = from;
        trip->origin_link = from->origin_links.at(0);
        trip->destination_location = to;
        trip->destination_link = to->origin_links.at(0);
        trip->planning_time = static_cast<float>(iteration);
        p->_Mover()->movement_plan = trip;
        taxi_trips[p] = trip;
        p->Load_Event<Person>(&request_ride, iteration, 0);
        return p;
    }

    static std::size_t thread() { return static_cast<std::size_t>(velmora::__thread_id); }

    Person_Harness h;
    Log_Capture log;
    Model::tnc_operator_chooser_type chooser;
    Location* home = nullptr;
    Location* beside = nullptr;
};

// Picked up after the 30 s dwell and dropped off after the drop-off dwell: two trip rows of one run (pickup
// -1, drop-off -2), the request's record completed with both times and the fare, and the fare booked as
// revenue in the zone.
TEST_F(Ride_Hailing_Run, ATaxiTripIsPickedUpAfterTheDwellAndDroppedOff)
{
    Fleet fleet(h, 1, 4, home);
    Person* p = rider(1000, home, beside);
    velmora::World::Instance()->Start_Turning();

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), 1u);
    // The pickup event one second after the request finds the vehicle at the stop; it then dwells 30 s.
    EXPECT_EQ(requests[0]->pickup_time, 1000 + 1 + 30);
    EXPECT_GT(requests[0]->dropoff_time, requests[0]->pickup_time);
    EXPECT_EQ(requests[0]->fare, 8.0f);
    EXPECT_EQ(requests[0]->tnc_operator, "fleet");
    EXPECT_EQ(requests[0]->person, p->person_record);

    const auto rows = Fleet::all(fleet.op._trip_records);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->TNC_trip_id, rows[1]->TNC_trip_id);
    EXPECT_EQ(rows[0]->init_status, -1);
    EXPECT_EQ(rows[1]->init_status, -2);
    EXPECT_EQ(rows[1]->person, p->person_record);

    Model::tnc_vehicle_type* vehicle = fleet.op._fleet.front();
    EXPECT_EQ(vehicle->revenue_by_zone.at(home->zone->internal_id), 8.0f);
    EXPECT_EQ(vehicle->status, T::IDLE);
    EXPECT_EQ(vehicle->tot_pickups, 1);
    EXPECT_EQ(vehicle->tot_dropoffs, 1);
    EXPECT_EQ(p->movement_state, 1);
    EXPECT_EQ(p->current_location, beside);
    EXPECT_EQ(p->_Mover()->tnc_request, nullptr);
    EXPECT_EQ(taxi_trips.at(p)->total_money, 8.0f);
}

// Two riders of one two-seat vehicle, the second asking while the first is being picked up: both are served
// in one run, each picked up before dropped off, and the vehicle never carries more than its seats.
TEST_F(Ride_Hailing_Run, APooledPairIsServedWithEveryPickupBeforeItsDropOff)
{
    Fleet fleet(h, 1, 2, home);
    const Person* first = rider(2000, home, beside);
    const Person* second = rider(2010, beside, home);
    velmora::World::Instance()->Start_Turning();

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r->TNC_request_id);
        EXPECT_GE(r->pickup_time, r->request_time);
        EXPECT_GT(r->dropoff_time, r->pickup_time);
    }
    const auto rows = Fleet::all(fleet.op._trip_records);
    ASSERT_EQ(rows.size(), 4u);
    int on_board = 0;
    for (const auto& row : rows)
    {
        on_board += row->init_status == -1 ? 1 : -1;
        EXPECT_GE(on_board, 0) << "a drop-off before its pickup";
        EXPECT_LE(on_board, 2) << "more riders than seats";
        EXPECT_LE(row->passengers, 2);
    }
    EXPECT_EQ(on_board, 0);
    EXPECT_EQ(first->movement_state, 1);
    EXPECT_EQ(second->movement_state, 1);
    EXPECT_TRUE(fleet.op._fleet.front()->onboard_requests.empty());
}

// Two seconds before the end of the day the pickup event would fall into the last three iterations: the
// vehicle serves the rider at once instead, and the request still leaves its record.
TEST_F(Ride_Hailing_Run, ARequestAtTheEndOfTheDayIsServedAtOnce)
{
    Fleet fleet(h, 1, 4, home);
    const Person* p = rider(day - 2, home, beside);
    velmora::World::Instance()->Start_Turning();

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->pickup_time, day - 2);
    EXPECT_EQ(requests[0]->dropoff_time, day - 2);
    EXPECT_EQ(Fleet::all(fleet.op._trip_records).size(), 2u);
    EXPECT_EQ(p->movement_state, 1);
    EXPECT_EQ(fleet.op._fleet.front()->status, T::IDLE);
}

// Twenty seconds before the end of the day the vehicle reaches the rider at once, but the 30 s dwells at the
// pickup and at the drop-off would end in the last three iterations: each stop is finished when its dwell
// starts, which the vehicle logs at DEBUG.
TEST_F(Ride_Hailing_Run, DwellsThatWouldEndInTheLastSecondsAreCutShort)
{
    Fleet fleet(h, 1, 4, home);
    rider(day - 20, home, beside);
    auto& category = *velmora::Velmora_Logging_Interface::Log();
    const auto priority = category.getPriority();
    category.setPriority(log4cpp::Priority::DEBUG);
    velmora::World::Instance()->Start_Turning();
    category.setPriority(priority);

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->pickup_time, day - 19);
    EXPECT_EQ(requests[0]->dropoff_time, day - 17);
    EXPECT_NE(log.text().find("DEBUG Skipping pickup for veh 1\n"), std::string::npos);
    EXPECT_NE(log.text().find("DEBUG Skipping dropoff for veh 1\n"), std::string::npos);
    EXPECT_EQ(fleet.op._fleet.front()->status, T::IDLE);
}

// Several vehicles and riders across the day: every request is completed with its record, by the vehicle
// it was handed to.
TEST_F(Ride_Hailing_Run, EveryRequestOfASmallFleetIsCompletedWithItsRecord)
{
    Fleet fleet(h, 3, 2, home);
    std::vector<const Person*> riders;
    for (int i = 0; i < 12; ++i)
        riders.push_back(rider(3000 + 7 * i, i % 2 == 0 ? home : beside, i % 2 == 0 ? beside : home));
    velmora::World::Instance()->Start_Turning();

    const auto requests = Fleet::all(fleet.strategy._request_records);
    ASSERT_EQ(requests.size(), riders.size());
    std::vector<std::int32_t> ids;
    for (const auto& r : requests)
    {
        ids.push_back(r->TNC_request_id);
        EXPECT_GT(r->dropoff_time, r->pickup_time);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Fleet::all(fleet.op._trip_records).size(), 2 * riders.size());
    for (const Person* p : riders)
        EXPECT_EQ(p->movement_state, 1);
    int pickups = 0;
    for (const auto* v : fleet.op._fleet)
    {
        EXPECT_EQ(v->tot_pickups, v->tot_dropoffs);
        EXPECT_EQ(v->tot_pickups, 4);
        pickups += v->tot_pickups;
    }
    EXPECT_EQ(pickups, 12);
}

// --- Requests that no operator can take ---

// The operator serves only zone index 0. A TAXI trip out of its area, or from a location in no zone, stops
// the run with the chooser's error rather than a range error; the shared request building says no operator.
TEST_F(Ride_Hailing_Run, ATaxiTripNoOperatorServesStopsWithTheChoosersError)
{
    Fleet fleet(h, 1, 4, home);
    fleet.op._service_area.reset();
    fleet.op._service_area.set(0);
    Location* outside = h.location(1); // zone index 1
    ASSERT_EQ(outside->zone->internal_id, 1);
    Person* p = rider(0, home, outside);
    Runtime_Errors::expect_error([&] { p->_Mover()->_schedule_person_movements_using_TNC(taxi_trips.at(p)); },
                                 "TNC Operator Chooser error likely.");
    // The request the stopped step had made.
    velmora::Free(p->_Mover()->tnc_request);
    p->_Mover()->tnc_request = nullptr;

    Request request;
    request._origin_zone = -1;
    request._destination_zone = 0;
    EXPECT_FALSE(Person_Components::Implementations::mover_services::choose_tnc_operator<Model>(request));
    request._origin_zone = 0;
    EXPECT_TRUE(Person_Components::Implementations::mover_services::choose_tnc_operator<Model>(request));
    EXPECT_EQ(request._operator, &fleet.op);
    EXPECT_NE(request._record, nullptr);
}

// A ride-hailing leg over the road units of a TNC_AND_RIDE trip is requested as a taxi trip is: its record
// made, its operator chosen, its in-vehicle time to the end unit's expected arrival, the person waiting; the
// operator hands it to the dispatcher.
// A rider who gives up with no vehicle of the request's operator to withdraw from stops the run: no request,
// a request whose operator is unknown, no vehicle, or a vehicle of no fleet of that operator.
TEST_F(Ride_Hailing_Run, WithdrawingWithoutAVehicleOfTheRequestsOperatorStops)
{
    Fleet fleet(h, 2, 4, home);
    Person* p = h.person(h.household(), 30, 11);
    auto* mover = p->_Mover();
    Request request;
    request._operator = &fleet.op;
    auto* own = fleet.op._fleet.at(0);
    auto* foreign = fleet.op._fleet.at(1);
    struct Case
    {
        const char* name;
        Request* request;
        Model::tnc_operator_type* owner;
        decltype(own) vehicle;
        bool leave_fleet;
    };
    for (const Case& c : {Case{"no request", nullptr, &fleet.op, own, false},
                          Case{"no operator", &request, nullptr, own, false},
                          Case{"no vehicle", &request, &fleet.op, nullptr, false},
                          Case{"a vehicle of no fleet of the operator", &request, &fleet.op, foreign, true}})
    {
        SCOPED_TRACE(c.name);
        request._operator = c.owner;
        auto fleet_before = fleet.op._fleet;
        if (c.leave_fleet) fleet.op._fleet.erase(fleet.op._fleet.begin() + 1);
        mover->tnc_request = c.request;
        p->vehicle = c.vehicle;
        Runtime_Errors::expect_error([&] { mover->_withdraw_tnc_request(); }, "TRYING TO UNASSIGN FROM A NON-EXISTENT TNC");
        fleet.op._fleet = fleet_before;
    }
    mover->tnc_request = nullptr;
    p->vehicle = nullptr;
}

TEST_F(Ride_Hailing_Run, AFirstMileIsRequestedAsATaxiTripIs)
{
    Fleet fleet(h, 1, 4, home);
    Person* p = h.person(h.household(), 30);
    p->person_record = std::make_shared<velmora::io::Person>();
    Mover* mover = p->_Mover();
    Movement_Plan* trip = h.movement_plan();
    trip->mode = T::TNC_AND_RIDE;
    mover->movement_plan = trip;
    const auto& links = h.network->links;
    float arrival = 7000;
    for (auto* link : {links[0], links[2], links[4]})
    {
        auto* unit = velmora::Allocate<Movement_Plan::Unit>();
        unit->link = link;
        unit->estimated_arrival_time = arrival += 100;
        trip->trajectory.push_back(unit);
    }
    Person_Harness::set_clock(7050);
    mover->_start_first_last_mile_ride(links[0], 7050);

    Request* r = mover->tnc_request;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->_record, nullptr);
    EXPECT_EQ(r->_operator, &fleet.op);
    EXPECT_EQ(r->_service_mode, T::TNC_AND_RIDE);
    EXPECT_EQ(r->_origin_link, links[0]);
    EXPECT_EQ(r->_request_time, 7050.0f);
    EXPECT_EQ(r->_party_size, 1);
    EXPECT_EQ(r->_person, p);
    EXPECT_GE(r->_origin_zone, 0);
    EXPECT_EQ(r->_record->person, p->person_record);
    EXPECT_EQ(p->movement_state, 4);
    const auto end = static_cast<std::size_t>(mover->fmlm_end_index);
    EXPECT_FLOAT_EQ(r->_estimated_travel_time, trip->trajectory[end]->estimated_arrival_time - 7050.0f);
    EXPECT_EQ(fleet.strategy.inbox.at(static_cast<std::size_t>(velmora::__thread_id)),
              std::vector<Request*>{r});
    fleet.strategy.inbox.at(static_cast<std::size_t>(velmora::__thread_id)).clear();
    mover->tnc_request = nullptr;
    velmora::Free(r);
    trip->_clear_trajectory();
}

// --- E-scooters ---

// Six scooters in a row east of the origin, the farthest 50 m away; some of the five nearest are reserved by
// others. Only the five nearest are asked: the person takes the nearest free one, which leaves the index and
// its zone's list and counts an access of half a minute in the origin zone's column of the thread; with all
// five reserved the person finds none, moves as started and arrives artificially.
TEST_F(Ride_Hailing_Run, ThePersonTakesTheNearestFreeScooterOfTheFiveNearest)
{
    Set_Skims skims(h);
    h.scenario->use_micromobility = true;
    using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
    const struct
    {
        int reserved; // of the five nearest, the first ones
        int taken;    // the scooter's index, or -1
    } cases[] = {{0, 0}, {2, 2}, {5, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reserved);
        Agency agency;
        agency._size_zone_structures(h.network->zones_by_index.size());
        std::vector<std::unique_ptr<Agency::Scooter>> scooters;
        for (int i = 0; i < 6; ++i)
        {
            auto& s = scooters.emplace_back(std::make_unique<Agency::Scooter>());
            s->agency = &agency;
            s->index = i;
            s->position.x = home->x + static_cast<float>(i < 5 ? i : 50);
            s->position.y = home->y;
            s->position.zone_index = 0;
            s->reserved = i < c.reserved;
            agency.scooters.push_back(s.get());
            agency._insert_escooter_into_rtree(s.get());
            agency._add_to_current_structure(s.get(), 0);
        }
        h.network->micromobility_agencies.push_back(&agency);

        Person* p = h.person(h.household(), 30);
        Mover* mover = p->_Mover();
        Movement_Plan* trip = h.movement_plan();
        trip->mode = T::MICROM_NODOCK;
        trip->origin_location = home;
        trip->origin_link = home->origin_links.at(0);
        trip->destination_location = h.location(1);
        trip->destination_link = h.location(1)->origin_links.at(0);
        mover->movement_plan = trip;
        Person_Harness::set_clock(5000);
        mover->_schedule_person_movements_using_micromobility(trip);

        const auto zone = static_cast<std::size_t>(home->zone->internal_id);
        if (c.taken < 0)
        {
            EXPECT_TRUE(mover->is_moving);
            EXPECT_EQ(p->vehicle, nullptr);
            EXPECT_EQ(mover->next_sub_iteration, 0);
            EXPECT_EQ(mover->next_event_time, mover->artificial_arrival_time);
            EXPECT_GT(mover->artificial_arrival_time, 5000.0f);
            EXPECT_FALSE(scooters[5]->reserved);
            EXPECT_EQ(agency.rtree->size(), 6u);
            EXPECT_EQ(agency.available_by_zone[0], 6);
            EXPECT_EQ(agency.access_counts.at(zone).at(thread()), 0);
        }
        else
        {
            Agency::Scooter* taken = scooters[static_cast<std::size_t>(c.taken)].get();
            EXPECT_EQ(p->vehicle, taken);
            EXPECT_EQ(trip->vehicle, taken);
            EXPECT_FALSE(taken->reserved);
            EXPECT_EQ(mover->next_sub_iteration, 5000);
            EXPECT_EQ(mover->next_event_time, 5030.0f);
            EXPECT_EQ(agency.rtree->size(), 5u);
            EXPECT_EQ(agency.available_by_zone[0], 5);
            EXPECT_EQ(std::count(agency.zone_structure[0].begin(), agency.zone_structure[0].end(), taken), 0);
            EXPECT_EQ(agency.access_time_sums.at(zone).at(thread()), 0.5f);
            EXPECT_EQ(agency.access_counts.at(zone).at(thread()), 1);
            p->vehicle = nullptr;
        }
        h.network->micromobility_agencies.clear();
    }
}
} // namespace
