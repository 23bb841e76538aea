#pragma once
// A population's day on Sioux Falls (the TNTP files of data/), for tests and benchmarks: the network read
// through the real supply reader into the person harness with every road agent running, skims of
// straight-line car times, and persons who each hold a car and go from home to work and back, their places
// and times drawn from their own random streams. The work activity is planned by the engine (route step,
// then the schedule, which hands the trip to the person's mover); the mover routes it, drives it on the
// network and, on arrival at work, plans the way home. Records go to an output demand database.
//
//   Population_Day day(4, 1000);   // 4 workers, 1,000 persons
//   day.run();
//   day.outcomes(), day.trip_rows() ...
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "activity_simulator/fakes/Fake_Skims.h"
#include "common/data_path.h"
#include "common/tntp.h"
#include "common/tntp_supply.h"
#include "core/Simulation_Thread.h"
#include "io/Database.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Skim_Update_Run.h"
#include "traffic_simulator/control/Operation_Implementation.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"

namespace person_test
{
// What became of one person by the end of the run.
struct Person_Outcome
{
    std::int32_t home = 0;     // location uuid
    std::int32_t work = 0;     // location uuid
    std::int32_t at = -1;      // location uuid where the person is (set when a trip leaves), -1 nowhere
    std::int32_t arrivals = 0; // the car's trips that ended, on arrival or unloaded at the end of the run
    bool moving = false;       // a trip still under way
    bool left_in_schedule = false;
    bool operator==(const Person_Outcome& o) const
    {
        return home == o.home && work == o.work && at == o.at && arrivals == o.arrivals && moving == o.moving &&
               left_in_schedule == o.left_in_schedule;
    }
};

class Population_Day
{
public:
    // Work starts before 1:30 and lasts at most an hour: four hours bring everybody home.
    static constexpr int whole_day_seconds = 4 * 3600;

    // amend_supply adds to Sioux Falls before it is written and read.
    Population_Day(int workers, int persons, int day_seconds = whole_day_seconds, std::uint64_t seed = 11,
                   const std::function<void(velmora::test::Supply_Network&)>& amend_supply = {})
        : supply(sioux_falls()), flow(flow_settings_for_the_day(day_seconds)),
          h(workers, day_seconds,
            [this, amend_supply](velmora::test::Supply_Network& s)
            {
                s = supply;
                if (amend_supply) amend_supply(s);
            })
    {
        h.scenario->write_demand_to_database = true;
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        h.scenario->long_distance_trip_threshold_in_miles = 50;
        h.scenario->min_return_home_activity_duration = 1800;
        // A value of time for every mode (its time coefficients are 0).
        Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = -0.1f;
        start_road_agents(workers);
        skims = std::make_unique<Fake_Skims>(*h.network);
        straight_line_skims();
        output = std::make_unique<Demand_Output>(h, "population_day");
        make_persons(persons, seed);
    }
    ~Population_Day()
    {
        output.reset();
        skims.reset();
        cars.clear();
        Mode_Option::_b_Monetary_Cost = saved_cost;
        Mode_Option::_b_Monetary_Cost_Mandatory = saved_mandatory_cost;
    }
    Population_Day(const Population_Day&) = delete;
    Population_Day& operator=(const Population_Day&) = delete;

    void run()
    {
        velmora::World::Instance()->Start_Turning();
        output->drain();
    }

    // Person by person, in the order they were made.
    std::vector<Person_Outcome> outcomes() const
    {
        std::vector<Person_Outcome> all;
        for (const Person* p : people)
        {
            const Day& d = days.at(p);
            Person_Outcome o;
            o.home = d.home->uuid;
            o.work = d.work->uuid;
            o.at = p->current_location != nullptr ? p->current_location->uuid : -1;
            o.arrivals = d.arrivals;
            o.moving = p->mover->is_moving;
            o.left_in_schedule = !p->scheduler->movement_plans.empty();
            all.push_back(o);
        }
        return all;
    }

    // The Trip rows with the Activity row of each, ordered by person and trip; ids left out (plans take them
    // from a run-wide counter in the order the workers reach it).
    std::vector<std::string> trip_rows()
    {
        return output->rows(
            "SELECT t.person || '|' || t.trip || '|' || t.origin || '|' || t.destination || '|' || t.mode || '|' || "
            "t.start || '|' || t.end || '|' || t.has_artificial_trip || '|' || a.location_id || '|' || a.type || "
            "'|' || a.start_time || '|' || a.duration FROM Trip t JOIN Activity a ON a.trip = t.trip_id "
            "ORDER BY t.person, t.start, t.trip");
    }

    Person_Harness& harness() { return h; }
    Demand_Output& demand() { return *output; }
    const std::vector<Person*>& persons() const { return people; }

private:
    using Mode_Chooser = Model::mode_chooser_type;
    using Mode_Option = Model::mode_choice_option_type;

    // The persons' days: one entry per person, made before the run; its car counts the arrivals.
    struct Day
    {
        Location* home = nullptr;
        Location* work = nullptr;
        std::int32_t arrivals = 0;
    };

    static velmora::test::Supply_Network sioux_falls()
    {
        const auto folder = std::filesystem::path(VELMORA_SHARED_DATA) / "networks" / "sioux-falls";
        auto s = velmora::test::tntp_supply_network(velmora::test::read_tntp_network(folder), 0.3048);
        skim_update_test::skimmable_network(s);
        return s;
    }

