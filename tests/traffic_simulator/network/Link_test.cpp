/*
 * Tests for the link and movement vocabulary: parsing link types from database texts and GTFS
 * route type ids and printing them back, the rail, highway, ramp and drive groups of each type
 * value, the triangular fundamental diagram, the default fields and serial numbers of links and
 * movements, the conflicting-movement matrix for each driving side, and electricity pricing texts.
 * Failures are checked with expect_error against the exact message. The matrix test changes global
 * tables and empties the matrix before it ends.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "traffic_simulator/services/Electricity_Provider_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/Traffic_Test_Support.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"

namespace
{
using namespace Link_Components::Types;
using Link_Components::Implementations::Link_Implementation;
using Turn_Movement_Components::Implementations::Movement_Implementation;

class Link_Vocabulary : public traffic_test::Runtime_Errors
{
};

TEST_F(Link_Vocabulary, TypesFromDatabaseTextsAndGtfsRouteTypes)
{
    const std::pair<const char*, Link_Type_Keys> texts[] = {
        {"FREEWAY", FREEWAY},   {"EXPRESSWAY", EXPRESSWAY}, {"RAMP", ON_RAMP},     {"BIKEWAY", BIKEWAY},
        {"FERRY", FERRY},       {"EXTERNAL", EXTERNAL},     {"WALK", WALK},        {"LOCAL", LOCAL},
        {"COLLECTOR", LOCAL},   {"ARTERIAL", ARTERIAL},     {"MAJOR", ARTERIAL},   {"MINOR", ARTERIAL},
        {"OTHER", ARTERIAL},    {"BUSWAY", ARTERIAL},       {"PRINCIPAL", ARTERIAL}};
    // Several texts map to one key: RAMP gives ON_RAMP, COLLECTOR gives LOCAL, and six texts give
    // ARTERIAL.
    for (const auto& [text, type] : texts) EXPECT_EQ(linkTypeFromString(text), type) << text;
    // Matching is exact: the enum's own name ON_RAMP, lower case and the empty string are all
    // rejected, and the message repeats the text.
    for (const std::string text : {"ON_RAMP", "freeway", "WALKWAY", "LIGHT_RAIL", ""})
        expect_error([&] { linkTypeFromString(text); }, "Unknown link type: " + text);

    const std::pair<int, Link_Type_Keys> gtfs[] = {{0, LIGHT_RAIL}, {1, RAIL},        {2, COMMUTER_RAIL},
                                                   {3, BUS},        {4, FERRY},       {5, CABLE_TRAM},
                                                   {6, AERIAL_LIFT}, {7, FUNICULAR},  {11, TROLLEY_BUS},
                                                   {12, MONO_RAIL}};
    for (const auto& [route_type, type] : gtfs) EXPECT_EQ(linkTypeFromGtfsId(route_type), type) << route_type;
    // Route types 8 to 10 fall in the gap between 7 and 11, and 13 and -1 lie outside the mapped
    // ids, so each one throws.
    for (int bad : {8, 9, 10, 13, -1})
        expect_error([&] { linkTypeFromGtfsId(bad); }, "Unknown GTFS type ID: " + std::to_string(bad));

    // Printing uses the enum names, so ON_RAMP prints as ON_RAMP although parsing accepts only
    // RAMP.
    EXPECT_EQ(linkTypeToString(ON_RAMP), "ON_RAMP");
    EXPECT_EQ(linkTypeToString(COMMUTER_RAIL), "COMMUTER_RAIL");
    // 19 lies past the last value the group test walks (0 to 18), so printing it throws and names
    // the number.
    expect_error([] { linkTypeToString(static_cast<Link_Type_Keys>(19)); }, "Unknown link type: 19");

    EXPECT_EQ(trafficFlowModelFromString("LAGRANGIAN"), LAGRANGIAN);
    // An unmatched text falls back to MESOSCOPIC instead of throwing, and matching is
    // case-sensitive.
    EXPECT_EQ(trafficFlowModelFromString("lagrangian"), MESOSCOPIC);
}

TEST(Link_Types, RailHighwayAndRampGroups)
{
    Link_Implementation link;
    for (int value = 0; value <= 18; ++value)
    {
        const auto type = static_cast<Link_Type_Keys>(value);
        link.link_type = type;
        // Values 0 to 6 are the drive links; highway and ramp are subsets of them, and the six
        // rail values all lie above 6.
        const bool rail = value == 9 || value == 10 || value == 14 || value == 15 || value == 16 || value == 18;
        EXPECT_EQ(link._is_rail_link(), rail) << value;
        EXPECT_EQ(is_highway(type), value == 0 || value == 3 || value == 6) << value;
        EXPECT_EQ(is_ramp(type), value == 1 || value == 2) << value;
        EXPECT_EQ(is_drive_link(type), value <= 6) << value;
    }
    // An out-of-range value gives false here, where printing the same value throws.
    EXPECT_FALSE(is_highway(static_cast<Link_Type_Keys>(19)));
}

TEST_F(Link_Vocabulary, TriangularFundamentalDiagram)
{
    Link_Implementation link;
    // 1800 = 0.5 x 3600, 60 ≈ 26.8224 x 3600 / 1609.344, 199.56 ≈ 0.124 x 1609.344, and the wave
    // speed is 1800 / (199.56 - 1800 / 60) ≈ 10.616.
    link._set_traffic_parameters(0.5f, 0.124f, 26.8224f);
    EXPECT_FLOAT_EQ(link.maximum_flow_rate, 1800.0f);
    EXPECT_FLOAT_EQ(link.initial_maximum_flow_rate, 1800.0f);
    EXPECT_NEAR(link.free_flow_speed, 60.0f, 1e-4);
    EXPECT_NEAR(link.jam_density, 199.56f, 0.01);
    EXPECT_NEAR(link.backward_wave_speed, 10.616f, 0.001);

    // With 5 x 3600 = 18000 the critical density 18000 / 60 = 300 exceeds the jam density 199.56,
    // so the wave speed would be negative and the call throws.
    Link_Implementation jammed;
    jammed.uuid = 24;
    jammed.dbid = 12;
    // The message names the link as the supply does, by database id and direction.
    expect_error([&] { jammed._set_traffic_parameters(5.0f, 0.124f, 26.8224f); },
                 "Backward wave speed is negative or zero at link 12 dir 0 (internal id 24). Please check the input "
                 "parameters. If "
                 "piece_linear is disabled, probably increasing free-flow speed will fix. Else, maybe the beta is "
                 "too high for such low capacity.");
}

TEST(Link_Construction, EveryFieldStartsEmptyAndSerialsCount)
{
    Link_Implementation first;
    Link_Implementation second;
    // Two constructions in a row have serials that differ by exactly one.
    EXPECT_EQ(second.link_serial, first.link_serial + 1);
    EXPECT_EQ(first.uuid, 0);
    EXPECT_EQ(first.upstream_intersection, nullptr);
    EXPECT_EQ(first.toll_counterpart, nullptr);
    EXPECT_TRUE(first.tolls_by_time.entries.empty());
    EXPECT_EQ(first.mode_mask, 0u);

    Movement_Implementation movement;
    Movement_Implementation next;
    EXPECT_EQ(next.movement_serial, movement.movement_serial + 1);
    // Movement ids start at -1, unlike a link's uuid of 0.
    EXPECT_EQ(movement.uuid, -1);
    EXPECT_EQ(movement.internal_id, -1);
    EXPECT_EQ(movement.movement_rule, 0);
    EXPECT_EQ(movement.num_lanes, 0);
    EXPECT_EQ(movement.priority_group_index, -1);
    EXPECT_EQ(movement.signal_indication, 1);
    EXPECT_EQ(movement.movement_type, Turn_Movement_Components::Types::LEFT_TURN);
    EXPECT_EQ(movement.inbound_link, nullptr);
}
} // namespace

namespace
{
using namespace Turn_Movement_Components::Types;

TEST(Conflicting_Matrix, SideOfDrivingAndTurnOnRed)
{
    configure_conflicting_matrix(false, true);
    EXPECT_EQ(Conflicting_matrix.size(), 12u);
    EXPECT_TRUE(Turn_On_Red);
    EXPECT_EQ(driving_side_turn, RIGHT_TURN);
    const std::vector<Turn_And_Direction> right_east{{THROUGH_TURN, SOUTHBOUND}, {LEFT_TURN, WESTBOUND}};
    // With right-hand driving, an eastbound right turn conflicts with southbound through traffic
    // and westbound left turns.
    EXPECT_EQ(Conflicting_matrix.at({RIGHT_TURN, EASTBOUND}), right_east);
    EXPECT_EQ(Conflicting_matrix.at({LEFT_TURN, NORTHBOUND}), RHD_Left_Turns.at({LEFT_TURN, NORTHBOUND}));
    // U-turns have no entry of their own.
    EXPECT_EQ(Conflicting_matrix.count({U_TURN, EASTBOUND}), 0u);

    configure_conflicting_matrix(true, false);
    EXPECT_EQ(Conflicting_matrix.size(), 12u);
    EXPECT_EQ(driving_side_turn, LEFT_TURN);
    EXPECT_EQ(non_driving_side_turn, RIGHT_TURN);
    EXPECT_EQ(Conflicting_matrix.at({LEFT_TURN, SOUTHBOUND}), LHD_Left_Turns.at({LEFT_TURN, SOUTHBOUND}));
    // A default-constructed movement takes the non-driving-side turn as its type, so after the
    // switch it is RIGHT_TURN.
    EXPECT_EQ(Movement_Implementation().movement_type, RIGHT_TURN);

    // Resets the side and turn-on-red settings and empties the matrix so later tests do not
    // inherit this test's tables.
    configure_conflicting_matrix(false, false);
    Conflicting_matrix.clear();
}
} // namespace

namespace
{
class Electricity_Vocabulary : public traffic_test::Runtime_Errors
{
};

TEST_F(Electricity_Vocabulary, PricingTypesByExactText)
{
    using namespace Electricity_Provider_Components::Types;
    EXPECT_EQ(electricity_pricing_type_from_string("flat"), FLAT);
    EXPECT_EQ(electricity_pricing_type_from_string("Uniform"), UNIFORM);
    // Texts must match exactly: "Uniform" is accepted but "uniform" is not, and the empty string
    // gets a message listing the choices.
    expect_error([] { electricity_pricing_type_from_string("uniform"); }, "Unknown electricity pricing type: uniform");
    expect_error([] { electricity_pricing_type_from_string(""); },
                 "Need to specify one of the following pricing types:\n\tflat\n\tuniform");
}
} // namespace
