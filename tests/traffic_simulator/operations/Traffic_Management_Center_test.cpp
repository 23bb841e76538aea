// The traffic management centre: its devices from the VSS, VMS and HAR tables, what each kind of device lists
// and shows, its step every 300 iterations, and the components of its sensor graph.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/World.h"
#include "io/Database.h"
#include "traffic_simulator/reader/Supply_Test_Database.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/intersections/Intersection_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/operations/Traffic_Management_Center_Implementation.h"

namespace
{
using namespace Traffic_Management_Center_Components::Implementations;
using Traffic_Management_Center_Components::Types::Digraph;
using Traffic_Management_Center_Components::Types::WeakCC;
using Event = Simple_TMC::Network_Event;
using Manager = Simple_TMC::Network_Event_Manager;
using Weather = Network_Event_Components::Implementations::Weather_Network_Event;
using Accident = Network_Event_Components::Implementations::Accident_Network_Event;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Runs an action at the revision it is loaded for, once.
class Probe
    : public velmora::Velmora_Component<velmora::NULLTYPE, velmora::TypeList<Probe, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    // Called by the engine when the probe's event fires. It runs the action, then moves the next
    // revision to iteration num_iterations(), sub-iteration 0, which is outside the run, so the
    // probe is not scheduled again.
    static void Act(Probe* self, velmora::Event_Response& response)
    {
        self->action();
        response.next_sub_iteration = 0;
        response.next_iteration = velmora::World::Instance()->num_iterations();
    }

    // Set by at(). The tests' lambdas capture locals of the test body by reference, which only
    // holds because the world is run to its end inside that same body.
    std::function<void()> action;
};

// The fixture declares this first, so it is constructed before the Test_World and the manager, and
// every component type is registered before any of them is allocated.
struct Registration
{
    Registration()
    {
        register_traffic_management_center_components();
        velmora::Register_Component<Probe>();
        Network_Event_Components::Implementations::register_network_event_components();
    }
};

class Traffic_Management_Center : public traffic_test::Runtime_Errors
{
protected:
    // Frees probes, events and the centre, then removes the supply file, before the base class's
    // own TearDown runs.
    void TearDown() override
    {
        for (Probe* probe : probes)
            velmora::Free(probe);
        for (Weather* event : weather_events)
            velmora::Free(event);
        for (Accident* event : accidents)
            velmora::Free(event);
        if (centre != nullptr)
            velmora::Free(centre); // with its devices
        // std::filesystem::remove returns false instead of failing when the file was never made,
        // as in the device-less tests.
        std::filesystem::remove(supply_path());
        Runtime_Errors::TearDown();
    }

    std::string prefix() const
    {
        // The process id keeps concurrent test processes from sharing files; with pid 4242 the
        // prefix is "<tmp>/tmc_4242" and the supply file is "<tmp>/tmc_4242-Supply.sqlite".
        return (std::filesystem::temp_directory_path() / ("tmc_" + std::to_string(::getpid()))).string();
    }
    std::filesystem::path supply_path() const { return prefix() + "-Supply.sqlite"; }

    // A supply file with the device tables holding the given numbers of rows.
    void device_tables(int vss, int vms, int har)
    {
        // The test database alone has no device tables, as the missing-table test relies on; the
        // next call adds the ones the inserts below write to.
        traffic_test::Supply_Test_Database db(supply_path());
        velmora::io::create_sqlite_database(supply_path(), "Supply_ITS");
        // One row per device: the creation test turns 2 VSS rows into 2 speed signs and 3 HAR rows
        // into 3 radios.
        for (int i = 0; i < vss; ++i)
            db.execute("INSERT INTO VSS (link, dir, speed) VALUES (1, 0, 'list(35,45)')");
        for (int i = 0; i < vms; ++i)
            db.execute("INSERT INTO VMS (link, dir) VALUES (1, 0)");
        for (int i = 0; i < har; ++i)
            db.execute("INSERT INTO HAR (link, dir) VALUES (2, 1)");
    }

    // An event of the kind, listed by the manager, on or off.
    template <class Kind> Event* listed(bool active)
    {
        // The event is put in the manager's list for its component id, which is where the centre
        // looks for events. It is also kept in a typed vector so that TearDown can free it.
        Kind* event = velmora::Allocate<Kind>();
        event->active = active;
        manager._events_by_component_id[Kind::component_id].push_back(event);
        // Any kind other than Weather is stored among the accidents.
        if constexpr (std::is_same_v<Kind, Weather>)
            weather_events.push_back(event);
        else
            accidents.push_back(event);
        return event;
    }

