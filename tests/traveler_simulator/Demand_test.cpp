// The demand recorder: clearing the run's output demand database, the writer event's schedule, the rows it
// stores from two workers, the rows left for the end of a short run, the path flushes, and the rows of
// charging stations.
#include <algorithm>
#include <chrono>
#include <numeric>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Random_Engine.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "repository/HDF5_Read_Write.h"
#include "repository/HDF5_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace
{
using namespace Demand_Components::Implementations;
using Demand_Components::Types::Demand_Settings;
using Demand_Components::Types::event_step;
using Demand_Components::Types::next_event_iteration;
using velmora::io::Selection;

struct Test_Master
{
};

// Hands one row (and one road path) to the recorder at its revision, from whichever worker runs it.
class Producer
    : public velmora::Velmora_Component<Test_Master, velmora::TypeList<Producer, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    // Set by start() to the Selection buffers the recorder owns. It is static so the static event
    // function can reach it, and it stays pointing at the last test's recorder until the next
    // start().
    static inline Record_Buffers<Selection>* rows = nullptr;
    // Set by start() to the fixture's writer, so every producer of a test adds its path to the
    // same file.
    static inline velmora::h5::PathWriter* paths = nullptr;
    // Microseconds of busy work before each row. Only the writer's-step test raises it, and it
    // puts it back to 0 afterwards because static state carries over into later tests.
    static inline int work_us = 0;

    // Event function loaded by start() at the producer's iteration and sub-iteration. It appends
    // one row and one path under the calling worker's thread index.
    static void Produce(Producer* self, velmora::Event_Response&)
    {
        // Some work before the row, as a person's event has, so that a step of many producers is shared out.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(work_us);
             std::chrono::steady_clock::now() < until;)
        {
        }
        // The worker's index picks the per-thread buffer in both the row buffers and the path
        // writer, so workers never append to the same buffer; the writer's thread count is set to
        // the worker count for this.
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        Selection row;
        // Producer ids run from 1, so the persons read back from the database tell exactly which
        // producers' rows arrived.
        row.person = self->id;
        rows->append(thread, row);
        // One path of a single link, whose id is the producer id; the second argument of
        // add_path_record is left empty.
        velmora::h5::Path_Link_H5_Record link;
        link.link_id = self->id;
        paths->add_path_record(thread, {link}, {});
    }

    int id;
};

using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

// A routed trip handing its finished plan to the recorder at its revision: a road trip over links 1 and 2,
// or a one-edge walk.
class Trip_Producer
    : public velmora::Velmora_Component<Test_Master, velmora::TypeList<Trip_Producer, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    static inline Demand_Implementation* recorder = nullptr;
    static inline const Network_Components::Implementations::Network_Implementation* network = nullptr;

    static void Finish(Trip_Producer* self, velmora::Event_Response&)
    {
        Plan* plan = velmora::Allocate<Plan>();
        plan->traveler_id = self->id;
        plan->trip_type = Demand_Components::Types::ABM;
        // With the recorder's starting_time of 3600 the stored start is 100 × id + 3600: id 3
        // departs at 300 and is read back as 3900, ending 30 s later at 3930.
        plan->departure_time = 100.0f * static_cast<float>(self->id);
        plan->routed_travel_time = plan->estimated_travel_time = 30;
        plan->arrival_time = plan->departure_time + plan->routed_travel_time;
        // Only producer 7 walks; the other six make road trips, giving six road paths and one
        // multimodal path.
        if (self->walk)
        {
            plan->mode = Vehicle_Components::Types::WALK;
            // A one-edge multimodal path: every out_ series holds exactly one entry, matching the
            // single edge.
            Movement_Plan_Components::Types::Multimodal_Path_Series s;
            s.path = {{0, 6}};
            s.out_type = {Link_Components::Types::WALK};
            s.out_trip = {nullptr};
            s.out_seq = {-1};
            s.out_wait_count = {0};
            s.out_status = {2};
            s.out_tnc_leg = {0};
            // Every cost and time series of the edge is 30, the same as the plan's routed travel
            // time.
            for (auto* series : {&s.out_cost, &s.out_time, &s.out_arr_time, &s.out_bus_wait_time,
                                 &s.out_rail_wait_time, &s.out_comm_rail_wait_time, &s.out_walk_time,
                                 &s.out_bike_time, &s.out_bus_ivt_time, &s.out_rail_ivt_time,
                                 &s.out_comm_rail_ivt_time, &s.out_car_time, &s.out_transfer_pen,
                                 &s.out_standing_pen, &s.out_capacity_pen, &s.out_tnc_wait, &s.out_monetary_cost})
                *series = {30};
            plan->_set_multimodal_trajectory(*network, s);
            // Position 0 is the only edge of the walk.
            plan->current_position = 0;
            recorder->_Add_MM_Trip_Record(plan, true);
        }
        else
        {
            // Two edges on links 1 and 2; each link is 100 long, so the road row's travel distance
            // is read back as 200.
            plan->_set_trajectory(*network, std::vector<velmora::global_edge_id>{{0, 2}, {0, 4}},
                                  std::vector<float>{10, 30});
            // Read back as the toll of each road row; the walk row expects 0.
            plan->tolls_act = 1.5f;
            // Position 1, the last of the two edges.
            plan->current_position = 1;
            recorder->_Add_Trip_Record(plan, true);
        }
        // The recorder sets the caller's pointer to null when it frees the plan, so a non-null
        // pointer here means the plan was kept.
        if (plan != nullptr) ++unreleased;
    }

    // Atomic because both workers run Finish and may increment it together.
    static inline std::atomic<int> unreleased{0};
    int id;
    bool walk;
};

