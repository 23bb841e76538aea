#pragma once
// The harness of the person side's tests: the integrated model's components registered and a world started,
// a small network read through the real supply reader, households and persons with exactly the parts the
// person side reads, a clock that handlers called directly see, and runtime errors compared by message.
//
// The network (grid_network(3, 2, 100 m), zone 1 plus zone 2 east of x = 150):
//
//   4 --- 5 --- 6        locations: 1 home (link 1), 2 (link 7, zone 2), 3 (link 5), 4 (link 2, zone 2)
//   |     |     |        parking: facility 10 on link 1
//   1 --- 2 --- 3
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "batch_router/Component_Registry.h"
#include "batch_router/MasterType_IntegratedModel.h"
#include "common/supply_builder.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"

namespace person_test
{
using Model = MasterType_IntegratedModel;
using Person = Model::person_type;
using Household = Model::household_type;
using Planner = Model::person_planner_type;
using Scheduler = Model::person_scheduler_type;
using Generator = Model::activity_generator_type;
using Mover = Model::person_mover_type;
using Plan = Model::basic_activity_plan_type;
using PLOVAS_Plan = Model::activity_plan_type;
using At_Home_Plan = Model::at_home_activity_plan_type;
using Movement_Plan = Model::movement_plan_type;
using Router = Model::routing_type;
using Location = Model::activity_location_type;

// Runtime errors compared by their message, and the log collected while a capture lives.
struct Runtime_Errors : traffic_test::Runtime_Errors
{
    using traffic_test::Runtime_Errors::expect_error;
};
using traffic_test::Log_Capture;

class Person_Harness
{
public:
    // amend_supply adds to the small network before it is written and read; `multimodal` reads its walk,
    // bike and transit supply too.
    explicit Person_Harness(int workers = 1, int iterations = 86400,
                            const std::function<void(velmora::test::Supply_Network&)>& amend_supply = {},
                            bool multimodal = false)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        Batch_Router_Components::Register_Integrated_Model_Components();
        // Households are made by the population reading, which the batch router does not run.
        velmora::Register_Component<Household>();
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        scenario = std::make_unique<Model::scenario_type>("");
        Model::scenario = scenario.get();
        read_network(amend_supply, multimodal);
    }

    ~Person_Harness()
    {
        const std::unordered_set<const Movement_Plan*> held = trips_held_by_plans();
        for (Person* p : persons)
            velmora::Free(p);
        for (Household* h : households)
            velmora::Free(h);
        for (Router* r : routers)
            velmora::Free(r);
        for (auto& plan : plans)
            plan->destroy();
        for (Movement_Plan* m : movement_plans)
            if (held.count(m) == 0)
                Movement_Plan_Components::Implementations::Release_Movement_Plan(m);
        Model::network = nullptr;
        Model::scenario = nullptr;
        network.reset();
        std::filesystem::remove_all(folder);
        velmora::World::Instance()->Terminate_Simulation();
    }
    Person_Harness(const Person_Harness&) = delete;
    Person_Harness& operator=(const Person_Harness&) = delete;

    // Handlers called directly see this revision as the world's current one.
    static void set_clock(int iteration, int sub_iteration = 0)
    {
        velmora::World::Instance()->set_current_revision(velmora::Revision(iteration, sub_iteration));
    }

    // A household living at the network's activity location with this index.
    Household* household(std::int32_t home_index = 0)
    {
        Household* h = velmora::Allocate<Household>();
        h->home_location_index = home_index;
        h->activity_locations = &network->activity_locations;
        households.push_back(h);
        return h;
    }

    // A member of the household: planner, generator, schedule (with its current-activity copy, type -1),
    // router and a random stream seeded with `seed`.
    Person* person(Household* h, std::int32_t age, std::uint64_t seed = 1)
    {
        Person* p = velmora::Allocate<Person>();
        auto& parts = owned_parts.emplace_back(std::make_unique<Parts>());
        p->household = h;
        p->properties.age = age;
        p->member_index = static_cast<std::int32_t>(h->members.size());
        p->random_engine.seed(seed, seed, seed);
        p->planner = &parts->planner;
        p->scheduler = &parts->scheduler;
        parts->planner.person = p;
        parts->planner.activity_generator = &parts->generator;
        parts->generator.planner = &parts->planner;
        parts->scheduler.person = p;
        parts->scheduler._Current_Activity = plan<Plan>();
        p->router = velmora::Allocate<Router>();
        routers.push_back(p->router);
        h->members.push_back(p);
        persons.push_back(p);
        return p;
    }

    // A plan of the class, freed with the harness.
    template <class T> T* plan(Planner* planner = nullptr)
    {
        T* made = velmora::Allocate<T>();
        made->planner = planner;
        plans.push_back(std::make_unique<Owned_Plan<T>>(made));
        return made;
    }

