#pragma once
// The ride-hailing operator chooser: finds the operators that serve a pair of zones and, for a request, chooses
// the operator and its service.
//
// So far only the lookup of serving operators is here. It reads nothing of a chooser object, only the scenario's
// `use_tnc_system` and the network's operator lists, so it is a pair of static functions that the routers, the
// network's first/last-mile test, the choosers and the mover call without a chooser (the batch router builds
// none). The operator and service choice come with the chooser's own issue.
//
// What the functions read of their arguments:
//   scenario   use_tnc_system (bool)
//   network    tnc_operators: four vectors of operator pointers, index 0 all operators, 1 to 3 those of the
//              delivery type of that value; zones_by_index: the zones by zone index
//   zone       internal_id: the zone's index (its position in the network's zone list)
//   operator   _serves_zone (zone index) -> bool
//   request    _origin_zone, _destination_zone: zone indexes; _origin_location, _destination_location: activity
//              locations (null: no links) with their origin_links and destination_links, whose links hold a
//              zone_index (-1: the link lies in no zone)
// Both functions only read shared data and may run on several threads at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tnc_operator/TNC_Operator_Implementation.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
class TNC_Operator_Chooser_Implementation
{
public:
    // Appends to `out`, in list order, every operator of the delivery type's list that serves both zones: the
    // list of `person`, `meals_and_grocery` or `relocator` for those values, the list of all operators for any
    // other value (`mixed`). Answers whether `out` is not empty afterwards, so operators already in it count.
    // With `use_tnc_system` off it answers false at once and leaves `out` untouched. A null zone is served by
    // no operator.
    template <class Scenario, class Network, class Zone, class Delivery_Type, class Operator>
    static bool _get_operators_in_service_area(const Scenario& scenario, const Network& network, const Zone* origin,
                                               const Zone* destination, Delivery_Type delivery_type,
                                               std::vector<Operator*>& out)
    {
        if (!scenario.use_tnc_system) return false;
        const int type = static_cast<int>(delivery_type);
        const std::size_t list = type == Types::person || type == Types::meals_and_grocery || type == Types::relocator
                                     ? static_cast<std::size_t>(type)
                                     : static_cast<std::size_t>(Types::mixed);
        // A copy: `out` may be one of the network's lists.
        const auto candidates = network.tnc_operators[list];
        const std::int32_t o = zone_index(origin);
        const std::int32_t d = zone_index(destination);
        for (auto* candidate : candidates)
            if (candidate->_serves_zone(o) && candidate->_serves_zone(d)) out.push_back(candidate);
        return !out.empty();
    }

    // Appends to `out` the operators that serve the request's origin and destination zones (the zones at those
    // indexes of the network's zone list; an index outside the list raises std::out_of_range). When none does,
    // tries the zones of each origin link of the origin location (in order) with, inside, the zones of each
    // destination link of the destination location (in order), and appends the operators of the first pair
    // that has any. A link in no zone is passed over. When no pair has one, `out` stays as it was.
    template <class Scenario, class Network, class Request, class Delivery_Type, class Operator>
    static void _check_for_corner_case_issues_in_zones(const Scenario& scenario, const Network& network,
                                                       const Request& request, Delivery_Type delivery_type,
                                                       std::vector<Operator*>& out)
    {
        const auto& zones = network.zones_by_index;
        const auto* origin_zone = zones.at(static_cast<std::size_t>(request._origin_zone));
        const auto* destination_zone = zones.at(static_cast<std::size_t>(request._destination_zone));

        std::vector<Operator*> found;
        if (_get_operators_in_service_area(scenario, network, origin_zone, destination_zone, delivery_type, found))
        {
            out.insert(out.end(), found.begin(), found.end());
            return;
        }
        // Every further lookup would answer false as well.
        if (!scenario.use_tnc_system || request._origin_location == nullptr ||
            request._destination_location == nullptr)
            return;

        for (const auto* origin_link : request._origin_location->origin_links)
        {
            if (origin_link->zone_index < 0) continue;
            const auto* o = zones.at(static_cast<std::size_t>(origin_link->zone_index));
            for (const auto* destination_link : request._destination_location->destination_links)
            {
                if (destination_link->zone_index < 0) continue;
                const auto* d = zones.at(static_cast<std::size_t>(destination_link->zone_index));
                if (_get_operators_in_service_area(scenario, network, o, d, delivery_type, found))
                {
                    out.insert(out.end(), found.begin(), found.end());
                    return;
                }
            }
        }
    }

private:
    template <class Zone>
    static std::int32_t zone_index(const Zone* zone)
    {
        return zone == nullptr ? -1 : static_cast<std::int32_t>(zone->internal_id);
    }
};
} // namespace Implementations
} // namespace TNC_Operator_Components