// Runs the test's script on a worker thread, where the recorder's per-thread buffers are.
class On_Worker
    : public velmora::Velmora_Component<Test_Master, velmora::TypeList<On_Worker, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    // Set by each test before Start_Turning. It captures the test's locals by reference, so those
    // locals must outlive the run.
    static inline std::function<void()> script;
    // Runs the script inside an event, on a worker thread.
    static void Run(On_Worker*, velmora::Event_Response&) { script(); }
};

// Registers every component type this file allocates, during static initialization and so before
// any test runs.
const bool registered = [] {
    velmora::Register_Component<On_Worker>();
    velmora::Register_Component<Demand_Implementation>();
    velmora::Register_Component<Producer>();
    velmora::Register_Component<Trip_Producer>();
    velmora::Register_Component<EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation>();
    velmora::Register_Component<Plan>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Trajectory_Unit_Implementation>();
    velmora::Register_Component<Movement_Plan_Components::Implementations::Multimodal_Trajectory_Unit_Implementation>();
    return true;
}();

// Returns the what() text of a std::exception thrown by the call, or an empty string when nothing
// is thrown. Other exception types pass through.
std::string error_of(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

// Prefix that every error message checked below begins with.
const std::string protocol = "An exception occurred, check your logs: ";

TEST(Demand_Schedule, EventsMoveOnAndEndInTheLastIteration)
{
    // One period past 300 gives 600 while that is still inside the run.
    EXPECT_EQ(next_event_iteration(300, 86400, 300), 600u);
    // 86100 + 300 reaches the end (86400), so the event falls on the last iteration, 86399.
    EXPECT_EQ(next_event_iteration(86100, 86400, 300), 86399u);
    // From the last iteration the next event is 86400, past the run, so no further event happens.
    EXPECT_EQ(next_event_iteration(86399, 86400, 300), 86400u);
    // A one-iteration run: from 0 the next event is 1, the run's end.
    EXPECT_EQ(next_event_iteration(0, 1, 300), 1u);
    // Adding 300 to 4294967290 would pass the 32-bit maximum; the expected 4294967294 (the last
    // iteration) shows the sum does not wrap.
    EXPECT_EQ(next_event_iteration(4294967290u, 4294967295u, 300), 4294967294u);

    // With the iteration length in force here, 300 s gives 300 iterations and four hours gives
    // 14400.
    EXPECT_EQ(event_step(300), 300u);
    EXPECT_EQ(event_step(3600 * 4.0f), 14400u);
    const int saved = velmora::miliseconds_per_iteration;
    velmora::set_miliseconds_per_iteration(400000); // iterations longer than the period
    // With 400 s iterations a 300 s period is shorter than one iteration; the step is 1, not 0, so
    // the event still moves on.
    EXPECT_EQ(event_step(300), 1u);
    velmora::set_miliseconds_per_iteration(saved);
}

class Demand_Recorder : public ::testing::Test
{
protected:
    // The simulation's console output is captured for each test and thrown away in TearDown.
    void SetUp() override { testing::internal::CaptureStdout(); }
    void TearDown() override
    {
        // Only a test that started the world terminates it here; the plan-table test terminates it
        // itself and clears started.
        if (started) velmora::World::Instance()->Terminate_Simulation();
        // Puts back the 1000 ms iteration, since some tests run with 400 s iterations.
        velmora::set_miliseconds_per_iteration(1000);
        testing::internal::GetCapturedStdout();
    }

    // Creates the run's demand database in the scratch folder with two trips, 7 and 8, so that
    // clearing is visible.
    velmora::io::db_handle output_database()
    {
        auto db = velmora::io::create_sqlite_database(folder / "run-Demand.sqlite", "Demand");
        db->execute("INSERT INTO Trip (trip) VALUES (7), (8)");
        return db;
    }

    static std::int64_t count(velmora::io::db_handle db, const std::string& table)
    {
        return velmora::io::count_table(db, table);
    }

    // Reads every Selection row inside a transaction. The order of rows is not fixed, so callers
    // sort before comparing.
    static std::vector<int> stored_persons(velmora::io::db_handle& db)
    {
        std::vector<int> persons;
        velmora::orm::transaction t(*db);
        for (const Selection& row : db->query<Selection>())
            persons.push_back(row.person);
        t.commit();
        return persons;
    }

    // A world of two workers (or `workers`) and a recorder over the run's output database, with one producer
    // per entry of `produce_at` (iteration, at sub-iteration 19, as the routed trips write their results, or
    // at `sub_iteration`).
    Demand_Implementation* start(int iterations, const std::vector<int>& produce_at, Demand_Settings settings,
                                 velmora::io::db_handle db, int workers = 2, int sub_iteration = 19)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // Configures `workers` worker threads and `iterations` iterations for the world.
        auto configuration = velmora::Simulation_Configuration::Standard(workers, iterations);
        velmora::World::Instance()->Initialize_Simulation(configuration);
        GLOBALS::global_re.Initialize();
        // Set before anything below can fail, so TearDown still terminates the world.
        started = true;
        // One path buffer per worker, matching the thread indices producers pass in.
        writer.set_thread_count(static_cast<std::size_t>(workers));
        writer.set_file_name(folder / "run-Result.h5");
        Producer::paths = &writer;

        auto* recorder = velmora::Allocate<Demand_Implementation>();
        // The Selection kind is added to the recorder before _Initialize; its buffers are what
        // producers append to.
        Producer::rows = &recorder->add_record_kind<Selection>("Selections");
        // After this call the two seeded trips are gone: the writer-event test sees a Trip count
        // of 0 right after start().
        recorder->_Initialize(settings, db, writer, lock);
        // One producer per entry, with ids 1, 2, …; the same iteration may appear many times.
        for (std::size_t i = 0; i < produce_at.size(); ++i)
        {
            auto* producer = velmora::Allocate<Producer>();
            producer->id = static_cast<int>(i) + 1;
            producer->Load_Event<Producer>(&Producer::Produce, produce_at[i], sub_iteration);
        }
        return recorder;
    }

    // Opens the result file read-only and checks whether the dataset under "paths/" exists.
    bool has_paths(const std::string& table) const
    {
        velmora::h5::File file(folder / "run-Result.h5", velmora::h5::Open_Mode::Read_Only);
        return file.exist("paths/" + table);
    }

    velmora::testing::Scratch_Folder folder;
    velmora::h5::PathWriter writer;
    // Shared lock word, handed to _Initialize and to write_path_records_to_h5.
    std::atomic<unsigned int> lock{0};
    bool started = false;
};

