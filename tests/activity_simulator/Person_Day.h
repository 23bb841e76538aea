#pragma once
// Persons' days in an engine run of the harness: the harness network (amended by the caller) made ready for
// traffic (routing copies for every worker, links and intersections initialised, no intersection control), the
// real road router, the persons' cars on the links, skims of set values, and the person side's rows in an
// output demand database. Activities are given with every attribute planned but the route: their route step,
// the add to the schedule, the hand-over to the mover, the trip and the arrival all run in the engine.
//
//   Person_Day day({.amend_supply = ...});
//   Household* home = day.household(0);
//   Person* worker = day.person(home, 40);
//   day.car(home);
//   day.activity(worker, WORK_ACTIVITY, 1, 8 * 3600, 8 * 3600);
//   day.at(30000, 0, [&] { ... });   // looks at the day at a revision
//   day.run();
//   day.rows("SELECT ... FROM Trip");
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activity_simulator/Parking_Chooser_Implementation.h"
#include "activity_simulator/Person_Harness.h"
#include "activity_simulator/Set_Skims.h"
#include "activity_simulator/fakes/Demand_Output.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"

namespace person_test
{
struct Day_Settings
{
    int workers = 1;
    int iterations = 86400;
    // Adds to (or changes) the harness network before it is written and read.
    std::function<void(velmora::test::Supply_Network&)> amend_supply;
    // Scenario settings of the day, given before the output database and the traffic settings take them.
    std::function<void(Model::scenario_type&)> scenario;
    // Walk, bike and transit supply read and routed: trips of multimodal modes run on it.
    bool multimodal = false;
};

class Person_Day
{
public:
    using Vehicle = Model::vehicle_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Mode_Chooser = Model::mode_chooser_type;
    using Mode_Option = Model::mode_choice_option_type;
    using Parking_Chooser = Person_Components::Implementations::Parking_Chooser_Implementation<Model>;

    explicit Person_Day(Day_Settings settings = {})
        : h(settings.workers, settings.iterations, settings.amend_supply, settings.multimodal), skims(h)
    {
        h.scenario->write_demand_to_database = true;
        h.scenario->min_return_home_activity_duration = 1800;
        h.scenario->fuel_price = 3;
        h.scenario->fuel_efficiency = 25;
        // The parking choice's defaults.
        h.scenario->n_garage_choices = 5;
        h.scenario->garage_dist_threshold_miles = 5 * 1609.344f;
        h.scenario->onstreet_parking_cost = units::currency::dollars_per_hour_t(2.5f);
        h.scenario->dump_parking_choices = true;
        h.scenario->multimodal_routing = settings.multimodal;
        if (settings.scenario)
            settings.scenario(*h.scenario);
        output = std::make_unique<Demand_Output>(h, "person_day");
        // A value of time for every mode (of time coefficient 0).
        Mode_Option::_b_Monetary_Cost = Mode_Option::_b_Monetary_Cost_Mandatory = -0.1f;
        GLOBALS::global_re.Initialize();

        // The flow's own defaults, with the scenario's switches that the cars read.
        auto& flow = Traffic_Simulator::flow_settings;
        flow = {};
        flow.simulate_parking = h.scenario->simulate_parking;
        flow.enroute_switching_enabled = h.scenario->enroute_switching_enabled;
        flow.use_tnc_system = h.scenario->use_tnc_system;
        flow.multimodal_routing = settings.multimodal;
        flow.simulation_end_time = static_cast<float>(settings.iterations);
        flow.num_simulation_intervals = settings.iterations / flow.simulation_interval_length_in_second;
        auto& network = *h.network;
        Routing_Components::Implementations::Routable_Network_Settings routing;
        routing.num_threads = static_cast<std::uint32_t>(settings.workers);
        routing.multimodal_routing = settings.multimodal;
        // Multimodal searches without the zone lower-bound tables, which this network has none of.
        if (settings.multimodal)
            routing_parameters()._multimodal_dijkstra = false;
        network._simulation_initialize(routing);
        for (auto* link : network.links)
            link->_Initialize();
        for (auto* intersection : network.intersections)
            intersection->_Initialize();
        velmora::__thread_id = static_cast<int>(velmora::World::Instance()->num_threads());
    }
    ~Person_Day()
    {
        if (::testing::Test::HasFailure())
            std::cout << log.text();
        for (auto& car : cars)
            car->movement_plan = nullptr;
        probes().clear();
        output.reset();
        Mode_Option::_b_Monetary_Cost = saved_cost;
        Mode_Option::_b_Monetary_Cost_Mandatory = saved_mandatory_cost;
        routing_parameters()._multimodal_dijkstra = saved_zone_tables;
        Traffic_Simulator::flow_settings = {};
        Routing_Components::Implementations::Routable_Network_Implementation::_clear_graph_ids();
    }
    Person_Day(const Person_Day&) = delete;
    Person_Day& operator=(const Person_Day&) = delete;

