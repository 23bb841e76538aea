// The network's outputs at interval and assignment-interval ends. The result-file rows and the CSV lines
// come with their writers; until then a run writes none of them.
#include "traffic_simulator/Network_Implementation.h"

namespace Network_Components::Implementations
{
void Network_Implementation::_output_moe_for_assignment_interval() {}

void Network_Implementation::_printResults() {}

void Network_Implementation::_write_output_summary() {}
} // namespace Network_Components::Implementations
