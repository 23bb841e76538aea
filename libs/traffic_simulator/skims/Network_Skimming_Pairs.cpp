// Who is skimmed: sampled driving locations, transit origins and destinations, and their skim routers.
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "routing/Skim_Routing_Implementation.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using namespace Vehicle_Components::Types;
using Routing_Components::Implementations::Multimodal_Skim_Routing_Implementation;
using Routing_Components::Implementations::Skim_Routing_Context;
using Routing_Components::Implementations::Skim_Routing_Implementation;
using Link_Set = std::unordered_set<std::uint32_t>;

// Zones listed by id in the log line about zones that cannot be skimmed.
constexpr std::size_t zones_listed = 10;

// The link's uuid narrowed to 32 bits, the form kept in the destination link sets.
// Allocate_Modal_Skim later splits such an id into id / 2 and id % 2 to rebuild a Link_ID_Dir.
std::uint32_t link_id(const Link_Components::Implementations::Link_Implementation* link)
{
    return static_cast<std::uint32_t>(link->uuid);
}

// A router of the type set up for this skim and scheduled at sub-iteration 21 of its departure time.
template <class Router>
Router* create_router(Basic_Network_Skimming_Implementation* skimming,
                      Activity_Location_Components::Implementations::Activity_Location_Implementation* origin,
                      Vehicle_Type_Keys mode, const Link_Set& destinations, float departure_time)
{
    // A Router type whose component_manager is null is refused here, before anything is allocated
    // for it.
    if (Router::component_manager == nullptr)
        THROW_EXCEPTION(velmora::type_name<Router>()
                        << " is not registered with the engine: register the skim routers before "
                           "the world is initialised");
    Router* router = velmora::Allocate<Router>();
    // Every field is set before Load_Event, so the router already holds its skimming object,
    // origin, mode, destinations and departure time when its event is scheduled.
    router->_skimming = skimming;
    router->_origin = origin;
    router->_skim_mode = mode;
    router->_destination_links = destinations;
    router->departure_time = departure_time;
    // The departure in seconds goes through Time_To_Timestep, so the route event is loaded at the
    // timestep that holds the departure.
    const auto iteration = velmora::Time_To_Timestep(units::time::second_t(departure_time));
    router->template Load_Event<Router>(&Router::Compute_Route_Event_Controller, static_cast<int>(iteration),
                                        21);
    return router;
}
} // namespace

// A location counts only when it has origin links, the first of them has outbound turn movements,
// and its land use is neither TRANSIT_STOP nor NONE. The empty check comes first so that front()
// is never called on an empty vector.
bool Basic_Network_Skimming_Implementation::valid_location(const Activity_Location& location)
{
    if (location.origin_links.empty())
        return false;
    if (location.origin_links.front()->outbound_turn_movements.empty())
        return false;
    using namespace Activity_Location_Components::Types;
    return location.land_use != TRANSIT_STOP && location.land_use != NONE;
}

// Returns interval g's start and end in seconds. Interval k ends at skim_intervals[k], rounded to
// whole minutes, times 60, and g starts where g - 1 ends. An index below 0 or past the list takes
// the run's end. Example: skim_intervals {60.4, 120} gives interval 1 as (3600, 7200) and interval
// 2 as (7200, end_of_run).
std::pair<float, float> Basic_Network_Skimming_Implementation::interval_bounds(std::int32_t g) const
{
    // The run's end goes through whole minutes the way the interval ends do.
    const float end_of_run = static_cast<float>(velmora::End_Time_t().value()) / 60.0f * 60.0f;
    const auto end_of = [&](std::int64_t k)
    {
        return k >= 0 && static_cast<std::size_t>(k) < skim_intervals.size()
                   ? std::round(skim_intervals[static_cast<std::size_t>(k)]) * 60.0f
                   : end_of_run;
    };
    // A g of 0 or below starts at time 0. Widening to std::int64_t keeps g - 1 from overflowing
    // for the lowest g.
    const float start = g <= 0 ? 0.0f : end_of(std::int64_t{g} - 1);
    return {start, end_of(g)};
}