TEST_F(Demand_Recorder, ClearsTripsOfTheRunsDatabaseOnly)
{
    velmora::testing::Log_Capture log;
    auto db = output_database();
    // Clearing returns the same handle it was given, with both seeded trips deleted.
    EXPECT_EQ(clear_output_trips(db), db);
    EXPECT_EQ(count(db, "Trip"), 0);

    EXPECT_EQ(error_of([] { clear_output_trips(nullptr); }),
              protocol + "No output demand database was created for this run: trips are not recorded");

    // A database without a Trip table: the error names the file, and the SQLite message goes to
    // the log.
    auto no_trips = velmora::io::create_sqlite_database(folder / "other-Result.sqlite", "Result");
    EXPECT_EQ(error_of([&] { clear_output_trips(no_trips); }),
              protocol + "DB error in accessing demand database \"" + (folder / "other-Result.sqlite").string() +
                  "\".");
    EXPECT_NE(log.text().find("ERROR 1: no such table: trip"), std::string::npos) << log.text();
}

TEST_F(Demand_Recorder, BusyDatabaseIsRetriedSevenTimes)
{
    auto db = output_database();
    sqlite3* holder = nullptr;
    // A second connection takes SQLite's write lock with BEGIN IMMEDIATE, so every attempt to
    // delete the trips finds the database busy.
    ASSERT_EQ(sqlite3_open((folder / "run-Demand.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string error = error_of([&] { clear_output_trips(db); });
    // The lock is released only after clear_output_trips has given up, which takes seven attempts.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(error.rfind(protocol + "Could not recover from normally recoverable error '", 0), 0u) << error;
    EXPECT_NE(error.find("' after 7 attempts."), std::string::npos) << error;
    // Nothing was deleted, so both seeded trips remain.
    EXPECT_EQ(count(db, "Trip"), 2);
}

TEST_F(Demand_Recorder, WriterEventStoresRowsOfBothWorkersAndFlushesPaths)
{
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    // 0.1 of an hour, 360 s, between path flushes.
    settings.trajectory_write_interval = 0.1f; // 360 s
    // Producers at 10 and 20 are stored by the event at 300, those at 310 and 320 by the event at
    // 600, and those at 650 and 699 by the event in the last iteration, 699.
    auto* recorder = start(700, {10, 20, 310, 320, 650, 699}, settings, db);
    EXPECT_EQ(recorder->write_step, 300u);
    EXPECT_EQ(recorder->next_path_flush, 360u);
    // _Initialize has cleared the two seeded trips before the run starts.
    EXPECT_EQ(count(db, "Trip"), 0);
    velmora::World::Instance()->Start_Turning();

    // Events at 300, 600 and in the last iteration 699; the last one stored the row of iteration 699.
    auto persons = stored_persons(db);
    std::sort(persons.begin(), persons.end());
    EXPECT_EQ(persons, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Producer::rows->buffered(), 0u);
    // Paths were flushed at the first event after 360 s and in the last iteration.
    EXPECT_TRUE(has_paths("path_timestep_600"));
    EXPECT_TRUE(has_paths("path_timestep_699"));
    // After the flush in the last iteration, next_path_flush is 700, past the run's last
    // iteration, 699.
    EXPECT_EQ(recorder->next_path_flush, 700u);
}

// Producers may run in the writer's own step (the add-to-schedule step of a household's 33rd member does):
// rows appended on four workers while the writer swaps the halves are all stored, each once.
TEST_F(Demand_Recorder, RowsAppendedInTheWritersStepAreAllStoredOnce)
{
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    // Steps of producers before the writer's first teach the engine that they are worth all four workers.
    std::vector<int> produce_at;
    // 400 producers at each of 100, 200 and 300, then 100 at 450: 1300 rows with ids 1 to 1300.
    for (int at : {100, 200, 300})
        produce_at.insert(produce_at.end(), 400, at);
    produce_at.insert(produce_at.end(), 100, 450);
    // Four workers, and every producer runs at the writer's own sub-iteration, so the producers at
    // 300 append while the writer event of iteration 300 runs.
    start(601, produce_at, settings, db, 4, Demand_Implementation::writer_sub_iteration);
    // 20 µs of work per producer spreads one step of 400 producers across the workers.
    Producer::work_us = 20;
    velmora::World::Instance()->Start_Turning();
    Producer::work_us = 0;
    auto persons = stored_persons(db);
    std::sort(persons.begin(), persons.end());
    std::vector<int> expected(produce_at.size());
    std::iota(expected.begin(), expected.end(), 1);
    // Sorted ids equal to 1…1300 show that no row was lost and none was stored twice.
    EXPECT_EQ(persons, expected);
    EXPECT_EQ(Producer::rows->buffered(), 0u);
}

TEST_F(Demand_Recorder, RoutedPlansOfTwoWorkersBecomeTripRowsAndPaths)
{
    Network_Components::Implementations::Network_Implementation network;
    for (int id : {1, 2, 3})
    {
        auto* link = network.create_link();
        link->dbid = id;
        // Links 1 and 2 are arterial and link 3 is a walk link; each is 100 long with a free-flow
        // time of 10.
        link->link_type = id == 3 ? Link_Components::Types::WALK : Link_Components::Types::ARTERIAL;
        link->length = 100;
        link->free_flow_travel_time = 10;
        network._add_link(link);
    }
    Trip_Producer::network = &network;
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    settings.write_vehicle_trajectory = true;
    settings.starting_time = 3600;
    auto* recorder = start(400, {}, settings, db);
    Trip_Producer::recorder = recorder;
    for (int id = 1; id <= 7; ++id)
    {
        auto* producer = velmora::Allocate<Trip_Producer>();
        producer->id = id;
        // Producers finish at iterations 11 to 17, sub-iteration 19, and may be run by either
        // worker.
        producer->walk = id == 7;
        producer->Load_Event<Trip_Producer>(&Trip_Producer::Finish, 10 + id, 19);
    }
    velmora::World::Instance()->Start_Turning();
    // Every plan was freed by the recorder.
    EXPECT_EQ(Trip_Producer::unreleased, 0);
    // The main routine's flush after the loop.
    writer.write_path_records_to_h5(lock, 4, 400);

    std::vector<velmora::io::Trip> rows;
    {
        velmora::orm::transaction t(*db);
        for (const velmora::io::Trip& row : db->query<velmora::io::Trip>())
            rows.push_back(row);
        t.commit();
    }
    ASSERT_EQ(rows.size(), 7u);
    // A row's trip equals its producer's id, which the start times checked below confirm; sorting
    // on trip lines the rows up with the producers.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.trip < b.trip; });
    std::vector<int> road_paths;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.trip);
        EXPECT_GT(row.trip_id, 0);
        EXPECT_DOUBLE_EQ(row.start, 100.0 * row.trip + 3600);
        EXPECT_DOUBLE_EQ(row.end, 100.0 * row.trip + 3630);
        EXPECT_DOUBLE_EQ(row.routed_travel_time, 30);
        EXPECT_EQ(row.type, 11);
        EXPECT_EQ(row.passengers, 1);
        if (row.trip == 7)
        {
            EXPECT_EQ(row.mode, Vehicle_Components::Types::WALK);
            // The walk has no road path (-1) and the first multimodal path, 0.
            EXPECT_EQ(row.path, -1);
            EXPECT_EQ(row.path_multimodal, 0);
            EXPECT_DOUBLE_EQ(row.toll, 0);
            EXPECT_DOUBLE_EQ(row.travel_distance, 100);
        }
        else
        {
            EXPECT_EQ(row.path_multimodal, -1);
            EXPECT_DOUBLE_EQ(row.toll, 1.5);
            EXPECT_DOUBLE_EQ(row.travel_distance, 200);
            road_paths.push_back(row.path);
        }
    }
    std::sort(road_paths.begin(), road_paths.end());
    // The six road trips got paths 0 to 5. Which trip got which path depends on the workers, so
    // the paths are sorted before comparing.
    EXPECT_EQ(road_paths, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Read back: six road paths of two link rows each, one multimodal path.
    velmora::h5::File file(folder / "run-Result.h5", velmora::h5::Open_Mode::Read_Only);
    const auto paths = velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "paths", "path_timestep_400");
    const auto links = velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "paths", "path_links_timestep_400");
    // Six paths of five columns. Columns 1 and 2 hold the first and last row of that path's links,
    // rows 2p and 2p + 1.
    ASSERT_EQ(paths.size(), 6u * 5);
    // Twelve link rows of six columns, two per path. Column 0 holds the path's id and column 1 the
    // edge id given to _set_trajectory.
    ASSERT_EQ(links.size(), 12u * 6);
    for (std::size_t p = 0; p < 6; ++p)
    {
        const int id = paths[p * 5];
        EXPECT_EQ(paths[p * 5 + 1], static_cast<int>(2 * p));
        EXPECT_EQ(paths[p * 5 + 2], static_cast<int>(2 * p + 1));
        EXPECT_EQ(links[2 * p * 6], id);
        EXPECT_EQ(links[2 * p * 6 + 1], 2);     // link 1, direction 0
        EXPECT_EQ(links[(2 * p + 1) * 6 + 1], 4); // link 2
        EXPECT_EQ(links[2 * p * 6 + 5], 20000); // routed 20 s on the first link
    }
    const auto mm = velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "paths", "path_mm_timestep_400");
    // The multimodal path is 43 values; value 1 is its mode.
    ASSERT_EQ(mm.size(), 43u);
    EXPECT_EQ(mm[1], Vehicle_Components::Types::WALK);
}

