// Trucks in an engine run on a loop of one-way links, 300 m each:
//
//   n1 ---1---> n2 ---2---> n3 ---3---> n1      location k lies on link k
//
// The test plays the component that schedules a truck's planning events: at sub-iteration 2 of the iteration
// after the truck arrives. Every event of a truck is recorded with its answer.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Allocation.h"
#include "core/World.h"
#include "routing/Routing_Implementation.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/Vehicle_Flow_Run.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"
#include "traveler_simulator/Freight_Vehicle_Chooser_Implementation.h"
#include "traveler_simulator/Freight_Vehicle_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace
{
using namespace vehicle_flow;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Scenario = Scenario_Components::Implementations::Scenario_Implementation;
using Leg = Freight_Components::Types::Shipment_Leg;
using Chooser = Fleet_Components::Implementations::Freight_Vehicle_Chooser_Implementation;
using Recorder = Demand_Components::Implementations::Demand_Implementation;
using velmora::Revision;

struct Truck_Master
{
    using movement_plan_type = Plan;
    using activity_location_type = Location;
    using link_type = Link;
    using routing_type = Routing_Components::Implementations::Routing_Implementation<Truck_Master>;
    static inline Network* network = nullptr;
    static inline Scenario* scenario = nullptr;
};
using Router = Truck_Master::routing_type;
using Truck = Vehicle_Components::Implementations::Freight_Vehicle_Implementation<Truck_Master>;

velmora::test::Supply_Network loop()
{
    velmora::test::Supply_Network supply;
    supply.add_node(1, 0, 0, 1);
    supply.add_node(2, 300, 0, 1);
    supply.add_node(3, 150, 260, 1);
    supply.add_zone(1, 150, 100);
    supply.add_one_way(1, 1, 2, {"ARTERIAL", 1, 15.0, 1800, 300.0});
    supply.add_one_way(2, 2, 3, {"ARTERIAL", 1, 15.0, 1800, 300.0});
    supply.add_one_way(3, 3, 1, {"ARTERIAL", 1, 15.0, 1800, 300.0});
    for (int k = 1; k <= 3; ++k)
        supply.add_location(k, k, 1);
    return supply;
}

// What happened to one truck.
struct Event
{
    Revision at, answer;
    Revision route; // the router's next revision after the event
    std::int32_t leg_index, freight_status, finished;
    float departure, leg_start;
    std::int32_t origin, destination; // location uuids, -1 for none
};
struct Arrival
{
    std::uint32_t iteration;
    std::vector<std::int32_t> links; // the route driven
};
struct Trace
{
    std::vector<Event> events;
    std::vector<Arrival> arrivals;
};

// Filled before a run, read by the events of its trucks.
std::map<const Truck*, Trace*> traces;

void truck_event(Truck* truck, velmora::Event_Response& response)
{
    Truck::event_controller(truck, response);
    auto uuid = [](const Location* location) { return location != nullptr ? location->uuid : -1; };
    traces.at(truck)->events.push_back(
        {velmora::World::Instance()->current_revision(), response.revision(), truck->router->next_revision(),
         truck->leg_index, truck->freight_status, truck->finished, truck->departure_time,
         truck->leg_start_time, uuid(truck->origin_location), uuid(truck->destination_location)});
}

class Freight_Vehicle : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        velmora::Register_Component<Router>();
        velmora::Register_Component<Truck>();
        velmora::Register_Component<Recorder>();
        Run_Options options;
        options.workers = 2;
        options.seconds = 600;
        run = std::make_unique<Vehicle_Flow_Run>(loop(), options);
        scenario = std::make_unique<Scenario>("");
        scenario->fuel_price = 3.0f;
        scenario->fuel_efficiency = 25.0f;
        scenario->long_distance_trip_threshold_in_miles = 50.0f;
        Truck_Master::network = &run->network();
        Truck_Master::scenario = scenario.get();
    }
    void TearDown() override
    {
        for (Plan*& plan : plans)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        run.reset();
        Truck_Master::network = nullptr;
        Truck_Master::scenario = nullptr;
        traces.clear();
        Runtime_Errors::TearDown();
    }

    // A truck with its router and plan, planning its first leg at sub-iteration 2 of `first_planning`. The
    // returned token is held by the truck until it is destroyed.
    std::shared_ptr<int> add_truck(Trace& trace, std::vector<Leg*> legs, float latest_time,
                                   int first_planning)
    {
        Truck* truck = velmora::Allocate<Truck>();
        truck->router = velmora::Allocate<Router>();
        Plan* plan = plans.emplace_back(velmora::Allocate<Plan>());
        truck->movement_plan = plan;
        truck->router->movement_plan = plan;
        truck->shipment_legs = std::move(legs);
        truck->latest_time = latest_time;
        auto token = std::make_shared<int>(0);
        truck->unload_hook = [&trace, token](Vehicle* vehicle)
        {
            auto* arrived = static_cast<Truck*>(vehicle);
            const std::uint32_t now = velmora::World::Instance()->current_revision()._iteration;
            Arrival arrival{now, {}};
            for (const auto* unit : arrived->movement_plan->trajectory)
                arrival.links.push_back(unit->link->uuid);
            trace.arrivals.push_back(arrival);
            arrived->Load_Event<Truck>(&truck_event, static_cast<int>(now) + 1, 2);
        };
        truck->Load_Event<Truck>(&truck_event, first_planning, 2);
        traces[truck] = &trace;
        cells.push_back(truck);
        return token;
    }

    std::int32_t uuid(int link) { return run->link(link, 0)->uuid; }

    // The words of a released cell read as a free cell's: nothing was written into it after its release.
    static bool released_cell(void* cell)
    {
        return velmora::Execution_Object::schedule_of(cell)->next_revision() == velmora::__revision_omega;
    }

    static Revision done() { return Revision::from_value((std::uint64_t(600) << 32) | 0xFFFFFFFFu); }

    std::unique_ptr<Vehicle_Flow_Run> run;
    std::unique_ptr<Scenario> scenario;
    std::vector<Plan*> plans;
    std::vector<void*> cells;
    Leg one_two{1, 2, 100}, two_one{2, 1, 200}, one_three{1, 3, 300};
};

