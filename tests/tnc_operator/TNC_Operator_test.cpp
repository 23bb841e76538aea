// Ride-hailing requests and their records, the operator's reception of requests, its vehicle structures and
// nearest-stop and service-station queries, its first/last-mile counters and the delivery-type texts, with fake
// strategies and vehicles.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Thread.h"
#include "tnc_operator/TNC_Fakes.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace tnc_test;
using TNC_Operator_Components::Types::tnc_delivery_type_from_string;
using TNC_Operator_Components::Types::TNC_Operator_Delivery_Types;

// Each test gets a started world at iteration 100, zones 0 to 2 whose internal ids equal their
// places, the fake master's static network and scenario pointed at this fixture's members, and an
// operator sized for three zones. Strategy slot 1 is the dispatch recorder and slot 2 the fare
// recorder, and the tests read them by those roles.
class TNC_Test : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The world has to exist before any request is allocated or the clock is set. TearDown
        // frees the requests before it resets the clock, so the world ends last.
        clock = std::make_unique<World_Clock>();
        // Iteration 100 is the "now" that new requests take as their request and reserve times.
        // Later expectations depend on it: a record's request_time of 100 and reserve times of 100
        // plus an offset.
        World_Clock::set(100);
        for (std::int32_t i = 0; i < 3; ++i) zones[i].internal_id = i;
        // These are static members, so every Fake_Master user shares them; TearDown nulls them so
        // no later test can reach this fixture's members.
        Fake_Master::network = &network;
        Fake_Master::scenario = &scenario;
        op._name = "RideCo";
        // Sizing gives per-zone containers for zones 0 to 2, which `idle_count` and
        // `_current_structure[zone]` index.
        op._size_structures(3);
        // The order of the slots matters: test 379 expects pricing to reach only `fare` and
        // assignment to reach only `dispatch`.
        op._strategies = {nullptr, &dispatch, &fare};
    }
    void TearDown() override
    {
        // The requests came from velmora::Allocate, so they go back through velmora::Free, and
        // they must go while the world still runs.
        for (Request* r : requests) velmora::Free(r);
        Fake_Master::network = nullptr;
        Fake_Master::scenario = nullptr;
        clock.reset();
        Runtime_Errors::TearDown();
    }

    // Every request made here is listed so that TearDown frees it; the origin zone defaults to 0.
    Request* request(std::int32_t origin_zone = 0)
    {
        Request* r = velmora::Allocate<Request>();
        r->_origin_zone = origin_zone;
        requests.push_back(r);
        return r;
    }
    // A request with its four links, so that its record can be updated.
    Request* linked_request()
    {
        Request* r = request();
        // With the operator set, the record's update can take the operator name "RideCo", and the
        // links give the dbids 11 to 14 in the order origin, destination, adjusted origin,
        // adjusted destination.
        r->_operator = &op;
        r->_origin_link = &links[0];
        r->_destination_link = &links[1];
        r->_adjusted_origin_link = &links[2];
        r->_adjusted_destination_link = &links[3];
        return r;
    }
    // A fleet of `size` vehicles standing at locations[location].
    void fleet(std::size_t size, std::size_t location = 0)
    {
        // `_fleet` keeps raw pointers into `vehicles`, so call this at most once per test; a
        // second resize could move the vehicles those pointers point at.
        vehicles.resize(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            vehicles[i].tnc_index = static_cast<std::int32_t>(i);
            // Ids start at 40 so that error texts, which give both the index and the id, show
            // which is which.
            vehicles[i].vehicle_id = 40 + static_cast<std::int32_t>(i);
            vehicles[i].current_location = &locations[location];
            op._fleet.push_back(&vehicles[i]);
        }
    }
    // `.at` throws on a zone the operator was not sized for, instead of reading past the
    // structure.
    std::size_t idle_count(std::size_t zone) const { return op._idle_vehicles_by_zone.at(zone).size(); }

    std::unique_ptr<World_Clock> clock;
    Zone zones[3];
    Location locations[4];
    // These dbids are what the updated record is expected to hold for the four request links.
    Link links[4] = {{11}, {12}, {13}, {14}};
    Network network;
    Scenario scenario;
    Operator op;
    Recording_Strategy dispatch;
    Recording_Strategy fare;
    std::vector<Vehicle> vehicles;
    std::vector<Request*> requests;
};