// Rebuilds every per-zone choice from scratch. All lists and link-id sets are cleared and the
// per-zone counts are reset to zone_count() zeros, so a second call does not add to the first.
void Basic_Network_Skimming_Implementation::Choose_OD_Routing_Pairs()
{
    const std::size_t zones = zone_count();
    sampled_driving_locations.clear();
    auto_destination_link_ids.clear();
    multimodal_origin_locations.clear();
    multimodal_destination_locations.clear();
    drive_destination_link_ids.clear();
    walk_destination_link_ids.clear();
    driving_sample_count.assign(zones, 0);
    multimodal_origin_count.assign(zones, 0);
    valid_location_count.assign(zones, 0);

    // nodes_per_zone caps the driving locations sampled from each zone. A zone with no more
    // locations than that has each of its valid ones taken.
    const std::int64_t sample_size = nodes_per_zone;
    std::vector<std::int32_t> unsampled_zones; // no driving location: no road skims from or to them
    std::size_t zones_without_valid = 0;

    // Each zone writes its counts at its own internal_id, which must lie in 0 to zones - 1;
    // otherwise the whole choice throws.
    network->zones.for_each(
        [&](std::int32_t, Zone* zone)
        {
            const auto z = static_cast<std::size_t>(zone->internal_id);
            if (zone->internal_id < 0 || z >= zones)
                THROW_EXCEPTION("zone " << zone->uuid << " has skim index " << zone->internal_id
                                        << " outside the " << zones << " zones of the skims");
            const std::vector<Activity_Location*>& locations = zone->activity_locations;

            // k counts the zone's valid locations. Only the first valid one becomes a transit
            // origin. Every valid one is a transit destination and adds the first of its walk and
            // drive destination links to those sets.
            std::int32_t k = 0;
            for (Activity_Location* location : locations)
            {
                if (!valid_location(*location))
                    continue;
                if (k == 0)
                    multimodal_origin_locations.push_back(location);
                multimodal_destination_locations.push_back(location);
                if (!location->destination_walk_links.empty())
                    walk_destination_link_ids.insert(link_id(location->destination_walk_links.front()));
                if (!location->destination_links.empty())
                    drive_destination_link_ids.insert(link_id(location->destination_links.front()));
                ++k;
            }

            // c counts driving samples. take records the location and adds the first of its drive
            // destination links as a road-skim destination.
            std::int32_t c = 0;
            const auto take = [&](Activity_Location* location)
            {
                sampled_driving_locations.push_back(location);
                if (!location->destination_links.empty())
                    auto_destination_link_ids.insert(link_id(location->destination_links.front()));
                ++c;
            };
            // Sampling without replacement: a random candidate is drawn, kept if it is valid, and
            // removed either way. This repeats until sample_size are taken or the candidates run
            // out, so invalid draws can leave fewer than sample_size. Example: with 5 candidates
            // and u = 0.7, index min(3, 4) = 3 is drawn.
            if (sample_size < static_cast<std::int64_t>(locations.size()))
            {
                // Seeded by the zone alone: the sample does not depend on the order the zones are visited in.
                RNG_Components::Implementations::RandomEngine engine;
                engine.seed(static_cast<std::uint64_t>(zone->uuid), settings.skim_seed, 1);
                std::vector<Activity_Location*> candidates = locations;
                while (c < sample_size && !candidates.empty())
                {
                    const double u = engine.get_rand();
                    const auto i =
                        std::min(static_cast<std::size_t>(u * static_cast<double>(candidates.size())),
                                 candidates.size() - 1);
                    if (valid_location(*candidates[i]))
                        take(candidates[i]);
                    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            else
            {
                // When the zone is no larger than the sample, each valid location is taken in
                // stored order, with no random draw.
                for (Activity_Location* location : locations)
                    if (valid_location(*location))
                        take(location);
            }

            driving_sample_count[z] = c;
            // The value is 1 or 0, because at most one location per zone was made a transit
            // origin.
            multimodal_origin_count[z] = k > 0 ? 1 : 0;
            valid_location_count[z] = k;
            // A zone with no valid location cannot have a driving sample either, so
            // zones_without_valid is part of the unsampled total in the log.
            if (c == 0)
                unsampled_zones.push_back(zone->uuid);
            if (k == 0)
                ++zones_without_valid;
        });

    if (!unsampled_zones.empty())
    {
        // Sorting makes the listed ids the lowest ones, whatever order the zones were visited in.
        std::sort(unsampled_zones.begin(), unsampled_zones.end());
        std::ostringstream ids;
        for (std::size_t i = 0; i < std::min(unsampled_zones.size(), zones_listed); ++i)
            ids << (i ? ", " : "") << unsampled_zones[i];
        if (unsampled_zones.size() > zones_listed)
            ids << ", ...";
        velmora::Velmora_Logging_Interface::infoStream()
            << "Skims: " << unsampled_zones.size() << " of " << zones
            << " zones have no sampled driving location (" << zones_without_valid
            << " no valid location at all), their road skims stay unavailable: " << ids.str();
    }
}

// Hands this object's network and routing settings to the static Skim_Routing_Context. It then
// creates one SOV skim router per sampled driving location for current_interval and, when transit
// skims are on, a set of modal routers for each non-SOV transit mode.
void Basic_Network_Skimming_Implementation::Allocate_Skim_Trees()
{
    Skim_Routing_Context::network = network;
    Skim_Routing_Context::settings.skim_seed = settings.skim_seed;
    Skim_Routing_Context::settings.assignment_interval = settings.assignment_interval;
    Skim_Routing_Context::settings.multimodal_routing = settings.multimodal_routing;
    // A context left by another skimming object, or set for no network, would search the wrong graph.
    if (Skim_Routing_Context::search == nullptr || Skim_Routing_Context::search->network != network)
    {
        search_context.network = network;
        Skim_Routing_Context::search = &search_context;
    }

    const auto [start, end] = interval_bounds(current_interval);
    const float step = settings.assignment_interval;
    for (Activity_Location* location : sampled_driving_locations)
    {
        // Drawn from the location, the seed and the interval alone, as the routers draw their later runs.
        RNG_Components::Implementations::RandomEngine engine;
        engine.seed(static_cast<std::uint64_t>(location->uuid), settings.skim_seed,
                    static_cast<std::uint64_t>(start));
        const double u = engine.get_rand();
        // The departure falls in the last 95% of the interval and is then floored to a multiple of
        // assignment_interval. Example: interval (3600, 7200), u 0.5 and step 60 give t = 3600 +
        // 3600 * 0.525 = 5490, and a departure of 5460.
        const float t = start + static_cast<float>(static_cast<double>(end - start) * (0.05 + 0.95 * u));
        const float departure = std::floor(t / step) * step;
        auto_skim_routers.push_back(create_router<Skim_Routing_Implementation>(
            this, location, SOV, auto_destination_link_ids, departure));
    }

    // Without transit skims, only the road routers exist for this interval.
    if (!settings.generate_transit_skims)
        return;
    for (Mode mode : transit_modes)
    {
        switch (mode)
        {
        // SOV in transit_modes is skipped because its routers were made above. Any mode not listed
        // raises error 1419.
        case SOV:
            break;
        case BUS:
        case RAIL:
        case PARK_AND_RIDE:
        case PARK_AND_RAIL:
        case RIDE_AND_UNPARK:
        case TNC_AND_RIDE:
            Allocate_Modal_Skim(mode, transit_skim_routers[mode]);
            break;
        default:
            RAISE_ERROR(skimming_source, 1419,
                        "this mode is not considered yet in skimmer. " << static_cast<std::int32_t>(mode));
        }
    }
}

// Builds the destination link set for one mode, then appends to list one router per multimodal
// origin, all leaving at the same departure time.
void Basic_Network_Skimming_Implementation::Allocate_Modal_Skim(
    Mode mode, std::vector<Multimodal_Skim_Routing_Implementation*>& list)
{
    // Walking to the destination, or driving there after the ride; ride-hailing also ends on the drive links
    // that it serves for the last mile.
    Link_Set destinations;
    // Modes for which is_drive_from_transit holds end on the drive destination links.
    if (is_drive_from_transit(mode))
    {
        destinations = drive_destination_link_ids;
    }
    else
    {
        destinations = walk_destination_link_ids;
        // TNC_AND_RIDE adds those drive destination links that _Evaluate_FMLM_Availability
        // accepts. Each id is split into id / 2 and id % 2 to find its link.
        if (mode == TNC_AND_RIDE)
            for (std::uint32_t id : drive_destination_link_ids)
            {
                const Link* link =
                    network->get_link_ptr(Network_Components::Types::Link_ID_Dir{id / 2, id % 2});
                if (network->_Evaluate_FMLM_Availability(link))
                    destinations.insert(id);
            }
    }

    const auto [start, end] = interval_bounds(current_interval);
    const float step = settings.assignment_interval;
    // Transit routers leave at the interval's midpoint, floored to assignment_interval, with no
    // random draw. Example: (3600, 7200) with step 300 gives 5400.
    const float departure = std::floor((start + (end - start) * 0.5f) / step) * step;
    for (Activity_Location* location : multimodal_origin_locations)
        list.push_back(create_router<Multimodal_Skim_Routing_Implementation>(this, location, mode,
                                                                             destinations, departure));
}
} // namespace Network_Skimming_Components::Implementations