TEST_F(Demand_Recorder, WhoRecordsAndWhoFreesAPlan)
{
    using namespace Demand_Components::Types;
    struct Case
    {
        const char* name;
        bool database, convergence, msa, trajectories, rerouted;
        Trip_Types type;
        bool recorded, freed;
        float gap;
        int path;
    };
    // A case is recorded when database output is on, or in convergence mode with MSA. Path 0 only
    // comes with database output and trajectories for a plan that is neither a ride-hailing
    // request nor rerouted. The gap is 0.5 in the database cases, where arrival is 150 against an
    // estimate of 100.
    const std::vector<Case> cases{
        {"no output", false, false, false, true, false, ABM, false, true, 0, -1},
        {"database output with paths", true, false, false, true, false, ABM, true, true, 0.5f, 0},
        {"database output without trajectories", true, false, false, false, false, ABM, true, true, 0.5f, -1},
        {"convergence with a gap of 1", false, true, true, true, false, ABM, true, true, 1, -1},
        {"ride-hailing request stays with its owner", true, false, false, true, false, TNC_REQUEST, true, false, 0.5f, -1},
        {"rerouted plan stays with its owner", true, false, false, true, true, ABM, true, false, 0.5f, -1},
        {"request without output", false, false, false, true, false, TNC_REQUEST, false, false, 0, -1},
    };
    Network_Components::Implementations::Network_Implementation network;
    auto* link = network.create_link();
    link->dbid = 1;
    link->length = 100;
    network._add_link(link);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Demand_Settings settings;
        settings.write_demand_to_database = c.database;
        settings.convergence_mode = c.convergence;
        settings.time_dependent_routing_use_msa = c.msa;
        settings.write_vehicle_trajectory = c.trajectories;
        // Each case starts a fresh world over the same database file, and the world is terminated
        // at the end of the loop.
        auto* recorder = start(10, {}, settings, c.database ? output_database() : nullptr);
        Plan* plan = velmora::Allocate<Plan>();
        plan->trip_type = c.type;
        plan->rerouted = c.rerouted;
        plan->estimated_travel_time = 100;
        plan->arrival_time = 150;
        plan->_set_trajectory(network, std::vector<velmora::global_edge_id>{{0, 2}}, std::vector<float>{100});
        plan->current_position = 0;
        Plan* handed = plan;
        // The plan may be freed only when it is neither rerouted nor a ride-hailing request; in
        // the cases whose plan stays with its owner, handed stays non-null.
        On_Worker::script = [&] { recorder->_Add_Trip_Record(handed, !c.rerouted && c.type != TNC_REQUEST); };
        velmora::Allocate<On_Worker>()->Load_Event<On_Worker>(&On_Worker::Run, 1, 19);
        velmora::World::Instance()->Start_Turning();
        EXPECT_EQ(handed == nullptr, c.freed);
        // A plan the recorder kept is released here, so each case frees its plan once.
        if (handed != nullptr) Movement_Plan_Components::Implementations::Release_Movement_Plan(handed);
        EXPECT_EQ(recorder->trips.buffered(), c.recorded ? 1u : 0u);
        // Swapping makes the rows appended during the run readable through fill for each of the
        // two workers.
        recorder->trips.swap();
        for (int thread : {0, 1})
            for (const auto& row : recorder->trips.fill(static_cast<std::size_t>(thread)))
            {
                EXPECT_FLOAT_EQ(static_cast<float>(row.experienced_gap), c.gap);
                EXPECT_EQ(row.path, c.path);
            }
        velmora::World::Instance()->Terminate_Simulation();
        // Cleared so TearDown does not terminate the world a second time.
        started = false;
    }
}

