// The Trip row of a routed plan names the plan's activity locations.
#include <gtest/gtest.h>

#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace
{
using Demand_Components::Implementations::Demand_Implementation;
using Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Plan = Movement_Plan_Components::Implementations::Movement_Plan_Implementation;

// The same plan is filled in step by step, and one row is written after each step.
TEST(Trip_Record, OriginAndDestinationAreTheLocationIds)
{
    Location home;
    home.uuid = 17;
    Location work;
    work.uuid = 4021;
    Plan plan;
    plan.mode = Vehicle_Components::Types::SOV;

    velmora::io::Trip row;
    // With no locations on the plan, the row's origin and destination stay 0.
    Demand_Implementation::_populate_trip_record(row, plan, 0.0f, -1, 0.0f);
    EXPECT_EQ(row.origin, 0);
    EXPECT_EQ(row.destination, 0);

    // Once both locations are set, the row takes their uuids, 17 and 4021.
    plan.origin_location = &home;
    plan.destination_location = &work;
    Demand_Implementation::_populate_trip_record(row, plan, 0.0f, -1, 0.0f);
    EXPECT_EQ(row.origin, 17);
    EXPECT_EQ(row.destination, 4021);

    velmora::io::Trip unnamed;
    // A fresh row with the unlisted mode value 22 gets origin and destination 0, even though both
    // locations are still set.
    plan.mode = static_cast<Vehicle_Components::Types::Vehicle_Type_Keys>(22);
    Demand_Implementation::_populate_trip_record(unnamed, plan, 0.0f, -1, 0.0f);
    EXPECT_EQ(unnamed.origin, 0);
    EXPECT_EQ(unnamed.destination, 0);
}
} // namespace
