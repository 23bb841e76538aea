/*
 * Each new movement takes the next serial from the shared counter, so the first serial is 1. Its
 * type starts as non-driving-side turn.
 */
#include "traffic_simulator/Turn_Movement_Implementation.h"

namespace Turn_Movement_Components
{
namespace Implementations
{
std::int32_t Movement_Implementation::movementCount = 0;

Movement_Implementation::Movement_Implementation()
    : movement_serial(++movementCount),
      movement_type(static_cast<Types::Turn_Movement_Type_Keys>(Types::non_driving_side_turn))
{
}
} // namespace Implementations
} // namespace Turn_Movement_Components