TEST_F(Demand_Recorder, TripWithoutItsTypeIsFatal)
{
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    auto* recorder = start(10, {}, settings, output_database());
    // The plan's trip type is never set, which both record methods reject.
    Plan* plan = velmora::Allocate<Plan>();
    plan->plan_uuid = 42;
    std::string road, multimodal;
    On_Worker::script = [&] {
        // The flag is false, so the recorder may not free the plan; it is released at the end of
        // the test.
        road = error_of([&] { recorder->_Add_Trip_Record(plan, false); });
        multimodal = error_of([&] { recorder->_Add_MM_Trip_Record(plan, false); });
    };
    velmora::Allocate<On_Worker>()->Load_Event<On_Worker>(&On_Worker::Run, 1, 19);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(road, protocol + "Attempting to write NULLTRIP to database for movement_plan uuid '42' in "
                               "_Add_Trip_Record. Check movement plan allocations and make sure trip_type is being "
                               "explicitly set.");
    EXPECT_EQ(multimodal, protocol + "Attempting to write NULLTRIP to database for movement_plan uuid '42' in "
                                     "_Add_MM_Trip_Record. Check movement plan allocations and make sure trip_type "
                                     "is being explicitly set.");
    ASSERT_NE(plan, nullptr);
    Movement_Plan_Components::Implementations::Release_Movement_Plan(plan);
}

