#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "io/Path_Writer.h"
#include "repository/HDF5_Read_Write.h"
#include "repository/HDF5_Test_Support.h"

namespace
{
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace velmora::h5;
namespace rw = velmora::HDF5_Read_Write;

std::vector<int> table(const std::filesystem::path& file_name, const std::string& name)
{
    File file(file_name, Open_Mode::Read_Only);
    return rw::Read_Matrix_Into_Array<int>(file, "paths", name);
}

bool has_table(const std::filesystem::path& file_name, const std::string& name)
{
    File file(file_name, Open_Mode::Read_Only);
    return file.exist("paths/" + name);
}

// Road path of `links` links whose link ids start at `first_link`, with `units` recorded vehicle states.
std::vector<Path_Link_H5_Record> links_of(int first_link, int links)
{
    std::vector<Road_Trajectory_Unit> units;
    for (int i = 0; i < links; ++i)
        units.push_back({first_link + i, 10.0f * i, 0.5f, 9.0f * i});
    return PathWriter::road_link_records(units, 10.0f * links, 9.0f * links);
}

std::vector<Path_Unit_H5_Record> units_of(int count, int link)
{
    std::vector<Path_Unit_H5_Record> units(count);
    for (int i = 0; i < count; ++i)
        units[i] = {-1, i, link, scaled(12.5f), scaled(i * 1.25f)};
    return units;
}

class PathWriterTest : public ::testing::Test
{
protected:
    velmora::testing::Log_Capture log;
    velmora::testing::Scratch_Folder folder;
    std::filesystem::path file_name = folder / "run-Result.h5";
    std::atomic<unsigned int> lock{0};
};

TEST(PathRecords, LinkRowsOfARoadPlan)
{
    // One unit: time on the link runs to the plan's arrival, the routed time is the plan's estimate.
    const auto single = PathWriter::road_link_records({{42, 100.25f, 1.5f, 100.0f}}, 130.5f, 29.75f);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].link_id, 42);
    EXPECT_EQ(single[0].entering_time, 100250);
    EXPECT_EQ(single[0].travel_time, 30250);
    EXPECT_EQ(single[0].energy_consumption, 1500);
    EXPECT_EQ(single[0].routed_travel_time, 29750);

    // Several units: each runs to the next unit's entry; the last routed time is 0.
    const auto several =
        PathWriter::road_link_records({{2, 0.f, 0.f, 0.f}, {5, 12.5f, 0.f, 11.f}}, 20.f, 21.f);
    EXPECT_EQ(several[0].travel_time, 12500);
    EXPECT_EQ(several[0].routed_travel_time, 11000);
    EXPECT_EQ(several[1].travel_time, 7500);
    EXPECT_EQ(several[1].routed_travel_time, 0);

    // Scaling truncates toward zero in single precision.
    EXPECT_EQ(scaled(1.0009f), 1000);
    EXPECT_EQ(scaled(-0.0019f), -1);
    EXPECT_EQ(scaled_wide(86399.9999), 86399999);
}