    // A household at the network's activity location with this index.
    Household* household(std::size_t home_index = 0)
    {
        Household* made = h.household(static_cast<std::int32_t>(home_index));
        made->properties.income = 50000;
        return made;
    }

    // A member at home with its person row, a mode chooser (every coefficient 0) and a parking chooser.
    Person* person(Household* household, std::int32_t age, std::uint64_t seed = 1)
    {
        Person* p = h.person(household, age, seed);
        p->current_location = household->Home_Location();
        output->add_person_rows({p});
        auto& c = choosers.emplace_back(std::make_unique<Choosers>());
        c->mode.owner = p;
        c->mode._random_engine.seed(7, 7, 7);
        for (std::int32_t key = 0; key < 40; ++key)
            c->mode._random_parameters[static_cast<Activity_Components::Types::RANDOM_MODE_PARAMETERS>(key)] = 0;
        c->parking._person = p;
        p->planner->mode_chooser = &c->mode;
        p->parking_chooser = &c->parking;
        return p;
    }

    // A car of the household, stored with its Vehicle row.
    Vehicle* car(Household* household)
    {
        Vehicle* v = cars.emplace_back(std::make_unique<Vehicle>()).get();
        v->vehicle_id = static_cast<std::int32_t>(cars.size());
        v->integrated = true;
        v->vehicle_record = std::make_shared<velmora::io::Vehicle>();
        v->vehicle_record->vehicle_id = v->vehicle_id;
        v->vehicle_record->hhold = static_cast<int>(household->home_location_index);
        {
            velmora::orm::transaction stored(*output->database);
            output->database->persist(v->vehicle_record);
            stored.commit();
        }
        household->vehicles.push_back(v);
        household->properties.number_of_vehicles = static_cast<std::int32_t>(household->vehicles.size());
        return v;
    }

    // An activity whose every attribute but the route is planned; its route step runs at sub-iteration 2 of
    // iteration `route_at`, and it is added to the schedule as its member's place in the household says.
    Plan* activity(Person* p, Activity_Components::Types::ACTIVITY_TYPES type, std::size_t location, float start,
                   float duration, Mode mode = Vehicle_Components::Types::SOV, velmora::Time_Step route_at = 1)
    {
        auto* scheduler = p->scheduler;
        Plan* a = velmora::Allocate<Plan>();
        a->planner = p->planner;
        a->sequence_number = scheduler->activity_count + 1;
        a->activity_type = type;
        a->location = h.location(location);
        a->mode = mode;
        a->_Start_Time(start);
        a->_Duration(duration);
        a->first_duration = duration;
        const auto done = Activity_Components::Implementations::done_revision();
        a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
            a->involved_persons_revision = a->free_revision = done;
        a->route_revision = velmora::Revision(static_cast<int>(route_at), 2);
        a->_Schedule_Activity_Events();
        {
            velmora::ScopedLock lock(scheduler->container_lock);
            scheduler->activities.push_back(a);
        }
        ++scheduler->activity_count;
        return a;
    }

    // Runs `look` at the revision, in an event of a person of no activity (a household of its own).
    void at(velmora::Time_Step iteration, std::uint32_t sub_iteration, std::function<void()> look)
    {
        if (probe_household == nullptr)
            probe_household = h.household(0);
        Person* probe = h.person(probe_household, 30);
        probes()[probe] = std::move(look);
        probe->Load_Event<Person>(&run_probe, static_cast<int>(iteration), static_cast<int>(sub_iteration));
    }

    // Runs the world to its end, then writes every buffered row.
    void run()
    {
        velmora::World::Instance()->Start_Turning();
        output->drain();
    }

    std::vector<std::string> rows(const std::string& sql) { return output->rows(sql); }

    // The link of the network with this database id and direction.
    Model::link_type* link(std::int32_t dbid, std::int32_t direction = 0) const
    {
        for (auto* l : h.network->links)
            if (l->dbid == dbid && l->direction == direction)
                return l;
        return nullptr;
    }

    Person_Harness h;
    Log_Capture log;
    Set_Skims skims;
    std::unique_ptr<Demand_Output> output;
    std::vector<std::unique_ptr<Vehicle>> cars;

private:
    static std::map<const Person*, std::function<void()>>& probes()
    {
        static std::map<const Person*, std::function<void()>> looks;
        return looks;
    }
    static void run_probe(Person* self, velmora::Event_Response& response)
    {
        probes().at(self)();
        response.set(Activity_Components::Implementations::done_revision());
    }

    static velmora::Routing_Model_Parameters& routing_parameters()
    {
        return Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters;
    }

    struct Choosers
    {
        Mode_Chooser mode;
        Parking_Chooser parking;
    };
    std::vector<std::unique_ptr<Choosers>> choosers;
    Household* probe_household = nullptr;
    const float saved_cost = Mode_Option::_b_Monetary_Cost;
    const float saved_mandatory_cost = Mode_Option::_b_Monetary_Cost_Mandatory;
    const bool saved_zone_tables = routing_parameters()._multimodal_dijkstra;
};
} // namespace person_test