// Each leg is planned at sub-iteration 2, loaded at sub-iteration 0 of the next iteration (its departure),
// routed and driven; the next is planned after the arrival. The first leg, planned at time 0, is routed from
// its departure, at iteration 1; later legs are routed in the iteration that plans them. Out of legs, the
// truck answers that it is done with its cell, and the engine releases it after the event.
TEST_F(Freight_Vehicle, DrivesItsLegsOneAfterAnotherAndIsReleasedAfterTheLast)
{
    Trace trace;
    std::shared_ptr<int> token = add_truck(trace, {&one_two, &two_one, &one_three}, 1e9f, 0);
    run->run();

    ASSERT_EQ(trace.arrivals.size(), 3u);
    const std::vector<std::vector<std::int32_t>> routes = {
        {uuid(1), uuid(2)}, {uuid(2), uuid(3), uuid(1)}, {uuid(1), uuid(2), uuid(3)}};
    const std::vector<std::int32_t> origins = {1, 2, 1}, destinations = {2, 1, 3};
    const std::vector<float> starts = {100, 200, 300};
    std::vector<Event> plannings;
    for (const Event& e : trace.events)
        if (e.at._sub_iteration == 2)
            plannings.push_back(e);
    ASSERT_EQ(plannings.size(), 4u);
    for (std::size_t leg = 0; leg < 3; ++leg)
    {
        const Event& planned = plannings[leg];
        const std::uint32_t i = planned.at._iteration;
        EXPECT_EQ(i, leg == 0 ? 0u : trace.arrivals[leg - 1].iteration + 1) << leg;
        EXPECT_EQ(planned.answer, Revision(static_cast<int>(i) + 1, 0)) << leg;
        EXPECT_EQ(planned.route, Revision(leg == 0 ? 1 : static_cast<int>(i), 3)) << leg;
        EXPECT_EQ(planned.departure, float(i + 1)) << leg;
        EXPECT_EQ(planned.leg_index, static_cast<std::int32_t>(leg) + 1) << leg;
        EXPECT_EQ(planned.freight_status, 3) << leg;
        EXPECT_EQ(planned.leg_start, starts[leg]) << leg;
        EXPECT_EQ(planned.origin, origins[leg]) << leg;
        EXPECT_EQ(planned.destination, destinations[leg]) << leg;
        EXPECT_EQ(trace.arrivals[leg].links, routes[leg]) << leg;
        EXPECT_GT(trace.arrivals[leg].iteration, i + 1) << leg;
    }
    // Loaded at sub-iteration 0 of each departure, with nothing further asked of the engine.
    std::vector<Revision> loadings;
    for (const Event& e : trace.events)
        if (e.at._sub_iteration == 0)
        {
            loadings.push_back(e.at);
            EXPECT_EQ(e.answer, done());
            EXPECT_EQ(e.freight_status, 1);
        }
    EXPECT_EQ(loadings, (std::vector<Revision>{{1, 0},
                                               {static_cast<int>(plannings[1].at._iteration) + 1, 0},
                                               {static_cast<int>(plannings[2].at._iteration) + 1, 0}}));

    const Event& last = plannings[3];
    EXPECT_EQ(last.answer, velmora::__revision_free);
    EXPECT_EQ(last.freight_status, 4);
    EXPECT_EQ(last.finished, 1);
    EXPECT_EQ(token.use_count(), 1) << "the truck was not released";
    EXPECT_TRUE(released_cell(cells[0]));
}