    // Flow settings are read when the network is; they and the routing graphs' ids are put back when the
    // day ends.
    struct Road_Run_Scope
    {
        ~Road_Run_Scope()
        {
            Traffic_Simulator::flow_settings = {};
            Routing_Components::Implementations::Routable_Network_Implementation::_clear_graph_ids();
        }
    };
    static Road_Run_Scope flow_settings_for_the_day(int day_seconds)
    {
        auto& settings = Traffic_Simulator::flow_settings;
        settings = {};
        settings.simulation_end_time = static_cast<float>(day_seconds);
        settings.num_simulation_intervals = day_seconds / settings.simulation_interval_length_in_second;
        return {};
    }

    // Intersection control from the supply database, the routing copies of every worker, and the links and
    // intersections scheduled.
    void start_road_agents(int workers)
    {
        auto& network = *h.network;
        {
            velmora::io::db_handle db = velmora::io::open_sqlite_database_single(h.supply_database());
            Operation_Components::Implementations::Operation_Implementation()._read_intersection_control_data(
                network, db);
        }
        for (auto* intersection : network.intersections)
            intersection->_Initialize();
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(workers);
        network._simulation_initialize(routing);
        for (auto* link : network.links)
            link->_Initialize();
    }

    // Car minutes between zones: the straight line between their centres at 30 km/h, at least two minutes.
    void straight_line_skims()
    {
        auto& network = *h.network;
        for (const auto* from : network.zones_by_index)
            for (const auto* to : network.zones_by_index)
            {
                const float metres = std::hypot(from->x - to->x, from->y - to->y);
                const float minutes = std::max(2.0f, metres / 500.0f);
                skims->minutes((*skims)->Get_Zone_IDX(from), (*skims)->Get_Zone_IDX(to), minutes);
            }
    }

    // Each person its own household and car, home and work two different locations, work from a start in
    // [1:00, 1:30) for [30, 60) minutes, all drawn from the person's stream; the work activity's route step
    // at one minute.
    void make_persons(int count, std::uint64_t seed)
    {
        const auto& locations = h.network->activity_locations;
        const auto pick = [&](Person* p)
        {
            const double u = p->random_engine.get_rand();
            return std::min(static_cast<std::size_t>(u * static_cast<double>(locations.size())),
                            locations.size() - 1);
        };
        for (int i = 0; i < count; ++i)
        {
            Household* household = h.household(0);
            Person* p = h.person(household, 40, seed + static_cast<std::uint64_t>(i));
            const std::size_t home = pick(p);
            std::size_t work = pick(p);
            while (work == home)
                work = pick(p);
            household->home_location_index = static_cast<std::int32_t>(home);
            p->current_location = locations[home];
            const float start = 3600.0f + std::floor(static_cast<float>(p->random_engine.get_rand()) * 1800.0f);
            const float duration = 1800.0f + std::floor(static_cast<float>(p->random_engine.get_rand()) * 1800.0f);

            auto car = std::make_unique<Model::vehicle_type>();
            car->vehicle_id = i;
            // A car is unloaded by one worker at a time, in engine steps apart.
            Day& day = days[p] = Day{locations[home], locations[work]};
            car->unload_hook = [&day](Model::vehicle_type*) { ++day.arrivals; };
            car->person = p;
            p->vehicle = car.get();
            household->vehicles.push_back(car.get());
            cars.push_back(std::move(car));
            household->properties.income = 50000;
            household->properties.number_of_vehicles = 1;

            // The way home is chosen on arrival, with every random parameter 0 and the person's own stream.
            auto& chooser = *mode_choosers.emplace_back(std::make_unique<Mode_Chooser>());
            chooser.owner = p;
            chooser._random_engine.seed(seed + static_cast<std::uint64_t>(i), 7, 7);
            for (std::int32_t key = 0; key < 40; ++key)
                chooser._random_parameters[static_cast<Activity_Components::Types::RANDOM_MODE_PARAMETERS>(key)] = 0;
            p->planner->mode_chooser = &chooser;

            people.push_back(p);
            plan_work(p, locations[work], start, duration);
        }
        output->add_person_rows(people);
    }

    void plan_work(Person* p, Location* work, float start, float duration)
    {
        auto* a = h.plan<Plan>(p->planner);
        a->sequence_number = 1;
        a->activity_type = Activity_Components::Types::WORK_ACTIVITY;
        a->location = work;
        a->mode = Vehicle_Components::Types::SOV;
        a->_Start_Time(start);
        a->_Duration(duration);
        const auto done = Activity_Components::Implementations::done_revision();
        a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
            a->involved_persons_revision = a->free_revision = done;
        a->route_revision = velmora::Revision(60, 2);
        {
            velmora::ScopedLock lock(p->scheduler->container_lock);
            p->scheduler->activities.push_back(a);
        }
        ++p->scheduler->activity_count;
        a->_Schedule_Activity_Events();
    }

    velmora::test::Supply_Network supply;
    Road_Run_Scope flow;
    Person_Harness h;
    std::unique_ptr<Fake_Skims> skims;
    std::unique_ptr<Demand_Output> output;
    std::vector<std::unique_ptr<Model::vehicle_type>> cars;
    std::vector<std::unique_ptr<Mode_Chooser>> mode_choosers;
    const float saved_cost = Mode_Option::_b_Monetary_Cost;
    const float saved_mandatory_cost = Mode_Option::_b_Monetary_Cost_Mandatory;
    std::vector<Person*> people;
    std::unordered_map<const Person*, Day> days;
};
// A test of days on Sioux Falls: fails naming the network's folder when it is missing, and prints the start of the
// run's log when the test fails.
class Sioux_Falls_Day_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velmora::test::data_found(std::filesystem::path(VELMORA_SHARED_DATA) / "networks" /
                                              "sioux-falls"));
    }
    void TearDown() override
    {
        if (HasFailure()) std::cout << log.text().substr(0, 20000);
    }

    Log_Capture log;
};
} // namespace person_test
