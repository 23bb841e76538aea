// Route windows: the road searches of the route events between two writes into the routing copies are done
// ahead on every worker, and each event takes its own at its moment. A write at a moment the windows do not
// expect makes the later events of its window search again; the routes are those of searches at the events' own
// moments in every case. Each test runs in its own process (the world is a process singleton).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "routing/Route_Windows.h"
#include "routing/router_test_support.h"

using namespace router_test;
using namespace Vehicle_Components::Types;
using Windows = Routing_Components::Implementations::Route_Windows<Router>;
using Prepared = Routing_Components::Implementations::Prepared_Road_Search;

namespace
{
// Writes a travel time for link 1 (direction 0) into every copy at the revisions given, as the links do.
struct Copy_Writer
    : velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Copy_Writer, velmora::NULLTYPE>,
                                 velmora::Execution_Object>
{
    struct Write
    {
        velmora::Revision at;
        float travel_time;
    };
    static inline std::vector<Write> writes;
    static inline std::size_t done = 0;
    static inline Network* network = nullptr;

    static void Write_Event(Copy_Writer*, velmora::Event_Response& response)
    {
        for (auto* copy : network->routable_networks)
            copy->_update_edge_turn_cost(2, 0, writes[done].travel_time, 0.0f, 0.0f, 0.0f, 0.0f);
        ++done;
        response.set(done < writes.size() ? writes[done].at
                                          : velmora::Revision(int(velmora::World::Instance()->num_iterations()), 0));
    }
};

const bool registered = []
{
    Windows::Register_Components();
    velmora::Register_Component<Copy_Writer>();
    return true;
}();

class Route_Windows_Fixture : public Router_Test
{
protected:
    void TearDown() override
    {
        Windows::Reset();
        for (Plan* p : plans)
            Movement_Plan_Components::Implementations::Release_Movement_Plan(p);
        Router_Test::TearDown();
    }

    // A trip from link 3 (direction 1, into n0) to link 4 (direction 1, out of n2) whose route event is at the
    // iteration: through links 1 and 2 (10 s each) or along link 6 (50 s) from n0 to n2.
    void add_trip(std::uint32_t iteration, float departure, bool windowed)
    {
        Router* router = router_between(link(3, 1), link(4, 1), SOV, departure);
        router->Load_Event<Router>(&Router::Compute_Route_Condition, int(iteration), 3);
        if (windowed)
            Windows::Add(router, iteration);
        trips.push_back({iteration, plan});
        plans.push_back(plan);
        plan = nullptr;
    }

