// Network events: the weather and accident adjustments of a link, the reading of the Network_Event tables,
// the events' switching in a run, and the routing copies during a snow event.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/supply_builder.h"
#include "core/World.h"
#include "io/Database.h"
#include "routing/Graph_Pool_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/intersections/Intersection_Agents.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"

namespace
{
using namespace Network_Event_Components::Implementations;
using Network_Event_Components::Types::Weather_Type_Keys;
using Link = Link_Components::Implementations::Link_Implementation;
using Network = Network_Components::Implementations::Network_Implementation;
using Traffic_Simulator::flow_settings;
using velmora::Revision;

// Sets every weather measure to the one value, so whichever measure the type selects reads it; the
// cases below expect the row to follow the type alone.
void set_weather(Weather_Network_Event& event, Weather_Type_Keys type, float value)
{
    event.weather_type = type;
    event.precipitation = event.snow_depth = event.temperature = event.wind_speed = event.visibility = value;
}

// Checks the weather row chosen for each type on both sides of its band edges, then checks the
// shape of the accident capacity table.
TEST(Link_Events, WeatherRowsCoverEveryBandInOrder)
{
    using namespace Network_Event_Components::Types;
    struct Case
    {
        Weather_Type_Keys type;
        float value;
        int row;
    };
    // Each band edge is tried on both sides: rain 0.25 stays in row 3 while 0.26 moves to row 4,
    // and temperature 50 gives row 0 while 49 gives row 10. Weather_Type_Keys(7) is a key past the
    // named types and is expected to fall to row 0, as clear dry pavement does.
    const Case cases[] = {
        {CLEAR_DRY_PAVEMENT, 0, 0}, {CLEAR_WET_PAVEMENT, 0, 1}, {Weather_Type_Keys(7), 0, 0},
        // 0.1 held in single precision exceeds 0.1.
        {RAIN, 0.09f, 2}, {RAIN, 0.1f, 3}, {RAIN, 0.25f, 3}, {RAIN, 0.26f, 4},
        {SNOW, 0.04f, 5}, {SNOW, 0.05f, 6}, {SNOW, 0.5f, 7}, {SNOW, 1.0f, 8}, {SNOW, 1.01f, 9},
        {TEMPERATURE, 50, 0}, {TEMPERATURE, 49, 10}, {TEMPERATURE, 34, 10}, {TEMPERATURE, 33, 11},
        {TEMPERATURE, -4, 11}, {TEMPERATURE, -5, 12},
        {WIND, 9.9f, 13}, {WIND, 10, 14}, {WIND, 20, 14}, {WIND, 21, 15},
        {VISIBILITY, 1, 16}, {VISIBILITY, 0.5f, 17}, {VISIBILITY, 0.49f, 18},
    };
    for (const Case& c : cases)
    {
        // A fresh event per case, so no measure from an earlier case can reach the row of the
        // next.
        Weather_Network_Event event;
        set_weather(event, c.type, c.value);
        // The streamed type and value name the failing case in the test output.
        EXPECT_EQ(Link::_weather_adjustment_row(event), c.row) << c.type << " " << c.value;
    }
    // The table is monotonic in the lanes closed (falling) and the link's lanes (rising).
    const auto& table = Link::link_capacity_adjustment_factors_for_accident;
    // Rows run over every entry of the table but columns only from 0 to 3, so each row is read as
    // having at least four columns.
    for (std::size_t lanes = 0; lanes < table.size(); ++lanes)
        for (std::size_t closed = 0; closed < 4; ++closed)
        {
            // The first column has no column to its left to compare with.
            if (closed > 0)
            {
                EXPECT_LE(table[lanes][closed], table[lanes][closed - 1]);
            }
            // The first row has no row above it to compare with.
            if (lanes > 0)
            {
                EXPECT_GE(table[lanes][closed], table[lanes - 1][closed]);
            }
        }
}

// A link read with 60.4 mph and 1800 veh/h/lane, 1000 m long.
void read_link(Link& link, int lanes)
{
    // Sets the traffic parameters first; free_flow_speed, which the last line reads, is not
    // assigned anywhere else in this function.
    link._set_traffic_parameters(0.5f, 0.1f, 27.0f);
    // Current and initial lanes are both set, because the tests expect the link to return to its
    // initial lanes once an event ends.
    link.num_lanes = link.initial_num_lanes = lanes;
    link.length = 1000;
    link.speed_limit = link.initial_speed_limit = 55;
    // All four factors start at 1, so no event's scaling is in force when a test begins.
    link.weather_capacity_factor = link.weather_free_flow_speed_factor = 1;
    link.accident_capacity_factor = link.accident_free_flow_speed_factor = 1;
    // Free-flow travel time is the length divided by the speed scaled by 1397/3125, rounded to the
    // nearest whole number; the tests compare it before and after events.
    link.free_flow_travel_time = std::nearbyint(link.length / (link.free_flow_speed * 1397.0f / 3125.0f));
}

// An accident closes lanes and scales capacity at the link's next handling of events; a second
// notice of the same accident changes nothing, and its end restores the lanes and clears the
// event.
TEST(Link_Events, AccidentsCloseLanesAndTheirEndRestoresThem)
{
    struct Case
    {
        int lanes;
        int closed;
        int lanes_left;
        float factor;
    };
    // Closing more lanes than the link has still leaves one lane (2 lanes, 5 closed: 1 lane at
    // 0.01), and closing none keeps the lanes but still lowers capacity (1 lane: 0.79, 10 lanes:
    // 0.93). Ten lanes with three closed leave 7 at 0.41.
    const Case cases[] = {{3, 2, 1, 0.16f}, {4, 4, 1, 0.01f}, {2, 5, 1, 0.01f}, {1, 0, 1, 0.79f},
                          {10, 0, 10, 0.93f}, {10, 1, 9, 0.78f}, {10, 3, 7, 0.41f}};
    for (const Case& c : cases)
    {
        Link link;
        read_link(link, c.lanes);
        // Taken before the event, so the capacity afterwards can be checked as the factor times
        // this rate.
        const float rate = link.initial_maximum_flow_rate;
        const float time = link.free_flow_travel_time;
        Accident_Network_Event accident;
        accident.lanes_closed = c.closed;
        accident.active = true;
        // The notification only records the event on the link; _handle_events applies it, as the
        // weather test shows through the pending flag.
        Link::Accident_Event_Notification(&link, &accident);
        link._handle_events();
        EXPECT_EQ(link.num_lanes, c.lanes_left) << c.lanes << " " << c.closed;
        EXPECT_EQ(link.accident_capacity_factor, c.factor) << c.lanes << " " << c.closed;
        EXPECT_FLOAT_EQ(link.maximum_flow_rate, c.factor * rate);
        // An accident changes capacity and lanes but not the free-flow travel time.
        EXPECT_EQ(link.free_flow_travel_time, time);
        // Notified again while on (a second accident replaces the first): the lanes are not closed twice.
        Link::Accident_Event_Notification(&link, &accident);
        link._handle_events();
        EXPECT_EQ(link.num_lanes, c.lanes_left);
        // Switching the same event off and notifying again ends it: initial lanes come back, the
        // factor returns to 1, and both the pointer and the pending flag are cleared.
        accident.active = false;
        Link::Accident_Event_Notification(&link, &accident);
        link._handle_events();
        EXPECT_EQ(link.num_lanes, c.lanes);
        EXPECT_EQ(link.accident_capacity_factor, 1.0f);
        EXPECT_EQ(link.accident_event, nullptr);
        EXPECT_FALSE(link.accident_event_pending);
    }
}

// A weather event scales the link's own free-flow speed and capacity at its next handling of
// events, and its end restores the exact values read.
TEST(Link_Events, WeatherScalesTheLinksOwnSpeedAndItsEndRestoresIt)
{
    Link link;
    read_link(link, 2);
    const float speed = link.free_flow_speed;
    const float time = link.free_flow_travel_time;
    const float rate = link.maximum_flow_rate;
    Weather_Network_Event rain;
    set_weather(rain, Network_Event_Components::Types::RAIN, 0.1f);
    rain.active = true;
    // The notification marks the link pending and stores nothing else that the checks below see
    // changing before _handle_events.
    Link::Weather_Event_Notification(&link, &rain);
    EXPECT_TRUE(link.weather_event_pending);
    EXPECT_EQ(link.maximum_flow_rate, rate); // applied at the link's next interval only
    link._handle_events();
    // Row 3, the 60 to 65 mph column.
    EXPECT_EQ(link.weather_capacity_factor, 0.93f);
    EXPECT_EQ(link.weather_free_flow_speed_factor, 0.94f);
    // Speed drops by the row's speed factor, so the travel time, derived from speed, grows.
    EXPECT_FLOAT_EQ(link.free_flow_speed, 0.94f * speed);
    EXPECT_GT(link.free_flow_travel_time, time);
    EXPECT_EQ(link.weather_event, &rain);
    // The exact equality checks after the end require the restore to give back the original floats
    // bit for bit, not values within rounding of them.
    rain.active = false;
    Link::Weather_Event_Notification(&link, &rain);
    link._handle_events();
    EXPECT_EQ(link.free_flow_speed, speed);
    EXPECT_EQ(link.free_flow_travel_time, time);
    EXPECT_EQ(link.maximum_flow_rate, rate);
    EXPECT_EQ(link.weather_event, nullptr);
}

// Two events of one kind switching at once on other threads: the link keeps one of them, whole.
TEST(Link_Events, ConcurrentNotificationsLeaveOneEvent)
{
    Link link;
    read_link(link, 3);
    Weather_Network_Event a, b;
    set_weather(a, Network_Event_Components::Types::SNOW, 2.0f);
    set_weather(b, Network_Event_Components::Types::WIND, 30.0f);
    a.active = b.active = true;
    // Two hundred rounds give the two threads many chances to interleave; the pending flag is
    // cleared each round so every round proves a notification set it again.
    for (int round = 0; round < 200; ++round)
    {
        link.weather_event_pending = false;
        std::thread first([&] { Link::Weather_Event_Notification(&link, &a); });
        std::thread second([&] { Link::Weather_Event_Notification(&link, &b); });
        first.join();
        second.join();
        // The link must hold exactly one of the two whole pointers, never a mix or null.
        ASSERT_TRUE(link.weather_event == &a || link.weather_event == &b);
        ASSERT_TRUE(link.weather_event_pending);
    }
    // Whichever event won is applied: snow at 2.0 lies past 1.01 in row 9 with capacity factor
    // 0.20, and wind at 30 lies past 21 in row 15 with 0.98.
    link._handle_events();
    EXPECT_EQ(link.weather_capacity_factor, link.weather_event == &a ? 0.20f : 0.98f);
}

// ---- reading and running events on the builder's 3 x 3 grid (3 lanes, 27 m/s) ----

struct Event_Row
{
    // The event's id, shared by its rows in all three tables.
    int id;
    // Written as Event_Instance.event; the reader matches it exactly, so "weather" is rejected
    // where "Weather" is read.
    std::string word;
    // Start and end in seconds; an end of 0 keeps the event on to the end of the run, and an end
    // equal to the start never schedules it.
    int start;
    int end;
    // Each pair becomes one Event_Variable row; a key may repeat, and the last value read wins.
    std::vector<std::pair<std::string, std::string>> variables;
    // Each id becomes one Affected_Link row; -1 means every link only when it comes first.
    std::vector<int> links;
};

// Builds the grid supply file and an empty events file per test, writes event rows into that file,
// and runs a world that reads both, with probe checks at chosen revisions.
class Network_Events : public traffic_test::Runtime_Errors
{
public:
    // One check to run at the revision given as (iteration, sub-iteration).
    struct Probe_Step
    {
        Revision at;
        std::function<void()> check;
    };

protected:
    // Registers the agents and event components, writes the 3 x 3 grid of 200 m links with three
    // locations into a supply file, and creates the events file with its tables left empty.
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        Traffic_Simulator::register_traffic_agents();
        register_network_event_components();
        Turn_Movement_Components::Types::configure_conflicting_matrix(false, true);
        // The process id in the prefix keeps files of test processes running at the same time
        // apart.
        prefix = (std::filesystem::temp_directory_path() / ("network_events_" + std::to_string(::getpid()))).string();
        auto supply = velmora::test::grid_network(3, 3, 200.0, velmora::test::Road{"ARTERIAL", 3, 27.0, 5400});
        supply.add_location(1, 1, 1);
        supply.add_location(2, 7, 1);
        supply.add_location(3, 12, 1);
        db = velmora::test::write_supply_database(supply, velmora::io::make_name(prefix, "Supply"));
        events_path = velmora::io::make_name(prefix, "Network_Event");
        velmora::io::create_sqlite_database(events_path, "Network_Event");
    }
    // The callback maps are static and keyed by component id, so they are cleared to keep one
    // test's subscriptions from reaching the next; flow_settings is global and is reset for the
    // same reason.
    void TearDown() override
    {
        Weather_Network_Event::_callbacks_by_component_id.clear();
        Accident_Network_Event::_callbacks_by_component_id.clear();
        db.reset();
        std::filesystem::remove(velmora::io::make_name(prefix, "Supply"));
        std::filesystem::remove(events_path);
        flow_settings = {};
        Runtime_Errors::TearDown();
    }