TEST_F(Demand_Recorder, RunShorterThanTheWritePeriodStoresItsRowsAtTheEnd)
{
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    // 200 iterations, fewer than the 300 of the write step: the run itself stores none of the
    // three rows.
    auto* recorder = start(200, {5, 50, 199}, settings, db);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(count(db, "Selection"), 0);
    // Storing the remaining rows writes all three at the end of the run.
    recorder->_Write_Remaining_Records();
    auto persons = stored_persons(db);
    std::sort(persons.begin(), persons.end());
    EXPECT_EQ(persons, (std::vector<int>{1, 2, 3}));
}

TEST_F(Demand_Recorder, IterationsLongerThanTheWritePeriodStillEnd)
{
    // 400 s iterations make the write step a single iteration, so a writer event follows every
    // iteration of the five.
    velmora::set_miliseconds_per_iteration(400000);
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    auto* recorder = start(5, {1, 3}, settings, db);
    EXPECT_EQ(recorder->write_step, 1u);
    velmora::World::Instance()->Start_Turning();
    // Both rows are stored during the run, with no call to _Write_Remaining_Records.
    EXPECT_EQ(count(db, "Selection"), 2);
}

TEST_F(Demand_Recorder, WithoutDatabaseOutputRowsStayAndPathsAreStillFlushed)
{
    Demand_Settings settings;
    settings.trajectory_write_interval = 0.1f;
    // No database is handed to the recorder, so output_demand_database stays null.
    auto* recorder = start(400, {10, 390}, settings, nullptr);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(recorder->output_demand_database, nullptr);
    EXPECT_EQ(Producer::rows->buffered(), 2u);
    recorder->_Write_Remaining_Records();
    // Without a database the remaining rows are not stored and stay buffered.
    EXPECT_EQ(Producer::rows->buffered(), 2u);
    // Paths are still flushed in the last iteration, 399.
    EXPECT_TRUE(has_paths("path_timestep_399"));
}

