// The network's spatial and level-of-service queries: nearest parking and locations, expected parking costs,
// skimmed travel times and generalised costs, ride-hailing first/last-mile availability.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Simulation_Thread.h"
#include "scenario_manager/Scenario_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Network_Spatial_Indexes.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Network_Components
{
namespace Implementations
{
namespace
{
// Answers spatial and level-of-service questions for the simulator: nearest free parking to a
// point, link or activity location, the expected parking cost at a destination, the nearest
// activity location, whether ride-hailing first/last-mile service covers a link, and skimmed
// travel times and generalised-cost statistics between zones, links or locations. Parking searches
// read per-thread R-trees selected by the calling thread's id, first the tree for the requested
// parking type and then, if allowed, the tree of all facilities. Travel-time and cost queries go
// through the skims, and calls that need them throw when the network has none.
constexpr const char* source_path = "libs/traffic_simulator/Network_Methods";
constexpr float largest = std::numeric_limits<float>::max();
constexpr float one_day = 86400;

using Parking = Network_Implementation::Parking;
using PARKING_TYPE = Parking_Components::Types::PARKING_TYPE;

// Returns the upstream intersection when the link has one, otherwise the downstream one; parking
// distances and link-based parking searches both measure from this node.
const Network_Implementation::Intersection* end_node(const Network_Implementation::Link& link)
{
    return link.upstream_intersection ? link.upstream_intersection : link.downstream_intersection;
}

// Appends the facilities among the n entries of the tree nearest to (x, y) that are not full, nearest first. A
// full one is not replaced by a farther one.
void nearest_free_parking(const Network_Implementation& network, const Types::Rtree& tree, float x, float y,
                          std::size_t n, std::vector<Parking*>& facilities, std::vector<float>& distances)
{
    // Asking the tree for more neighbours than it holds is avoided by capping k at its size; an
    // empty tree or n of zero returns with nothing appended.
    const std::size_t k = std::min(tree.size(), n);
    if (k == 0) return;
    namespace bgi = boost::geometry::index;
    // The query iterator, unlike query(), yields nearest neighbours in order of distance.
    for (auto entry = tree.qbegin(bgi::nearest(Types::Point(x, y), static_cast<unsigned>(k))); entry != tree.qend();
         ++entry)
    {
        // The tree's stored value is the facility's index into parking_facilities.
        Parking* facility = network.parking_facilities.at(static_cast<std::size_t>(entry->second));
        // Reservations count as occupied spaces, so a facility with capacity 10, 7 parked and 3
        // reserved is skipped as full; a negative capacity is treated as zero and always skipped.
        const std::size_t occupied = facility->_parked.size() + facility->_reservations.size();
        if (occupied >= static_cast<std::size_t>(std::max(facility->_capacity, 0))) continue;
        // Distance is measured to the end node of the facility's first link, not to the tree
        // entry's own point, so the output order is the tree's order even if these distances are
        // not sorted.
        const Types::Point at = network.cartesian_from_x(end_node(*facility->_links.at(0)));
        const double dx = static_cast<double>(x) - at.get<0>();
        const double dy = static_cast<double>(y) - at.get<1>();
        // Results are appended, never cleared, so callers can collect over several searches;
        // facilities and distances stay index-aligned.
        facilities.push_back(facility);
        distances.push_back(static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    }
}

[[noreturn]] void no_position(int line)
{
    RAISE_ERROR(source_path, line, "Vehicle does not have position information.");
}

// Raises rather than returning a default, so every skim-based query fails loudly on a network
// built without skims.
const Integrated_Network_Implementation::Skims& require_skims(const Integrated_Network_Implementation::Skims* skims)
{
    if (!skims) THROW_EXCEPTION("travel times and costs come from the skims, and the network has none");
    return *skims;
}

template <class Place>
float skim_ttime(const Integrated_Network_Implementation::Skims* skims, const Place* origin,
                 const Place* destination, Vehicle_Components::Types::Vehicle_Type_Keys mode, float time,
                 bool average, bool reverse_access)
{
    using namespace Vehicle_Components::Types;
    // Identical origin and destination short-circuit to zero before the skims are touched, so this
    // case works even without skims.
    if (origin == destination) return 0;
    // Driving away from transit is skimmed as RIDE_AND_UNPARK.
    if (is_drive_from_transit(mode) || (reverse_access && is_drive_to_transit(mode))) mode = RIDE_AND_UNPARK;
    const auto& skimmed = require_skims(skims);
    const float first = skimmed.Get_TTime(origin, destination, mode, time);
    // A first result of a day or more, or one that is not a finite number, is returned as it is
    // without averaging.
    if (!average || !(std::fabs(first) < one_day)) return first;
    // The second lookup departs earlier by the first travel time, e.g. time 28800 s with a first
    // result of 600 s queries 28200 s; a second result of 800 s gives (600 + 800) / 2 = 700 s.
    const float second = skimmed.Get_TTime(origin, destination, mode, time - first);
    return std::fabs(second) < one_day ? (first + second) / 2 : first;
}
} // namespace

void Network_Implementation::find_nearest_parking_to_xy(float x, float y, PARKING_TYPE type,
                                                        std::vector<Parking*>& facilities,
                                                        std::vector<float>& distances, std::size_t n,
                                                        bool no_fallback) const
{
    // Rejects infinite, NaN or float-max coordinates, which mark a position that was never set.
    if (!(std::fabs(x) < largest && std::fabs(y) < largest)) no_position(1411);
    // Each worker thread reads its own copy of the R-trees, indexed by its thread id, so
    // concurrent searches do not share a tree.
    const auto thread = static_cast<std::size_t>(velmora::__thread_id);
    const auto& by_type = indexes->parking_rtrees_by_type.at(thread);
    const auto of_type = by_type.find(static_cast<std::int32_t>(type));
    // A type with no tree of its own finds nothing here, and only the fallback below can then
    // produce results.
    if (of_type != by_type.end()) nearest_free_parking(*this, of_type->second, x, y, n, facilities, distances);
    // The fallback over every facility runs only when the typed search appended nothing, which
    // includes the case where every nearby facility of that type is full.
    if (facilities.empty() && !no_fallback)
        nearest_free_parking(*this, indexes->parking_rtrees.at(thread), x, y, n, facilities, distances);
}

void Network_Implementation::find_nearest_parking(const Link* link, PARKING_TYPE type,
                                                  std::vector<Parking*>& facilities, std::vector<float>& distances,
                                                  std::size_t n, bool no_fallback) const
{
    if (!link) no_position(1378);
    const Intersection* node = end_node(*link);
    find_nearest_parking_to_xy(node->x, node->y, type, facilities, distances, n, no_fallback);
}

void Network_Implementation::find_nearest_parking(const Activity_Location* location, PARKING_TYPE type,
                                                  std::vector<Parking*>& facilities, std::vector<float>& distances,
                                                  std::size_t n, bool no_fallback) const
{
    if (!location) no_position(1378);
    find_nearest_parking_to_xy(location->x, location->y, type, facilities, distances, n, no_fallback);
}

// The start is in hours and is converted to seconds for the facilities' cost functions; e.g. start
// 8.5 becomes 30600 s.
float Network_Implementation::get_expected_parking_cost(const Activity_Location* location, float start,
                                                        float duration, bool alternative) const
{
    if (!location) RAISE_ERROR(source_path, 1347, "Destination was nullptr for get_expected_parking_cost");
    std::vector<Parking*> garage;
    std::vector<float> distances;
    // Fallback is disabled so the garage search and the on-street search stay separate and can be
    // compared.
    find_nearest_parking(location, PARKING_TYPE::GARAGE, garage, distances, 1, true);
    std::vector<Parking*> other;
    // Street, meter and location parking are tried in that order, and the first type with a free
    // facility within one neighbour wins.
    for (const PARKING_TYPE type : {PARKING_TYPE::STREET, PARKING_TYPE::METER, PARKING_TYPE::LOCATION})
    {
        find_nearest_parking(location, type, other, distances, 1, true);
        if (!other.empty()) break;
    }
    const float seconds = start * 3600;
    // With no on-street candidate the cost starts at float max, so a garage alone decides it, and
    // with neither the location's average is used.
    float cost = other.empty() ? largest : other.front()->_get_cost(nullptr, seconds, duration);
    if (!garage.empty()) cost = std::min(garage.front()->_get_cost(nullptr, seconds, duration), cost);
    // Any cost above 10000, including the float-max placeholder, is replaced by the location's
    // stored average; alternative selects the eight-hour average.
    if (cost > 10000) return alternative ? location->avg_parking_cost_8h : location->avg_parking_cost;
    return cost;
}

Network_Implementation::Activity_Location* Network_Implementation::get_nearest_location(
    const Types::XYZone* position) const
{
    const Types::Point point = cartesian_from_x(position);
    const auto nearest = indexes->location_rtree.qbegin(boost::geometry::index::nearest(point, 1));
    // An empty location tree yields nullptr rather than an exception.
    if (nearest == indexes->location_rtree.qend()) return nullptr;
    return activity_locations.at(static_cast<std::size_t>(nearest->second));
}

bool Network_Implementation::_Evaluate_FMLM_Availability(const Link* link) const
{
    using Chooser = TNC_Operator_Components::Implementations::TNC_Operator_Lookup;
    constexpr auto person = TNC_Operator_Components::Types::person;
    // Without a scenario or with the TNC system switched off, no link has first/last-mile service.
    if (!scenario || !scenario->use_tnc_system) return false;
    // Looked up without inserting: worker threads share the zone map. A zone the network does not have is
    // served by no operator.
    const Zone* upstream = find_zone(link->upstream_intersection->zone);
    const Zone* downstream = find_zone(link->downstream_intersection->zone);
    std::vector<TNC_Operator*> operators;
    // Each zone is queried as both origin and destination of the service area; the first operator
    // returned for the upstream zone is the one whose flag decides the answer.
    if (!Chooser::_get_operators_in_service_area(*scenario, *this, upstream, upstream, person, operators))
        return false;
    TNC_Operator* first = operators.front();
    // A link inside one zone needs only the one lookup.
    if (upstream == downstream) return first->_fmlm_flag;
    operators.clear();
    if (!Chooser::_get_operators_in_service_area(*scenario, *this, downstream, downstream, person, operators))
        return false;
    // A link crossing zones qualifies only when both zones report the same first operator and that
    // operator has first/last-mile enabled.
    return operators.front() == first && first->_fmlm_flag;
}

float Integrated_Network_Implementation::Get_TTime(const Zone* origin, const Zone* destination, Mode mode,
                                                   float time, bool average, bool reverse_access) const
{
    return skim_ttime(skims, origin, destination, mode, time, average, reverse_access);
}

float Integrated_Network_Implementation::Get_TTime(const Link* origin, const Link* destination, Mode mode,
                                                   float time, bool average, bool reverse_access) const
{
    return skim_ttime(skims, origin, destination, mode, time, average, reverse_access);
}

float Integrated_Network_Implementation::Get_TTime(const Activity_Location* origin,
                                                   const Activity_Location* destination, Mode mode, float time,
                                                   bool average, bool reverse_access) const
{
    return skim_ttime(skims, origin, destination, mode, time, average, reverse_access);
}

std::pair<float, float> Integrated_Network_Implementation::_Get_GenCost_Statistics(const Zone* origin,
                                                                                    const Zone* destination,
                                                                                    Mode mode, float start,
                                                                                    float end,
                                                                                    float value_of_time) const
{
    // A span without a finite length would never end.
    if (!(start < end) || !std::isfinite(end - start)) return {largest, 0};
    const Skims& skimmed = require_skims(skims);
    const std::uint32_t o = skimmed.Get_Zone_IDX(origin);
    const std::uint32_t d = skimmed.Get_Zone_IDX(destination);
    float total = 0;
    float fastest = largest;
    float slowest = -largest;
    int hours = 0;
    // One sample per hour starting at start, e.g. start 7.5 and end 9 samples 7.5 and 8.5, giving
    // hours = 2.
    for (double hour = start; hour < end; ++hour, ++hours)
    {
        const auto time = static_cast<float>(3600 * hour);
        const float money = skimmed.GetSkimTableForTime(time, false)->los(o, d)->_cost(mode);
        const float minutes = skimmed.Get_TTime(origin, destination, mode, time) / 60;
        // Generalised cost in minutes: travel minutes plus money converted to minutes through
        // value_of_time per hour, e.g. 20 minutes and cost 5 at value_of_time 15 gives 20 + 20 =
        // 40.
        total += minutes + money / value_of_time * 60;
        fastest = std::min(fastest, minutes);
        slowest = std::max(slowest, minutes);
    }
    // A total of zero would make the mean zero and the spread a division by zero, so it is
    // reported like an invalid span.
    if (std::fabs(total) < FLT_MIN) return {largest, 0};
    const float mean = total / static_cast<float>(hours);
    // The spread is the range of travel minutes alone divided by the mean generalised cost, so
    // money does not widen it.
    return {mean, (slowest - fastest) / mean};
}
} // namespace Implementations
} // namespace Network_Components
