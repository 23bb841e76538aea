// The ride-hailing vehicle serving its pickups and drop-offs, and the travellers' side of ride-hailing and
// e-scooter legs, on the person harness's small network with a fake operator.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "traveler_simulator/TNC_Vehicle_Test_Support.h"

namespace
{
using namespace tnc_vehicle_test::model;
namespace T = Vehicle_Components::Types;

// Fixture that books rides straight into the vehicle's pickup list and stop order, without a
// dispatcher choosing the vehicle, so each test controls exactly which stops the vehicle holds and
// in what order.
class TNC_Serving_Test : public tnc_vehicle_test::model::Vehicle_Test
{
protected:
    // Runs the base harness setup first, then gives the strategy a fare and one request-record
    // slot per thread plus one; the tests read these slots with .at(__thread_id).
    void SetUp() override
    {
        Vehicle_Test::SetUp();
        // The tests expect this fare of 8 on the request record, in revenue_by_zone[0] and in the
        // traveller's total_money.
        strategy.fare = 8.0f;
        strategy._request_records.assign(velmora::World::Instance()->num_threads() + 1, {});
    }

    // A request from location `from` to location `to`, with its pickup pending and both labels in the order.
    Request* book(std::size_t from, std::size_t to)
    {
        auto* r = velmora::Allocate<Request>();
        // Ids start at 1 for each test and follow booking order; the end-of-day test checks
        // request ids 1, 2 and 3 against this.
        r->_id = static_cast<std::int32_t>(++booked);
        r->_operator = &op;
        r->_origin_zone = 0;
        // The plain and adjusted fields are set to the same value, so code that reads either one
        // sees the booked origin and destination.
        r->_origin_location = r->_adjusted_origin_location = harness.location(from);
        r->_destination_location = r->_adjusted_destination_location = harness.location(to);
        r->_origin_link = r->_adjusted_origin_link = harness.location(from)->origin_links.at(0);
        r->_destination_link = r->_adjusted_destination_link = harness.location(to)->origin_links.at(0);
        // The request record is created before the request enters the vehicle's lists.
        r->_initialize_request_record();
        // A trailing -1 adds a fresh pickup; riders already on board are added with 0 in the
        // stop-list tests.
        vehicle->_add_to_pickup_dropoff_list(r, 'p', harness.location(from), harness.location(to), -1);
        // The labels are appended without reordering, so a request booked after others has its
        // pickup and drop-off after theirs.
        label(r, 'p');
        label(r, 'd');
        return r;
    }

    void label(Request* r, char type)
    {
        auto l = std::make_shared<Vehicle::Label>();
        l->request = r;
        l->type = type;
        l->location = type == 'p' ? r->_adjusted_origin_location : r->_adjusted_destination_location;
        // A pickup label takes the record at the front of pickup_list. A drop-off label gets none,
        // so tests that need one set info themselves.
        if (type == 'p') l->info = vehicle->pickup_list.front();
        vehicle->pickup_and_dropoff_order.push_back(l);
    }