// A vehicle at a charging station with the rows it is recorded under.
class Charging_Test_Vehicle : public EV_Charging_Station_Components::Implementations::Charging_Vehicle
{
public:
    // A battery at 10000 of 100000 with a state of charge of 10, and a service time of 600 s. The
    // recorder reads the vehicle's id from _vehicle_record.
    explicit Charging_Test_Vehicle(long long id)
    {
        battery._battery_capacity = 100000;
        battery._battery_level = 10000;
        battery._state_of_charge = 10;
        _powertrain = &battery;
        _vehicle_record = std::make_shared<velmora::io::Vehicle>();
        _vehicle_record->vehicle_id = id;
        _service_duration = 600;
    }
    // The station calls these when charging or servicing ends; the test vehicle does nothing on
    // them.
    void _resume_after_charging() override {}
    void _end_charging() override {}
    void _end_servicing() override {}

    EV_Charging_Station_Components::Implementations::EV_Powertrain_Charge_State battery;
};

// The rows of a query as text, one string per row with the columns separated by '|'.
std::vector<std::string> rows_of(const std::filesystem::path& file, const std::string& sql)
{
    // Opens its own connection, so rows are read straight from the file rather than through the
    // recorder's handle.
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The callback receives each row as C strings; NULL values become the text "NULL". Returning 0
    // lets sqlite3_exec go on to the next row.
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
}

