// Whole runs with skim updating on a grid with two bus lines: what the update steps write into the output
// Open Matrix files reads back through the skim reader as the tables the run computed, the road skims match a
// plain Dijkstra, the files are ordinary HDF5 files, one and four workers write the same values, and an
// unreachable location stops the first interval with its report.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <hdf5.h>

#include <gtest/gtest.h>

#include "io/temp_folder.h"
#include "traffic_simulator/Skim_Update_Run.h"
#include "traffic_simulator/Traffic_Test_Support.h"

namespace
{
using namespace skim_update_test;
using LOS = Network_Skimming_Components::Implementations::LOS_Value_Implementation;
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
namespace Modes = Vehicle_Components::Types;

// One table of an Open Matrix file read with the HDF5 library alone: "/data/<name>", its shape, its values
// and its string attributes.
struct Omx_Table
{
    std::vector<hsize_t> shape;
    std::vector<float> values;
    std::map<std::string, std::string> attributes;
};

std::string string_attribute(hid_t object, const char* name)
{
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute < 0)
        return "<missing>";
    const hid_t type = H5Aget_type(attribute);
    std::string value;
    if (H5Tis_variable_str(type) > 0)
    {
        char* text = nullptr;
        const hid_t memory = H5Tcopy(H5T_C_S1);
        H5Tset_size(memory, H5T_VARIABLE);
        if (H5Aread(attribute, memory, &text) >= 0 && text)
            value = text;
        H5free_memory(text);
        H5Tclose(memory);
    }
    else
    {
        std::string buffer(H5Tget_size(type), '\0');
        H5Aread(attribute, type, buffer.data());
        value = buffer.substr(0, buffer.find('\0'));
    }
    H5Tclose(type);
    H5Aclose(attribute);
    return value;
}

Omx_Table read_table(const std::filesystem::path& file, const std::string& name)
{
    Omx_Table table;
    H5E_BEGIN_TRY
    {
        const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        if (handle < 0)
            return table;
        const hid_t set = H5Dopen2(handle, ("/data/" + name).c_str(), H5P_DEFAULT);
        if (set >= 0)
        {
            const hid_t space = H5Dget_space(set);
            table.shape.resize(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)));
            H5Sget_simple_extent_dims(space, table.shape.data(), nullptr);
            table.values.resize(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
            H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, table.values.data());
            for (const char* attribute : {"mode", "timeperiod", "metric"})
                table.attributes[attribute] = string_attribute(set, attribute);
            H5Sclose(space);
            H5Dclose(set);
        }
        H5Fclose(handle);
    }
    H5E_END_TRY;
    return table;
}

// The grid of 12 x 12 nodes in 16 zones of two locations each, with a bus line along row 4 and one with
// park-and-ride stops up column 7, a stop at every other node.
velmora::test::Supply_Network grid_with_two_bus_lines()
{
    constexpr int side = 12;
    auto supply = bus_grid(side, 3);
    std::vector<int> along_row, up_column;
    for (int k = 0; k < side; k += 2)
    {
        along_row.push_back(grid_node(side, k, 4));
        up_column.push_back(grid_node(side, 7, k));
    }
    add_bus_line(supply, along_row);
    add_bus_line(supply, up_column, true);
    return supply;
}

// Two intervals (ending at 720 and 1440 minutes), two sampled locations per zone, transit skimmed on the
// multimodal graph.
Run_Options grid_options(const std::filesystem::path& folder, int workers)
{
    Run_Options options;
    options.folder = folder;
    options.workers = workers;
    options.multimodal = true;
    options.skims.use_skim_intervals = true;
    options.skims.skim_interval_endpoint_minutes = {720.0f, 1440.0f};
    options.skims.nodes_per_zone = 2;
    options.skims.skim_seed = 7;
    options.skims.generate_transit_skims = true;
    options.skims.multimodal_routing = true;
    return options;
}

const std::vector<Mode>& transit_groups()
{
    static const std::vector<Mode> modes{
        Modes::BUS,         Modes::RAIL, Modes::PARK_AND_RIDE, Modes::PARK_AND_RAIL, Modes::RIDE_AND_UNPARK,
        Modes::TNC_AND_RIDE};
    return modes;
}