    // Counts the requests booked in the test and supplies their ids.
    int booked = 0;
};

TEST_F(TNC_Serving_Test, APickupOnTheCurrentLinkIsServedWithoutAPlanAndTheRunLeavesTwoRowsAndARequestRecord)
{
    Request* r = book(0, 2);
    // The test puts the pickup on the vehicle's current link. Scheduling then adds a null run plan
    // instead of a routed leg and leaves a zero-length trip record. The first event is one second
    // later, at sub-iteration 90.
    vehicle->_tnc_schedule_traveler_pickup();
    ASSERT_EQ(vehicle->run_plans.size(), 1u);
    EXPECT_EQ(vehicle->run_plans.front(), nullptr);
    EXPECT_EQ(vehicle->movement_plan, nullptr);
    EXPECT_EQ(vehicle->trip_records.back()->start, vehicle->trip_records.back()->end);
    EXPECT_EQ(vehicle->next_event_revision, rev(now + 1, 90));

    // The arrival handling one second later starts the 30 s dwell, whose end boards the rider.
    EXPECT_EQ(run_event(now + 1, 90).revision(), rev(now + 31, 90));
    EXPECT_TRUE(vehicle->at_stop);
    // The dwell ends at now+31 (arrival at now+1 plus 30 s). This is the time recorded as the
    // pickup time, and the vehicle turns to the drop-off with an event at now+33, sub-iteration
    // 92.
    run_event(now + 31, 90);
    EXPECT_EQ(r->_pickup_time, now + 31);
    EXPECT_EQ(vehicle->onboard_requests, std::vector<Request*>{r});
    EXPECT_EQ(vehicle->status, T::TO_DROPOFF);
    EXPECT_EQ(vehicle->next_event_revision, rev(now + 33, 92));
    EXPECT_EQ(op._pickup_counts.at(0).at(static_cast<std::size_t>(velmora::__thread_id)), 1);

    // It arrives at the drop-off, dwells and drops the rider off.
    Person_Harness::set_clock(now + 300);
    // Arrival at the drop-off at now+300 starts the dwell that ends at now+330, 30 s later. Its
    // end drops the rider and leaves the vehicle idle.
    vehicle->tnc_unload_callback();
    run_event(now + 330, 92);
    EXPECT_EQ(vehicle->status, T::IDLE);
    EXPECT_TRUE(vehicle->onboard_requests.empty());
    // One run writes two rows under the same trip id: the pickup row with init_status -1 and the
    // drop-off row with -2, which names request 1.
    const auto& rows = op._trip_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->TNC_trip_id, rows[1]->TNC_trip_id);
    EXPECT_EQ(rows[0]->init_status, -1);
    EXPECT_EQ(rows[1]->init_status, -2);
    EXPECT_EQ(rows[1]->request, 1);
    // The request record holds both dwell ends, now+31 and now+330, and the fare of 8, which also
    // lands in zone 0's revenue.
    const auto& requests = strategy._request_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->pickup_time, now + 31);
    EXPECT_EQ(requests[0]->dropoff_time, now + 330);
    EXPECT_EQ(requests[0]->fare, 8.0f);
    EXPECT_EQ(vehicle->revenue_by_zone[0], 8.0f);
}

TEST_F(TNC_Serving_Test, APickupWithoutARouteCancelsThatRequestAndTheDropOffsGoOn)
{
    Request* riding = book(1, 3);
    // Removing with 'p','d' turns the pickup record into a drop-off record, as when the rider has
    // boarded.
    vehicle->_remove_from_pickup_dropoff_list(riding, 'p', 'd'); // picked up already
    vehicle->onboard_requests = {riding};
    vehicle->onboard_party_sizes = {1};
    // Clears riding's own labels from book; the order is then rebuilt by hand as p2 d2 d1.
    vehicle->pickup_and_dropoff_order.clear();
    Request* unroutable = book(2, 3);
    label(riding, 'd');
    // book leaves drop-off labels without info, so riding's label is pointed at its record in
    // dropoff_list.
    vehicle->pickup_and_dropoff_order.back()->info = vehicle->dropoff_list.front();

    vehicle->status = T::TO_PICKUP;
    vehicle->_create_tnc_trip_record();
    vehicle->_create_tnc_movement_plan(T::PICKUP, harness.location(2)); // never routed
    Log_Capture log;
    // Handling the event with an unroutable plan logs the failure and cancels only the request
    // being picked up. Its pickup record and both of its labels go, and riding's drop-off is all
    // that remains.
    const velmora::Revision next = run_event(now + 2, 90).revision();
    EXPECT_NE(log.text().find("Could not find a route from location uuid "), std::string::npos);
    EXPECT_TRUE(vehicle->pickup_list.empty());
    ASSERT_EQ(vehicle->pickup_and_dropoff_order.size(), 1u);
    EXPECT_EQ(vehicle->pickup_and_dropoff_order.front()->request, riding);
    EXPECT_EQ(vehicle->status, T::TO_DROPOFF);
    // The vehicle goes on towards the drop-off, with its next event two seconds later at
    // sub-iteration 92.
    EXPECT_EQ(next, rev(now + 4, 92));
    velmora::Free(unroutable);
    velmora::Free(riding);
}