TEST_F(Demand_Recorder, ChargingStaysAndServicingVisitsBecomeRowsOfTheOutputDatabase)
{
    using Station = EV_Charging_Station_Components::Implementations::EV_Charging_Station_Implementation;
    auto db = output_database();
    // The three vehicles exist in Vehicle before their charging rows are written.
    db->execute("INSERT INTO Vehicle (vehicle_id, type, fleet) VALUES (1, 0, 0), (2, 0, 0), (3, 0, 0)");
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    settings.starting_time = 3600;
    auto* recorder = start(1000, {}, settings, db);
    auto* station = velmora::Allocate<Station>();
    station->_id = 5;
    station->_station_type = EV_Charging_Station_Components::Types::PUBLIC_FREIGHT;
    // One plug of 7000 W and one service bay, with 24 hourly prices of 0.
    station->_plug_counts = station->_available_plugs = {1};
    station->_power_levels = {7000};
    station->_hourly_prices.assign(24, 0.0f);
    station->_service_bays = station->_free_service_bays = 1;
    // The station hands its rows to this recorder. It is reset to null after the run, since the
    // recorder does not outlive the test.
    Station::record_sink = recorder;

    // One plug: the first vehicle charges, the second waits and gets it as the first leaves at 301 s; the
    // third is serviced for 600 s and charges on the station's plug type meanwhile.
    Charging_Test_Vehicle first(1), second(2), serviced(3);
    station->_add_to_charging_queue(&first, 400, false, EV_Charging_Station_Components::Types::PERSONAL);
    station->_add_to_charging_queue(&second, 400, true, EV_Charging_Station_Components::Types::PERSONAL);
    station->_add_TNC_to_service_queue(&serviced, 0, true, true, false);
    velmora::World::Instance()->Start_Turning();
    // The rows are written at the end, so the queries below see them.
    recorder->_Write_Remaining_Records();
    Station::record_sink = nullptr;

    const auto file = folder / "run-Demand.sqlite";
    // Times are shifted by the starting time of 3600: the first vehicle leaves at 3901, the second
    // starts and leaves at 3901, and the serviced vehicle leaves at 4201.
    EXPECT_EQ(rows_of(file, "SELECT Station_ID, Location, Charging_Fleet_Type, Charging_Station_Type, vehicle, "
                            "Input_Power, Time_In, Time_Start, Time_Out, Is_Negative_Battery FROM EV_Charging "
                            "ORDER BY vehicle"),
              (std::vector<std::string>{"5|-1|personal|public_freight|1|7000.0|3600|3600|3901|0",
                                        "5|-1|personal|public_freight|2|7000.0|3600|3901|3901|1",
                                        "5|-1|tnc|public_freight|3|7000.0|3600|3600|4201|1"}));
    EXPECT_EQ(rows_of(file, "SELECT Station_ID, vehicle, Time_In, Time_Start, Time_Out, Location_Type, "
                            "Is_TNC_Vehicle, Is_Cleaning_Only, Is_Artificial_Move FROM TNC_Servicing"),
              (std::vector<std::string>{"5|3|3600|3600|4201|Station - Service|1|0|1"}));
    // The station was allocated in the test and is freed here.
    velmora::Free(station);
}
} // namespace