    // A centre with the given numbers of word signs, speed signs and radios, made without a database.
    void centre_with_devices(int word, int speed, int radio)
    {
        // Built without _Read_Database, so the manager pointer has to be set here by hand.
        centre = velmora::Allocate<Simple_TMC>();
        centre->network_event_manager = &manager;
        for (int i = 0; i < word; ++i)
            centre->variable_word_signs.push_back(velmora::Allocate<Simple_TMC::Variable_Word_Sign>());
        for (int i = 0; i < speed; ++i)
            centre->variable_speed_signs.push_back(velmora::Allocate<Simple_TMC::Variable_Speed_Sign>());
        for (int i = 0; i < radio; ++i)
            centre->highway_advisory_radios.push_back(
                velmora::Allocate<Simple_TMC::Highway_Advisory_Radio>());
    }

    // The sub-iteration sets the order within an iteration. The centre's step is loaded at
    // sub-iteration 1, so probes at sub-iteration 2 see the lists that step has just written.
    void at(int iteration, int sub_iteration, std::function<void()> action)
    {
        auto* probe = velmora::Allocate<Probe>();
        probe->action = std::move(action);
        probe->Load_Event<Probe>(&Probe::Act, iteration, sub_iteration);
        probes.push_back(probe);
    }

    Registration registration;
    traffic_test::Test_World world{1, 86400};
    Manager manager;
    Simple_TMC* centre = nullptr;
    std::vector<Weather*> weather_events;
    std::vector<Accident*> accidents;
    std::vector<Probe*> probes;
};

// Zero VMS rows give no word signs, while the log still names the VWS table in its place between
// VSS and HAR.
TEST_F(Traffic_Management_Center, MakesOneDevicePerRowAndLogsTheTablesInOrder)
{
    device_tables(2, 0, 3);
    traffic_test::Log_Capture log;
    centre = create_traffic_management_center(&manager, prefix());
    EXPECT_EQ(centre->variable_speed_signs.size(), 2u);
    EXPECT_TRUE(centre->variable_word_signs.empty());
    EXPECT_EQ(centre->highway_advisory_radios.size(), 3u);
    EXPECT_EQ(centre->network_event_manager, &manager);
    // The centre is already scheduled when it is created, at Revision(0, 2).
    EXPECT_EQ(centre->next_revision(), velmora::Revision(0, 2));
    for (auto* radio : centre->highway_advisory_radios)
    {
        EXPECT_TRUE(radio->current_events.empty());
        EXPECT_TRUE(radio->displayed_events.empty());
    }
    // npos is the largest size_t, so a missing heading makes a comparison fail. If all three are
    // missing, vss == vws and the second EXPECT_LT fails; if only HAR is missing, vws < npos
    // holds, so the last check is the one that catches it.
    const std::string text = log.text();
    const auto reading = text.find("INFO Reading Components:\n");
    const auto vss = text.find("INFO VSS\n");
    const auto vws = text.find("INFO VWS\n");
    const auto har = text.find("INFO HAR\n");
    ASSERT_NE(reading, std::string::npos) << text;
    EXPECT_LT(reading, vss);
    EXPECT_LT(vss, vws);
    EXPECT_LT(vws, har);
    EXPECT_NE(har, std::string::npos);
}

