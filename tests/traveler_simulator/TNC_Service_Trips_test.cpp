// The ride-hailing vehicle's trips between runs: to a charger, a service or a cleaning bay, the fixed service
// hour, and the driver's repositioning to a zone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "traveler_simulator/TNC_Vehicle_Test_Support.h"

namespace tnc_vehicle_test
{
namespace
{
using Action = Vehicle::Action;
using Status = Vehicle::Status;
namespace Types = Vehicle_Components::Types;

// Three more zones far east of the grid, one location each; their ids put the network's zone map in another
// order than its zone list.
void add_zones(velmora::test::Supply_Network& supply)
{
    supply.add_zone(3, 2000, 0);
    supply.add_zone(70, 4000, 0);
    supply.add_zone(130, 6000, 0);
    supply.add_location(5, 3, 3);
    supply.add_location(6, 4, 70);
    supply.add_location(7, 6, 130);
}

class Service_Trips : public person_test::Runtime_Errors
{
public:
    Service_Trips() : h(add_zones)
    {
        station._location = h.harness.location(2);
        other._location = h.harness.location(3);
        // The operator's service stations: only `station`.
        auto& stations = Vehicle_Master::network->ev_charging_stations;
        h.owner._service_station_index.insert({{station._location->x, station._location->y},
                                               static_cast<std::int32_t>(stations.size())});
        stations.push_back(&station);
    }
    ~Service_Trips() override { Vehicle_Master::network->ev_charging_stations.pop_back(); }

    const std::vector<Vehicle::Zone*>& zones() const
    {
        return Vehicle_Master::network->zones_by_index;
    }