    // An activity at the location of this index with every attribute but the route planned, in the person's
    // schedule and counted there. Its route step is due at `route_at`; with `load_events` the engine runs it,
    // else the test routes it itself.
    template <class T = PLOVAS_Plan>
    T* planned(Person* p, std::int32_t sequence, Activity_Components::Types::ACTIVITY_TYPES type, std::size_t where,
               float start, float duration, velmora::Revision route_at = velmora::Revision(1, 2),
               bool load_events = true)
    {
        T* a = plan<T>(p->planner);
        a->sequence_number = sequence;
        a->activity_type = type;
        a->active = true;
        a->location = location(where);
        a->mode = Vehicle_Components::Types::SOV;
        a->_Start_Time(start);
        a->_Duration(duration);
        const auto done = Activity_Components::Implementations::done_revision();
        a->location_revision = a->mode_revision = a->start_revision = a->duration_revision =
            a->involved_persons_revision = a->free_revision = done;
        a->route_revision = route_at;
        {
            velmora::ScopedLock lock(p->scheduler->container_lock);
            p->scheduler->activities.push_back(a);
        }
        ++p->scheduler->activity_count;
        if (load_events)
            a->_Schedule_Activity_Events();
        return a;
    }

    // A trip freed with the harness, unless an activity plan holds it then: the plan releases it.
    Movement_Plan* movement_plan()
    {
        auto* m = velmora::Allocate<Movement_Plan>();
        movement_plans.push_back(m);
        return m;
    }

    Location* location(std::size_t index) const { return network->activity_locations.at(index); }

    // The supply database the network was read from; removed with the harness.
    const std::filesystem::path& supply_database() const { return supply_path; }

    std::unique_ptr<Model::scenario_type> scenario;
    std::unique_ptr<Model::network_type> network;

private:
    struct Parts
    {
        Planner planner;
        Generator generator;
        Scheduler scheduler;
    };
    struct Any_Plan
    {
        virtual ~Any_Plan() = default;
        virtual void destroy() = 0;
        virtual const Movement_Plan* trip() const = 0;
    };
    template <class T> struct Owned_Plan : Any_Plan
    {
        explicit Owned_Plan(T* p) : plan(p) {}
        void destroy() override { velmora::Free(plan); }
        const Movement_Plan* trip() const override { return plan->movement_plan; }
        T* plan;
    };

    // The harness's trips that activity plans hold (its own plans, the persons' schedules, the plan a trip
    // names): each plan releases its trip when it is freed here or at the world's end.
    std::unordered_set<const Movement_Plan*> trips_held_by_plans() const
    {
        std::unordered_set<const Movement_Plan*> held;
        for (const auto& plan : plans)
            held.insert(plan->trip());
        for (const Person* p : persons)
            for (const auto* a : p->scheduler->activities)
                held.insert(a->movement_plan);
        for (const Movement_Plan* m : movement_plans)
        {
            const auto* a = static_cast<const Model::activity_plan_state_type*>(m->activity_plan);
            if (a != nullptr && a->movement_plan == m)
                held.insert(m);
        }
        return held;
    }

    void read_network(const std::function<void(velmora::test::Supply_Network&)>& amend_supply, bool multimodal)
    {
        folder = std::filesystem::temp_directory_path() / ("person_harness_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        velmora::test::Supply_Network supply = velmora::test::grid_network(3, 2, 100.0);
        supply.add_zone(2, 200, 50);
        for (auto& node : supply.nodes)
            if (node.x > 150)
                node.zone = 2;
        supply.add_location(1, 1, 1);
        supply.add_location(2, 7, 2);
        supply.add_location(3, 5, 1);
        supply.add_location(4, 2, 2);
        supply.add_parking(10, 1, 1, 5, "garage");
        if (amend_supply)
            amend_supply(supply);
        supply_path = folder / "person-Supply.sqlite";
        auto db = velmora::test::write_supply_database(supply, supply_path);
        network = std::make_unique<Model::network_type>();
        Network_Components::Implementations::Supply_Reader_Settings settings;
        settings.multimodal_routing = multimodal;
        // Charging stations are read when the supply has some.
        settings.EV_charging = !supply.charging_stations.empty();
        network->db_reader().read_network_data(db, settings);
        Model::network = network.get();
    }

    std::filesystem::path folder;
    std::filesystem::path supply_path;
    std::vector<std::unique_ptr<Parts>> owned_parts;
    std::vector<std::unique_ptr<Any_Plan>> plans;
    std::vector<Person*> persons;
    std::vector<Household*> households;
    std::vector<Router*> routers;
    std::vector<Movement_Plan*> movement_plans;
};

// A named check of a table of cases; run_cases gives each its own harness.
struct Case
{
    const char* name;
    std::function<void(Person_Harness&)> check;
};

inline void run_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Person_Harness harness;
        c.check(harness);
    }
}
} // namespace person_test
