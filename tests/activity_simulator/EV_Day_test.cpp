// A morning of 1,000 electric cars with GENERATE_EVCS on 4 workers: each person arrives at an activity (the
// mover's arrival), decides whether to charge before the drive home and where, and drives on to the station
// (the mover's arrival at the charging stop queues the car). The searches of many workers meet the station
// generator building stations and adding plugs, and the stations' own events charging and adding plugs for
// waiting cars. Meant to be run under ThreadSanitizer as well.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "core/Simulation_Thread.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/EV_Charging_Station_Generator_Implementation.h"
#include "traveler_simulator/EV_Powertrain_Implementation.h"

namespace
{
using namespace person_test;
using namespace Activity_Components::Types;
using Traffic_Simulator::flow_settings;
using Powertrain = Vehicle_Components::Implementations::EV_Powertrain_Implementation;
using Vehicle = Vehicle_Components::Implementations::Vehicle_Implementation;
using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
using Station_Generator = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Generator_Implementation;
using Charging_Record = EV_Charging_Station_Components::Implementations::EV_Charging_Record_Implementation;
using Service_Record = EV_Charging_Station_Components::Implementations::TNC_Service_Record;
using Grid = Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation;
using Charge_Plan = Model::charge_vehicle_activity_plan_type;
namespace Modes = Vehicle_Components::Types;

constexpr int workers = 4;
constexpr int cars = 1000;
constexpr std::size_t home = 0;     // zone 1
constexpr std::size_t activity = 1; // zone 2, where every car searches

// Charging stays as the stations end them, from any worker.
struct Counting_Sink : EV_Charging_Station_Components::Implementations::Charging_Record_Sink
{
    void _Add_EV_Station_Charging_Record(const Charging_Record& record) override
    {
        ++stays;
        if (record.input_power > 0) ++charged;
    }
    void _Add_TNC_Service_Record(const Service_Record&) override {}
    std::atomic<int> stays{0};
    std::atomic<int> charged{0};
};

// One person's morning: arrival at the activity, then at the charging stop when one was planned.
struct Morning
{
    PLOVAS_Plan* at_activity = nullptr;
    Charge_Plan* stop = nullptr;
    int stage = 0;
    bool queued = false;
};
std::map<const Person*, Morning>* mornings = nullptr;

void arrive(Person* p, Movement_Plan* trip)
{
    Mover* mover = p->_Mover();
    mover->movement_plan = trip;
    mover->is_moving = true;
    p->vehicle->movement_plan = trip;
    mover->_Arrive_At_Destination();
}

// Stage 0: at the activity's start (the artificial arrival's sub-iteration); stage 1: three seconds later,
// when a charging stop planned on arrival has been routed and added; stage 2: at the stop's start.
void live_the_morning(Person* p, velmora::Event_Response& response)
{
    Morning& m = mornings->at(p);
    const auto done = Activity_Components::Implementations::done_revision();
    const auto at = [](float seconds) { return velmora::Revision(velmora::Time_To_Timestep(units::time::second_t(seconds)), 0); };
    switch (m.stage++)
    {
    case 0:
        if (m.at_activity->movement_plan == nullptr || !m.at_activity->active)
        {
            response.set(done);
            return;
        }
        arrive(p, m.at_activity->movement_plan);
        response.set(at(static_cast<float>(velmora::Current_Time_t().value()) + 3));
        return;
    case 1:
        for (auto* plan : p->scheduler->activities)
            if (plan->activity_type == EV_CHARGING_ACTIVITY && plan->movement_plan != nullptr)
                m.stop = static_cast<Charge_Plan*>(plan);
        if (m.stop == nullptr || m.stop->start_time <= velmora::Current_Time_t().value())
        {
            response.set(done);
            return;
        }
        response.set(at(m.stop->start_time));
        return;
    default:
        m.queued = p->vehicle->ev_powertrain->_station != nullptr;
        arrive(p, m.stop->movement_plan);
        response.set(done);
    }
}

// The harness's network with three more locations (4 on link 3, 6 on link 6 in zone 1, 5 on link 4 in zone 2)
// and skims: 5 minutes and 2 miles within a zone, 15 minutes and 10 miles between the zones. Three plug types
// of 7, 19.2 and 50 kW; new stations cost too much to be built unless the stations near a car are overloaded.
class EV_Day : public ::testing::Test
{
protected:
    EV_Day()
        : harness(workers, 86400,
                  [](velmora::test::Supply_Network& supply)
                  {
                      supply.add_location(5, 3, 1);
                      supply.add_location(6, 4, 2);
                      supply.add_location(7, 6, 1);
                  }),
          skims(harness)
    {
        skims.set(
            [](Set_Skims::LOS& los, bool same_zone)
            {
                los.auto_los.auto_ttime = same_zone ? 300 : 900;
                los.auto_los.auto_distance = same_zone ? 2 : 10;
            });
        auto& network = *harness.network;
        network.plug_types = {{1, {7000.0, "AC"}}, {2, {19200.0, "AC"}}, {3, {50000.0, "DC"}}};
        grid._hourly_values.assign(24, 100.0f);
        for (auto* zone : network.zones_by_index)
        {
            zone->grid_transmission = &grid;
            zone->area_type = 1;
        }
        flow_settings = {};
        flow_settings.GENERATE_EVCS = true;
        generator = std::make_unique<Station_Generator>(network);
        generator->_site_costs = {365.0f * 1000};
        generator->_max_fast_plugs = 4;
        generator->_max_waiting = 2;
        generator->_wait_threshold = 30;
        Station::generator = generator.get();
        Station::record_sink = &sink;
        harness.scenario->min_return_home_activity_duration = 1800;
    }