TEST_F(TNC_Serving_Test, ASecondPickupOnTheSameSpotIsAnnouncedAndServed)
{
    Request* r = book(0, 2);
    vehicle->_create_tnc_trip_record();
    // The event is set far ahead (now+20) so the check below shows that the call pulls it forward
    // to now+1.
    vehicle->next_event_revision = rev(now + 20, 90);
    ::testing::internal::CaptureStdout();
    // Reaching a pickup while one is already under way prints the notice, marks the pickup reached
    // and closes the trip record with final_status -1.
    vehicle->_skipping_pickup_or_dropoff('p');
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Already doing pickup: Should come up only for common ODs across travelers"), std::string::npos);
    EXPECT_TRUE(vehicle->pickup_reached);
    EXPECT_EQ(vehicle->next_event_revision, rev(now + 1, 90));
    EXPECT_EQ(vehicle->trip_records.back()->final_status, -1);
    EXPECT_EQ(vehicle->trip_records.back()->request_time, r->_reserve_time);
    velmora::Free(r);
}

TEST_F(TNC_Serving_Test, APickupBeyondTheSeatsStopsTheRun)
{
    Request* r = book(0, 2);
    // Two people already aboard fill both seats, so boarding this request has to fail.
    vehicle->seats = 2;
    vehicle->onboard_party_sizes = {2};
    vehicle->_create_tnc_trip_record();
    Runtime_Errors::expect_error([&] { vehicle->_finish_pickup(); },
                                 "Number of people onboard exceeds capacity in TNC vehicle");
    velmora::Free(r);
}

TEST_F(TNC_Serving_Test, ADeliveryDwellsUntilItIsPreparedButAtLeastThirtySeconds)
{
    // Dwell is the time left until preparation is done, but at least 30 s. With a 300 s
    // preparation: booked 100 s ago leaves 200; booked 290 s ago leaves 10, raised to 30; booked
    // now gives 300.
    const struct
    {
        float requested_before;
        int dwell;
    } cases[] = {{100, 200}, {290, 30}, {0, 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested_before);
        Request* r = book(0, 2);
        r->_has_preparation = true;
        r->_prep_duration = 300;
        r->_request_time = now - c.requested_before;
        vehicle->status = T::TO_PICKUP;
        vehicle->_start_and_wait_to_pickup_on_unload();
        EXPECT_EQ(vehicle->next_event_revision, rev(now + c.dwell, 90));
        // Cancelling the pickup takes the request's labels out as well, so each case starts with
        // only its own request.
        vehicle->_remove_from_pickup_dropoff_list(r, 'p', ' ');
        velmora::Free(r);
    }
}

TEST_F(TNC_Serving_Test, ATaxiDropOffWithTheNearestStopSwitchEndsAtTheNearestStop)
{
    Request* r = book(1, 2);
    // Puts r on board, so only its drop-off is left to schedule.
    vehicle->_remove_from_pickup_dropoff_list(r, 'p', 'd');
    r->_service_mode = T::TAXI;
    op._nearest_stop_switch = true;
    Location* stop = harness.location(3);
    // The index maps the stop's coordinates to location 3. As the only entry it is the nearest
    // stop, so with the switch on the drop-off goes there instead of to location 2.
    op._stop_index.insert({Operator::Point(stop->x, stop->y), 3});
    vehicle->_tnc_schedule_traveler_dropoff();
    EXPECT_EQ(vehicle->destination_location, stop);
    EXPECT_EQ(vehicle->movement_plan->destination_location, stop);
    velmora::Free(r);
}

