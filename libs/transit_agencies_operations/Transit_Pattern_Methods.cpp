/*
 * Brings a transit pattern back to its loaded, empty state before reuse.
 */
#include "transit_agencies_operations/Transit_Pattern_Implementation.h"

namespace Transit_Pattern_Components
{
namespace Implementations
{
// waiting_persons and both prior matrices are not touched here.
void Transit_Pattern_Implementation::Pattern_Initialize()
{
    pattern_id = 0;
    index = 0;
    route = nullptr;
    links.clear();
    run_links.clear();
    stop_queue.clear();
    value_queue.clear();
    trips.clear();
    num_links = 0;
    // Both run counters go back to zero.
    run_counters = {0, 0};
    seated_capacity = 0;
    standing_capacity = 0;
}
} // namespace Implementations
} // namespace Transit_Pattern_Components
