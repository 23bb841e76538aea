// The skim update step, driven sub-iteration by sub-iteration, and the tables it writes into the output skim
// files, read back through the skim reader.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/World.h"
#include "omx-cpp/omxmatrix.h"
#include "traffic_simulator/Skim_Test_Support.h"
#include "traffic_simulator/Test_World.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Updater_Implementation.h"
#include "traffic_simulator/skims/Zone_Accessibility_Implementation.h"

namespace
{
using namespace Vehicle_Components::Types;
using namespace Network_Skimming_Components::Implementations;
using Network_Skimming_Components::Types::Accessibility_Settings;
using Network_Skimming_Components::Types::Skim_Settings;
using Measures = Zone_Components::Types::Zone_Accessibility;
using Updater = Skim_Table_Updater_Implementation;
using velmora::Revision;

// This value is expected in every transit time table cell of a pair that has no part for that
// mode.
constexpr float no_transit_time = 5.6713724e36f;
// This value is expected in the transfers and fare tables where a pair has no part for that mode.
constexpr float no_transit_count = 3.4028235e38f;
constexpr int run_iterations = 90000; // past the day, so the run's end differs from the last interval's

// This runs as a fixture member declared before the world and network, so the components are
// registered before either of them is built.
struct Skim_Types
{
    Skim_Types()
    {
        skim_test::register_skim_components();
        velmora::Register_Component<Updater>();
    }
};

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search restarts one character past each match, so overlapping matches are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A table of an OMX file read row by row, row r + 1 at r * columns.
std::vector<float> omx_rows(const std::filesystem::path& path, const std::string& table)
{
    velmora::OMXMatrix file;
    file.openFile(path.string());
    const auto rows = file.getRows();
    const auto columns = file.getCols();
    std::vector<float> values(static_cast<std::size_t>(rows * columns));
    // Row r is written into the columns slots that start at r * columns, filling the buffer in
    // row-major order.
    for (std::int64_t r = 0; r < rows; ++r) file.getRow(table, static_cast<int>(r + 1), values.data() + r * columns);
    file.closeFile();
    return values;
}

// Three zones (one person each) with skim tables for the interval ends, and the output files holding every
// table of those intervals (road 10 minutes, no transit) before the step writes into them.
class Skim_Update : public traffic_test::Runtime_Errors
{
protected:
    void SetUp() override
    {
        Runtime_Errors::SetUp();
        // The folder name carries the process id and the test name, so parallel processes and
        // tests never share files; clearing it first removes leftovers from an earlier run.
        folder = std::filesystem::temp_directory_path() /
                 ("skim_update_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The logger writes into this folder, which is why the error log path sits under
        // folder/log.
        velmora::Velmora_Logging_Interface::set_output_folder(folder);
        highway_file = folder / "highway_out.omx";
        transit_file = folder / "transit_out.omx";
        error_log = folder / "log" / "skimming_errors.log";
    }
    void TearDown() override
    {
        // The skimmer keeps its own copies of the updater pointers, so they are cleared before the
        // updaters are freed. The static LOS settings are reset so one test's settings never reach
        // the next test.
        if (skims.skims) skims->skim_updaters.clear();
        for (Updater* updater : updaters) velmora::Free(updater);
        std::filesystem::remove_all(folder);
        LOS_Value_Implementation::settings = {};
        Runtime_Errors::TearDown();
    }

    // This call rebuilds the skimmer, releasing any earlier one first. Zones 1, 2 and 3 are added
    // only on the first call, because the network outlives each rebuild.
    Basic_Network_Skimming_Implementation& make(const std::vector<float>& ends, bool read_skim_tables = false)
    {
        if (skims.skims)
        {
            skims->skim_updaters.clear();
            Basic_Network_Skimming_Implementation::Release(skims.skims);
        }
        if (network.zones.empty())
        {
            skim_test::add_zones(network, {1, 2, 3});
            for (auto* zone : network.zones_by_index) zone->pop_persons = 1;
        }
        Skim_Settings settings;
        settings.use_skim_intervals = true;
        settings.skim_interval_endpoint_minutes = ends;
        settings.read_skim_tables = read_skim_tables;
        settings.output_highway_skim_file = highway_file;
        settings.output_transit_skim_file = transit_file;
        skims.skims = Basic_Network_Skimming_Implementation::Create(network, settings, false, false);
        skims->Initialize();
        // The skimmer gets a copy of the vector, so add_updater copies it again whenever a skimmer
        // exists.
        skims->skim_updaters = updaters;
        // The output files are written after Initialize, for three zones and the same interval
        // ends. Write_LOS only opens these files, so they must already exist.
        skim_test::Skim_Pair(3, ends).write(highway_file, transit_file);
        return *skims.skims;
    }
    Updater* add_updater(bool has_problems = false, const std::string& log = {})
    {
        auto* updater = velmora::Allocate<Updater>();
        // Each updater's partition is its position in the list, which sets the order of their logs
        // in the error file.
        updater->partition = static_cast<std::int32_t>(updaters.size());
        updater->has_problems = has_problems;
        // This text reaches the error log only when the updater has problems, as the "not
        // reported" updater in the unreachable-pairs test shows.
        updater->problem_log << log;
        updaters.push_back(updater);
        if (skims.skims) skims->skim_updaters = updaters;
        return updater;
    }
    // Runs the handler at (iteration, sub-iteration) and returns its answer.
    Revision step(int iteration, int sub_iteration)
    {
        // The handler chooses its phase from the world's current revision, so the revision is set
        // before the call.
        velmora::World::Instance()->set_current_revision(Revision(iteration, sub_iteration));
        velmora::Event_Response response{};
        Basic_Network_Skimming_Implementation::Skim_Table_Update_Conditional(skims.skims, response);
        return response.revision();
    }

    std::filesystem::path folder;
    std::filesystem::path highway_file;
    std::filesystem::path transit_file;
    std::filesystem::path error_log;
    Skim_Types types;
    traffic_test::Test_World world{1, run_iterations};
    Network_Components::Implementations::Integrated_Network_Implementation network;
    skim_test::Skims_Holder skims;
    std::vector<Updater*> updaters;
};

// Each end is turned into seconds from the whole minute nearest to it. For example, 450.4 minutes
// gives 27000 s, not 27024 s, and 719.6 minutes gives 43200 s.
TEST_F(Skim_Update, IntervalEndsGiveTheStepTimes)
{
    struct Case
    {
        std::vector<float> ends;
        std::vector<float> increments; // seconds, for k = 0 .. n: the last is the run's end
    };
    const Case cases[] = {
        {{1440}, {86400, run_iterations}},
        {{360, 1440}, {21600, 86400, run_iterations}},
        {{450.4f, 719.6f, 1440}, {27000, 43200, 86400, run_iterations}},
    };
    // One skimmer serves every case, because only skim_intervals changes between them.
    auto& skimmer = make({1440});
    for (const Case& c : cases)
    {
        skimmer.skim_intervals = c.ends;
        for (std::size_t k = 0; k < c.increments.size(); ++k)
            EXPECT_EQ(skimmer.update_increment(static_cast<std::int32_t>(k)), c.increments[k]) << c.ends[0] << " " << k;
        // The first step: sub-iteration 20 of the iteration of the first interval's end.
        EXPECT_EQ(velmora::Time_To_Timestep(units::time::second_t(skimmer.update_increment(0))),
                  static_cast<velmora::Time_Step>(c.increments[0]));
    }
}

TEST_F(Skim_Update, TwoIntervalsRunTheirStepsAndEndTheCycle)
{
    // Two updaters are added so the test can check that every partition receives the table and the
    // next revision.
    auto& skimmer = make({360, 1440});
    add_updater();
    add_updater();
    Skim_Table_Implementation* morning = skimmer.skim_tables[0];
    Skim_Table_Implementation* day = skimmer.skim_tables[1];
    for (std::uint64_t o = 0; o < 3; ++o)
        for (std::uint64_t d = 0; d < 3; ++d) morning->los(o, d)->auto_los.auto_ttime = 60.0f * (10 * o + d + 1);
    // Refreshed at iteration 0 only: its warning for the missing database must not appear.
    Zone_Accessibility_Implementation::Database no_database;
    Zone_Accessibility_Implementation accessibility(skimmer, Accessibility_Settings{}, no_database);
    skimmer.accessibility = &accessibility;

    traffic_test::Log_Capture log;
    // Within one interval, sub-iteration 0 answers 19, 19 answers 20, and 20 answers 23, with the
    // updaters due at 22 in between.
    EXPECT_EQ(step(21600, 0), Revision(21600, 19));
    EXPECT_EQ(step(21600, 19), Revision(21600, 20));
    EXPECT_EQ(step(21600, 20), Revision(21600, 23));
    for (const Updater* updater : updaters)
    {
        EXPECT_EQ(updater->skim_table, morning);
        EXPECT_EQ(updater->next_revision(), Revision(21600, 22));
    }
    EXPECT_NE(log.text().find("NOTICE  ========== Updating Network Skims:"), std::string::npos) << log.text();

    // The morning is written, the day is sorted, the morning freed; the next step is one iteration before 86400.
    EXPECT_EQ(step(21600, 23), Revision(86399, 0));
    EXPECT_EQ(skimmer.current_interval, 1);
    EXPECT_EQ(skimmer.skim_tables, std::vector<Skim_Table_Implementation*>{day});
    EXPECT_EQ(omx_rows(highway_file, "auto_360_time"), (std::vector<float>{1, 2, 3, 11, 12, 13, 21, 22, 23}));
    // The day table keeps the 10 minutes that make wrote there, because only the finished interval
    // is written.
    EXPECT_EQ(omx_rows(highway_file, "auto_1440_time"), std::vector<float>(9, 10.0f));
    EXPECT_NE(log.text().find("INFO Updating skim starting at iteration: 21600 s"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("NOTICE Network Skimming run-time: "), std::string::npos);
    EXPECT_EQ(log.text().find("WARN"), std::string::npos) << log.text();
    EXPECT_FALSE(std::filesystem::exists(error_log));

    // Pair (0, 1) is cell 1 in row-major order, so 120 s here appears as 2 minutes in the check at
    // the end of this interval.
    day->los(0, 1)->auto_los.auto_ttime = 120;
    EXPECT_EQ(step(86399, 0), Revision(86399, 19));
    EXPECT_EQ(step(86399, 19), Revision(86399, 20));
    EXPECT_EQ(step(86399, 20), Revision(86399, 23));
    for (const Updater* updater : updaters)
    {
        EXPECT_EQ(updater->skim_table, day);
        EXPECT_EQ(updater->next_revision(), Revision(86399, 22));
    }
    // The last step answers the run's end: the event is not scheduled again. The last table stays.
    EXPECT_EQ(step(86399, 23), Revision(run_iterations, 0));
    EXPECT_EQ(skimmer.current_interval, 2);
    EXPECT_EQ(skimmer.skim_tables, std::vector<Skim_Table_Implementation*>{day});
    EXPECT_EQ(omx_rows(highway_file, "auto_1440_time")[1], 2.0f);

    // Sub-iterations outside 0, 19, 20 and 23 are rejected for this skimmer.
    for (int sub_iteration : {1, 21, 22})
        expect_error([&] { step(86399, sub_iteration); }, "Scheduler should not arrive here for global_network skimmer.");
    // The local accessibility object dies at the end of the test, before the fixture's skimmer, so
    // the pointer is cleared first.
    skimmer.accessibility = nullptr;
}

// Problems stop the run only in interval 0. In a later interval they are logged and the step goes
// on to the next interval's time, or to the run's end in the last interval.
TEST_F(Skim_Update, UnreachablePairsAreLoggedAndStopTheFirstInterval)
{
    struct Case
    {
        const char* name;
        std::vector<float> ends;
        std::int32_t interval;
        int iteration;
        bool problems;
        bool fatal;
        int next; // the answer's iteration when the step goes on
    };
    const Case cases[] = {
        {"first interval", {360, 1440}, 0, 21600, true, true, 0},
        {"first and only interval", {1440}, 0, 86400, true, true, 0},
        {"later interval", {360, 720, 1440}, 1, 43199, true, false, 86399},
        {"last interval: no later table to sort", {360, 1440}, 1, 86399, true, false, run_iterations},
        {"no problems", {360, 1440}, 0, 21600, false, false, 86399},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with freshly allocated updaters, so earlier cases' logs cannot leak
        // into this one.
        for (Updater* updater : updaters) velmora::Free(updater);
        updaters.clear();
        auto& skimmer = make(c.ends);
        // Only the first and third updaters can report. The expected error file holds their logs
        // in partition order, without the middle updater's text.
        add_updater(c.problems, "1\t2\t1e+30\n");
        add_updater(false, "not reported\n");
        add_updater(c.problems, "3\t1\t2e+30\n");
        skimmer.current_interval = c.interval;
        // The error log is removed so that each case checks only the file its own step writes.
        std::filesystem::remove(error_log);

        traffic_test::Log_Capture log;
        if (c.fatal)
            expect_error([&] { step(c.iteration, 23); }, "SKIMM ERRORS FOUND.");
        else
            EXPECT_EQ(step(c.iteration, 23), Revision(c.next, 0));

        const std::string text = log.text();
        const bool warned =
            text.find("WARN skimming issues found. check 'log/skimming_errors.log' file for more information.") !=
            std::string::npos;
        EXPECT_EQ(warned, c.problems) << text;
        EXPECT_EQ(text.find("ERROR Excessive travel times found in initial skim period indicates connectivity issues.") !=
                      std::string::npos,
                  c.fatal)
            << text;
        if (c.problems)
            EXPECT_EQ(contents(error_log), "1\t2\t1e+30\n3\t1\t2e+30\n\t");
        else
            EXPECT_FALSE(std::filesystem::exists(error_log));
    }
}

TEST_F(Skim_Update, TablesAreWrittenAsTheReaderReadsThem)
{
    auto& skimmer = make({360, 1440});
    Skim_Table_Implementation& table = *skimmer.skim_tables[0];
    // The first value is the time in seconds, and the second value shows up as the cost table
    // below: 0.25 per origin row.
    for (std::uint64_t o = 0; o < 3; ++o)
        for (std::uint64_t d = 0; d < 3; ++d)
            table.los(o, d)->auto_los = {60.0f * (3 * o + d + 1), 0.25f * (o + 1), 0.5f + o + d};
    // The transit part is reset before its fields are set, so fields not named here keep no
    // leftover values.
    auto* bus = table.los(0, 1)->GetOrAllocateTransitLOS(BUS);
    *bus = {};
    bus->ivttime = 600;
    bus->walk_acc_egr_time = 120;
    bus->wait_time = 90;
    bus->transfers = 1;
    bus->fare = 2.5f;
    auto* rail = table.los(2, 0)->GetOrAllocateTransitLOS(RAIL);
    *rail = {};
    rail->ivttime = 1500;
    rail->walk_acc_egr_time = 300;
    rail->auto_acc_egr_time = 30;
    rail->wait_time = 240;
    rail->transfers = 2;
    rail->fare = 3.75f;
    table.Write_LOS();

    // Origin r is row r + 1; every table carries its mode, period and metric.
    EXPECT_EQ(omx_rows(highway_file, "auto_360_time"), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(omx_rows(highway_file, "auto_360_cost"),
              (std::vector<float>{0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f}));
    {
        velmora::OMXMatrix file;
        file.openFile(transit_file.string());
        EXPECT_EQ(file.getAttributeString("mode", "RIDE_AND_UNPARK_360_auto_access_time"), "RIDE_AND_UNPARK");
        EXPECT_EQ(file.getAttributeString("timeperiod", "RIDE_AND_UNPARK_360_auto_access_time"), "360");
        EXPECT_EQ(file.getAttributeString("metric", "RIDE_AND_UNPARK_360_auto_access_time"), "auto_access_time");
        file.closeFile();
        file.openFile(highway_file.string());
        EXPECT_EQ(file.getAttributeString("metric", "auto_360_distance"), "distance");
        EXPECT_EQ(file.getAttributeString("timeperiod", "auto_360_distance"), "360");
        file.closeFile();
    }
    // No part: the largest values for times, counts and fares; the part's values where it has one.
    for (const char* metric : {"time", "walk_access_time", "auto_access_time", "wait_time"})
    {
        const auto values = omx_rows(transit_file, std::string("BUS_360_") + metric);
        EXPECT_EQ(values[0], no_transit_time) << metric;
        EXPECT_EQ(values[8], no_transit_time) << metric;
    }
    for (const char* metric : {"transfers", "fare"})
        EXPECT_EQ(omx_rows(transit_file, std::string("BUS_360_") + metric)[0], no_transit_count) << metric;
    // Pair (0, 1) holds the bus part with 600 s in-vehicle time, read back as 10. Its walk and
    // wait times are not added to this table.
    EXPECT_EQ(omx_rows(transit_file, "BUS_360_time")[1], 10.0f);
    // Pair (2, 0) is cell 6, and its 240 s rail wait is read back as 4 minutes.
    EXPECT_EQ(omx_rows(transit_file, "RAIL_360_wait_time")[6], 4.0f);
    // The other interval's tables are left as they were.
    EXPECT_EQ(omx_rows(highway_file, "auto_1440_time"), std::vector<float>(9, 10.0f));

    // Read back, the written interval gives the same records.
    auto settings = skim_test::file_settings(highway_file, transit_file);
    skim_test::Skims_Holder reread;
    reread.skims = Basic_Network_Skimming_Implementation::Create(network, settings, true, false);
    // The transit tables are read only because this flag is set before Initialize.
    reread->transit_skims = true;
    reread->Initialize();
    ASSERT_EQ(reread->skim_intervals, (std::vector<float>{360, 1440}));
    const Skim_Table_Implementation& back = *reread->skim_tables[0];
    for (std::uint64_t o = 0; o < 3; ++o)
        for (std::uint64_t d = 0; d < 3; ++d)
        {
            const auto& written = *table.los(o, d);
            const auto& read = *back.los(o, d);
            EXPECT_FLOAT_EQ(read.auto_los.auto_ttime, written.auto_los.auto_ttime) << o << d;
            EXPECT_FLOAT_EQ(read.auto_los.auto_distance, written.auto_los.auto_distance) << o << d;
            EXPECT_EQ(read.auto_los.auto_cost, written.auto_los.auto_cost) << o << d;
            for (auto mode : skim_test::transit_modes())
            {
                const auto* expected = written.GetTransitLOS(mode);
                const auto* part = read.GetTransitLOS(mode);
                // A pair written with no part for a mode must read back with no part, not as a
                // part holding the large filler values.
                ASSERT_EQ(part != nullptr, expected != nullptr) << o << d << " " << mode;
                if (!part) continue;
                EXPECT_FLOAT_EQ(part->ivttime, expected->ivttime);
                EXPECT_FLOAT_EQ(part->walk_acc_egr_time, expected->walk_acc_egr_time);
                EXPECT_FLOAT_EQ(part->auto_acc_egr_time, expected->auto_acc_egr_time);
                EXPECT_FLOAT_EQ(part->wait_time, expected->wait_time);
                EXPECT_EQ(part->transfers, expected->transfers);
                EXPECT_EQ(part->fare, expected->fare);
            }
        }
}

TEST_F(Skim_Update, OutputFilesAreOpenedNeverCreated)
{
    auto& skimmer = make({1440});
    Skim_Table_Implementation& table = *skimmer.skim_tables[0];
    // Without transit skims the transit file is not touched.
    skimmer.settings.generate_transit_skims = false;
    skimmer.settings.output_transit_skim_file = folder / "absent_transit.omx";
    table.Write_LOS();
    EXPECT_FALSE(std::filesystem::exists(skimmer.settings.output_transit_skim_file));

    skimmer.settings.output_highway_skim_file = folder / "absent_highway.omx";
    // A missing highway file makes the write throw instead of creating the file.
    EXPECT_THROW(table.Write_LOS(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(skimmer.settings.output_highway_skim_file));
}

// The step at iteration 0 refreshes the accessibility measures; with no output result database open they are
// computed, not written, and the step goes on.
TEST_F(Skim_Update, AccessibilityAtIterationZeroWithoutAnOutputDatabase)
{
    for (const bool read_skim_tables : {false, true})
    {
        SCOPED_TRACE(read_skim_tables);
        // Intervals [0, 0] and [0, 1440 min]: the first step falls at iteration 0.
        auto& skimmer = make({0, 1440}, read_skim_tables);
        // Both of zone 1's pairs to other zones take 600 s in the second interval, so its AM-peak
        // average auto time comes out as 600.
        skimmer.skim_tables[1]->los(0, 1)->auto_los = {600, 0, 5};
        skimmer.skim_tables[1]->los(0, 2)->auto_los = {600, 0, 5};
        Zone_Accessibility_Implementation::Database no_database;
        Zone_Accessibility_Implementation accessibility(skimmer, Accessibility_Settings{}, no_database);
        skimmer.accessibility = &accessibility;

        traffic_test::Log_Capture log;
        // The first end is 0, so the whole last phase runs at iteration 0 and answers 86399, one
        // iteration before the second end.
        EXPECT_EQ(step(0, 23), Revision(86399, 0));
        const std::string text = log.text();
        EXPECT_NE(text.find("WARN No output result database is open: zone accessibilities are not written"),
                  std::string::npos)
            << text;
        EXPECT_NEAR(network.find_zone(1)->accessibility.avg_ttime_auto[Measures::AM_PEAK], 600, 0.01);
        // Every later table is sorted at iteration 0 unless the tables were read.
        EXPECT_EQ(occurrences(text, "INFO Updating skim starting at iteration: 0 s"), read_skim_tables ? 1u : 2u)
            << text;
        // Only the second interval's table is left, and current_interval has moved to it.
        EXPECT_EQ(skimmer.skim_tables.size(), 1u);
        EXPECT_EQ(skimmer.current_interval, 1);
        // The pointer is cleared before the local accessibility object is destroyed at the end of
        // each loop pass.
        skimmer.accessibility = nullptr;
    }
}
} // namespace