// With the clock at 250, a new request takes 250 for both times. Its id stays -1 until an operator
// numbers it, it starts pooled, and it has no record.
TEST_F(TNC_Test, RequestIsMadeAndReservedForNow)
{
    World_Clock::set(250);
    Request* r = request();
    EXPECT_FLOAT_EQ(r->_request_time, 250.0f);
    EXPECT_FLOAT_EQ(r->_reserve_time, 250.0f);
    EXPECT_EQ(r->_id, -1);
    EXPECT_TRUE(r->_pooled);
    EXPECT_EQ(r->_record, nullptr);
}

TEST_F(TNC_Test, InitialisedRecordHoldsTheRequestAsMadeWithThePersonOnlyWhenItHasOne)
{
    Person traveller;
    struct Row
    {
        bool has_person;
        bool expect_person;
    };
    // In the first row the request has a person pointer but `_has_person` is false, and the record
    // must then hold no person.
    for (const Row& row : {Row{false, false}, Row{true, true}})
    {
        Request* r = request(2);
        r->_person = &traveller; // a delivery may point at someone without belonging to them
        r->_has_person = row.has_person;
        r->_destination_zone = 1;
        r->_service_mode = 9;
        r->_estimated_travel_time = 600;
        r->_party_size = 3;
        r->_reserve_time = 160;
        r->_prep_duration = 45;
        r->_initialize_request_record();
        const auto& record = *r->_record;
        EXPECT_EQ(record.person, row.expect_person ? traveller.person_record : nullptr) << row.has_person;
        EXPECT_EQ(record.origin_zone, 2);
        EXPECT_EQ(record.destination_zone, 1);
        EXPECT_EQ(record.service_mode, 9);
        EXPECT_FLOAT_EQ(record.estimated_od_travel_time, 600);
        EXPECT_EQ(record.party_size, 3);
        // The request time comes from the clock at allocation (100), not from the reserve time set
        // above (160).
        EXPECT_FLOAT_EQ(record.request_time, 100);
        EXPECT_FLOAT_EQ(record.reserve_time, 160);
        EXPECT_FLOAT_EQ(record.prep_duration, 45);
        // The operator name and the assigned vehicle are filled only by `_update_request_record`.
        EXPECT_EQ(record.tnc_operator, "");
        EXPECT_EQ(record.assigned_vehicle, nullptr);
    }
}

TEST_F(TNC_Test, SecondInitialisationLeavesOnlyTheSecondRecord)
{
    Request* r = request();
    r->_initialize_request_record();
    // The request is the only holder of the first record, so replacing it should leave this weak
    // pointer expired.
    std::weak_ptr<velmora::io::TNC_Request> first = r->_record;
    r->_party_size = 2;
    r->_initialize_request_record();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(r->_record->party_size, 2);
}

