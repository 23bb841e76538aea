// The trips reader, the routed-trip agent and the result files, run on the engine with a stand-in router.
// Each test runs in its own process (the world is a process singleton).
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Stand_In_Router.h"
#include "batch_router/Program_Entry.h"
#include "batch_router/Result_Files.h"
#include "batch_router/Trips_File.h"
#include "core/Output_Files.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/log_capture.h"
#include "io/temp_folder.h"

using namespace batch_router_test;
namespace br = Batch_Router_Components;

namespace
{
std::vector<std::string> lines_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

class Batch_Run : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        br::settings = br::Batch_Router_Settings{};
        br::settings.simulation_end = 50000;
        for (std::uint32_t id = 1; id <= 20; ++id)
            for (std::uint32_t dir = 0; dir < 2; ++dir)
                links[{id, dir}] = Link{std::int32_t(id), std::int32_t(dir)};
        for (std::int32_t id : {100, 101, 102})
            locations[id] = Location{id, {&links[{std::uint32_t(id - 99), 0}]}, {&links[{std::uint32_t(id - 99), 1}]}};
        locations[103] = Location{103, {}, {}};
    }

    void start_world(int workers)
    {
        br::Create_Result_Buffers(workers);
        auto configuration = velmora::Simulation_Configuration::Standard(workers, 100);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        GLOBALS::global_re.Initialize();
        GLOBALS::global_re.Reseed(1234567);
    }

    std::filesystem::path write_trips(const std::string& text)
    {
        const auto path = folder.path() / "trips.csv";
        std::ofstream(path) << text;
        return path;
    }

    br::Trips_File_Summary read(const std::filesystem::path& trips, bool links_for_od)
    {
        auto find_link = [this](Network_Components::Types::Link_ID_Dir key) -> Link* {
            auto it = links.find({key.id, key.dir});
            return it == links.end() ? nullptr : &it->second;
        };
        auto find_location = [this](std::int64_t id) -> Location* {
            auto it = locations.find(std::int32_t(id));
            return it == locations.end() ? nullptr : &it->second;
        };
        return br::Read_Trips_File<Trip>(trips, links_for_od, find_link, find_location, require, printed);
    }

    // 250 link trips 1..250 over links 1..20, departing inside the period.
    static std::string link_trips()
    {
        std::string text = "id,mode,origin,destination,departure\n";
        for (int i = 1; i <= 250; ++i)
            text += std::to_string(i) + "\tSOV\t" + std::to_string(2 + i % 38) + "\t" + std::to_string(2 + (i * 7) % 38) +
                    "\t" + std::to_string(i * 100) + "\n";
        return text;
    }

    velmora::test::temp_folder folder;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Link> links;
    std::map<std::int32_t, Location> locations;
    std::stringstream printed;
    // Told of the supply the trips need; the supply here serves every need.
    std::function<void(Network_Components::Implementations::Trip_Need)> require = [](auto) {};
};
} // namespace

TEST(Result_Line, NumbersInDefaultNotationWithTheirSuffixes)
{
    Plan plan;
    plan.mode = Vehicle_Components::Types::FAIL_ROUTE_SOV;
    plan.routed_travel_time = 1234.5f;
    plan.route_length = 1234567.0f;
    plan.walk_time = 0.1f;
    plan.wait_count = 3;
    plan.monetary_cost = 2.5f;
    std::string line;
    br::Write_Result_Line(line, 7, plan);
    EXPECT_EQ(line, "7\t1013\t1234.5 s\t1.23457e+06 m\t0 s\t0 s\t0 s\t0 s\t0.1 s\t0 s\t0 s\t0 s\t0 s\t0 s\t3\t0 s\t0 s"
                          "\t0 s\t2.5 dollars\n");
    EXPECT_EQ(split_tabs(line).size(), 19u);

    Link a{10, 1}, b{4, 0};
    Unit first{&a, 0.0f}, second{&b, 31.25f};
    plan.trajectory = {&first, &second};
    std::string details;
    br::Write_Route_Details(details, 7, plan);
    EXPECT_EQ(details, "7\t10\t1\t0 s\n7\t4\t0\t31.25 s\n");
    plan.trajectory.clear();
}