// The message names the switch, the table and the file that holds it, or the supply file when none does, with the
// files beside it that are not read.
TEST_F(Traffic_Management_Center, MissingDeviceTableStopsTheStartUp)
{
    // One centre serves every loop pass, because each pass rebuilds the supply file and only calls
    // _Read_Database again.
    centre = velmora::Allocate<Simple_TMC>();
    centre->network_event_manager = &manager;
    for (const std::string table : {"VSS", "VMS", "HAR"})
    {
        SCOPED_TRACE(table);
        device_tables(1, 1, 1);
        // Exactly one of the three tables goes missing per pass, so each name is checked as the
        // one reported.
        velmora::io::open_sqlite_database_single(supply_path())->execute("DROP TABLE " + table);
        expect_error([&] { centre->_Read_Database(prefix()); },
                     "use_tmc: the traffic management centre needs table " + table +
                         ", which neither the supply database \"" + supply_path().string() +
                         "\" nor a database attached to it holds");
    }
    // Without the device tables at all, the first is named.
    traffic_test::Supply_Test_Database{supply_path()};
    expect_error([&] { centre->_Read_Database(prefix()); },
                 "use_tmc: the traffic management centre needs table VSS, which neither the supply database \"" +
                     supply_path().string() + "\" nor a database attached to it holds");
    // Files of the set that are never read, such as an ITS database of their own, are named with what is wrong
    // with them.
    const std::string its = velmora::io::make_name(prefix(), "ITS");
    const std::string supply_its = velmora::io::make_name(prefix(), "Supply_ITS");
    std::ofstream(its) << "not a database";
    velmora::io::create_sqlite_database(supply_its, "Supply_ITS");
    expect_error([&] { centre->_Read_Database(prefix()); },
                 "use_tmc: the traffic management centre needs table VSS, which neither the supply database \"" +
                     supply_path().string() + "\" nor a database attached to it holds; \"" + its +
                     "\" is not an SQLite database and is not read; \"" + supply_its +
                     "\" is not read (only the supply database and its Result, Demand, System, Network_Event and "
                     "Popsyn files are)");
    // Removed so the later expectations do not also list these files as unread.
    std::filesystem::remove(its);
    std::filesystem::remove(supply_its);
    // A table in an attached file is named with that file.
    const std::string events = velmora::io::make_name(prefix(), "Network_Event");
    // This table exists but has only an id column, so the centre finds VSS in the attached file
    // and fails reading its link column. The message then names that file by its absolute path.
    velmora::io::create_sqlite_database(events, "Network_Event")->execute("CREATE TABLE VSS (id INTEGER)");
    expect_error([&] { centre->_Read_Database(prefix()); },
                 "use_tmc: the traffic management centre cannot read table VSS of \"" +
                     std::filesystem::absolute(events).string() + "\" (DB Error '1: no such column: VSS.link')");
    std::filesystem::remove(events);
}

// One active and one inactive event of each kind; the inactive ones never reach any device's
// current list.
TEST_F(Traffic_Management_Center, RadiosShowTheWeatherWordSignsEverythingSpeedSignsNothing)
{
    centre_with_devices(2, 2, 2);
    Event* weather = listed<Weather>(true);
    listed<Weather>(false);
    Event* accident = listed<Accident>(true);
    listed<Accident>(false);
    // The step's phases are called directly, in this order, with no world running.
    centre->_Load_New_Events();
    centre->_Analyze_Sensors();
    centre->_DecideOnEventsToBeDisplayed();
    for (auto* radio : centre->highway_advisory_radios)
    {
        EXPECT_THAT(radio->current_events, UnorderedElementsAre(weather, accident));
        EXPECT_THAT(radio->displayed_events, ElementsAre(weather));
    }
    for (auto* sign : centre->variable_word_signs)
    {
        EXPECT_THAT(sign->current_events, UnorderedElementsAre(weather, accident));
        EXPECT_THAT(sign->displayed_events, UnorderedElementsAre(weather, accident));
    }
    for (auto* sign : centre->variable_speed_signs)
    {
        EXPECT_THAT(sign->current_events, UnorderedElementsAre(weather, accident));
        EXPECT_THAT(sign->displayed_events, IsEmpty());
    }
    // A later step replaces the lists rather than adding to them.
    accident->active = false;
    // _Analyze_Sensors is not called again here; loading and deciding alone are enough to replace
    // the lists.
    centre->_Load_New_Events();
    centre->_DecideOnEventsToBeDisplayed();
    EXPECT_THAT(centre->variable_word_signs[0]->current_events, ElementsAre(weather));
    EXPECT_THAT(centre->variable_word_signs[0]->displayed_events, ElementsAre(weather));
}

// The centre steps at 0, 300 and 600. At 200, the last step (at 0) saw the weather off. At 500,
// the step at 300 saw it on, and it stays listed although it ended at 450. At 700, the step at 600
// saw it off.
TEST_F(Traffic_Management_Center, EndedEventStaysListedUntilTheNextStep)
{
    centre_with_devices(1, 0, 1);
    centre->Load_Event<Simple_TMC>(&Simple_TMC::TMC_Conditional, 0, 1);
    Event* weather = listed<Weather>(false);
    at(100, 0, [&] { weather->active = true; });
    at(450, 0, [&] { weather->active = false; });
    std::vector<std::vector<Event*>> radio_shows, sign_lists;
    for (int iteration : {200, 500, 700})
        at(iteration, 2,
           [&]
           {
               radio_shows.push_back(centre->highway_advisory_radios[0]->displayed_events);
               sign_lists.push_back(centre->variable_word_signs[0]->current_events);
           });
    // Ends the run at iteration 800, after the last snapshot at 700.
    velmora::World::Instance()->Update_Num_Iterations(800);
    velmora::World::Instance()->Start_Turning();
    const std::vector<Event*> none, only_weather{weather};
    EXPECT_THAT(radio_shows, ElementsAre(none, only_weather, none));
    EXPECT_THAT(sign_lists, ElementsAre(none, only_weather, none));
}

