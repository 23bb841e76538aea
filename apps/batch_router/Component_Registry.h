#pragma once
// The component types of the integrated model, registered once per process in a fixed order: the order gives
// each type its component id, and the engine initialises and terminates the managers in id order.
namespace Batch_Router_Components
{
// Registers every component type of the model that is not registered yet, in the model's order.
void Register_Integrated_Model_Components();
} // namespace Batch_Router_Components