TEST(Result_Line, NumbersAsTheStreamWritesThem)
{
    // The lines are formatted without a stream: each value must read as a default stream writes it.
    const float values[] = {0.0f,     -0.0f,     1.0f,        -1.5f,       0.1f,      1e-5f,      123456.5f,
                            999999.5f, 1234567.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 2.5e-7f, 86399.99f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values)
    {
        std::ostringstream stream;
        stream << static_cast<double>(value) << " s";
        std::string text;
        br::write_number(text, value, " s");
        EXPECT_EQ(text, stream.str()) << "value bits of " << value;
    }
    for (const std::int64_t value : {std::int64_t(0), std::int64_t(-7), std::int64_t(2147483647), std::int64_t(-2147483648)})
    {
        std::string text;
        br::write_integer(text, value, '\t');
        EXPECT_EQ(text, std::to_string(value) + "\t");
    }
}

TEST_F(Batch_Run, OneWorkerWritesEveryTripOnceAfterTheHeaders)
{
    br::settings.write_vehicle_trajectory = true;
    start_world(1);
    std::string text = link_trips();
    text += "900,SOV,2,99,100\n";            // unknown destination link
    text += "901,SOV,2,3\n";                 // fewer tokens than the header: skipped silently
    text += "\n";                            // empty line: skipped silently
    text += "902\tSOV,21,20\t0\n";           // starts exactly at the period's start; 21 = link 10 direction 1
    text += "903,SOV,2,3,49999.6\n";         // not an integer: a runtime error of the reader
    const auto trips = write_trips(text.substr(0, text.find("903")) + "904,SOV,2,3,50000\n");
    br::Open_Result_Files(folder.path());
    const auto summary = read(trips, true);
    EXPECT_EQ(summary.scheduled, 251);
    EXPECT_EQ(summary.out_of_period, 1);
    EXPECT_EQ(summary.invalid_ends, 1);
    EXPECT_FALSE(summary.any_multimodal);
    EXPECT_EQ(printed.str(), "Origin or destination links are invalid for trip 900\n");

    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);

    const auto results = lines_of(folder.path() / "routed_results.dat");
    ASSERT_EQ(results.size(), 2u + 1u + 251u);
    EXPECT_EQ(results[0] + "\n", br::results_header);
    EXPECT_EQ(results[1], "");
    EXPECT_EQ(results[2], "904: Trip start time is out of bounds - skipped.");
    std::multiset<int> ids;
    for (std::size_t i = 3; i < results.size(); ++i)
    {
        const auto fields = split_tabs(results[i]);
        ASSERT_EQ(fields.size(), 19u) << results[i];
        ids.insert(std::stoi(fields[0]));
        EXPECT_EQ(fields[1], "0");
        EXPECT_EQ(fields[18], "0 dollars");
    }
    EXPECT_EQ(ids.size(), 251u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 251u);
    EXPECT_EQ(ids.count(902), 1u);

    const auto details = lines_of(folder.path() / "route_details.dat");
    ASSERT_EQ(details.size(), 2u + 2u * 251u);
    EXPECT_EQ(details[0] + "\n", br::details_header);
    EXPECT_NE(std::find(details.begin(), details.end(), "902\t10\t1\t0 s"), details.end());
    EXPECT_NE(std::find(details.begin(), details.end(), "902\t10\t0\t12.5 s"), details.end());
}

TEST_F(Batch_Run, FourWorkersWriteEveryTripOnce)
{
    start_world(4);
    br::Open_Result_Files(folder.path());
    read(write_trips(link_trips()), true);
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);
    const auto results = lines_of(folder.path() / "routed_results.dat");
    ASSERT_EQ(results.size(), 2u + 250u);
    std::set<int> ids;
    for (std::size_t i = 2; i < results.size(); ++i)
    {
        const auto fields = split_tabs(results[i]);
        ASSERT_EQ(fields.size(), 19u) << results[i];
        const int id = std::stoi(fields[0]);
        ids.insert(id);
        // The route length depends on the trip alone, whichever worker routed it.
        EXPECT_EQ(fields[3], std::to_string((2 + id % 38) / 2 + (2 + (id * 7) % 38) / 2) + " m");
    }
    EXPECT_EQ(ids.size(), 250u);
    // Without trajectories the details file holds its header and the empty line only.
    EXPECT_EQ(lines_of(folder.path() / "route_details.dat").size(), 2u);
}