// What the reader makes of a written transit part: minutes back to seconds, no negative time or transfer
// count, a fare of at least 1.5, and no part at all when the minutes are not plausible.
void expect_transit_read_back(const LOS* written, const LOS* read, Mode mode)
{
    SCOPED_TRACE(Vehicle_Components::Types::Get_Vehicle_Mode_String(mode));
    const auto* part = written->GetTransitLOS(mode);
    const auto* back = read->GetTransitLOS(mode);
    if (part == nullptr)
    {
        EXPECT_EQ(back, nullptr) << "a missing part is written as no service";
        return;
    }
    const float ivt = part->ivttime / 60.0f, walk = part->walk_acc_egr_time / 60.0f;
    const float drive = part->auto_acc_egr_time / 60.0f, wait = part->wait_time / 60.0f;
    if (!LOS::valid_mode_values(mode, ivt, wait, walk, drive))
    {
        EXPECT_EQ(back, nullptr);
        return;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->ivttime, std::max(0.0f, 60.0f * ivt));
    EXPECT_FLOAT_EQ(back->walk_acc_egr_time, std::max(0.0f, 60.0f * walk));
    EXPECT_FLOAT_EQ(back->auto_acc_egr_time, std::max(0.0f, 60.0f * drive));
    EXPECT_FLOAT_EQ(back->wait_time, std::max(0.0f, 60.0f * wait));
    EXPECT_EQ(back->transfers, std::max(0.0f, part->transfers));
    EXPECT_EQ(back->fare, std::max(1.5f, part->fare));
}

class Skim_Update_Run_Test : public traffic_test::Runtime_Errors
{
protected:
    velmora::test::temp_folder folder;
};

TEST_F(Skim_Update_Run_Test, WrittenFilesReadBackAsTheComputedTables)
{
    Skim_Update_Run run(grid_with_two_bus_lines(), grid_options(folder.path(), 2));
    run.run();
    const std::size_t n = run.network->zones_by_index.size();
    ASSERT_EQ(n, 16u);

    // The oldest table is freed at each step, the last one never.
    ASSERT_EQ(run.skims->skim_tables.size(), 1u);
    const auto& last = *run.skims->skim_tables.front();
    EXPECT_EQ(last.end_time, 86400.0f);
    EXPECT_EQ(run.skims->current_interval, 2);

    // The first interval's road skims: means of the reference times over the sampled pairs.
    const Road_Reference reference(*run.network);
    const Expected_Road_Skim expected = expected_road_skim(*run.skims.skims, reference);
    const Omx_Table time = read_table(run.options.highway_file(), "auto_720_time");
    const Omx_Table distance = read_table(run.options.highway_file(), "auto_720_distance");
    ASSERT_EQ(time.shape, (std::vector<hsize_t>{n, n}));
    ASSERT_EQ(distance.values.size(), n * n);
    EXPECT_EQ(time.attributes, (std::map<std::string, std::string>{
                                   {"metric", "time"}, {"mode", "auto"}, {"timeperiod", "720"}}));
    EXPECT_EQ(distance.attributes.at("metric"), "distance");
    for (std::size_t k = 0; k < n * n; ++k)
    {
        SCOPED_TRACE(testing::Message() << "zones " << k / n << " -> " << k % n);
        ASSERT_LT(expected.minutes[k], FLT_MAX) << "every grid pair is reachable";
        EXPECT_NEAR(time.values[k], expected.minutes[k], 1e-5 * expected.minutes[k] + 1e-6);
        EXPECT_NEAR(distance.values[k], expected.metres[k], 1e-5 * expected.metres[k] + 1e-3);
        if (k / n != k % n)
        {
            EXPECT_GT(time.values[k], 0.0f);
        }
    }
    const Omx_Table bus = read_table(run.options.transit_file(), "BUS_720_time");
    EXPECT_EQ(bus.attributes, (std::map<std::string, std::string>{
                                  {"metric", "time"}, {"mode", "BUS"}, {"timeperiod", "720"}}));
    ASSERT_EQ(bus.values.size(), n * n);
    for (const auto& name : skim_test::highway_table_names({720.0f, 1440.0f}))
        for (float value : read_table(run.options.highway_file(), name).values)
            ASSERT_FALSE(std::isnan(value)) << name << " was not written whole";

    // The reader's tables from the written files.
    skim_test::Skims_Holder read;
    read.skims = Skims::Create(
        *run.network, skim_test::file_settings(run.options.highway_file(), run.options.transit_file()), true,
        false);
    read->transit_skims = true;
    read->Initialize();
    ASSERT_EQ(read->skim_intervals, (std::vector<float>{720.0f, 1440.0f}));
    ASSERT_EQ(read->skim_tables.size(), 2u);
    // The reader repairs the intrazonal distances of the table of the current time only.
    const auto* repaired = read->GetSkimTableForTime(velmora::Current_Time_t().value(), false);
    std::size_t with_bus = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
        {
            SCOPED_TRACE(testing::Message() << "zones " << i << " -> " << j);
            const LOS* written = last.los(i, j);
            const LOS* back = read->skim_tables[1]->los(i, j);
            EXPECT_FLOAT_EQ(back->auto_los.auto_ttime, written->auto_los.auto_ttime);
            EXPECT_FLOAT_EQ(back->auto_los.auto_cost, written->auto_los.auto_cost);
            const float miles = written->auto_los.auto_distance;
            if (repaired == read->skim_tables[1] && i == j && (miles == 0.0f || miles > 1000.0f))
                EXPECT_GT(back->auto_los.auto_distance, 0.0f);
            else
                EXPECT_FLOAT_EQ(back->auto_los.auto_distance, miles);
            for (Mode mode : transit_groups())
                expect_transit_read_back(written, back, mode);
            if (written->bus_los != nullptr && written->bus_los->ivttime > 0)
                ++with_bus;
            // The first interval: the road skims as in the file.
            EXPECT_FLOAT_EQ(read->skim_tables[0]->los(i, j)->auto_los.auto_ttime,
                            60.0f * time.values[i * n + j]);
        }
    EXPECT_GT(with_bus, n) << "zone pairs along the bus lines have bus skims";
}