TEST_F(TNC_Test, UpdatedRecordHoldsTheFinalStateAndKeepsWhatIsNotSet)
{
    Request* r = linked_request();
    r->_initialize_request_record();
    r->_origin_location = &locations[0];
    locations[0].uuid = 501;
    r->_adjusted_destination_location = &locations[1];
    locations[1].uuid = 502;
    r->_id = 7;
    r->_service_type = 1;
    r->_seating_type = 6;
    r->_pooled = false;
    r->_pickup_time = 130;
    r->_fare = 12.5f;
    r->_number_of_attempts = 2;
    r->_update_request_record();
    const auto& record = *r->_record;
    EXPECT_EQ(record.tnc_operator, "RideCo");
    EXPECT_EQ(record.TNC_request_id, 7);
    // Only the origin and adjusted destination locations were set; the other two are expected to
    // stay 0 in the record.
    EXPECT_EQ(record.origin_location, 501);
    EXPECT_EQ(record.destination_location, 0);
    EXPECT_EQ(record.adjusted_origin_location, 0);
    EXPECT_EQ(record.adjusted_destination_location, 502);
    EXPECT_EQ(record.origin_link, 11);
    EXPECT_EQ(record.destination_link, 12);
    EXPECT_EQ(record.adjusted_origin_link, 13);
    EXPECT_EQ(record.adjusted_destination_link, 14);
    EXPECT_EQ(record.service_type, 1);
    EXPECT_EQ(record.seating_type, 6);
    EXPECT_EQ(record.pooled_service, 0);
    EXPECT_FLOAT_EQ(record.pickup_time, 130);
    EXPECT_FLOAT_EQ(record.fare, 12.5f);
    EXPECT_EQ(record.number_of_attempts, 2);
    // 30 is the pickup time 130 minus the reserve time, which was 100 because the request was made
    // at iteration 100.
    EXPECT_FLOAT_EQ(record.added_time_for_pickup, 30);
    EXPECT_EQ(record.assigned_vehicle, nullptr);

    // A vehicle, once assigned, stays in the record when the request lets go of it.
    Vehicle car;
    r->_assigned_vehicle = &car;
    r->_update_request_record();
    EXPECT_EQ(r->_record->assigned_vehicle, car.vehicle_record);
    r->_assigned_vehicle = nullptr;
    r->_update_request_record();
    EXPECT_EQ(r->_record->assigned_vehicle, car.vehicle_record);
}

TEST_F(TNC_Test, FinishedRequestLeavesItsUpdatedRecordWithTheCallingThread)
{
    // This request is not added to `requests`; TearDown would otherwise free it a second time.
    Request* r = velmora::Allocate<Request>(); // freed by the strategy
    r->_operator = &op;
    r->_origin_link = r->_destination_link = r->_adjusted_origin_link = r->_adjusted_destination_link = &links[0];
    r->_initialize_request_record();
    r->_dropoff_time = 900;
    // Take a shared owner of the record now: after `_create_tnc_request_record` the request is
    // freed and cannot be read.
    const auto record = r->_record;
    dispatch._create_tnc_request_record(r);
    // Finished records are kept in one list per thread, indexed by the calling thread's id.
    const auto& mine = dispatch._request_records.at(static_cast<std::size_t>(velmora::__thread_id));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0], record);
    EXPECT_FLOAT_EQ(record->dropoff_time, 900);
    EXPECT_EQ(record->tnc_operator, "RideCo");
}

TEST_F(TNC_Test, ReceivedRequestsArePricedNumberedQueuedAndDispatchedUnlessReservedForLater)
{
    struct Row
    {
        float reserve_offset;
        std::int32_t origin_zone;
        bool pending;
    };
    // An offset of 0 (now) or -5 (in the past) is dispatched at once; +1, a second ahead, is held
    // as pending. Ids 1, 2, 3 follow the order of receipt, and zone 1 gets two requests and zone 2
    // one, so `_requests_by_zone` becomes {0, 2, 1}.
    const std::vector<Row> rows = {{0, 1, false}, {1, 1, true}, {-5, 2, false}};
    std::vector<Request*> made;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Request* r = request(rows[i].origin_zone);
        r->_reserve_time = 100 + rows[i].reserve_offset;
        r->_service_type = 1;
        r->_estimated_travel_time = 600;
        r->_straight_line_distance = 2.5f;
        r->_initialize_request_record();
        // The fare changes with each request (7.5, 8.5, 9.5), so each estimated fare can be
        // matched to its own call.
        fare.fare = 7.5f + static_cast<float>(i);
        op._assign_TNC(r);
        made.push_back(r);

        EXPECT_EQ(r->_id, static_cast<std::int32_t>(i) + 1);
        EXPECT_FLOAT_EQ(r->_estimated_fare, 7.5f + static_cast<float>(i));
        ASSERT_EQ(fare.fare_calls.size(), i + 1);
        const auto& call = fare.fare_calls.back();
        EXPECT_EQ(call.request, r);
        EXPECT_EQ(call.service_type, 1);
        EXPECT_FLOAT_EQ(call.travel_time, 600);
        EXPECT_FLOAT_EQ(call.distance, 2.5f);
        // The operator's queue holds the request's record, not the request.
        EXPECT_EQ(op._request_queue.back(), r->_record);
    }
    EXPECT_EQ(op._request_count, 3);
    EXPECT_EQ(op._requests_by_zone, (std::vector<std::int32_t>{0, 2, 1}));
    EXPECT_EQ(dispatch.assigned, (std::vector<Request*>{made[0], made[2]}));
    EXPECT_EQ(dispatch._pending_requests.at(static_cast<std::size_t>(velmora::__thread_id)),
              (std::vector<Request*>{made[1]}));
    EXPECT_TRUE(fare.assigned.empty());
    EXPECT_TRUE(dispatch.fare_calls.empty());
}