// A truck without legs answers its first planning event with the final answer; it is released after the
// event, and its cell is left as a free cell.
TEST_F(Freight_Vehicle, WithoutLegsItIsDoneAtItsFirstPlanningAndReleasedAfterIt)
{
    Trace trace;
    std::shared_ptr<int> token = add_truck(trace, {}, 1e9f, 7);
    run->run();

    ASSERT_EQ(trace.events.size(), 1u);
    const Event& e = trace.events[0];
    EXPECT_EQ(e.at, Revision(7, 2));
    EXPECT_EQ(e.answer, velmora::__revision_free);
    EXPECT_EQ(e.freight_status, 4);
    EXPECT_EQ(e.finished, 1);
    EXPECT_TRUE(trace.arrivals.empty());
    EXPECT_EQ(token.use_count(), 1) << "the truck was not released";
    EXPECT_TRUE(released_cell(cells[0]));
}

// Past its latest time a truck drives from its current leg's origin straight to the last leg's destination,
// with no start time, and is done at its next planning.
TEST_F(Freight_Vehicle, PastItsLatestTimeItGoesStraightToTheLastDestination)
{
    Trace trace;
    std::shared_ptr<int> token = add_truck(trace, {&one_two, &two_one, &one_three}, 5, 0);
    run->run();

    std::vector<Event> plannings;
    for (const Event& e : trace.events)
        if (e.at._sub_iteration == 2)
            plannings.push_back(e);
    ASSERT_EQ(plannings.size(), 3u);
    ASSERT_EQ(trace.arrivals.size(), 2u);
    EXPECT_EQ(trace.arrivals[0].links, (std::vector<std::int32_t>{uuid(1), uuid(2)}));
    const Event& late = plannings[1];
    EXPECT_EQ(late.origin, 2);
    EXPECT_EQ(late.destination, 3);
    EXPECT_EQ(late.leg_start, 0.0f);
    EXPECT_EQ(late.leg_index, 3);
    EXPECT_EQ(late.route, Revision(static_cast<int>(late.at._iteration), 3));
    EXPECT_EQ(trace.arrivals[1].links, (std::vector<std::int32_t>{uuid(2), uuid(3)}));
    EXPECT_EQ(plannings[2].answer, velmora::__revision_free);
    EXPECT_EQ(plannings[2].finished, 1);
    EXPECT_EQ(token.use_count(), 1) << "the truck was not released";
}

// The recorder creates its chooser empty, its generator seeded with the clock's seconds; a clock reading that
// is a multiple of 2^31 - 1 seeds it with 1, never 0.
TEST_F(Freight_Vehicle, TheRecorderCreatesAnEmptyChooserSeededFromTheClock)
{
    struct Case
    {
        std::uint64_t seconds;
        std::uint32_t seed;
    };
    for (const Case& c : {Case{0, 1}, Case{2147483647ull, 1}, Case{2ull * 2147483647ull, 1}, Case{1, 1},
                          Case{1797000000ull, 1797000000u}, Case{2147483650ull, 3}})
        EXPECT_EQ(Chooser::seed_from_clock(c.seconds), c.seed) << c.seconds;

    auto clock = []
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    auto* recorder = velmora::Allocate<Recorder>();
    velmora::h5::PathWriter writer;
    std::atomic<unsigned int> lock{0};
    const std::uint64_t before = clock();
    recorder->_Initialize({}, nullptr, writer, lock);
    const std::uint64_t after = clock();
    ASSERT_NE(recorder->freight_vehicle_chooser, nullptr);
    const Chooser& chooser = *recorder->freight_vehicle_chooser;
    EXPECT_TRUE(chooser.random_state == std::minstd_rand(Chooser::seed_from_clock(before)) ||
                chooser.random_state == std::minstd_rand(Chooser::seed_from_clock(after)));
    EXPECT_TRUE(chooser.first_distributions.empty() && chooser.second_distributions.empty() &&
                chooser.third_distributions.empty() && chooser.values.empty());
}
} // namespace