    // Writes each row as one Event_Instance row plus its Event_Variable and Affected_Link rows,
    // always with expired set to 0 and a note of "note <id>", which the reader test expects back
    // as notes.
    void write_events(const std::vector<Event_Row>& rows)
    {
        auto events = velmora::io::open_sqlite_database_single(events_path);
        // Counters shared across all rows keep the ids of the variable and link tables unique
        // within each table.
        int variable = 0, affected = 0;
        for (const Event_Row& row : rows)
        {
            events->execute("INSERT INTO Event_Instance (id, event, expired, start_time, end_time, note) VALUES (" +
                            std::to_string(row.id) + ",'" + row.word + "',0," + std::to_string(row.start) + "," +
                            std::to_string(row.end) + ",'note " + std::to_string(row.id) + "')");
            for (const auto& [key, value] : row.variables)
                events->execute("INSERT INTO Event_Variable (id, event, key, value) VALUES (" +
                                std::to_string(++variable) + "," + std::to_string(row.id) + ",'" + key + "','" +
                                value + "')");
            for (int link : row.links)
                events->execute("INSERT INTO Affected_Link (id, link, event) VALUES (" + std::to_string(++affected) +
                                "," + std::to_string(link) + "," + std::to_string(row.id) + ")");
        }
    }

    // Reads the network and the events in a world of the given workers and iterations (6 s intervals, 60 s
    // assignment intervals), runs it when asked and calls the probe's steps at their revisions.
    void run(int workers, int iterations, float reduction, const std::vector<Probe_Step>& steps,
             const std::function<void(Network&, Network_Event_Manager_Implementation&)>& after_reading = {},
             bool turn = true);