// With use_TNC_pooling_model the pooling chooser decides, once the request is priced and numbered; without it
// the request keeps its pooling flag and the chooser is not asked.
TEST_F(TNC_Test, PoolingChooserDecidesOnlyWithTheSwitch)
{
    struct Row
    {
        bool pooling_model;
        bool answer;
        bool pooled_before;
        bool pooled_after;
    };
    // In rows 1 and 2 the chooser's answer replaces the flag. With the switch off (rows 3 and 4)
    // the flag stays as it was, even when the chooser would answer otherwise.
    const Row rows[] = {{true, true, false, true}, {true, false, true, false}, {false, false, true, true},
                        {false, true, false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "switch " << row.pooling_model << ", answer " << row.answer);
        scenario.use_TNC_pooling_model = row.pooling_model;
        op._pooling_chooser.pooled = row.answer;
        op._pooling_chooser.asked.clear();
        fare.fare = 9.0f;
        Request* r = request();
        r->_pooled = row.pooled_before;
        r->_initialize_request_record();
        op._assign_TNC(r);
        EXPECT_EQ(r->_pooled, row.pooled_after);
        if (row.pooling_model)
        {
            ASSERT_EQ(op._pooling_chooser.asked.size(), 1u);
            // When asked, the chooser already sees the request's id (the latest count) and its
            // fare of 9.0, so numbering and pricing must come before the choice.
            EXPECT_EQ(op._pooling_chooser.asked[0].first, op._request_count);
            EXPECT_EQ(r->_id, op._request_count);
            EXPECT_FLOAT_EQ(op._pooling_chooser.asked[0].second, 9.0f);
        }
        else
            EXPECT_TRUE(op._pooling_chooser.asked.empty());
    }
}

// The hourly waits from two operators' request records, by origin zone and hour of reserve time: picked-up
// requests give their mean wait, the others the mean time waited until now; a zone-hour without a picked-up
// request takes its zone's default, and records reserved later than now or outside the zones are passed over.
TEST_F(TNC_Test, HourlyWaitsComeFromTheRequestRecords)
{
    // This operator is not sized or given strategies; only its request queue is read.
    Operator other;
    const auto record = [](Operator& to, std::int32_t zone, float reserve, float pickup)
    {
        auto r = std::make_shared<velmora::io::TNC_Request>();
        r->origin_zone = zone;
        r->reserve_time = reserve;
        r->pickup_time = pickup;
        to._request_queue.push_back(r);
    };
    record(op, 0, 3700, 4000);      // hour 1, waited 300
    record(other, 0, 3800, 3900);   // hour 1, waited 100
    record(op, 1, 7300, 0);         // hour 2, still waiting
    record(other, 1, 86410, 86470); // past the day: hour 23, waited 60
    record(op, 2, 100001, 100100);  // reserved after now
    record(op, 3, 3700, 4000);      // no such zone
    const float now = 100000;
    // The per-zone defaults are 100, 200 and 300. Zone 0, hour 1 gets the mean of 300 and 100,
    // which is 200. Zone 1, hour 2 has no pickup, so the served series takes the default 200 and
    // the waiting series takes now − 7300 = 92700.
    const auto series = TNC_Operator_Components::Implementations::tnc_hourly_waits(
        std::vector<Operator*>{&op, &other}, {100.0f, 200.0f, 300.0f}, now);
    for (const auto& one : series)
    {
        // Each series has one row per default (3 zones) with 24 hourly values.
        ASSERT_EQ(one.size(), 3u);
        for (const auto& zone : one)
            EXPECT_EQ(zone.size(), 24u);
    }
    struct Row
    {
        std::size_t zone, hour;
        float served, waiting;
    };
    // The zone-2 record reserved at 100001 lies after now, so hours 1 and 23 of zone 2 keep the
    // default 300. The zone-3 record has no default and is passed over.
    const Row rows[] = {{0, 1, 200, 0},   {0, 2, 100, 0}, {1, 2, 200, now - 7300},
                        {1, 23, 60, 0}, {2, 1, 300, 0}, {2, 23, 300, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "zone " << row.zone << " hour " << row.hour);
        EXPECT_FLOAT_EQ(series[0][row.zone][row.hour], row.served);
        EXPECT_FLOAT_EQ(series[1][row.zone][row.hour], row.waiting);
    }
}

