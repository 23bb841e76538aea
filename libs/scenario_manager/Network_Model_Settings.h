#pragma once
// Settings of the traffic-flow model that the scenario reading hands over before the network is read.
// The traffic simulator defines these; the scenario library only calls them.

namespace Turn_Movement_Components
{
namespace Types
{
// Rebuilds the global conflicting-movement matrix for the side of driving and the turn-on-red rule.
void configure_conflicting_matrix(bool left_hand_driving, bool turn_on_red);
} // namespace Types
} // namespace Turn_Movement_Components

namespace Link_Components
{
namespace Implementations
{
// Copies the lane-changing acceleration bounds into Link_Data's statics (_bounded_acc, _max_acc, _max_dec).
void set_link_acceleration_bounds(bool bounded_acc, float max_acc, float max_dec);
} // namespace Implementations
} // namespace Link_Components