    Vehicle_Harness h;
    Station station;
    Station other;
};

struct Station_Case
{
    const char* name;
    std::function<void(Vehicle&, Station*)> schedule;
    bool given; // the station is given, else the nearest is found
    Status status;
    Action purpose;
    std::uint32_t departure;
    int loaded;
    const char* busy_message;
};

class Station_Trip : public Service_Trips, public testing::WithParamInterface<Station_Case>
{
};

TEST_P(Station_Trip, PlansTheLegAndItsDeparture)
{
    const Station_Case& c = GetParam();
    Station* target = c.given ? &other : &station;
    c.schedule(h.vehicle, c.given ? &other : nullptr);

    EXPECT_EQ(h.vehicle.status, c.status);
    Station* stored = c.status == Types::TO_CHARGING ? h.vehicle.charging_station : h.vehicle.service_station;
    EXPECT_EQ(stored, target);
    EXPECT_EQ(h.vehicle.destination_location, target->_location);
    EXPECT_EQ(h.vehicle.destination_link, target->_location->origin_links.front());
    ASSERT_EQ(calls.plans.size(), 1u);
    EXPECT_EQ(calls.plans[0].first, c.purpose);
    EXPECT_EQ(calls.plans[0].second, target->_location);
    ASSERT_EQ(h.vehicle.trip_records.size(), 1u);
    EXPECT_EQ(h.vehicle.trip_records[0]->request_time, -1);
    EXPECT_EQ(h.vehicle.next_event_revision, velmora::Revision(1002, static_cast<int>(c.departure)));
    EXPECT_EQ(calls.loaded, c.loaded);
    EXPECT_EQ(calls.short_circuits_asked, 1);
}

TEST_P(Station_Trip, VehicleWithStopsCannotGo)
{
    Request& r = h.request();
    h.vehicle._add_to_pickup_dropoff_list(&r, 'p', h.harness.location(1), h.harness.location(2), -1);
    expect_error([&] { GetParam().schedule(h.vehicle, &other); }, GetParam().busy_message);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Station_Trip,
    testing::Values(
        Station_Case{"charging", [](Vehicle& v, Station* s) { v._tnc_schedule_charging_trip(false, s); }, true,
                     Types::TO_CHARGING, Types::CHARGING, 101, 1, "Cannot have accepted or ongoing trips and also charge"},
        // From the idle decision at 102 the event answers with the departure itself.
        Station_Case{"charging_from_event", [](Vehicle& v, Station* s) { v._tnc_schedule_charging_trip(true, s); },
                     true, Types::TO_CHARGING, Types::CHARGING, 101, 0,
                     "Cannot have accepted or ongoing trips and also charge"},
        Station_Case{"service", [](Vehicle& v, Station* s) { v._tnc_schedule_service_trip(s); }, true,
                     Types::TO_SERVICE, Types::SERVICE, 104, 1, "Cannot have accepted or ongoing trips and also service"},
        Station_Case{"service_at_nearest", [](Vehicle& v, Station*) { v._tnc_schedule_service_trip(); }, false,
                     Types::TO_SERVICE, Types::SERVICE, 104, 1, "Cannot have accepted or ongoing trips and also service"},
        Station_Case{"cleaning_at_nearest", [](Vehicle& v, Station*) { v._tnc_schedule_clean_service_trip(); }, false,
                     Types::TO_CLEANING, Types::CLEANING, 106, 1, "Cannot have accepted or ongoing trips and also clean"}),
    [](const testing::TestParamInfo<Station_Case>& info) { return std::string(info.param.name); });

TEST_F(Service_Trips, ConsumptionOnlyNeverCharges)
{
    h.harness.scenario->EV_consumption_only = true;
    h.vehicle._set_next_event(60, 102);
    h.vehicle._tnc_schedule_charging_trip(true, &other);
    EXPECT_EQ(h.vehicle.status, Types::IDLE);
    EXPECT_EQ(h.vehicle.next_event_revision, Vehicle::no_event());
    EXPECT_TRUE(calls.plans.empty());
    EXPECT_TRUE(h.vehicle.trip_records.empty());
}

// Service hour 7: due strictly inside [25200, 28800] s, and only when the strategy says so.
TEST_F(Service_Trips, ServiceFallsDueInItsHour)
{
    struct Case
    {
        int now;
        bool fixed, due, expected;
    };
    const Case cases[] = {{25200, true, true, false}, {25201, true, true, true},  {28799, true, true, true},
                          {28800, true, true, false}, {27000, true, false, false}, {27000, false, true, false}};
    h.vehicle.service_hour = 7;
    for (const Case& c : cases)
    {
        Vehicle_Harness::set_clock(c.now);
        h.service()._fixed_service_hour = c.fixed;
        h.service().due = c.due;
        EXPECT_EQ(h.vehicle._service_hour_check(), c.expected) << c.now << " s, fixed " << c.fixed << ", due " << c.due;
    }
}

// Too soon after the last repositioning, or without a rule: the event at 108 asks again an interval later,
// the end of a run waits for the dispatcher.
TEST_F(Service_Trips, RepositioningTooSoonWaits)
{
    h.vehicle.driver_shift.reposition_interval = 600;
    for (int rule : {1, 2, 0})
        for (int sub_iteration : {108, 100})
        {
            const bool too_soon = rule != 0;
            h.vehicle.driver_reloc_type = rule;
            h.vehicle.last_repositioning_time = too_soon ? 1000 - 600 : 0;
            h.vehicle.next_event_revision = velmora::Revision(1, 1);
            Vehicle_Harness::set_clock(1000, sub_iteration);
            h.vehicle._driver_reposition_decision();
            const velmora::Revision expected =
                sub_iteration == 108 ? velmora::Revision(1600, 108) : Vehicle::no_event();
            EXPECT_EQ(h.vehicle.next_event_revision, expected) << "rule " << rule << " at " << sub_iteration;
            EXPECT_EQ(h.vehicle.status, Types::IDLE);
        }
    EXPECT_EQ(calls.loaded, 0);
    EXPECT_TRUE(calls.plans.empty());
}

struct Zone_Case
{
    const char* name;
    int rule;
    // Sets the zones' values and the driver's revenue to make the zone at that index the only one weighted.
    std::function<void(Vehicle&, const std::vector<Vehicle::Zone*>&, std::size_t)> weigh;
};

class Reposition_Choice : public Service_Trips, public testing::WithParamInterface<Zone_Case>
{
};

// The zone at every index of the zone list in turn carries the only weight; the vehicle goes there.
TEST_P(Reposition_Choice, GoesToTheWeightedZone)
{
    h.vehicle.driver_reloc_type = GetParam().rule;
    h.vehicle.driver_shift.reposition_interval = 60;
    ASSERT_EQ(zones().size(), 5u);
    int now = 1000;
    for (std::size_t k = 0; k < zones().size(); ++k)
    {
        for (auto* zone : zones())
        {
            zone->tnc_reposition_attractiveness = 0;
            zone->tnc_reposition_weight = 1;
        }
        h.vehicle.revenue_by_zone.clear();
        GetParam().weigh(h.vehicle, zones(), k);
        h.vehicle.status = Types::IDLE;
        calls.plans.clear();
        now += 100;
        Vehicle_Harness::set_clock(now, 100);
        h.vehicle._driver_reposition_decision();

        ASSERT_EQ(calls.plans.size(), 1u) << "zone index " << k;
        EXPECT_EQ(calls.plans[0].first, Types::REPOSITION);
        Location* target = calls.plans[0].second;
        EXPECT_EQ(target->zone, zones()[k]) << "zone index " << k;
        EXPECT_EQ(h.vehicle.destination_location, target);
        EXPECT_EQ(h.vehicle.status, Types::REPOSITIONING);
        EXPECT_EQ(h.vehicle.next_event_revision, velmora::Revision(now + 2, 94));
        EXPECT_FLOAT_EQ(h.vehicle.last_repositioning_time, static_cast<float>(now));
        EXPECT_EQ(h.vehicle.trip_records.back()->request_time, -1);
    }
    EXPECT_EQ(calls.loaded, static_cast<int>(zones().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Reposition_Choice,
    testing::Values(
        Zone_Case{"attractiveness", 1, [](Vehicle&, const auto& zones, std::size_t k) { zones[k]->tnc_reposition_attractiveness = 5; }},
        // Nothing earned: the average is infinite and only weights above 1 count.
        Zone_Case{"weight_without_revenue", 2, [](Vehicle&, const auto& zones, std::size_t k) { zones[k]->tnc_reposition_weight = 2; }},
        // Revenue booked under zone numbers: 300 is above the average of 155, 10 is not.
        Zone_Case{"revenue_above_average", 2,
                  [](Vehicle& v, const auto& zones, std::size_t k) {
                      v.revenue_by_zone[zones[k]->internal_id] = 300;
                      v.revenue_by_zone[zones[(k + 1) % zones.size()]->internal_id] = 10;
                  }}),
    [](const testing::TestParamInfo<Zone_Case>& info) { return std::string(info.param.name); });

// With no zone weighted the draw has nothing to go by: the first zone of the list is taken.
TEST_F(Service_Trips, NoWeightTakesTheFirstZone)
{
    h.vehicle.driver_reloc_type = 1;
    h.vehicle._driver_reposition_decision();
    ASSERT_EQ(calls.plans.size(), 1u);
    EXPECT_EQ(calls.plans[0].second->zone, zones()[0]);
}

TEST_F(Service_Trips, BusyVehicleKeepsItsPlanAndAnUnparkedOneCannotReposition)
{
    Location* target = h.harness.location(1);
    Vehicle_Components::Implementations::Vehicle_Implementation::Movement_Plan* plan = h.harness.movement_plan();
    h.vehicle.status = Types::TO_CHARGING;
    h.vehicle.movement_plan = plan;
    h.vehicle._tnc_schedule_reposition_trip(target);
    EXPECT_EQ(h.vehicle.status, Types::TO_CHARGING);
    EXPECT_TRUE(calls.plans.empty());

    h.vehicle.movement_plan = nullptr;
    expect_error([&] { h.vehicle._tnc_schedule_reposition_trip(target); },
                 "Vehicle should not be moving before repositioning and have an assigned parking spot.");
}
} // namespace
} // namespace tnc_vehicle_test