    ~EV_Day() override
    {
        if (HasFailure())
            std::cout << log.text().substr(0, 20000);
        Station::generator = nullptr;
        Station::record_sink = nullptr;
        flow_settings = {};
        for (auto& [p, m] : morning)
            for (auto* plan : p->scheduler->activities)
                if (plan->activity_type == EV_CHARGING_ACTIVITY)
                {
                    auto* stop = static_cast<Charge_Plan*>(plan);
                    velmora::Free(stop);
                }
    }

    // An activity whose every attribute is given: its route step (at sub-iteration 2 of the iteration) makes
    // its trip from the skims and it is added to the person's day a second later, as any planned activity.
    PLOVAS_Plan* plan(Person* p, std::int32_t sequence, ACTIVITY_TYPES type, std::size_t where, float start,
                      float duration, int route_iteration)
    {
        auto* a = harness.plan<PLOVAS_Plan>(p->planner);
        a->sequence_number = sequence;
        a->activity_type = type;
        a->location = harness.location(where);
        a->mode = Modes::SOV;
        a->_Start_Time(start);
        a->_Duration(duration);
        const auto done = Activity_Components::Implementations::done_revision();
        a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
            a->involved_persons_revision = a->free_revision = done;
        a->route_revision = velmora::Revision(route_iteration, 2);
        p->scheduler->activities.push_back(a);
        a->_Schedule_Activity_Events();
        return a;
    }

    // Car i arrives at its activity at 7:00 plus 90 s per i modulo 120 (so eight or nine cars a step) for an
    // hour, and is back home four hours later. Two cars in three arrive with too little left for the drive.
    void morning_of_a_thousand_cars()
    {
        Household* household = nullptr;
        for (int i = 0; i < cars; ++i)
        {
            if (i % 4 == 0)
                household = harness.household(home);
            Person* p = harness.person(household, 40, 1 + i);
            auto& car = owned_cars.emplace_back(std::make_unique<Vehicle>());
            auto& battery = owned_batteries.emplace_back(std::make_unique<Powertrain>());
            battery->_vehicle = car.get();
            battery->_battery_capacity = 60000;
            battery->_battery_level = i % 3 == 2 ? 20000 : 4000 + 1000 * (i % 3);
            battery->_state_of_charge = battery->_battery_level / 600;
            battery->_reserve = 5;
            car->ev_powertrain = battery.get();
            car->charging_decisions = true;
            car->person = p;
            p->vehicle = car.get();
            p->_Mover()->leave_home_mode = Modes::SOV;

            const float start = 25200.0f + 90.0f * static_cast<float>(i % 120);
            // The test makes the morning's arrivals itself: the mover holds a time of its own (not a trip's
            // departure), so it takes none of the schedule's trips.
            p->_Mover()->next_event_time = start + 3600 + 4 * 3600;
            Morning& m = morning[p];
            m.at_activity = plan(p, 1, PERSONAL_BUSINESS_ACTIVITY, activity, start, 3600, 1);
            plan(p, 2, HOME_ACTIVITY, home, start + 3600 + 4 * 3600, 3600, 2);
            p->Load_Event<Person>(&live_the_morning, static_cast<int>(start), 0);
        }
        mornings = &morning;
    }

    Person_Harness harness;
    Set_Skims skims;
    Log_Capture log;
    Grid grid;
    Counting_Sink sink;
    std::unique_ptr<Station_Generator> generator;
    std::vector<std::unique_ptr<Vehicle>> owned_cars;
    std::vector<std::unique_ptr<Powertrain>> owned_batteries;
    std::map<const Person*, Morning> morning;
};

TEST_F(EV_Day, StationsGrowWithTheQueuesWhileWorkersSearchAndSeedingHappensOnce)
{
    morning_of_a_thousand_cars();
    velmora::World::Instance()->Start_Turning();

    const auto& stations = harness.network->ev_charging_stations;
    int queued = 0;
    for (const auto& [p, m] : morning)
        queued += m.queued ? 1 : 0;
    int fast_plugs = 0, elsewhere = 0;
    for (const Station* s : stations)
    {
        fast_plugs += s->_plug_counts.at(2);
        if (s->_location != harness.location(activity))
            ++elsewhere;
        EXPECT_TRUE(s->_queue.empty()) << "station " << s->_id;
        EXPECT_EQ(s->_available_plugs, s->_plug_counts) << "station " << s->_id;
    }

    // Every car short of energy planned a stop, got there, charged and was let go before the end of the day.
    EXPECT_EQ(queued, cars - cars / 3);
    EXPECT_EQ(sink.stays, queued);
    EXPECT_EQ(sink.charged, queued);
    // Seeding built at most one station per worker (those racing the first one); every other station was
    // built where the cars search, by the comparison, which builds only next to a station holding more than
    // the most plugs and waiting cars. Plugs were added while cars queued.
    EXPECT_TRUE(generator->_personal_seeded);
    EXPECT_LT(elsewhere, workers);
    EXPECT_LE(static_cast<int>(stations.size()),
              workers + queued / (generator->_max_fast_plugs + generator->_max_waiting + 1));
    EXPECT_GT(fast_plugs, 2 * static_cast<int>(stations.size()));
}
} // namespace
