#pragma once
// Recording stand-ins for the traffic-flow settings that the scenario reading hands over.
namespace scenario_test
{
struct Network_Model_Calls
{
    int conflict_configurations = 0;
    bool left_hand_driving = false;
    bool turn_on_red = false;
    int acceleration_settings = 0;
    bool bounded_acc = false;
    float max_acc = 0;
    float max_dec = 0;
};
Network_Model_Calls& network_model_calls();
} // namespace scenario_test