TEST_F(TNC_Serving_Test, ARideDueInTheLastThreeIterationsIsServedAtOnceAndOneBeforeIsLoaded)
{
    Log_Capture log;
    // At day-6 the pickup is scheduled as usual: nobody boards yet and the first event falls at
    // day-4.
    Person_Harness::set_clock(day - 6);
    Request* loaded = book(1, 2);
    vehicle->_tnc_schedule_traveler_pickup();
    EXPECT_TRUE(vehicle->onboard_requests.empty());
    EXPECT_EQ(vehicle->next_revision(), rev(day - 4, 90));
    // Undoes the first booking: drops the pickup, its plan and its event, hands the run plans over
    // for release and clears the trip records, so the second booking starts from an empty vehicle.
    vehicle->_remove_from_pickup_dropoff_list(loaded, 'p', ' ');
    vehicle->_drop_plan();
    vehicle->_set_no_next_event();
    vehicle->plans_to_release.assign(vehicle->run_plans.begin(), vehicle->run_plans.end());
    vehicle->run_plans.clear();
    vehicle->trip_records.clear();
    velmora::Free(loaded);

    // Both its stops fall into the end of the day: the rider is picked up and dropped off now.
    Person_Harness::set_clock(day - 5);
    book(1, 2);
    // At day-5 the same ride is served within the call. No event is left, the vehicle is idle,
    // both times read day-5 and both rows are written.
    vehicle->_tnc_schedule_traveler_pickup();
    EXPECT_EQ(vehicle->next_event_revision, Vehicle::no_event());
    EXPECT_EQ(vehicle->status, T::IDLE);
    const auto& requests = strategy._request_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->pickup_time, day - 5);
    EXPECT_EQ(requests[0]->dropoff_time, day - 5);
    EXPECT_EQ(op._trip_records.at(static_cast<std::size_t>(velmora::__thread_id)).size(), 2u);
}

// An idle vehicle handed a ride in the last four iterations has no leg or event left that would reach the
// end-of-day dump: it serves the ride at once, with both rows and the request's record.
TEST_F(TNC_Serving_Test, ARideHandedToAnIdleVehicleInTheLastIterationsIsServedAtOnce)
{
    const auto thread = static_cast<std::size_t>(velmora::__thread_id);
    std::size_t served = 0;
    // Each iteration books one more ride on the same vehicle, so the request and row counts grow
    // by one and two per pass.
    for (int iteration : {day - 4, day - 2, day - 1})
    {
        SCOPED_TRACE(iteration);
        Person_Harness::set_clock(iteration);
        book(1, 2);
        // Called directly on an idle vehicle, this serves the ride within the call and leaves the
        // vehicle at the destination, location 2.
        vehicle->_decide_pickup_or_dropoff_next();
        ++served;
        EXPECT_TRUE(vehicle->pickup_and_dropoff_order.empty());
        EXPECT_TRUE(vehicle->pickup_list.empty() && vehicle->dropoff_list.empty());
        EXPECT_TRUE(vehicle->onboard_requests.empty());
        EXPECT_EQ(vehicle->status, T::IDLE);
        EXPECT_EQ(vehicle->current_location, harness.location(2));
        const auto& requests = strategy._request_records.at(thread);
        ASSERT_EQ(requests.size(), served);
        EXPECT_EQ(requests.back()->pickup_time, iteration);
        EXPECT_EQ(requests.back()->dropoff_time, iteration);
        EXPECT_EQ(op._trip_records.at(thread).size(), 2 * served);
        // The vehicle is moved back to location 0, so the next ride again starts away from its
        // pickup at location 1.
        vehicle->current_location = harness.location(0);
    }
}