TEST_F(TNC_Test, OperatorWithoutFareStrategyReceivesNothing)
{
    // Without slot 2 the fare lookup throws std::out_of_range. Nothing may be counted, queued or
    // dispatched, so pricing has to come before any change to the operator.
    op._strategies = {nullptr, &dispatch};
    Request* r = request();
    r->_initialize_request_record();
    EXPECT_THROW(op._assign_TNC(r), std::out_of_range);
    EXPECT_EQ(op._request_count, 0);
    EXPECT_TRUE(op._request_queue.empty());
    EXPECT_TRUE(dispatch.assigned.empty());
}

TEST_F(TNC_Test, VehicleIndexMustLieInTheFleet)
{
    fleet(3);
    locations[0].zone = &zones[1];
    op._zone_idle_switch = true;
    // Indices 0 to 2 lie in a fleet of 3; all are inserted into zone 1, where location 0 lies.
    for (std::int32_t index : {0, 1, 2})
    {
        vehicles[0].tnc_index = index;
        op._insert_tnc_into_current_structure(&vehicles[0]);
        op._insert_tnc_into_idle_structure(&vehicles[0]);
        EXPECT_EQ(op._current_structure[1].count(index), 1u) << index;
        EXPECT_EQ(op._idle_vehicles_by_zone[1].back(), index);
    }
    for (std::int32_t index : {3, -1})
    {
        vehicles[0].tnc_index = index;
        // The text carries the bad index and the vehicle id 40, which stays the same across rows.
        const std::string message = "Vehicle index " + std::to_string(index) + " / vehicle id 40 is out of range";
        expect_error([&] { op._insert_tnc_into_current_structure(&vehicles[0]); }, message);
        expect_error([&] { op._insert_tnc_into_idle_structure(&vehicles[0]); }, message);
    }
    // The rejected indices added nothing, so exactly the three valid entries remain.
    EXPECT_EQ(op._current_structure[1].size(), 3u);
    EXPECT_EQ(idle_count(1), 3u);
}

TEST_F(TNC_Test, CurrentStructureFollowsTheVehiclesZone)
{
    fleet(2);
    locations[0].zone = &zones[0];
    locations[1].zone = &zones[2];
    op._insert_tnc_into_current_structure(&vehicles[0]);
    op._insert_tnc_into_current_structure(&vehicles[1]);
    // Vehicle 1 is still at location 0 (zone 0), so this removes it there. After the move, the
    // second removal looks in zone 2, where it is absent.
    op._remove_tnc_from_current_structure(&vehicles[1]);
    vehicles[1].current_location = &locations[1];
    op._remove_tnc_from_current_structure(&vehicles[1]); // absent there: no error
    op._insert_tnc_into_current_structure(&vehicles[1]);
    EXPECT_EQ(op._current_structure[0].size(), 1u);
    EXPECT_EQ(op._current_structure[0].count(0), 1u);
    EXPECT_EQ(op._current_structure[2].count(1), 1u);
}

