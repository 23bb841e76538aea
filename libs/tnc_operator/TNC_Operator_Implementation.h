#pragma once
// A ride-hailing operator: a company that serves a set of zones with a fleet and a set of services.
//
// Only what the operator lookup and the routers read is declared so far: the zones the operator serves, the kind
// of deliveries it makes and whether it offers first/last-mile rides to transit. Its fleet, strategies, services,
// requests and statistics come with the operator's own issue. The batch router builds no operator: the network's
// operator lists stay empty there.
#include <cstddef>
#include <cstdint>

#include <boost/dynamic_bitset.hpp>

namespace TNC_Operator_Components
{
namespace Types
{
// The kind of deliveries an operator makes. The network keeps one operator list per value: index 0 (`mixed`)
// holds all operators, 1 to 3 those of that kind.
enum TNC_Operator_Delivery_Types : int
{
    mixed = 0,
    person = 1,
    meals_and_grocery = 2,
    relocator = 3
};
} // namespace Types

namespace Implementations
{
class TNC_Operator_Implementation
{
public:
    using Service_Area = boost::dynamic_bitset<>;

    // Whether the operator serves the zone at that position of the network's zone list. A negative index (a
    // link or location in no zone) or one beyond the service area is not served.
    bool _serves_zone(std::int32_t zone_index) const
    {
        return zone_index >= 0 && static_cast<std::size_t>(zone_index) < _service_area.size() &&
               _service_area.test(static_cast<std::size_t>(zone_index));
    }

    // Bit i set: the operator serves the zone whose index (position in the network's zone list) is i.
    Service_Area _service_area;
    // Which of the network's kind lists (besides the list of all operators) the operator belongs to.
    Types::TNC_Operator_Delivery_Types _delivery_type = Types::person;
    // The operator offers first-mile/last-mile rides to and from transit (TNC_AND_RIDE); read by the multimodal
    // router and the network's first/last-mile availability test.
    bool _fmlm_flag = false;
};
} // namespace Implementations
} // namespace TNC_Operator_Components