TEST_F(TNC_Serving_Test, AtTheEndOfTheDayTheStopsLeftAreServedInTheirOrderWithARecordEach)
{
    Request* first = book(1, 2);
    Request* second = book(1, 3);
    for (Request* r : {first, second})
        vehicle->_remove_from_pickup_dropoff_list(r, 'p', 'd');
    vehicle->onboard_requests = {first, second};
    vehicle->onboard_party_sizes = {1, 1};
    vehicle->pickup_and_dropoff_order.clear();
    // book appends waiting's labels; the order is cleared again and set below to d1 p3 d2 d3.
    Request* waiting = book(0, 3);
    vehicle->pickup_and_dropoff_order.clear();
    label(first, 'd');
    label(waiting, 'p');
    label(second, 'd');
    label(waiting, 'd');
    vehicle->status = T::TO_DROPOFF;

    Person_Harness::set_clock(day - 2);
    // The dump serves the labels in order at day-2. That gives rows -2, -1, -2, -2 and writes
    // request records at drop-offs, which come in id order 1, 2, 3.
    vehicle->_dump_planned_trips_at_end();
    EXPECT_TRUE(vehicle->pickup_and_dropoff_order.empty());
    EXPECT_TRUE(vehicle->onboard_requests.empty());
    EXPECT_EQ(vehicle->status, T::IDLE);
    const auto& rows = op._trip_records.at(static_cast<std::size_t>(velmora::__thread_id));
    // One row per label: the three drop-offs and waiting's pickup.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->init_status, -2);
    EXPECT_EQ(rows[1]->init_status, -1);
    EXPECT_EQ(rows[2]->init_status, -2);
    EXPECT_EQ(rows[3]->init_status, -2);
    EXPECT_EQ(rows[1]->passengers, 1);
    const auto& requests = strategy._request_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]->TNC_request_id, 1);
    EXPECT_EQ(requests[1]->TNC_request_id, 2);
    EXPECT_EQ(requests[2]->TNC_request_id, 3);
}

// A run leg along the links, as a routed plan.
Movement_Plan* leg(std::vector<Movement_Plan::Link*> links, float metres)
{
    // Units are 10 s apart starting at 10, so three links arrive at 10, 20 and 30. Route length is
    // passed in rather than summed from the links.
    auto* plan = velmora::Allocate<Movement_Plan>();
    float t = 0;
    for (auto* link : links)
    {
        auto* unit = velmora::Allocate<Movement_Plan::Unit>();
        unit->link = link;
        unit->estimated_arrival_time = t += 10;
        plan->trajectory.push_back(unit);
    }
    plan->route_length = metres;
    return plan;
}

TEST_F(TNC_Serving_Test, TheTravellersPathStartsAtTheLegOnWhichTheTravellerBoarded)
{
    Household* h = harness.household();
    Person* p = harness.person(h, 30);
    Mover* mover = p->_Mover();
    Movement_Plan* own = harness.movement_plan();
    own->mode = T::TAXI;
    mover->movement_plan = own;

    Request* r = book(0, 2);
    r->_has_person = true;
    r->_person = p;
    r->_service_mode = T::TAXI;
    auto& links = harness.network->links;
    // 201168/125 is 1609.344 m, a mile, so the third leg is two miles long. The null entry stands
    // between the two legs.
    vehicle->run_plans = {leg({links[0], links[1]}, 201168.0f / 125.0f), nullptr,
                          leg({links[2], links[3], links[4]}, 2 * 201168.0f / 125.0f)};
    vehicle->_remove_from_pickup_dropoff_list(r, 'p', 'd');
    vehicle->dropoff_list.front()->value = 1; // two entries were in the run at the pickup

    // Stitching copies only the leg the rider boarded (the third) into the traveller's plan and
    // sets the request's distance in miles from that leg's route length.
    vehicle->_stitch_movement_plans();
    ASSERT_EQ(own->trajectory.size(), 3u);
    EXPECT_EQ(own->trajectory[0]->link, links[2]);
    EXPECT_EQ(own->trajectory[2]->link, links[4]);
    // Position 2 is the last unit of the three copied.
    EXPECT_EQ(own->current_position, 2);
    EXPECT_FLOAT_EQ(r->_distance, 2.0f);
    EXPECT_FALSE(own->routed);
    // The stitched plan is marked unrouted, and its length is recomputed from its links, not taken
    // from the leg.
    EXPECT_FLOAT_EQ(own->route_length, links[2]->length + links[3]->length + links[4]->length);
    own->_clear_trajectory();
    velmora::Free(r);
}