    struct Trip
    {
        std::uint32_t iteration;
        Plan* plan;
    };
    std::vector<Trip> trips;
    std::vector<Plan*> plans;
};

class Route_Windows_Test : public Route_Windows_Fixture, public testing::WithParamInterface<int>
{
};

// Window starts come every 60 iterations from 59, as the links' writes do; a window reaches as many starts ahead
// as the copies stayed unwritten behind it: (59, 119], (119, 179], (179, 239], (239, 299], (299, 419],
// (419, 479], (479, 599], ... Writes into the copies: at 90 (sub-iteration 10, mid-window: link 1 becomes slow),
// 179 (sub-iteration 46, at a start: fast again), 359 (at a start inside the window (299, 419]: slow) and 500
// (mid-window in (479, 599]: fast). The routes follow the copies at each event's moment, with the time-dependent
// search on, whatever the worker count. The events after a mid-window write search again up to the next start,
// (90, 119] and (500, 539]; a write seen at a start has the window's later events searched ahead again,
// (359, 419] and (539, 599]; every other event takes its search done ahead.
TEST_P(Route_Windows_Test, RoutesFollowTheWritesIntoTheCopiesAndAWriteMidWindowSplitsIt)
{
    const int workers = GetParam();
    add_road(6, 0, 2, 50.0f);
    start(workers, 720);
    scenario->time_dependent_routing = true;
    scenario->batch_router_use_link_for_od = true;
    Copy_Writer::network = &network;
    Copy_Writer::done = 0;
    Copy_Writer::writes = {{velmora::Revision(90, 10), 100.0f},
                           {velmora::Revision(179, 46), 10.0f},
                           {velmora::Revision(359, 46), 100.0f},
                           {velmora::Revision(500, 10), 10.0f}};
    velmora::Allocate<Copy_Writer>()->Load_Event<Copy_Writer>(&Copy_Writer::Write_Event, 90, 10);
    for (std::uint32_t i = 1; i < 720; i += 2)
        add_trip(i, float(i), true);
    Routing_Components::Implementations::Route_Window_Settings settings;
    settings.phase = 59;
    settings.period = 60;
    Windows::Start(settings);

    velmora::World::Instance()->Start_Turning();

    const auto within = [](std::uint32_t i, std::uint32_t after, std::uint32_t up_to) {
        return i > after && i <= up_to;
    };
    std::uint64_t searched_again = 0;
    std::uint64_t done_ahead_twice = 0;
    for (const Trip& trip : trips)
    {
        SCOPED_TRACE(trip.iteration);
        ASSERT_TRUE(trip.plan->routed);
        const bool slow = within(trip.iteration, 90, 179) || within(trip.iteration, 359, 500);
        EXPECT_FLOAT_EQ(trip.plan->routed_travel_time, slow ? 30.0f + 50.0f : 30.0f + 10.0f + 10.0f);
        std::vector<std::int32_t> ids;
        for (const auto* unit : trip.plan->trajectory)
            ids.push_back(unit->link->uuid);
        EXPECT_EQ(ids, slow ? (std::vector<std::int32_t>{7, 12, 9}) : (std::vector<std::int32_t>{7, 2, 4, 9}));
        searched_again += within(trip.iteration, 90, 119) || within(trip.iteration, 500, 539);
        done_ahead_twice += within(trip.iteration, 359, 419) || within(trip.iteration, 539, 599);
    }
    EXPECT_EQ(Windows::searched_ahead(), trips.size() + done_ahead_twice);
    EXPECT_EQ(Prepared::refused_written.load(), searched_again);
    EXPECT_EQ(Prepared::refused_inputs.load(), 0u);
    EXPECT_EQ(Windows::dropped(), done_ahead_twice);
    EXPECT_EQ(Prepared::taken.load(), trips.size() - searched_again);
}

INSTANTIATE_TEST_SUITE_P(Workers, Route_Windows_Test, testing::Values(1, 2, 4));

// A write known before the run (a network event's switch at 330 reaches the copies at the start 359) ends the
// window there, so no search done ahead is lost, and the windows after it stay as long as before it:
// (0, 59], (59, 119], (119, 239], (239, 359], (359, 719]. Unannounced, the same write is seen inside the window
// (239, 479]: its routes after 359 are searched again and the windows start short again: (359, 419],
// (419, 479], (479, 599], (599, 719]. The routes are the same either way.
class Expected_Write_Test : public Route_Windows_Fixture, public testing::WithParamInterface<bool>
{
};

TEST_P(Expected_Write_Test, EndsTheWindowAndLeavesTheNextOnesLong)
{
    const bool announced = GetParam();
    add_road(6, 0, 2, 50.0f);
    start(2, 720);
    scenario->time_dependent_routing = true;
    scenario->batch_router_use_link_for_od = true;
    Copy_Writer::network = &network;
    Copy_Writer::done = 0;
    Copy_Writer::writes = {{velmora::Revision(359, 46), 100.0f}};
    velmora::Allocate<Copy_Writer>()->Load_Event<Copy_Writer>(&Copy_Writer::Write_Event, 359, 46);
    for (std::uint32_t i = 1; i < 720; i += 2)
        add_trip(i, float(i), true);
    if (announced)
        Windows::Expect_Write(330);
    Windows::Start(Routing_Components::Implementations::Route_Window_Settings{});

    velmora::World::Instance()->Start_Turning();

    for (const Trip& trip : trips)
    {
        SCOPED_TRACE(trip.iteration);
        ASSERT_TRUE(trip.plan->routed);
        EXPECT_FLOAT_EQ(trip.plan->routed_travel_time, trip.iteration > 359 ? 30.0f + 50.0f : 30.0f + 20.0f);
    }
    const std::uint64_t searched_again = announced ? 0 : 60;
    EXPECT_EQ(Windows::windows(), announced ? 5u : 8u);
    EXPECT_EQ(Windows::dropped(), searched_again);
    EXPECT_EQ(Windows::searched_ahead(), trips.size() + searched_again);
    EXPECT_EQ(Prepared::taken.load(), trips.size());
}

INSTANTIATE_TEST_SUITE_P(Announced, Expected_Write_Test, testing::Bool());

// What a route event reads besides the copies decides too: a search done ahead whose inputs differ at the
// event's moment (here a vehicle that has since waited on the origin link, and a departure time changed) is
// not taken; nor is one done for another kind of search. The trajectory units made with it are taken with it,
// unless a network event has reset a link's features (its free-flow time) since; the router then still names
// the search only when the plan holds its units.
TEST_F(Router_Test, SearchDoneAheadIsTakenOnlyForTheSameInputs)
{
    start(1, 10);
    scenario->batch_router_use_link_for_od = true;
    struct Case
    {
        const char* name;
        bool wait_on_origin;
        float departure_shift;
        bool force_static;
        bool features_reset;
        bool taken;
        bool units_taken;
    };
    const Case cases[] = {
        {"same inputs", false, 0.0f, false, false, true, true},
        {"a vehicle waits on the origin link", true, 0.0f, false, false, false, false},
        {"another departure time", false, 1.0f, false, false, false, false},
        {"the static search in place of the time-dependent one", false, 0.0f, true, false, false, false},
        {"a link's features reset since", false, 0.0f, false, true, true, false},
    };
    scenario->time_dependent_routing = true;
    Plan waiting_plan;
    waiting_plan.departure_time = 0.0f;
    Vehicle_Components::Implementations::Vehicle_Implementation waiting;
    waiting.movement_plan = &waiting_plan;
    network.interval_start = 60.0f;
    // The main thread searches as worker 0 would, on that worker's copy.
    const int main_thread = velmora::__thread_id;
    velmora::__thread_id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepared slot;
        Router* router = router_between(link(1, 0), link(2, 0), SOV, 100.0f);
        ASSERT_TRUE(router->_Prepare_Route(slot, 0));
        router->prepared_search = &slot;
        // The slot answers as a search would, but forged answers show which ones the event used.
        slot.travel_time = 1234.0f;
        ASSERT_FALSE(slot.units.empty());
        slot.units.back()->estimated_link_accepting_time = 4321.0f;
        if (c.features_reset)
            Link::feature_changes.fetch_add(1);
        if (c.wait_on_origin)
            link(1, 0)->link_origin_vehicle_queue.push_back(&waiting);
        router->departure_time += c.departure_shift;
        router->force_static_routing = c.force_static;
        const std::uint64_t taken = Prepared::taken.load();
        router->_Compute_Route();
        link(1, 0)->link_origin_vehicle_queue.clear();
        EXPECT_EQ(Prepared::taken.load() - taken, c.taken ? 1u : 0u);
        EXPECT_EQ(plan->routed_travel_time == 1234.0f, c.taken);
        ASSERT_FALSE(plan->trajectory.empty());
        EXPECT_EQ(plan->trajectory.back()->estimated_link_accepting_time == 4321.0f, c.units_taken);
        EXPECT_EQ(slot.units.empty(), c.units_taken);
        EXPECT_EQ(router->prepared_search, c.units_taken ? &slot : nullptr);
        EXPECT_EQ(slot.units_taken, c.units_taken);
        slot.release_units();
        Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
        plan = nullptr;
    }
    velmora::__thread_id = main_thread;
}
} // namespace