// A route made ahead and taken by the plan has its line and details written as they were formatted ahead
// while the plan prints the values they were formatted from; a route whose units the plan did not take, one
// made ahead without text, or one whose plan changed since has them formatted from the plan. Units given back
// stay in their slot.
TEST_F(Batch_Run, ResultsMadeAheadAreWrittenOnlyWhenThePlanTookTheirUnitsAndStillPrintsTheirValues)
{
    struct Case
    {
        const char* name;
        bool made_ahead;
        bool units_taken;
        bool with_text;
        bool values_hold;
        bool forged;
    };
    const Case cases[] = {
        {"searched at the event", false, false, false, false, false},
        {"made ahead and taken", true, true, true, true, true},
        {"made ahead, units not taken", true, false, true, true, false},
        {"made ahead without text", true, true, false, true, false},
        {"made ahead, the plan changed since", true, true, true, false, false},
    };
    br::settings.write_vehicle_trajectory = true;
    start_world(2);
    br::Open_Result_Files(folder.path());
    read(write_trips(link_trips()), true);
    std::vector<Router::Prepared> made(250);
    Router::route = [&](Router* router) {
        router->two_link_route();
        const int id = router->movement_plan->plan_uuid;
        const Case& c = cases[std::size_t(id) % std::size(cases)];
        if (!c.made_ahead) return;
        Router::Prepared& prepared = made[std::size_t(id - 1)];
        prepared.units_taken = c.units_taken;
        if (c.with_text)
        {
            prepared.text = std::to_string(id) + "\tforged line\n" + std::to_string(id) + "\tforged\n";
            const auto values = br::result_values(id, *router->movement_plan);
            prepared.text_inputs.assign(values.begin(), values.end());
            if (!c.values_hold) prepared.text_inputs[4] ^= 1u;
        }
        router->prepared_search = &prepared;
    };
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);
    Router::route = nullptr;
    std::map<int, std::string> results;
    const auto result_lines = lines_of(folder.path() / "routed_results.dat");
    ASSERT_EQ(result_lines.size(), 2u + 250u);
    for (std::size_t i = 2; i < result_lines.size(); ++i)
        results[std::stoi(result_lines[i])] = result_lines[i];
    std::map<int, std::vector<std::string>> details;
    const auto lines = lines_of(folder.path() / "route_details.dat");
    for (std::size_t i = 2; i < lines.size(); ++i)
        details[std::stoi(lines[i])].push_back(lines[i]);
    ASSERT_EQ(details.size(), 250u);
    for (int id = 1; id <= 250; ++id)
    {
        const Case& c = cases[std::size_t(id) % std::size(cases)];
        SCOPED_TRACE(std::string(c.name) + ", trip " + std::to_string(id));
        const std::string at = std::to_string(id) + "\t";
        EXPECT_EQ(results[id] == at + "forged line", c.forged);
        EXPECT_EQ(split_tabs(results[id]).size(), c.forged ? 2u : 19u);
        const auto expected = c.forged
                                  ? std::vector<std::string>{at + "forged"}
                                  : std::vector<std::string>{at + std::to_string((2 + id % 38) / 2) + "\t" +
                                                                 std::to_string(id % 2) + "\t0 s",
                                                             at + std::to_string((2 + (id * 7) % 38) / 2) + "\t" +
                                                                 std::to_string(id % 2) + "\t12.5 s"};
        std::vector<std::string> written = details[id];
        std::sort(written.begin(), written.end());
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(written, sorted);
        EXPECT_EQ(made[std::size_t(id - 1)].units.size(), c.units_taken ? 2u : 0u);
    }
    for (Router::Prepared& prepared : made)
        for (Unit* unit : prepared.units)
            delete unit;
}