    // The events file of the one row stops the reading with the message.
    void expect_reading_error(const Event_Row& row, const std::string& message)
    {
        // Recreates the events file so it holds this one row only.
        std::filesystem::remove(events_path);
        velmora::io::create_sqlite_database(events_path, "Network_Event");
        write_events({row});
        // Reading only: the world is not turned, so the error must come from reading the network
        // or the events.
        expect_error([&] { run(1, 300, 1.0f, {}, {}, false); }, message);
        // The error leaves the network and the world standing, so both are torn down for the next
        // case to initialise again.
        network.reset();
        velmora::World::Instance()->Terminate_Simulation();
    }

    std::string prefix;
    std::string events_path;
    velmora::io::db_handle db;
    // Owns the network, which in turn owns the event manager that manager points to.
    std::unique_ptr<Network> network;
    // Set by run and left pointing at the manager after network.reset(), so it is only read during
    // a run.
    Network_Event_Manager_Implementation* manager = nullptr;
};

// A test agent that runs checks at given revisions.
class Probe : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Probe, velmora::NULLTYPE>,
                                                velmora::Execution_Object>
{
public:
    // Runs the current step's check, then reschedules at the next step's revision, or at iteration
    // num_iterations, sub-iteration 0, once every step has run. It needs at least one step left,
    // which run ensures by loading the first event only when steps is not empty.
    static void Conditional(Probe* self, velmora::Event_Response& response)
    {
        self->steps->at(self->next++).check();
        const Revision next = self->next < self->steps->size()
                                  ? self->steps->at(self->next).at
                                  : Revision(int(velmora::World::Instance()->num_iterations()), 0);
        response.set(next);
    }
    // Points at the caller's vector, which must outlive the run.
    const std::vector<Network_Events::Probe_Step>* steps = nullptr;
    // Index of the next step to run; run compares it with the step count to prove every check ran.
    std::size_t next = 0;
};