TEST_F(TNC_Test, ZoneIdleDequesLoseOnlyVehiclesTheyHold)
{
    fleet(3);
    locations[0].zone = &zones[1];
    op._zone_idle_switch = true;
    for (Vehicle& v : vehicles) op._insert_tnc_into_idle_structure(&v);
    // Absent from zone 2's deque: nothing changes anywhere.
    op._remove_tnc_from_idle_structure(&vehicles[1], 2);
    EXPECT_EQ(idle_count(1), 3u);
    EXPECT_EQ(idle_count(2), 0u);
    // -1: the current location's zone.
    op._remove_tnc_from_idle_structure(&vehicles[1]);
    EXPECT_EQ(op._idle_vehicles_by_zone[1], (std::deque<std::int32_t>{0, 2}));
    // A second removal of a vehicle no longer in the deque leaves the deque unchanged.
    op._remove_tnc_from_idle_structure(&vehicles[1]);
    EXPECT_EQ(op._idle_vehicles_by_zone[1], (std::deque<std::int32_t>{0, 2}));
    // Only the first of repeated entries goes.
    op._idle_vehicles_by_zone[0] = {5, 6, 5};
    op._remove_id_from_idle_zone(5, 0);
    EXPECT_EQ(op._idle_vehicles_by_zone[0], (std::deque<std::int32_t>{6, 5}));
}

TEST_F(TNC_Test, PositionIdleIndexHoldsIdleVehiclesByPosition)
{
    fleet(2);
    // Both vehicles stand at (10, 20), so the index has to tell them apart by their tnc_index
    // value. The second removal of vehicle 0 must not take vehicle 1.
    locations[0] = {1, 10, 20, &zones[0]};
    op._position_idle_switch = true;
    op._remove_tnc_from_idle_structure(&vehicles[0]); // before any insertion: nothing to remove
    op._insert_tnc_into_idle_structure(&vehicles[0]);
    op._insert_tnc_into_idle_structure(&vehicles[1]);
    op._remove_tnc_from_idle_structure(&vehicles[0]);
    op._remove_tnc_from_idle_structure(&vehicles[0]);
    ASSERT_NE(op._idle_vehicle_index, nullptr);
    ASSERT_EQ(op._idle_vehicle_index->size(), 1u);
    EXPECT_EQ(op._idle_vehicle_index->begin()->second, 1);
}

TEST_F(TNC_Test, IdleStructureNeedsASwitch)
{
    fleet(1);
    locations[0].zone = &zones[0];
    // Neither the zone nor the position switch is on, so both insertion and removal fail with the
    // same text.
    expect_error([&] { op._insert_tnc_into_idle_structure(&vehicles[0]); }, "Idle structure not available by default.");
    expect_error([&] { op._remove_tnc_from_idle_structure(&vehicles[0]); }, "Idle structure not available by default.");
}

TEST_F(TNC_Test, NearestStopWithinTheMaximumDistance)
{
    struct Row
    {
        bool distance_switch;
        float stop_x; // metres east of the location
        bool stop_used;
    };
    // The limit falls between 804 and 805 metres, which matches 0.5 read as miles (804.672 m).
    // With the switch off, the nearest stop is used at any distance.
    const std::vector<Row> rows = {{true, 805, false}, {true, 804, true}, {false, 805, true}};
    Location here{1, 0, 0, &zones[0]};
    for (const Row& row : rows)
    {
        // A fresh operator for each row keeps its stop index to this row's two stops.
        Operator ops;
        Location near{2, row.stop_x, 0, &zones[0]};
        Location far{3, row.stop_x + 300, 0, &zones[0]};
        // Stop index values are positions in this list: far is at 0 and near at 1.
        network.activity_locations = {&far, &near};
        ops._stop_index.insert({{far.x, far.y}, 0});
        ops._stop_index.insert({{near.x, near.y}, 1});
        ops._stop_distance_switch = row.distance_switch;
        ops._max_stop_distance = 0.5f;
        EXPECT_EQ(ops._find_nearest_stop(&here), row.stop_used ? &near : &here)
            << row.distance_switch << " " << row.stop_x;
    }
    Operator without_stops;
    // An operator without stops returns the given location itself.
    EXPECT_EQ(without_stops._find_nearest_stop(&here), &here);
}