// The worker that made a route ahead formats the trip's result line as the plan prints it after taking the
// route, and its details from the units made, under the plan's trip id, only for the result files.
TEST_F(Batch_Run, ResultsAreFormattedAheadOnlyForTheResultFiles)
{
    struct Case
    {
        const char* name;
        bool trajectory;
        bool database;
        const char* details;
    };
    const Case cases[] = {
        {"details to the file", true, false, "7\t3\t1\t0 s\n7\t4\t0\t12.5 s\n"},
        {"no details", false, false, ""},
        {"results to the database", true, true, nullptr},
    };
    Link a{3, 1}, b{4, 0};
    Unit first{&a, 0.0f}, second{&b, 12.5f};
    Plan plan;
    plan.plan_uuid = 7;
    plan.mode = Vehicle_Components::Types::TRUCK;
    plan.walk_time = 0.25f;
    Router router;
    router.movement_plan = &plan;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        br::settings.write_vehicle_trajectory = c.trajectory;
        br::settings.write_demand_to_database = c.database;
        Router::Prepared slot;
        slot.text = "left from an earlier route";
        slot.text_inputs = {1, 2};
        slot.travel_time = 95.5f;
        slot.route_length = 2400.0f;
        slot.units = {&first, &second};
        Trip::Prepare_Results(&router, slot);
        if (c.details == nullptr)
        {
            EXPECT_EQ(slot.text, "");
            EXPECT_TRUE(slot.text_inputs.empty());
            continue;
        }
        // The plan after its route event took the route.
        plan.routed_travel_time = slot.travel_time;
        plan.route_length = slot.route_length;
        std::string line;
        br::Write_Result_Line(line, 7, plan);
        EXPECT_EQ(slot.text, line + c.details);
        const auto values = br::result_values(7, plan);
        EXPECT_EQ(slot.text_inputs, std::vector<std::uint32_t>(values.begin(), values.end()));
        plan.routed_travel_time = 0;
        plan.route_length = 0;
    }
}

TEST_F(Batch_Run, LocationTripsNeedKnownEndsWithLinksAndCarryTheirValueOfTime)
{
    start_world(1);
    Router::route = [](Router* self) {
        self->two_link_route();
        self->movement_plan->gen_cost = self->movement_plan->value_of_travel_time;
    };
    br::Open_Result_Files(folder.path());
    Log_Capture log;
    const auto summary = read(write_trips("id,mode,o,d,t\n1,SOV,100,101,10\n2,LD_TRUCK,101,102,10\n3,TRUCK,100,102,10\n"
                                          "4,SOV,100,999,10\n5,SOV,103,100,10\n6,WALK,102,100,10\n"),
                              false);
    EXPECT_EQ(summary.scheduled, 4);
    EXPECT_EQ(printed.str(), "Origin or destination are invalid for trip 4\nOrigin or destination are invalid for trip 5\n");
    EXPECT_TRUE(std::any_of(log.events().begin(), log.events().end(), [](const Log_Capture::Event& e) {
        return e.message == "Location 103 of trip 5 has no links";
    }));
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);

    std::map<int, std::string> vot;
    const auto results = lines_of(folder.path() / "routed_results.dat");
    for (std::size_t i = 2; i < results.size(); ++i)
    {
        const auto fields = split_tabs(results[i]);
        vot[std::stoi(fields[0])] = fields[4];
    }
    EXPECT_EQ(vot, (std::map<int, std::string>{{1, "18 s"}, {2, "60 s"}, {3, "60 s"}, {6, "18 s"}}));
}

