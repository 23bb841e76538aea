/*
 * Records the calls that scenario code makes to two network-model setters. Each setter bumps its
 * own counter and keeps its last arguments in one shared record that tests read back.
 */
#include "Network_Model_Doubles.h"

#include "scenario_manager/Network_Model_Settings.h"

namespace scenario_test
{
Network_Model_Calls& network_model_calls()
{
    // One function-local record serves both setters and every test in the process, and nothing
    // here resets it.
    static Network_Model_Calls calls;
    return calls;
}
} // namespace scenario_test

void Turn_Movement_Components::Types::configure_conflicting_matrix(bool left_hand_driving, bool turn_on_red)
{
    auto& calls = scenario_test::network_model_calls();
    ++calls.conflict_configurations;
    calls.left_hand_driving = left_hand_driving;
    calls.turn_on_red = turn_on_red;
}

void Link_Components::Implementations::set_link_acceleration_bounds(bool bounded_acc, float max_acc, float max_dec)
{
    auto& calls = scenario_test::network_model_calls();
    ++calls.acceleration_settings;
    calls.bounded_acc = bounded_acc;
    calls.max_acc = max_acc;
    calls.max_dec = max_dec;
}