TEST_F(Skim_Update_Run_Test, OneAndFourWorkersWriteTheSameValues)
{
    std::vector<std::vector<std::vector<float>>> files; // per run, per table
    const std::vector<float> ends{720.0f, 1440.0f};
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        velmora::test::temp_folder run_folder;
        Skim_Update_Run run(grid_with_two_bus_lines(), grid_options(run_folder.path(), workers));
        run.run();
        auto& tables = files.emplace_back();
        for (const auto& name : skim_test::highway_table_names(ends))
            tables.push_back(read_table(run.options.highway_file(), name).values);
        for (const auto& name : skim_test::transit_table_names(ends))
            tables.push_back(read_table(run.options.transit_file(), name).values);
    }
    ASSERT_EQ(files[0].size(), files[1].size());
    for (std::size_t t = 0; t < files[0].size(); ++t)
    {
        ASSERT_EQ(files[0][t].size(), files[1][t].size());
        ASSERT_FALSE(files[0][t].empty());
        EXPECT_EQ(std::memcmp(files[0][t].data(), files[1][t].data(), files[0][t].size() * sizeof(float)), 0)
            << "table " << t;
    }
}

// A 4 x 4 grid in four zones plus zone 5, whose only location lies on a one-way link from a node that no link
// enters: no tree reaches it.
TEST_F(Skim_Update_Run_Test, UnreachableLocationStopsTheFirstInterval)
{
    auto supply = bus_grid(4, 2);
    supply.add_node(99, -200.0, 0.0, 5);
    supply.add_one_way(500, 99, 1);
    supply.add_zone(5, -200.0, 0.0);
    supply.add_location(100, 500, 5);
    velmora::Velmora_Logging_Interface::set_output_folder(folder.path());
    Run_Options options;
    options.folder = folder.path();
    options.workers = 2;
    options.skims.use_skim_intervals = true;
    options.skims.skim_interval_endpoint_minutes = {720.0f, 1440.0f};
    options.skims.nodes_per_zone = 2;
    options.skims.generate_transit_skims = false;
    Skim_Update_Run run(supply, options);
    traffic_test::Log_Capture log;
    EXPECT_THROW(run.run(), std::runtime_error);
    EXPECT_NE(log.text().find("SKIMM ERRORS FOUND."), std::string::npos) << log.text();
    EXPECT_EQ(run.skims->current_interval, 0);

    std::ifstream file(folder.path() / "log" / "skimming_errors.log");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(
        text.str().find("SKIMMING WARNING, destination location ID=100, link ID=1000, is inaccessible from "
                        "origin location ID="),
        std::string::npos)
        << text.str();

    // Zone 5 is the last skim index: the pairs into it hold no time, the pairs out of it do.
    const auto& table = *run.skims->skim_tables.front();
    const std::size_t n = run.network->zones_by_index.size();
    ASSERT_EQ(run.network->zones_by_index.back()->uuid, 5);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        EXPECT_EQ(table.los(i, n - 1)->auto_los.auto_ttime, FLT_MAX) << "from zone index " << i;
        EXPECT_GT(table.los(n - 1, i)->auto_los.auto_ttime, 0.0f);
        EXPECT_LT(table.los(n - 1, i)->auto_los.auto_ttime, FLT_MAX);
    }
    // Nothing was written for the interval.
    for (float value : read_table(options.highway_file(), "auto_720_time").values)
        EXPECT_TRUE(std::isnan(value));
}
} // namespace