// The order matters: the network is read and its intersections initialised before routing; the
// event manager is built from the files under prefix and shown to after_reading before the links
// initialise and subscribe, so that hook sees the events as read with none switched on.
void Network_Events::run(int workers, int iterations, float reduction, const std::vector<Probe_Step>& steps,
                         const std::function<void(Network&, Network_Event_Manager_Implementation&)>& after_reading,
                         bool turn)
{
    velmora::Register_Component<Probe>();
    flow_settings = {};
    // The run's comment gives 6 s intervals, so 300 iterations make 50 intervals and an end time
    // of 300 s.
    flow_settings.num_simulation_intervals = iterations / flow_settings.simulation_interval_length_in_second;
    flow_settings.simulation_end_time = float(flow_settings.num_simulation_intervals * 6);
    auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
    velmora::World::Instance()->Initialize_Simulation(configuration);
    network = std::make_unique<Network>();
    network->db_reader().read_network_data(db, Network_Components::Implementations::Supply_Reader_Settings{});
    for (auto* intersection : network->intersections) intersection->_Initialize();
    Routing_Components::Implementations::Routable_Network_Settings routing;
    // One routing copy per worker; the routing test checks the copy count against the worker
    // count.
    routing.num_threads = static_cast<std::uint32_t>(workers);
    network->_simulation_initialize(routing);
    // The reduction is passed to the manager; the switching test's 0.5 moves an accident's end
    // from 7200 to 3600 while leaving the weather times as read.
    manager = create_network_event_manager(*network, prefix, reduction);
    if (after_reading) after_reading(*network, *manager);
    for (Link* link : network->links) link->_Initialize();
    subscribe_links_to_network_events();
    // With turn false the run stops after reading; the reading tests use that.
    if (turn)
    {
        auto* probe = velmora::Allocate<Probe>();
        probe->steps = &steps;
        if (!steps.empty()) probe->Load_Event<Probe>(&Probe::Conditional, int(steps[0].at._iteration), int(steps[0].at._sub_iteration));
        // Runs the whole simulation; afterwards every step must have run and the network must
        // report the run finished.
        velmora::World::Instance()->Start_Turning();
        EXPECT_TRUE(network->run_finished);
        EXPECT_EQ(probe->next, steps.size()) << "not every check ran";
    }
    // The network goes before the world's termination.
    network.reset();
    velmora::World::Instance()->Terminate_Simulation();
}