TEST_F(TNC_Test, NearestServiceStationToTheVehicleOrItsLastStop)
{
    fleet(1);
    // Asking before any station is indexed is an error.
    expect_error([&] { op._find_nearest_service_station(&vehicles[0], false); }, "No service stations.");

    Station west{1}, east{2};
    network.ev_charging_stations = {&west, &east};
    op._service_station_index.insert({{0, 0}, 0});
    op._service_station_index.insert({{1000, 0}, 1});
    locations[0] = {1, 900, 0, &zones[0]};
    Node near_west{50, 0};
    Link up{21, &near_west, nullptr};
    Link down{22, nullptr, &near_west};

    struct Row
    {
        Link* last_stop; // null: no planned stop
        bool from_last_stop;
        Station* expected;
    };
    // The vehicle is at x 900, so east (1000) is nearer to it. Each of `up` and `down` has one
    // node, at x 50, which puts west nearer when the search starts from the last stop. With no
    // planned stop, the search goes from the vehicle even when the last stop is asked for.
    const std::vector<Row> rows = {{&up, false, &east}, {&up, true, &west}, {&down, true, &west}, {nullptr, true, &east}};
    for (const Row& row : rows)
    {
        vehicles[0].pickup_and_dropoff_order.clear();
        if (row.last_stop != nullptr)
        {
            // A first stop on links[0], which has no nodes, is placed ahead of the stop under
            // test, so only the last stop in the order may decide.
            vehicles[0].pickup_and_dropoff_order.push_back(std::make_shared<Stop_Label>(Stop_Label{&links[0]}));
            vehicles[0].pickup_and_dropoff_order.push_back(std::make_shared<Stop_Label>(Stop_Label{row.last_stop}));
        }
        EXPECT_EQ(op._find_nearest_service_station(&vehicles[0], row.from_last_stop), row.expected)
            << (row.last_stop ? row.last_stop->dbid : 0) << " " << row.from_last_stop;
    }
}

TEST_F(TNC_Test, AccessEgressTimesBelow999MinutesCountAsSuccesses)
{
    struct Row
    {
        float time;
        bool success;
    };
    // 999 minutes is 59940 seconds. A time of exactly 59940 or above is counted as an attempt
    // without success; anything below it is a success.
    const std::vector<Row> rows = {{59940, false}, {59939.996f, true}, {0, true}, {60000, false}};
    for (const Row& row : rows)
    {
        TNC_Operator_Components::Implementations::TNC_Zone_Statistics c(3, 2);
        // The access is logged at origin zone 0 and the egress at destination zone 2, both in
        // column 1 of a 3 by 2 table.
        c._log_access_egress_TNC_AND_RIDE(0, 2, row.time, 1);
        EXPECT_EQ(c._access_attempts[0][1], 1) << row.time;
        EXPECT_EQ(c._egress_attempts[2][1], 1) << row.time;
        EXPECT_EQ(c._access_successes[0][1], row.success ? 1 : 0) << row.time;
        EXPECT_EQ(c._egress_successes[2][1], row.success ? 1 : 0) << row.time;
        // Cells of other zones and of column 0 must stay empty.
        EXPECT_EQ(c._access_attempts[2][1] + c._egress_attempts[0][1] + c._access_attempts[0][0], 0);
    }
}

TEST_F(TNC_Test, DeliveryTypesFromTheirExactTexts)
{
    using namespace TNC_Operator_Components::Types;
    const std::vector<std::pair<std::string, TNC_Operator_Delivery_Types>> known = {
        {"person", person}, {"meals_and_grocery", meals_and_grocery}, {"relocator", relocator}, {"mixed", mixed}};
    for (const auto& [text, type] : known) EXPECT_EQ(tnc_delivery_type_from_string(text), type) << text;

    // Matching is exact, so a text in another case is rejected and named in the message. An empty
    // text gets the longer message that says where the setting belongs.
    expect_error([] { tnc_delivery_type_from_string("MIXED"); }, "Unknown TNC Delivery Type: MIXED");
    expect_error([] { tnc_delivery_type_from_string(""); },
                 "TNC Delivery Type not specified in input. Set the following variable in the file that "
                 "'tnc_fleet_model_file' points to:\n\t\t\"Operator_name_delivery_type\": \"person\"");
}
} // namespace
