// The program hands the scenario's driving side, turn-on-red rule and acceleration bounds to links and turns.
#include <gtest/gtest.h>

#include "batch_router/Model_Settings.h"
#include "traffic_simulator/intersections/Turn_Movement_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace
{
using Link_Components::Implementations::Link_Data;
namespace Turns = Turn_Movement_Components::Types;

// Both cases run in one process against static settings, so the second case also shows that every
// value set by the first is replaced rather than kept.
TEST(TrafficRules, ScenarioValuesReachLinksAndTurnMovements)
{
    struct Case
    {
        bool left_hand_driving;
        bool turn_on_red;
        bool bounded;
        float max_acc;
        float max_dec;
    };
    // The two cases flip every field, so each flag is checked in both states; the second passes -1
    // for both bounds with bounded off, and the test expects them back unchanged.
    for (const Case& c : {Case{true, false, true, 3.0f, 4.5f}, Case{false, true, false, -1.0f, -1.0f}})
    {
        Batch_Router_Components::Scenario scenario("");
        scenario.left_hand_driving = c.left_hand_driving;
        scenario.turn_on_red = c.turn_on_red;
        scenario.lc_bounds_in_acceleration = c.bounded;
        scenario.max_acc_meters_per_sec_square = c.max_acc;
        scenario.max_dec_meters_per_sec_square = c.max_dec;
        Batch_Router_Components::configure_traffic_rules(scenario);

        // Left-hand driving expects LEFT_TURN as the driving side's turn, right-hand driving
        // RIGHT_TURN; the first case (true) expects LEFT_TURN.
        EXPECT_EQ(Turns::driving_side_turn, c.left_hand_driving ? Turns::LEFT_TURN : Turns::RIGHT_TURN);
        EXPECT_EQ(Turns::Turn_On_Red, c.turn_on_red);
        // Only that the conflict matrix is filled in is checked, not its contents.
        EXPECT_FALSE(Turns::Conflicting_matrix.empty());
        EXPECT_EQ(Link_Data::_bounded_acc, c.bounded);
        // Exact float equality: the test expects 3.0f and 4.5f in the first case to arrive
        // unchanged.
        EXPECT_EQ(Link_Data::_max_acc, c.max_acc);
        EXPECT_EQ(Link_Data::_max_dec, c.max_dec);
    }
}
} // namespace
