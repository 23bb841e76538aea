/*
 * Helper routines for the router: they join id lists into text, raise fatal routing errors, look
 * up skim travel times between zones, links or activity locations, build the context for
 * multimodal path search, and correct a chosen mode when the routed transit path lacks the legs
 * that mode needs. Every skim lookup first checks that the network is an Integrated_Network
 * holding skims. Without skims a lookup gives an empty optional and logs one warning per network.
 * The search context gets a skim time function only when the scenario turns skimming on and skims
 * exist.
 */
#include "routing/Routing_Implementation.h"

#include <sstream>

#include "scenario_manager/Scenario_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Routing_Components
{
namespace Types
{
// Puts a comma and space before every id but the first, so {3, 7} gives "3, 7".
std::string join_ids(const std::vector<std::uint32_t>& ids)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < ids.size(); ++i)
        out << (i == 0 ? "" : ", ") << ids[i];
    return out.str();
}
} // namespace Types

namespace Implementations
{
void raise_wrong_route_sub_iteration()
{
    RAISE_ERROR("libs/routing/Routing_Methods", 80, "Should never reach here in routing conditional!");
}

void raise_undefined_plan(Demand_Components::Types::Trip_Types trip_type)
{
    velmora::Velmora_Logging_Interface::error(
        "Router for type " + Demand_Components::Types::tripTypeToString(trip_type) + " crashed");
    RAISE_ERROR("libs/routing/Routing_Methods", 420, "Movement plan is undefined.");
}

namespace
{
using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

using Network = Network_Components::Implementations::Network_Implementation;

// The network's skims to read, or null; a network without them is warned about once.
const Integrated_Network* with_skims(const Network& network)
{
    const auto* integrated = dynamic_cast<const Integrated_Network*>(&network);
    if (integrated != nullptr && integrated->skims != nullptr)
        return integrated;
    // Exchange returns the flag's prior value, so only the call that first sets it logs the
    // warning.
    if (!network.warned_without_skims.exchange(true))
        velmora::Velmora_Logging_Interface::warn(
            "do_skimming is on but the network has no skims: routed plans keep their skim travel time");
    return nullptr;
}

// One body serves the zone, link and activity location overloads below; an empty result means the
// network has no skims, not that the pair is unreachable.
template <class Place>
std::optional<float> skimmed_time(const Network& network, const Place* origin, const Place* destination, Mode mode,
                                  float time)
{
    const Integrated_Network* skimmed = with_skims(network);
    if (skimmed == nullptr)
        return std::nullopt;
    return skimmed->Get_TTime(origin, destination, mode, time, false, false);
}
} // namespace

std::optional<float> skim_travel_time(const Network& network,
                                      const Zone_Components::Implementations::Zone_Implementation* origin,
                                      const Zone_Components::Implementations::Zone_Implementation* destination,
                                      Mode mode, float time)
{
    return skimmed_time(network, origin, destination, mode, time);
}

std::optional<float> skim_travel_time(const Network& network,
                                      const Link_Components::Implementations::Link_Implementation* origin,
                                      const Link_Components::Implementations::Link_Implementation* destination,
                                      Mode mode, float time)
{
    return skimmed_time(network, origin, destination, mode, time);
}

std::optional<float>
skim_travel_time(const Network& network,
                 const Activity_Location_Components::Implementations::Activity_Location_Implementation* origin,
                 const Activity_Location_Components::Implementations::Activity_Location_Implementation* destination,
                 Mode mode, float time)
{
    return skimmed_time(network, origin, destination, mode, time);
}

velmora::Multimodal_Search_Context
multimodal_search_context(const Network& network,
                          const Scenario_Components::Implementations::Scenario_Implementation& scenario)
{
    using Link = velmora::Multimodal_Search_Context::Link;
    velmora::Multimodal_Search_Context context;
    context.network = &network;
    context.tnc_feedback = scenario.tnc_feedback;
    context.tnc_wait_series = &network.tnc_wait_series;
    context.tncandride_base_fare = scenario.tncandride_base_fare;
    context.tncandride_cost_per_mile = scenario.tncandride_cost_per_mile;
    context.tncandride_cost_per_minute = scenario.tncandride_cost_per_minute;
    // The lambda holds the network by reference, so the context must not outlive that network.
    context.fmlm_available = [&network](const Link& link) { return network._Evaluate_FMLM_Availability(&link); };
    // The skim function always asks for SOV times, whatever mode is being searched; without skims
    // the field keeps its default.
    if (const Integrated_Network* skimmed = scenario.do_skimming ? with_skims(network) : nullptr)
        context.skim_travel_time = [skimmed](const Link& from, const Link& to, float clock_time) {
            return skimmed->Get_TTime(&from, &to, Vehicle_Components::Types::SOV, clock_time, false, false);
        };
    return context;
}

// Returns {true, mode} only when a drive-to or drive-from transit mode found no transit time;
// otherwise it returns false with the mode to use. It reads the last entry of each deque, and only
// the bus deque is checked for being empty.
std::pair<bool, Mode> handle_bad_transit_routing(Mode mode, const std::deque<float>& out_car_time,
                                                 const std::deque<float>& out_bike_time,
                                                 const std::deque<float>& out_bus_ivt_time,
                                                 const std::deque<float>& out_rail_ivt_time,
                                                 const std::deque<float>& out_comm_rail_ivt_time,
                                                 const std::deque<float>& out_walk_time)
{
    using namespace Vehicle_Components::Types;
    if (out_bus_ivt_time.empty())
        return {false, mode};
    const float bus = out_bus_ivt_time.back();
    // Rail time sums rail and commuter rail in-vehicle time, so either one alone counts as rail.
    const float rail = out_rail_ivt_time.back() + out_comm_rail_ivt_time.back();
    const float transit = bus + rail;
    const float car = out_car_time.back();
    const float walk = out_walk_time.back();
    const float bike = out_bike_time.back();
    // Picks BUS when there is bus time, else RAIL, and raises an error if there is neither; the
    // line argument tags the call site.
    const auto bus_or_rail = [&](int line) -> Mode {
        if (bus > 0)
            return BUS;
        if (rail > 0)
            return RAIL;
        RAISE_ERROR("libs/routing/Routing_Methods", line, "What else can it be");
    };

    if (is_drive_to_from_transit(mode) && transit <= 0)
        return {true, mode};
    if (is_walk_and_transit(mode) && transit <= 0)
        return {false, WALK};
    // For example, BUS with bus time 0 and rail time 12 becomes RAIL, and PARK_AND_RIDE becomes
    // PARK_AND_RAIL.
    if (bus <= 0 && rail > 0 && (mode == BUS || mode == PARK_AND_RIDE || mode == RIDE_AND_UNPARK))
        return {false, mode == BUS ? RAIL : mode == PARK_AND_RIDE ? PARK_AND_RAIL : RAIL_AND_UNPARK};
    if (mode == TNC_AND_RIDE)
    {
        // Without transit, a car time under 0.1 gives WALK; otherwise a walk time under 0.1 gives
        // TAXI; otherwise the mode is kept.
        if (transit <= 0)
            return {false, car < 0.1f ? WALK : walk < 0.1f ? TAXI : mode};
        // With transit but no car time, the TNC leg is dropped and the trip becomes BUS or RAIL.
        return {false, car <= 0 ? bus_or_rail(909) : mode};
    }
    if (mode == MICROM || mode == MICROM_NODOCK)
        return {false, bike <= 0 ? WALK : mode};
    if (mode == MICROM_AND_TRANSIT || mode == MICROM_NODOCK_AND_TRANSIT)
    {
        // Without transit, the plain micromobility mode of the same dock kind is used; with
        // transit but no bike time, the trip becomes BUS or RAIL.
        if (transit <= 0)
            return {false, mode == MICROM_AND_TRANSIT ? MICROM : MICROM_NODOCK};
        return {false, bike > 0 ? mode : bus_or_rail(948)};
    }
    return {false, mode};
}

// Fails when there are no routable networks, or when the calling thread has no copy of its own and
// not every thread uses the first network. For example, with 4 copies, thread id 4 raises an error
// unless use_first_network is set.
void check_routable_network_count(std::size_t count, bool use_first_network)
{
    if (count == 0)
        RAISE_ERROR("libs/routing/Routing_Methods", 33, "_routable_networks is undefined.");
    // The main thread's id is the number of workers, past the last per-worker copy.
    if (static_cast<std::uint32_t>(velmora::__thread_id) >= count && !use_first_network)
        RAISE_ERROR("libs/routing/Routing_Methods", 35, "_routable_networks is not large enough.");
}
} // namespace Implementations
} // namespace Routing_Components
