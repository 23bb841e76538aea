// The demand recorder: clearing the run's output demand database, the writer event's schedule, the rows it
// stores from two workers, the rows left for the end of a short run, and the path flushes.
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "io/Demand-odb.h"
#include "repository/HDF5_Read_Write.h"
#include "repository/HDF5_Test_Support.h"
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
    static inline Record_Buffers<Selection>* rows = nullptr;
    static inline velmora::h5::PathWriter* paths = nullptr;

    static void Produce(Producer* self, velmora::Event_Response&)
    {
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        Selection row;
        row.person = self->id;
        rows->fill(thread).push_back(row);
        velmora::h5::Path_Link_H5_Record link;
        link.link_id = self->id;
        paths->add_path_record(thread, {link}, {});
    }

    int id;
};

const bool registered = [] {
    velmora::Register_Component<Demand_Implementation>();
    velmora::Register_Component<Producer>();
    return true;
}();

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

const std::string protocol = "An exception occurred, check your logs: ";

TEST(Demand_Schedule, EventsMoveOnAndEndInTheLastIteration)
{
    EXPECT_EQ(next_event_iteration(300, 86400, 300), 600u);
    EXPECT_EQ(next_event_iteration(86100, 86400, 300), 86399u);
    EXPECT_EQ(next_event_iteration(86399, 86400, 300), 86400u);
    EXPECT_EQ(next_event_iteration(0, 1, 300), 1u);
    EXPECT_EQ(next_event_iteration(4294967290u, 4294967295u, 300), 4294967294u);

    EXPECT_EQ(event_step(300), 300u);
    EXPECT_EQ(event_step(3600 * 4.0f), 14400u);
    const int saved = velmora::miliseconds_per_iteration;
    velmora::set_miliseconds_per_iteration(400000); // iterations longer than the period
    EXPECT_EQ(event_step(300), 1u);
    velmora::set_miliseconds_per_iteration(saved);
}

class Demand_Recorder : public ::testing::Test
{
protected:
    void SetUp() override { testing::internal::CaptureStdout(); }
    void TearDown() override
    {
        if (started) velmora::World::Instance()->Terminate_Simulation();
        velmora::set_miliseconds_per_iteration(1000);
        testing::internal::GetCapturedStdout();
    }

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

    static std::vector<int> stored_persons(velmora::io::db_handle& db)
    {
        std::vector<int> persons;
        velmora::orm::transaction t(*db);
        for (const Selection& row : db->query<Selection>())
            persons.push_back(row.person);
        t.commit();
        return persons;
    }

    // A world of two workers and a recorder over the run's output database, with one producer per entry
    // of `produce_at` (iteration, at sub-iteration 19, as the routed trips write their results).
    Demand_Implementation* start(int iterations, const std::vector<int>& produce_at, Demand_Settings settings,
                                 velmora::io::db_handle db)
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        auto configuration = velmora::Simulation_Configuration{};
        configuration.num_threads = 2;
        configuration.num_iterations = iterations;
        configuration.execution_blocks_per_thread = 20;
        configuration.execution_objects_per_block = 100;
        configuration.max_execution_objects_per_block = 1000;
        configuration.max_free_blocks = 10;
        configuration.num_free_blocks_buffer = 5;
        velmora::World::Instance()->Initialize_Simulation(configuration);
        started = true;
        writer.set_thread_count(2);
        writer.set_file_name(folder / "run-Result.h5");
        Producer::paths = &writer;

        auto* recorder = velmora::Allocate<Demand_Implementation>();
        Producer::rows = &recorder->add_record_kind<Selection>("Selections");
        recorder->_Initialize(settings, db, writer, lock);
        for (std::size_t i = 0; i < produce_at.size(); ++i)
        {
            auto* producer = velmora::Allocate<Producer>();
            producer->id = static_cast<int>(i) + 1;
            producer->Load_Event<Producer>(&Producer::Produce, produce_at[i], 19);
        }
        return recorder;
    }

    bool has_paths(const std::string& table) const
    {
        velmora::h5::File file(folder / "run-Result.h5", velmora::h5::Open_Mode::Read_Only);
        return file.exist("paths/" + table);
    }

    velmora::testing::Scratch_Folder folder;
    velmora::h5::PathWriter writer;
    std::atomic<unsigned int> lock{0};
    bool started = false;
};

TEST_F(Demand_Recorder, ClearsTripsOfTheRunsDatabaseOnly)
{
    velmora::testing::Log_Capture log;
    auto db = output_database();
    EXPECT_EQ(clear_output_trips(db), db);
    EXPECT_EQ(count(db, "Trip"), 0);

    EXPECT_EQ(error_of([] { clear_output_trips(nullptr); }),
              protocol + "No output demand database was created for this run: trips are not recorded");

    auto no_trips = velmora::io::create_sqlite_database(folder / "other-Result.sqlite", "Result");
    EXPECT_EQ(error_of([&] { clear_output_trips(no_trips); }),
              protocol + "DB error in accessing demand database '\"" + (folder / "other-Result.sqlite").string() +
                  "\"'.");
    EXPECT_NE(log.text().find("ERROR 1: no such table: trip"), std::string::npos) << log.text();
}

TEST_F(Demand_Recorder, BusyDatabaseIsRetriedSevenTimes)
{
    auto db = output_database();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "run-Demand.sqlite").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string error = error_of([&] { clear_output_trips(db); });
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(error.rfind(protocol + "Could not recover from normally recoverable error '", 0), 0u) << error;
    EXPECT_NE(error.find("' after 7 attempts."), std::string::npos) << error;
    EXPECT_EQ(count(db, "Trip"), 2);
}

TEST_F(Demand_Recorder, WriterEventStoresRowsOfBothWorkersAndFlushesPaths)
{
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    settings.trajectory_write_interval = 0.1f; // 360 s
    auto* recorder = start(700, {10, 20, 310, 320, 650, 699}, settings, db);
    EXPECT_EQ(recorder->write_step, 300u);
    EXPECT_EQ(recorder->next_path_flush, 360u);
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
    EXPECT_EQ(recorder->next_path_flush, 700u);
}

TEST_F(Demand_Recorder, RunShorterThanTheWritePeriodStoresItsRowsAtTheEnd)
{
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    auto* recorder = start(200, {5, 50, 199}, settings, db);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(count(db, "Selection"), 0);
    recorder->_Write_Remaining_Records();
    auto persons = stored_persons(db);
    std::sort(persons.begin(), persons.end());
    EXPECT_EQ(persons, (std::vector<int>{1, 2, 3}));
}

TEST_F(Demand_Recorder, IterationsLongerThanTheWritePeriodStillEnd)
{
    velmora::set_miliseconds_per_iteration(400000);
    auto db = output_database();
    Demand_Settings settings;
    settings.write_demand_to_database = true;
    auto* recorder = start(5, {1, 3}, settings, db);
    EXPECT_EQ(recorder->write_step, 1u);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(count(db, "Selection"), 2);
}

TEST_F(Demand_Recorder, WithoutDatabaseOutputRowsStayAndPathsAreStillFlushed)
{
    Demand_Settings settings;
    settings.trajectory_write_interval = 0.1f;
    auto* recorder = start(400, {10, 390}, settings, nullptr);
    velmora::World::Instance()->Start_Turning();
    EXPECT_EQ(recorder->output_demand_database, nullptr);
    EXPECT_EQ(Producer::rows->buffered(), 2u);
    recorder->_Write_Remaining_Records();
    EXPECT_EQ(Producer::rows->buffered(), 2u);
    EXPECT_TRUE(has_paths("path_timestep_399"));
}
} // namespace