// Each need is required once, when it first arises: locations before the first trip between locations looks
// its ends up, road turns once a trip that may take roads is scheduled (any trip without multimodal routing;
// with it a road mode, or a multimodal one that drives or rides a ride-hailing car to or from transit).
TEST_F(Batch_Run, TripsRequireWhatTheirRoutesNeedWhenItFirstArises)
{
    using Network_Components::Implementations::Trip_Need;
    start_world(1);
    struct Case
    {
        bool multimodal_routing;
        bool links_for_od;
        std::string trips;
        std::vector<std::string> needs; // each with the lines printed and the trips scheduled before it
    };
    const std::string locations = "locations after 0 printed, 0 scheduled";
    const auto road_turns = [](int printed_lines, int scheduled) {
        return "road turns after " + std::to_string(printed_lines) + " printed, " +
               std::to_string(scheduled) + " scheduled";
    };
    const Case cases[] = {
        {false, false, "", {}},
        {false, false, "1,WALK,100,101,10\n2,SOV,101,100,10\n", {locations, road_turns(0, 1)}},
        {true, false, "1,WALK,100,101,10\n2,BUS,101,100,10\n3,RAIL,100,102,10\n4,BIKE,102,100,10\n"
                      "5,MICROM,100,101,10\n6,MICROM_NODOCK_AND_TRANSIT,101,102,10\n",
         {locations}},
        {true, false, "1,BUS,100,101,10\n2,PARK_AND_RIDE,101,100,10\n3,SOV,100,102,10\n",
         {locations, road_turns(0, 2)}},
        {true, false, "1,WALK,100,101,10\n2,TNC_AND_RIDE,101,100,10\n", {locations, road_turns(0, 2)}},
        {true, false, "1,RAIL_AND_REKISS,100,101,10\n", {locations, road_turns(0, 1)}},
        {true, false, "1,TRUCK,100,101,10\n", {locations, road_turns(0, 1)}},
        // Neither a trip with an unknown end nor one outside the period is routed.
        {false, false, "1,SOV,100,999,10\n2,SOV,100,101,60000\n3,SOV,101,100,10\n",
         {locations, road_turns(1, 1)}},
        {false, true, "1,SOV,2,5,10\n2,SOV,5,2,10\n", {road_turns(0, 1)}},
        {true, true, "1,WALK,2,5,10\n", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.trips);
        br::settings.multimodal_routing = c.multimodal_routing;
        printed.str("");
        std::vector<std::string> needs;
        const int plans_before = Plan::live.load();
        require = [&](Trip_Need need) {
            const std::string text = printed.str();
            const char* name = need == Trip_Need::locations ? "locations" : "road turns";
            needs.push_back(std::string(name) + " after " +
                            std::to_string(std::count(text.begin(), text.end(), '\n')) + " printed, " +
                            std::to_string(Plan::live.load() - plans_before) + " scheduled");
        };
        read(write_trips("id,mode,o,d,t\n" + c.trips), c.links_for_od);
        EXPECT_EQ(needs, c.needs);
    }

    // A need refused stops the reading before any end is looked up or any trip scheduled.
    printed.str("");
    const int plans = Plan::live.load();
    require = [](Trip_Need) { throw std::runtime_error("no locations"); };
    EXPECT_THROW(read(write_trips("id,mode,o,d,t\n1,SOV,999,100,10\n2,SOV,100,101,10\n"), false),
                 std::runtime_error);
    EXPECT_EQ(printed.str(), "");
    EXPECT_EQ(Plan::live.load(), plans);
    // The world never turned: its parked worker must leave before the next test sets up its own.
    velmora::World::Instance()->Terminate_Simulation();
}

TEST_F(Batch_Run, DatabaseOutputHandsPlansToTheRecorderAndWarnsOfTripsOutsideThePeriod)
{
    br::settings.write_demand_to_database = true;
    // The bus trip is routed, and so recorded, as a multimodal trip.
    br::settings.multimodal_routing = true;
    Demand demand;
    Master::demand = &demand;
    start_world(2);
    Log_Capture log;
    const auto summary =
        read(write_trips("id,mode,o,d,t\n1,SOV,2,5,10\n2,BUS,4,7,10\n3,SOV,2,5,50000\n4,SOV,2,5,-1\n"), true);
    EXPECT_EQ(summary.out_of_period, 2);
    EXPECT_TRUE(summary.any_multimodal);
    int warned = 0;
    for (const auto& e : log.events())
        if (e.priority == log4cpp::Priority::WARN &&
            (e.message == "Trip 3: start time is out of bounds - skipped." ||
             e.message == "Trip 4: start time is out of bounds - skipped."))
            ++warned;
    EXPECT_EQ(warned, 2);
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 0);
    EXPECT_EQ(demand.road.load(), 1);
    EXPECT_EQ(demand.multimodal.load(), 1);
    EXPECT_TRUE(br::results_by_thread[0].empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "routed_results.dat"));
}