// Returns the manager's events of kind T in the order it stored them, which the tests take as row
// order, or an empty vector when the kind is absent. The cast relies on each component id's list
// holding only events of that kind.
template <typename T>
std::vector<T*> events_of(const Network_Event_Manager_Implementation& manager)
{
    std::vector<T*> events;
    const auto found = manager._events_by_component_id.find(T::component_id);
    if (found != manager._events_by_component_id.end())
        for (auto* event : found->second) events.push_back(static_cast<T*>(event));
    return events;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Searching again one character past each hit counts overlapping matches too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Reads one event of each kind with odd inputs: a -1 link followed by another link, a key given
// twice, a number followed by a word, an end of 0, an end equal to the start, a leading space, an
// unknown key, and an event with no rows at all.
TEST_F(Network_Events, ReaderBuildsEachKindFromItsRows)
{
    write_events({
        {1, "Weather", 3600, 7200, {{"type", "rain"}, {"precipm", "0.1"}, {"county", "Cook"}}, {-1, 3}},
        {3, "Accident", 100, 0, {{"lanes", "3"}, {"lanes_closed", "2 lanes"}, {"severity", "1"}, {"lanes", "4"}}, {2}},
        {4, "Congestion", 100, 100, {}, {12}},
        {5, "Lane Closure", 100, 200, {{"lanes_closed", " 1"}, {"other", "x"}}, {}},
        {6, "Weather", 100, 200, {}, {}},
    });
    traffic_test::Log_Capture log;
    run(1, 7300, 1.0f, {}, [&](Network& network, Network_Event_Manager_Implementation& events) {
        // The count of events read is logged once.
        EXPECT_EQ(occurrences(log.text(), "5 events read from database."), 1u);
        // Link -1 first: every link, no "INITIALIZE" line; events 3 and 4 give one each.
        EXPECT_EQ(occurrences(log.text(), "INITIALIZE NETWORK EVENT:"), 2u);
        // Four kinds present: weather, accident, congestion and lane closure.
        EXPECT_EQ(events._events_by_component_id.size(), 4u);

        const auto weathers = events_of<Weather_Network_Event>(events);
        ASSERT_EQ(weathers.size(), 2u);
        const auto* rain = weathers[0];
        // A -1 first row gives every link, and link 3 after it adds nothing beyond them.
        EXPECT_EQ(rain->affected_links, network.links);
        std::size_t on_links = 0;
        // The affected locations are exactly the locations on all links, and the grid puts at
        // least three of them there.
        for (const Link* link : network.links) on_links += link->activity_locations.size();
        EXPECT_EQ(rain->affected_locations.size(), on_links);
        EXPECT_GE(on_links, 3u);
        EXPECT_TRUE(rain->unaffected_locations.empty());
        ASSERT_EQ(rain->affected_zones.size(), 1u);
        EXPECT_EQ(rain->weather_type, Network_Event_Components::Types::RAIN);
        EXPECT_EQ(rain->precipitation, 0.1f);
        EXPECT_EQ(rain->county, "Cook");
        EXPECT_EQ(rain->notes, "note 1");
        // Scheduled at its start of 3600, sub-iteration 0, the sub-iteration at which events
        // switch on.
        EXPECT_EQ(rain->next_revision(), Revision(3600, 0));
        // No Affected_Link rows: no link; no type is clear and dry.
        EXPECT_TRUE(weathers[1]->affected_links.empty());
        EXPECT_EQ(weathers[1]->unaffected_locations, network.activity_locations);
        EXPECT_EQ(weathers[1]->weather_type, Network_Event_Components::Types::CLEAR_DRY_PAVEMENT);

        const auto accidents = events_of<Accident_Network_Event>(events);
        ASSERT_EQ(accidents.size(), 1u);
        EXPECT_EQ(accidents[0]->lanes, 4); // the last value read wins
        // "2 lanes" reads as 2, and in the lane closure below " 1" reads as 1.
        EXPECT_EQ(accidents[0]->lanes_closed, 2);
        EXPECT_EQ(accidents[0]->severity, 1);
        EXPECT_EQ(accidents[0]->end_time, 7300.0f); // end 0: the end of the run
        // Database id 2 maps to two links, both of which the accident affects.
        EXPECT_EQ(accidents[0]->affected_links, *network.links_by_db_id.find(2));
        EXPECT_EQ(accidents[0]->affected_links.size(), 2u);

        const auto congestions = events_of<Congestion_Network_Event>(events);
        ASSERT_EQ(congestions.size(), 1u);
        // With no variables the congestion keeps zeros.
        EXPECT_EQ(congestions[0]->travel_time, 0);
        EXPECT_EQ(congestions[0]->slowdown_index, 0.0f);
        EXPECT_EQ(congestions[0]->affected_links.size(), 2u);
        // End equal to start: never scheduled.
        EXPECT_EQ(congestions[0]->next_revision(), velmora::__revision_omega);

        const auto closures = events_of<Lane_Closure_Network_Event>(events);
        ASSERT_EQ(closures.size(), 1u);
        EXPECT_EQ(closures[0]->lanes_closed, 1);
        // No Affected_Link rows: no link.
        EXPECT_TRUE(closures[0]->affected_links.empty());

        // No event is on after reading, before the run.
        std::vector<Network_Event_Manager_Implementation::Event*> on;
        events._Get_Network_Events(on);
        EXPECT_TRUE(on.empty());
    }, false);
}

// With empty tables the network still owns a manager, which holds no kinds, and the log reports 0
// events.
TEST_F(Network_Events, EmptyTablesGiveAnEmptyManager)
{
    traffic_test::Log_Capture log;
    run(1, 100, 1.0f, {}, [&](Network& network, Network_Event_Manager_Implementation& events) {
        EXPECT_EQ(network.network_event_manager.get(), &events);
        EXPECT_TRUE(events._events_by_component_id.empty());
        EXPECT_NE(log.text().find("NOTICE 0 events read from database."), std::string::npos);
    }, false);
}

TEST_F(Network_Events, MalformedValuesStopTheReadingNamingEventVariableAndValue)
{
    struct Case
    {
        std::string word;
        std::string key;
        std::string value;
        std::string reason;
    };
    // The upper bound on lanes closed comes from the event's links: link 1 has 3 lanes each way,
    // so 40 is above 3.
    const Case cases[] = {
        {"Weather", "type", "fog", "Unknown weather type: fog"},
        {"Weather", "precipm", "wet", "not a number"},
        {"Accident", "lanes", "many", "not an integer"},
        {"Accident", "lanes_closed", "3000000000", "integer out of range"},
        {"Congestion", "slowdown_index", "1e99", "number out of range"},
        {"Lane Closure", "lanes_closed", "-3000000000", "integer out of range"},
        {"Weather", "precipm", "nan", "not a finite number"},
        {"Congestion", "slowdown_index", "-inf", "not a finite number"},
        // Values a road cannot have (link 1 has 3 lanes each way).
        {"Weather", "precipm", "-40", "is -40, below 0 (allowed 0 to 100)"},
        {"Weather", "vism", "-1", "is -1, below 0 (allowed 0 to 1000)"},
        {"Congestion", "slowdown_index", "0", "is 0, below 0.001 (allowed 0.001 to 1000)"},
        {"Accident", "lanes_closed", "40", "is 40, above 3 (allowed 0 to 3), the most lanes of the event's links"},
        {"Lane Closure", "lanes_closed", "-1", "is -1, below 0 (allowed 0 to 3), the most lanes of the event's links"},
    };
    // Every case is event 7 on link 1 running from 100 to 200, so only the variable's value can be
    // wrong.
    for (const Case& c : cases)
        expect_reading_error({7, c.word, 100, 200, {{c.key, c.value}}, {1}},
                             "Network event 7, variable \"" + c.key + "\", value \"" + c.value + "\": " + c.reason);
}

// Without the events file (and without the tables in the supply file) the message names both files.
TEST_F(Network_Events, MissingEventTablesNameTheFiles)
{
    // The supply file holds no Event_Instance table either, so removing the events file leaves
    // both files named in the error.
    std::filesystem::remove(events_path);
    expect_error([&] { run(1, 300, 1.0f, {}, {}, false); },
                 "use_network_events is set, but neither \"" + events_path + "\" nor \"" +
                     velmora::io::make_name(prefix, "Supply") + "\" holds the table Event_Instance");
    // The failed reading leaves the network and world to tear down, as in expect_reading_error.
    network.reset();
    velmora::World::Instance()->Terminate_Simulation();
}

// An event of no known kind, an affected link the network lacks and a start after the end stop the reading
// naming the event, where the value comes from and the value.
TEST_F(Network_Events, MalformedEventsStopTheReadingNamingEventSourceAndValue)
{
    struct Case
    {
        Event_Row row;
        std::string message;
    };
    const std::string no_link = "the network has no link with this id";
    const std::string kinds = "not an event kind (Weather, Accident, Congestion, Lane Closure)";
    // The event word must match one of the four kinds exactly, case included, every affected link
    // id must exist in the network, and the start may not come after the end.
    const Case cases[] = {
        {{7, "Tornado", 100, 200, {}, {1}}, "Network event 7, Event_Instance.event, value \"Tornado\": " + kinds},
        {{7, "weather", 100, 200, {{"type", "snow"}}, {-1}},
         "Network event 7, Event_Instance.event, value \"weather\": " + kinds},
        {{7, "Accident", 100, 200, {}, {1, 99999}}, "Network event 7, Affected_Link.link, value \"99999\": " + no_link},
        // -1 means every link only as the event's first row.
        {{7, "Weather", 100, 200, {}, {1, -1}}, "Network event 7, Affected_Link.link, value \"-1\": " + no_link},
        {{7, "Lane Closure", 7200, 3600, {}, {1}},
         "Network event 7, Event_Instance.start_time, value \"7200\": after the event's end_time 3600"},
    };
    for (const Case& c : cases) expect_reading_error(c.row, c.message);
}

// The switching in a run: on at sub-iteration 0 of the start, applied by the links at sub-iteration 2 of their
// next interval, off at sub-iteration 1 of the end. The links of the empty network sleep before, during and
// after the events; each switch wakes the links it affects, which sleep again from the end of that interval
// whether the switch lowered or raised their capacity, and after the first assignment-interval end that passes
// the switch on sleep until the next switch, while the intersections, which skip the zero measures of the switch
// interval and rest from its step, rest on through that end.
TEST_F(Network_Events, EventsSwitchAndLinksApplyThemAtTheirNextInterval)
{
    write_events({
        {1, "Weather", 3600, 7200, {{"type", "rain"}, {"precipm", "0.1"}}, {-1}},
        // Accidents scaled by 0.5: 1800 to 3600; 3000 to 2000, which ends at the next iteration.
        {2, "Accident", 1800, 7200, {{"lanes_closed", "2"}}, {1}},
        {3, "Accident", 3000, 4000, {{"lanes_closed", "1"}}, {2}},
        // Two of one kind switching at the same step on the same links.
        {4, "Weather", 600, 1200, {{"type", "snow"}, {"snowdepthm", "2"}}, {-1}},
        {5, "Weather", 600, 1200, {{"type", "wind"}, {"wind", "30"}}, {-1}},
        {6, "Congestion", 100, 0, {}, {3}},
    });
    // Both worker counts must give the same switching at the same revisions.
    for (const int workers : {1, 4})
    {
        std::vector<Probe_Step> steps;
        Weather_Network_Event* rain = nullptr;
        Weather_Network_Event* snow = nullptr;
        Weather_Network_Event* wind = nullptr;
        Accident_Network_Event* first = nullptr;
        Accident_Network_Event* second = nullptr;
        Congestion_Network_Event* congestion = nullptr;
        // Travel times before the rain, to compare with those after it ends.
        std::vector<float> times;
        const auto all_links = [&](const std::function<void(const Link&)>& check) {
            for (const Link* link : network->links) check(*link);
        };
        const auto factors_are = [&](float capacity, float speed) {
            all_links([&](const Link& link) {
                EXPECT_EQ(link.weather_capacity_factor, capacity) << link.uuid;
                EXPECT_EQ(link.weather_free_flow_speed_factor, speed) << link.uuid;
            });
        };
        // Lanes of each link with that database id, one entry per direction.
        const auto lanes_of = [&](int dbid) {
            std::vector<int> lanes;
            for (const Link* link : *network->links_by_db_id.find(dbid)) lanes.push_back(link->num_lanes);
            return lanes;
        };
        const auto asleep = [&] { all_links([&](const Link& link) { EXPECT_TRUE(link.asleep) << link.uuid; }); };
        // Asleep until the next switch brings them forward: no assignment-interval end wakes them.
        const auto asleep_to_the_end = [&] {
            const Revision end(int(velmora::World::Instance()->num_iterations()), 0);
            all_links([&](const Link& link) { EXPECT_EQ(link.agent->next_revision(), end) << link.uuid; });
        };
        // Each step is (iteration, sub-iteration). Sub-iteration 5 follows the switch at 0 or 1
        // within the same second; sub-iteration 3, five seconds on, follows the links' application
        // at sub-iteration 2 of their next interval.
        steps = {
            {Revision(599, 5),
             [&] {
                 factors_are(1, 1);
                 asleep();
             }},
            {Revision(605, 3),
             [&] {
                 all_links([&](const Link& link) {
                     ASSERT_TRUE(link.weather_event == snow || link.weather_event == wind);
                     EXPECT_EQ(link.weather_capacity_factor, link.weather_event == snow ? 0.20f : 0.98f);
                 });
             }},
            {Revision(605, 47),
             [&] {
                 // The switch changed the intersections' steps, not what their measures of this interval add,
                 // and the step after it would leave them as they are: they rest from here.
                 for (const auto* intersection : network->intersections)
                 {
                     EXPECT_NE(intersection->agent->next_revision(), Revision(605, 51)) << intersection->uuid;
                     EXPECT_LT(Revision(611, 10), intersection->agent->next_revision()) << intersection->uuid;
                     EXPECT_TRUE(intersection->rested.load()) << intersection->uuid;
                 }
             }},
            {Revision(665, 5),
             [&] {
                 asleep_to_the_end();
                 // That end changed only what the measures read: the intersections rest on.
                 for (const auto* intersection : network->intersections)
                     EXPECT_TRUE(intersection->rested.load()) << intersection->uuid;
             }},
            {Revision(905, 5), asleep},
            {Revision(1205, 3), [&] { factors_are(1, 1); }},
            {Revision(1505, 5), asleep},
            {Revision(1800, 5),
             [&] {
                 EXPECT_TRUE(first->active);
                 EXPECT_EQ(first->next_revision(), Revision(3600, 1));
                 EXPECT_EQ(lanes_of(1), (std::vector<int>{3, 3}));
             }},
            {Revision(1805, 3),
             [&] {
                 // Three lanes with two closed leave one lane at factor 0.16, as in the
                 // single-link test.
                 EXPECT_EQ(lanes_of(1), (std::vector<int>{1, 1}));
                 EXPECT_EQ(network->links_by_db_id.find(1)->front()->accident_capacity_factor, 0.16f);
             }},
            {Revision(1805, 47), asleep},
            {Revision(3000, 5), [&] { EXPECT_EQ(second->next_revision(), Revision(3001, 1)); }},
            {Revision(3001, 5), [&] { EXPECT_FALSE(second->active); }},
            {Revision(3005, 3), [&] { EXPECT_EQ(lanes_of(2), (std::vector<int>{3, 3})); }},
            {Revision(3599, 5),
             [&] {
                 asleep(); // the first accident's lanes closed on link 1
                 EXPECT_FALSE(rain->active);
                 all_links([&](const Link& link) { times.push_back(link.free_flow_travel_time); });
             }},
            {Revision(3600, 5),
             [&] {
                 EXPECT_TRUE(rain->active);
                 EXPECT_FALSE(first->active);
                 EXPECT_EQ(rain->next_revision(), Revision(7200, 1));
                 all_links([&](const Link& link) { EXPECT_TRUE(link.weather_event_pending); });
                 factors_are(1, 1);
             }},
            {Revision(3605, 3),
             [&] {
                 // Rain at 0.1 gives row 3 factors 0.93 and 0.94, and link 1 is back to three
                 // lanes.
                 factors_are(0.93f, 0.94f);
                 EXPECT_EQ(lanes_of(1), (std::vector<int>{3, 3}));
             }},
            {Revision(3605, 47), asleep},
            {Revision(7200, 5), [&] { EXPECT_FALSE(rain->active); }},
            {Revision(7205, 3),
             [&] {
                 // After the rain ends each travel time equals the one recorded at 3599, and the
                 // congestion with end 0 is still on.
                 factors_are(1, 1);
                 std::size_t i = 0;
                 all_links([&](const Link& link) { EXPECT_EQ(link.free_flow_travel_time, times.at(i++)); });
                 EXPECT_TRUE(congestion->active); // end 0: on to the end of the run
             }},
        };
        // Takes the events in row order: weathers 1, 4 and 5 as rain, snow and wind, then
        // accidents 2 and 3.
        run(workers, 7300, 0.5f, steps, [&](Network&, Network_Event_Manager_Implementation& events) {
            const auto weathers = events_of<Weather_Network_Event>(events);
            rain = weathers.at(0);
            snow = weathers.at(1);
            wind = weathers.at(2);
            const auto accidents = events_of<Accident_Network_Event>(events);
            first = accidents.at(0);
            second = accidents.at(1);
            congestion = events_of<Congestion_Network_Event>(events).at(0);
            // Scheduled from the unscaled times.
            EXPECT_EQ(first->end_time, 3600.0f);
            // The second accident is scheduled from its unscaled start of 3000, sub-iteration 0.
            EXPECT_EQ(second->next_revision(), Revision(3000, 0));
        });
    }
}

// During a snow event of factor 0.20 on every link each worker's routing copy holds the lengthened free-flow
// times at the assignment-interval ends inside the event, and the original ones after it.
TEST_F(Network_Events, RoutingCopiesSeeTheSnowWhileItLasts)
{
    // Snow of depth 1.5 lies past 1.01 in row 9, capacity factor 0.20, on every link from 60 s to
    // 180 s.
    write_events({{1, "Weather", 60, 180, {{"type", "snow"}, {"snowdepthm", "1.5"}}, {-1}}});
    using Static_Edge = Routing_Components::Types::static_attributes;
    using Routing_Components::Implementations::Routable_Network_Implementation;
    // One entry per worker count, holding one copy's times at each end.
    std::vector<std::vector<std::vector<float>>> by_workers;
    for (const int workers : {1, 4})
    {
        std::vector<std::vector<float>> copies_at_ends; // per assignment-interval end: every copy's times
        // Reads, from every routing copy, the static edge of each link that has outbound turn
        // movements, checks it against the link's current free-flow travel time, and appends the
        // times copy after copy.
        const auto record = [&] {
            std::vector<float> times;
            for (const auto* copy : network->routable_networks)
                for (const Link* link : network->links)
                {
                    if (link->outbound_turn_movements.empty()) continue;
                    const auto* edge = copy->_graph_pool->Get_Edge<Static_Edge>(
                        {Routable_Network_Implementation::_static_network_graph_id,
                         static_cast<std::uint64_t>(link->uuid)});
                    EXPECT_EQ(edge->_time_cost, link->free_flow_travel_time);
                    times.push_back(edge->_time_cost);
                }
            EXPECT_EQ(network->routable_networks.size(), std::size_t(workers));
            copies_at_ends.push_back(times);
        };
        std::vector<float> original;
        // Each probe is at sub-iteration 50 of the second before a 60 s end; the ends at 60 and
        // 120 lie inside the event, which runs from 60 to 180, so the records at 119 and 179 see
        // the snow and the others do not.
        const std::vector<Probe_Step> steps{{Revision(59, 50), record},  {Revision(119, 50), record},
                                            {Revision(179, 50), record}, {Revision(239, 50), record},
                                            {Revision(299, 50), record}};
        run(workers, 300, 1.0f, steps);
        ASSERT_EQ(copies_at_ends.size(), 5u);
        const auto& before = copies_at_ends[0];
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            // 27 m/s over 200 m: 7 s; a fifth of the speed: 37 s.
            EXPECT_EQ(before[i], 7.0f);
            EXPECT_EQ(copies_at_ends[1][i], 37.0f);
            EXPECT_EQ(copies_at_ends[2][i], 37.0f);
            EXPECT_EQ(copies_at_ends[3][i], before[i]);
            EXPECT_EQ(copies_at_ends[4][i], before[i]);
        }
        // One copy's view per end, to compare across worker counts.
        std::vector<std::vector<float>> per_end;
        for (const auto& times : copies_at_ends)
            per_end.emplace_back(times.begin(), times.begin() + long(times.size() / std::size_t(workers)));
        by_workers.push_back(per_end);
    }
    // One worker and four must leave the same times in the copies at every end.
    EXPECT_EQ(by_workers[0], by_workers[1]);
}
} // namespace