TEST_F(PathWriterTest, TwoThreadsFlushExactRangesGroupedByThread)
{
    PathWriter writer(2);
    writer.set_file_name(file_name);
    writer.set_attribute("lc_step_duration", 0.6f);
    // Each thread adds three paths; only the even paths of thread 1 carry unit rows.
    auto add = [&](std::size_t thread)
    {
        for (int p = 0; p < 3; ++p)
        {
            const int first_link = 100 * static_cast<int>(thread + 1) + 10 * p;
            const auto units = thread == 1 && p % 2 == 0 ? units_of(p + 1, first_link) : units_of(0, 0);
            EXPECT_GE(writer.add_path_record(thread, links_of(first_link, p + 1), units), 0);
        }
    };
    std::thread first(add, 0);
    std::thread second(add, 1);
    first.join();
    second.join();
    writer.write_path_records_to_h5(lock, 4, 7200);
    EXPECT_EQ(lock.load(), 0u);

    const auto paths = table(file_name, "path_timestep_7200");
    const auto links = table(file_name, "path_links_timestep_7200");
    const auto units = table(file_name, "path_units_timestep_7200");
    ASSERT_EQ(paths.size(), 6u * 5);
    ASSERT_EQ(links.size(), 12u * 6);
    ASSERT_EQ(units.size(), 4u * 5);

    // Rows of thread 0 come first; in each thread, in order of addition (links 100.. then 200..).
    std::vector<int> first_links;
    for (std::size_t r = 0; r < 6; ++r)
        first_links.push_back(links[paths[r * 5 + 1] * 6 + 1]);
    EXPECT_THAT(first_links, ElementsAre(100, 110, 120, 200, 210, 220));
    std::vector<int> ids;
    for (std::size_t r = 0; r < 6; ++r)
    {
        const int id = paths[r * 5];
        ids.push_back(id);
        const int link_first = paths[r * 5 + 1], link_last = paths[r * 5 + 2];
        EXPECT_EQ(link_last - link_first + 1, static_cast<int>(r % 3) + 1) << "path row " << r;
        for (int l = link_first; l <= link_last; ++l)
            EXPECT_EQ(links[l * 6], id);
        const int unit_first = paths[r * 5 + 3], unit_last = paths[r * 5 + 4];
        if (r < 3)
        {
            // Before any path with unit rows: the first row starts at 0 and ends before it.
            EXPECT_EQ(unit_first, r == 0 ? 0 : -1);
            EXPECT_EQ(unit_last, -1);
        }
        else if (r == 4)
        {
            EXPECT_EQ(unit_first, -1);
            EXPECT_EQ(unit_last, -1);
        }
        else
        {
            EXPECT_EQ(unit_last - unit_first + 1, static_cast<int>(r % 3) + 1);
            for (int u = unit_first; u <= unit_last; ++u)
                EXPECT_EQ(units[u * 5], id);
        }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_THAT(ids, ElementsAre(0, 1, 2, 3, 4, 5));
    // Link rows carry the scaled times of the plan.
    EXPECT_THAT(
        std::vector<int>(links.begin() + paths[2 * 5 + 1] * 6, links.begin() + paths[2 * 5 + 1] * 6 + 12),
        ElementsAre(paths[2 * 5], 120, 0, 10000, 500, 9000, paths[2 * 5], 121, 10000, 10000, 500, 9000));

    File file(file_name, Open_Mode::Read_Only);
    float step = 0;
    rw::Read_Attribute(file, "paths", "lc_step_duration", step, "path_units_timestep_7200");
    EXPECT_EQ(step, 0.6f);
}

TEST_F(PathWriterTest, MultimodalPathsWithAndWithoutLinkRows)
{
    PathWriter writer(2);
    writer.set_file_name(file_name);
    Path_MM_H5_Record path;
    path.mode = 3;
    path.monetary_cost = scaled_wide(2.5);
    Path_MM_Link_H5_Record leg;
    leg.link_id = 7;
    leg.routed_monetary_cost = scaled(2.5f * 100);
    EXPECT_EQ(writer.add_mm_path_record(1, path, {leg, leg}), 0);
    EXPECT_EQ(writer.add_mm_path_record(0, path, {leg}), 1);
    writer.write_path_records_to_h5(lock, 1, 60);

    EXPECT_FALSE(has_table(file_name, "path_timestep_60"));
    const auto paths = table(file_name, "path_mm_timestep_60");
    const auto links = table(file_name, "path_mm_links_timestep_60");
    ASSERT_EQ(paths.size(), 2u * 43);
    ASSERT_EQ(links.size(), 3u * 24);
    // Thread 0's path first: id 1 with link row 0, then id 0 with rows 1 and 2.
    EXPECT_THAT(std::vector<int>(paths.begin(), paths.begin() + 5), ElementsAre(1, 3, 0, 0, 0));
    EXPECT_THAT(std::vector<int>(paths.begin() + 43, paths.begin() + 48), ElementsAre(0, 3, 0, 1, 2));
    EXPECT_EQ(paths[21], 2500);
    EXPECT_EQ(links[22], 250000);
    EXPECT_EQ(links[3], -1);

    // Without detail rows only the path table is written, with -1 ranges; ids keep counting.
    EXPECT_EQ(writer.add_mm_path_record(0, path, {}), 2);
    writer.write_path_records_to_h5(lock, 1, 120);
    EXPECT_FALSE(has_table(file_name, "path_mm_links_timestep_120"));
    const auto later = table(file_name, "path_mm_timestep_120");
    ASSERT_EQ(later.size(), 43u);
    EXPECT_THAT(std::vector<int>(later.begin(), later.begin() + 5), ElementsAre(2, 3, 0, -1, -1));
}

TEST_F(PathWriterTest, NothingBufferedWritesNothing)
{
    PathWriter writer(2);
    writer.set_file_name(file_name);
    EXPECT_EQ(writer.add_path_record(0, {}, {}), -1);
    writer.write_path_records_to_h5(lock, 4, 10);
    EXPECT_FALSE(std::filesystem::exists(file_name));

    // The empty trajectory drew no id; without unit rows no unit table or attribute is written.
    writer.set_attribute("lc_step_duration", 0.6f);
    EXPECT_EQ(writer.add_path_record(1, links_of(1, 2), {}), 0);
    writer.write_path_records_to_h5(lock, 4, 20);
    EXPECT_THAT(table(file_name, "path_timestep_20"), ElementsAre(0, 0, 1, -1, -1));
    EXPECT_FALSE(has_table(file_name, "path_units_timestep_20"));
}

TEST_F(PathWriterTest, FailedFlushClosesTheFileReleasesTheLockAndIsReported)
{
    PathWriter writer(1);
    writer.set_file_name(file_name);
    writer.add_path_record(0, links_of(1, 1), {});
    EXPECT_TRUE(writer.incomplete()); // a path no flush has written
    writer.write_path_records_to_h5(lock, 4, 30);
    EXPECT_FALSE(writer.incomplete());

    // A second flush at the same iteration finds its tables already there: the file stays incomplete.
    writer.add_path_record(0, links_of(1, 1), {});
    EXPECT_THROW(writer.write_path_records_to_h5(lock, 4, 30), std::exception);
    EXPECT_EQ(lock.load(), 0u);
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    EXPECT_TRUE(writer.incomplete());

    EXPECT_FALSE(writer.write_final_path_records(lock, 4, 30));
    EXPECT_EQ(lock.load(), 0u);
    EXPECT_THAT(log.text(),
                HasSubstr("ERROR Failed to write the path records to \"" + file_name.string() + "\": "));

    PathWriter unwritable(1);
    unwritable.set_file_name(folder / "missing" / "run-Result.h5");
    unwritable.add_path_record(0, links_of(1, 1), {});
    EXPECT_FALSE(unwritable.write_final_path_records(lock, 4, 40));
    EXPECT_EQ(lock.load(), 0u);
    EXPECT_TRUE(unwritable.incomplete());

    PathWriter fine(1);
    fine.set_file_name(folder / "other-Result.h5");
    fine.add_path_record(0, links_of(1, 1), {});
    EXPECT_TRUE(fine.write_final_path_records(lock, 4, 40));
    EXPECT_FALSE(fine.incomplete());
}

TEST_F(PathWriterTest, FlushesFromSeveralThreadsShareTheLock)
{
    // The HDF5 library is not thread-safe: flushes of two writers on two threads must take turns.
    constexpr int flushes = 20;
    auto run = [&](const std::string& name)
    {
        PathWriter writer(1);
        writer.set_file_name(folder / name);
        for (int f = 0; f < flushes; ++f)
        {
            for (int p = 0; p < 5; ++p)
                writer.add_path_record(0, links_of(p, 3), units_of(2, p));
            writer.write_path_records_to_h5(lock, 1, static_cast<std::uint32_t>(f));
        }
    };
    std::thread other(run, "a-Result.h5");
    run("b-Result.h5");
    other.join();
    for (const char* name : {"a-Result.h5", "b-Result.h5"})
        for (int f = 0; f < flushes; ++f)
        {
            const auto paths = table(folder / name, "path_timestep_" + std::to_string(f));
            ASSERT_EQ(paths.size(), 25u);
            EXPECT_EQ(paths[0], 5 * f);
            EXPECT_EQ(paths[4 * 5 + 2], 14);
        }
}
} // namespace
