/*
 * Checks how movement plans turn into path records and how those records land in HDF5 tables. A
 * road plan becomes link rows under a path id, and a multimodal plan becomes one path row plus
 * link rows once its traveller has reached the last unit. Each test builds a plan on the
 * `Plan_Test` network and adds it to the `PathWriter`. It then names the scratch file, writes, and
 * reads the tables back from the "paths" group. The suffix of each table name follows the last
 * argument of `write_path_records_to_h5`, so 3600 gives "..._timestep_3600".
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "Plan_Test_Support.h"
#include "repository/HDF5_Read_Write.h"
#include "repository/HDF5_Test_Support.h"
#include "transit_agencies_operations/Transit_Vehicle_Trip_Implementation.h"
#include "traveler_simulator/Movement_Plan_Path_Records.h"

namespace plan_test
{
namespace
{
using namespace Link_Components::Types;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace h5 = velmora::h5;

class Path_Records : public Plan_Test
{
protected:
    // Reads one integer table back as a flat vector, row after row, so two link rows of six
    // columns come back as twelve values.
    std::vector<int> table(const std::string& name) const
    {
        h5::File file(file_name, h5::Open_Mode::Read_Only);
        return velmora::HDF5_Read_Write::Read_Matrix_Into_Array<int>(file, "paths", name);
    }

    velmora::testing::Log_Capture log;
    velmora::testing::Scratch_Folder folder;
    std::filesystem::path file_name = folder / "run-Result.h5";
    std::atomic<unsigned int> lock{0};
    h5::PathWriter writer{2};
};

TEST_F(Path_Records, RoadPlanBecomesLinkRowsUnderItsPathId)
{
    add_link(5, 1, ARTERIAL);
    add_link(6, 0, ARTERIAL);
    // Edges 11 and 12 stand for link 5 direction 1 and link 6 direction 0 (2 x id + dir), with
    // routed times of 20 s and 45 s.
    plan->_set_trajectory(network, std::vector{edge(11), edge(12)}, std::vector<float>{20, 45});
    plan->trajectory[0]->enter_time = 100;
    plan->trajectory[1]->enter_time = 120.5f;
    plan->arrival_time = 150;
    plan->trip_type = Demand_Components::Types::ABM;

    // A plan with no units is refused with -1 and keeps the path id it had.
    Plan* empty = velmora::Allocate<Plan>();
    empty->path_id = 7;
    EXPECT_EQ(h5::add_path_record(writer, 1, *empty), -1);
    EXPECT_EQ(empty->path_id, 7);
    velmora::Free(empty);

    // The returned index is written back as the plan's path_id, replacing whatever it held. A
    // missing vehicle only draws a warning.
    EXPECT_EQ(h5::add_path_record(writer, 1, *plan), 0);
    EXPECT_EQ(plan->path_id, 0);
    EXPECT_THAT(log.text(), HasSubstr("WARN No vehicle associated with movement plan when writing path records."));

    writer.set_file_name(file_name);
    writer.write_path_records_to_h5(lock, 4, 3600);
    // id, link 2 x id + dir, entry x 1000, time on link, energy, routed time (accepting 0 then 45 - 10).
    EXPECT_THAT(table("path_links_timestep_3600"),
                ElementsAre(0, 11, 100000, 20500, 0, 35000, 0, 12, 120500, 29500, 0, 0));
    EXPECT_THAT(table("path_timestep_3600"), ElementsAre(0, 0, 1, -1, -1));
}

TEST_F(Path_Records, CompletedMultimodalPlanBecomesPathAndLinkRows)
{
    add_link(1, 0, WALK);
    add_link(3, 0, BUS);
    Movement_Plan_Components::Types::Multimodal_Path_Series s;
    //            edge cost time arrival walk  wait ivt  wc  money
    const float rows[2][8] = {{2, 10, 100, 1100, 100, 0, 0, 0}, {6, 40, 400, 1400, 100, 60, 240, 1.25f}};
    // Every out_ series gets exactly one entry per edge, so all of them keep the same length as
    // the path.
    for (const auto& r : rows)
    {
        s.path.push_back(edge(static_cast<std::uint64_t>(r[0])));
        s.out_cost.push_back(r[1]);
        s.out_type.push_back(WALK);
        s.out_trip.push_back(nullptr);
        s.out_seq.push_back(-1);
        s.out_time.push_back(r[2]);
        s.out_arr_time.push_back(r[3]);
        s.out_walk_time.push_back(r[4]);
        s.out_bus_wait_time.push_back(r[5]);
        s.out_bus_ivt_time.push_back(r[6]);
        s.out_monetary_cost.push_back(r[7]);
        for (auto* series : {&s.out_rail_wait_time, &s.out_comm_rail_wait_time, &s.out_bike_time, &s.out_rail_ivt_time,
                             &s.out_comm_rail_ivt_time, &s.out_car_time, &s.out_transfer_pen, &s.out_standing_pen,
                             &s.out_capacity_pen, &s.out_tnc_wait})
            series->push_back(0);
        // A boarding is counted only where there is in-vehicle time: the second edge's 240 s gives
        // 1, the first edge gives 0.
        s.out_wait_count.push_back(r[6] > 0 ? 1 : 0);
        s.out_status.push_back(2);
        s.out_tnc_leg.push_back(0);
    }
    s.out_seq[1] = 1; // first stop of the trip
    plan->departure_time = 1000;
    plan->mode = Vehicle_Components::Types::BUS;
    plan->_set_multimodal_trajectory(network, s);

    // At position 0 the traveller is not yet on the last unit, so nothing is recorded.
    EXPECT_EQ(h5::add_mm_path_record(writer, 0, *plan, true, 3600), -1) << "the traveller has not arrived";
    plan->current_position = 1;
    auto& second = static_cast<Multimodal_Unit&>(*plan->trajectory[1]);
    // The experienced values copy the routed ones except the time, so only the travel time differs
    // (300 s routed, 310 s experienced).
    second.experienced_components = second.routed_components;
    second.experienced_components.time = 310;
    EXPECT_EQ(h5::add_mm_path_record(writer, 0, *plan, true, 3600), 0);

    const h5::Path_MM_H5_Record row = h5::mm_path_row(*plan, 3600);
    EXPECT_EQ(row.mode, Vehicle_Components::Types::BUS);
    EXPECT_EQ(row.gen_cost, 10000);               // summary of the first of two edges
    // The first edge's arrival of 1100 is shifted by the 3600 passed in and scaled by 1000, giving
    // 4700000.
    EXPECT_EQ(row.arrival_time, (1100 + 3600) * 1000);
    EXPECT_EQ(row.experienced_travel_time, 310000);
    EXPECT_EQ(row.experienced_arrival_time, (1100 + 3600) * 1000);
    EXPECT_EQ(row.experienced_wait_count, 1);
    // 1.25 dollars x 1000 gives 1250.
    EXPECT_EQ(row.experienced_monetary_cost, 1250);

    writer.set_file_name(file_name);
    writer.write_path_records_to_h5(lock, 4, 7200);
    const auto links = table("path_mm_links_timestep_7200");
    // 48 values are two link rows of 24 columns each.
    ASSERT_EQ(links.size(), 48u);
    // Second unit: link 6, no transit trip id, stop 0, routed 300 s vs experienced 310 s, routed start 1100 s
    // after the start, cost 30, one boarding, wait 60 s, 1.25 dollars as cents x 1000.
    const std::vector<int> second_row(links.begin() + 24, links.end());
    EXPECT_THAT(second_row, ElementsAre(0, 6, 0, -1, 0, 300000, 310000, 4700000, 4700000, 30000, 30000, 1, 1, 0,
                                        60000, 60000, 0, 0, 0, 0, 0, 0, 125000, 125000));
    const auto paths = table("path_mm_timestep_7200");
    // 43 values make the single path row.
    ASSERT_EQ(paths.size(), 43u);
    EXPECT_THAT(std::vector<int>(paths.begin(), paths.begin() + 5), ElementsAre(0, 4, 0, 0, 1));
}
// A unit on a transit trip names the trip by its database id; one that does not fit the row's 32 bits stops.
TEST_F(Path_Records, TransitUnitNamesItsTripByDatabaseId)
{
    add_link(3, 0, BUS);
    struct Case
    {
        std::int64_t trip_id;
        std::string error; // empty: written as it is
    };
    // The cases sit on either side of the 32-bit limits. 2147483647 still fits, while one above it
    // and one below the lowest 32-bit value both fail.
    const Case cases[] = {{70001, ""},
                          {2147483647, ""},
                          {2147483648, "Transit_Trips trip_id 2147483648 does not fit the 32-bit "
                                       "transit_vehicle_trip_id of the path records"},
                          {-2147483649LL, "Transit_Trips trip_id -2147483649 does not fit the 32-bit "
                                          "transit_vehicle_trip_id of the path records"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.trip_id);
        // The trip is local to each iteration, so its rows are read before the loop moves on.
        Transit_Vehicle_Trip_Components::Implementations::Transit_Vehicle_Trip_Implementation trip;
        trip.trip_id = c.trip_id;
        Movement_Plan_Components::Types::Multimodal_Path_Series s;
        s.path.push_back(edge(6));
        s.out_type.push_back(BUS);
        s.out_trip.push_back(&trip);
        s.out_seq.push_back(1);
        for (auto* series : {&s.out_cost, &s.out_time, &s.out_arr_time, &s.out_walk_time, &s.out_bus_wait_time,
                             &s.out_bus_ivt_time, &s.out_monetary_cost, &s.out_rail_wait_time,
                             &s.out_comm_rail_wait_time, &s.out_bike_time, &s.out_rail_ivt_time,
                             &s.out_comm_rail_ivt_time, &s.out_car_time, &s.out_transfer_pen, &s.out_standing_pen,
                             &s.out_capacity_pen, &s.out_tnc_wait})
            series->push_back(100);
        s.out_wait_count.push_back(1);
        s.out_status.push_back(5);
        s.out_tnc_leg.push_back(0);
        // Each case replaces the trajectory with one unit on link 6 that points at this trip.
        plan->_set_multimodal_trajectory(network, s);
        if (c.error.empty())
        {
            const auto rows = h5::mm_link_rows(*plan, 0);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].transit_vehicle_trip_id, c.trip_id);
            // An out_seq of 1 comes out as stop 0, as in the multimodal test's second row.
            EXPECT_EQ(rows[0].stop_sequence, 0);
        }
        else
            expect_error([&] { h5::mm_link_rows(*plan, 0); }, c.error);
    }
}
} // namespace
} // namespace plan_test