TEST_F(Traffic_Management_Center, StepsEvery300IterationsAtSubIterationOne)
{
    // The tables exist but hold no rows, so the centre has no devices and only its scheduling is
    // measured.
    device_tables(0, 0, 0);
    centre = create_traffic_management_center(&manager, prefix());
    velmora::World::Instance()->Start_Turning();
    // The engine's opening step (0, 0), then one step per revision of the centre, the only agent: 288 steps
    // at iterations 0, 300, ..., 86100.
    EXPECT_EQ(velmora::World::Instance()->step_count(), 1u + 288u);
    EXPECT_EQ(centre->next_revision(), velmora::Revision(86400, 2));
}

// Sensors watching links between nodes, with their in-use flags.
struct Sensor_Case
{
    const char* name;
    // A sensor whose last value is 0 adds neither an edge nor its nodes. In
    // SensorNotInUseAddsNoEdge, node 3 is absent from the expected components.
    std::vector<std::vector<int>> sensors; // {link id, upstream node, downstream node, in use}
    // The expected components are listed in component-number order, each holding its nodes in the
    // order of graph.vertices.
    std::vector<std::vector<int>> components;
};

class Sensor_Components_Test : public testing::TestWithParam<Sensor_Case>
{
};

TEST_P(Sensor_Components_Test, FindsTheWeaklyConnectedComponents)
{
    Network_Components::Implementations::Network_Implementation network;
    std::map<int, Intersection_Components::Implementations::Intersection_Implementation*> nodes;
    // The first use of an id creates the intersection and gives it that id as its uuid; later uses
    // return the same one, so links sharing a node id meet there.
    auto node = [&](int id)
    {
        auto& n = nodes[id];
        if (n == nullptr)
        {
            n = network.create_intersection();
            n->uuid = id;
        }
        return n;
    };
    Simple_TMC centre_fields; // never scheduled: only its sensor list is used
    // The unique_ptrs own the sensors; the centre holds only raw pointers to them.
    std::vector<std::unique_ptr<Simple_TMC::Traffic_Sensor>> sensors;
    for (const auto& s : GetParam().sensors)
    {
        auto* link = network.create_link();
        link->dbid = s[0];
        link->upstream_intersection = node(s[1]);
        link->downstream_intersection = node(s[2]);
        auto& sensor = sensors.emplace_back(std::make_unique<Simple_TMC::Traffic_Sensor>());
        sensor->link = link;
        sensor->in_use = s[3] != 0;
        centre_fields.sensors.push_back(sensor.get());
    }
    const Digraph graph = centre_fields._Build_Sensor_Graph();
    const WeakCC found(graph);
    std::vector<std::vector<int>> components(found.count);
    // Each vertex goes into the bucket of its component number; component.at throws if the graph
    // listed a vertex the search did not number.
    for (int v : graph.vertices)
        components[found.component.at(v)].push_back(v);
    EXPECT_EQ(components, GetParam().components);
    std::size_t tree_edges = 0;
    for (const auto& [c, edges] : found.component_edges)
        tree_edges += edges.size();
    // For TwoLinksIntoOneNode: 3 vertices and 1 component, so 2 tree edges. For NoSensors: 0
    // vertices and 0 components, so 0 edges.
    EXPECT_EQ(tree_edges, graph.vertices.size() - components.size()); // a spanning tree per component
    // Run over each case's sensors, including none at all; nothing it produces is checked.
    centre_fields._Analyze_Sensors();
}

// The test name comes from each case's name field, so those names must stay valid identifiers. In
// DisjointPartsNumberedByLowestNode, the sensors are given out of node order, yet the components
// still come out as {1,2}, {3,6}, {4,5}.
INSTANTIATE_TEST_SUITE_P(
    Graphs, Sensor_Components_Test,
    testing::Values(Sensor_Case{"TwoLinksIntoOneNode", {{10, 1, 2, 1}, {11, 3, 2, 1}}, {{1, 2, 3}}},
                    Sensor_Case{"SensorNotInUseAddsNoEdge", {{10, 1, 2, 1}, {11, 3, 2, 0}}, {{1, 2}}},
                    Sensor_Case{"DisjointPartsNumberedByLowestNode",
                                {{12, 5, 4, 1}, {10, 2, 1, 1}, {11, 3, 6, 1}},
                                {{1, 2}, {3, 6}, {4, 5}}},
                    Sensor_Case{"NoSensors", {}, {}}),
    [](const testing::TestParamInfo<Sensor_Case>& info) { return info.param.name; });
} // namespace