TEST_F(TNC_Serving_Test, ALegThatEndsTheTrajectoryHasItsInVehicleTimeFromItsLastUnit)
{
    auto& links = harness.network->links;
    Movement_Plan* plan = leg({links[0], links[1], links[2]}, 0);
    // In-vehicle time counts from the given time to the last unit's arrival: now+400 minus now+100
    // gives 300.
    plan->trajectory[2]->estimated_arrival_time = now + 400;
    using Person_Components::Implementations::mover_services::expected_in_vehicle_time;
    EXPECT_FLOAT_EQ(expected_in_vehicle_time(*plan, 2, now + 100), 300);
    plan->_clear_trajectory();
    velmora::Free(plan);
}

// --- The traveller's side ---

class TNC_Traveller_Test : public TNC_Serving_Test
{
protected:
    // Gives each traveller test one person whose current movement plan is a taxi trip, ready for a
    // request to be attached.
    void SetUp() override
    {
        TNC_Serving_Test::SetUp();
        person = harness.person(harness.household(), 30);
        mover = person->_Mover();
        trip = harness.movement_plan();
        trip->mode = T::TAXI;
        mover->movement_plan = trip;
    }

    Person* person = nullptr;
    Mover* mover = nullptr;
    Movement_Plan* trip = nullptr;
};

TEST_F(TNC_Traveller_Test, ASecondRequestOfTheSameMoverStopsTheRun)
{
    Request held;
    // A request already attached makes the mover refuse a new one. The pointer is reset afterwards
    // so the mover does not keep the local object.
    mover->tnc_request = &held;
    Runtime_Errors::expect_error([&] { mover->_schedule_person_movements_using_TNC(trip); },
                                 "Already have a TAXI request, why am I creating another one?");
    mover->tnc_request = nullptr;
}

TEST_F(TNC_Traveller_Test, ADropOffAtTheWalkTargetWalksNoSecondsAndArrivesInTheSameIteration)
{
    Request r;
    r._walk_after_dropoff = true;
    r._dropoff_link = r._walk_target_link = harness.location(2)->origin_links.at(0);
    r._destination_zone = 0;
    mover->tnc_request = &r;
    person->vehicle = vehicle;
    // Set to the end time so the check below shows that deboarding brings the event back to now.
    mover->next_event_time = static_cast<float>(velmora::End_Time_t().value());
    // The drop-off link equals the walk target, so the walk takes 0 s and the arrival comes in the
    // same second, at sub-iteration 99, without counting a walk.
    mover->_person_deboarded_tnc();
    EXPECT_EQ(r._walk_time, 0.0f);
    EXPECT_EQ(mover->next_sub_iteration, 99);
    EXPECT_EQ(mover->next_revision(), rev(now, 99));
    EXPECT_EQ(op._walk_counts.at(0).at(static_cast<std::size_t>(velmora::__thread_id)), 0);
    mover->tnc_request = nullptr;
    person->vehicle = nullptr;
}