TEST_F(Batch_Run, AWorkerErrorKeepsTheFinishedTripsAndNamesTheTrip)
{
    start_world(1);
    Router::route = [](Router* self) {
        if (velmora::World::Instance()->current_revision()._iteration >= 50)
            RAISE_ERROR("tests/batch_router/Stand_In_Router", 1, "no route");
        self->two_link_route();
    };
    br::Open_Result_Files(folder.path());
    read(write_trips(link_trips()), true);
    Log_Capture log;
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 1);

    const auto results = lines_of(folder.path() / "routed_results.dat");
    ASSERT_GT(results.size(), 2u + 50u);
    EXPECT_LT(results.size(), 2u + 250u);
    for (std::size_t i = 2; i < results.size(); ++i) EXPECT_EQ(split_tabs(results[i]).size(), 19u) << results[i];
    // The last line names the trip whose routing stopped the run.
    ASSERT_FALSE(log.events().empty());
    const std::string& last = log.events().back().message;
    EXPECT_EQ(last.rfind("The run stopped: There was an exception on a worker thread - aborting simulation: ", 0), 0u)
        << last;
    EXPECT_NE(last.find(": Routing of trip "), std::string::npos) << last;
    EXPECT_NE(last.find(" stopped the run: "), std::string::npos) << last;
    // The plans of the trips that were never written went with their trips.
    EXPECT_EQ(Plan::live.load(), 0);
}

// A stop signal in the main loop of a run whose outputs are not all whole: its last line names them, and does not
// say that the finished trips' results are kept. In a child process, as the signal's mark stays for the process's
// life.
TEST_F(Batch_Run, AStopWithAnIncompleteOutputDoesNotSayTheResultsAreKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start_world(1);
            Router::route = [](Router* self) {
                static bool raised = false;
                if (!raised && velmora::World::Instance()->current_revision()._iteration >= 50)
                {
                    raised = true;
                    std::raise(SIGTERM);
                }
                self->two_link_route();
            };
            br::Open_Result_Files(folder.path());
            read(write_trips(link_trips()), true);
            velmora::install_stop_signal_handlers();
            Log_Capture log;
            const int status = br::Run_Main_Loop_And_Shutdown(
                [] { velmora::Output_Files::failed("x.h5", "the paths in \"x.h5\""); });
            std::cerr << log.events().back().message << std::endl;
            std::exit(status);
        },
        testing::ExitedWithCode(128 + SIGTERM),
        "interrupted by SIGTERM \\(signal 15\\) in the main loop at iteration [0-9]+ of [0-9]+: [0-9]+ trips were "
        "finished; incomplete outputs: the paths in \"x.h5\"\n");
}

TEST_F(Batch_Run, AResultsFileThatTakesNoMoreLinesFailsTheRun)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    start_world(1);
    br::Open_Result_Files(folder.path());
    // Every write from now on fails: the first block of 100 trips stops the run, the final flush fails too.
    br::fw_output.Close();
    br::fw_output.Open("/dev/full");
    read(write_trips(link_trips()), true);
    Log_Capture log;
    EXPECT_EQ(br::Run_Main_Loop_And_Shutdown({}), 1);
    // The worker's block stops the run; the final flush takes no more lines.
    int failures = 0;
    for (const auto& e : log.events())
        if (e.message.find("RUNTIME_ERROR at apps/batch_router/Result_Files") != std::string::npos &&
            e.message.find("could not write to 'routed_results.dat'") != std::string::npos)
            ++failures;
    EXPECT_EQ(failures, 1);
    // The last word does not claim the results kept: it names both files, cut back together, as incomplete.
    ASSERT_FALSE(log.events().empty());
    const auto& last = log.events().back();
    EXPECT_EQ(last.priority, log4cpp::Priority::ERROR);
    EXPECT_NE(last.message.find("; incomplete outputs: \"/dev/full\", " + ::quoted(folder.path() / "route_details.dat") +
                                "; the other outputs keep the results of the trips finished so far"),
              std::string::npos)
        << last.message;
    EXPECT_FALSE(br::fw_output.Is_Open());
    EXPECT_EQ(Plan::live.load(), 0);
}

TEST_F(Batch_Run, AnUnknownModeStopsTheRunEvenOutsideThePeriod)
{
    start_world(1);
    EXPECT_THROW(read(write_trips("id,mode,o,d,t\n1,sov,2,5,60000\n"), true), std::runtime_error);
}