TEST_F(TNC_Traveller_Test, ATaxiTravellerIsPickedUpAfterTheDwellDroppedOffAndArrives)
{
    trip->origin_location = harness.location(0);
    trip->destination_location = harness.location(2);
    Request* r = book(0, 2);
    r->_has_person = true;
    r->_person = person;
    r->_service_mode = T::TAXI;
    mover->tnc_request = r;

    vehicle->_tnc_schedule_traveler_pickup();
    run_event(now + 1, 90);
    // As in the vehicle-only run: arrival at now+1, then the 30 s dwell ending at now+31.
    EXPECT_EQ(vehicle->next_event_revision, rev(now + 31, 90));
    run_event(now + 31, 90);
    // At boarding the person is in movement state 8, tied to the vehicle, and the trip's departure
    // is the dwell end.
    EXPECT_EQ(person->movement_state, 8);
    EXPECT_TRUE(mover->is_moving);
    EXPECT_EQ(trip->departure_time, now + 31);
    EXPECT_EQ(person->vehicle, vehicle);

    Person_Harness::set_clock(now + 300);
    vehicle->tnc_unload_callback();
    run_event(now + 330, 92);
    // After the drop-off dwell the person is back in state 1 at the destination, detached from the
    // vehicle and the request. The trip holds the fare and the arrival at now+330.
    EXPECT_EQ(person->movement_state, 1);
    EXPECT_EQ(person->vehicle, nullptr);
    EXPECT_EQ(person->current_location, harness.location(2));
    EXPECT_EQ(mover->tnc_request, nullptr);
    EXPECT_EQ(trip->total_money, 8.0f);
    EXPECT_EQ(trip->arrival_time, now + 330);
    const auto& rows = op._trip_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->TNC_trip_id, rows[1]->TNC_trip_id);
    EXPECT_EQ(rows[0]->init_status, -1);
    EXPECT_EQ(rows[1]->init_status, -2);
    // The drop-off row points at the traveller's person record.
    EXPECT_EQ(rows[1]->person, person->person_record);
    EXPECT_EQ(strategy._request_records.at(static_cast<std::size_t>(velmora::__thread_id)).size(), 1u);
}

TEST_F(TNC_Traveller_Test, AScooterLeftWithoutADockFilesItsTripRecordWithTheAgency)
{
    using Agency = Micromobility_Agency_Components::Implementations::Micromobility_Agency_Implementation;
    Agency agency;
    // Sizes the per-zone counters and structures so the .at(zone) checks below find a slot.
    agency._size_zone_structures(harness.network->zones_by_index.size());
    Vehicle_Components::Implementations::Micromobility_Vehicle_Implementation scooter;
    scooter.agency = &agency;
    scooter.trip_record = std::make_shared<velmora::io::MM_Trip>();
    // A scooter without a dock is left at the trip's destination location.
    trip->mode = T::MICROM_NODOCK;
    trip->destination_location = harness.location(2);
    trip->destination_link = harness.location(2)->origin_links.at(0);
    person->vehicle = &scooter;
    scooter.rider = mover;

    // Arrival closes the scooter's trip record at now and files it with the agency for this
    // thread. It also adds the scooter to the zone's available count and structure and unlinks
    // rider and scooter.
    mover->_person_arrived_after_escooter();
    const auto& records = agency.trip_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front(), scooter.trip_record);
    EXPECT_EQ(records.front()->end, now);
    EXPECT_EQ(scooter.current_location, harness.location(2));
    const auto zone = static_cast<std::size_t>(harness.location(2)->zone->internal_id);
    // The scooter is the first and only one available in the destination's zone.
    EXPECT_EQ(agency.available_by_zone.at(zone), 1);
    EXPECT_EQ(agency.zone_structure.at(zone).size(), 1u);
    EXPECT_EQ(person->vehicle, nullptr);
    EXPECT_EQ(scooter.rider, nullptr);
    EXPECT_EQ(person->movement_state, 1);
}

TEST_F(TNC_Traveller_Test, OnlyARideHailingVehicleDropsATravellerOff)
{
    Vehicle_Components::Implementations::Vehicle_Implementation car;
    person->vehicle = &car;
    // A plain vehicle is not a ride-hailing one, so deboarding from it stops the run.
    Runtime_Errors::expect_error([&] { mover->_person_deboarded_tnc(); }, "Person->vehicle is not a TNC.");
    person->vehicle = nullptr;
}
} // namespace
