#pragma once
// The router agent: routes one movement plan on the calling worker's copy of the routing graphs, between two
// activity locations or between two links, and writes the route into the plan.
//
// MasterType names what the router works with:
//   network               pointer to the network (routable_networks indexed by thread id, get_link_ptr)
//   scenario              pointer to the scenario object (routing switches, fuel costs, long-distance
//                         penalties, batch_router_use_link_for_od, starting_time_hh_mm in seconds)
//   movement_plan_type    the movement plan
//   activity_location_type  location with its drive, walk and bike links (with their access distances), zone,
//                         uuid, x and y
//   link_type             directed link
// With do_skimming on, routed plans take the skimmed travel time of a network that has skims.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "routing/Multimodal_Search_Context.h"
#include "routing/Prepared_Road_Search.h"
#include "routing/Routable_Agent_Implementation.h"
#include "routing/Routable_Network_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/links/Link_Data.h"
#include "traffic_simulator/network/Network_Types.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
class Integrated_Network_Implementation;
} // namespace Network_Components::Implementations
namespace Scenario_Components::Implementations
{
class Scenario_Implementation;
}

namespace Routing_Components
{
namespace Types
{
// Road links are the types up to EXTERNAL; walk and bike links are entered half-way along.
inline bool is_road_link(Link_Components::Types::Link_Type_Keys type)
{
    return type <= Link_Components::Types::EXTERNAL;
}
inline float access_distance(Link_Components::Types::Link_Type_Keys type, float length)
{
    const bool active = type == Link_Components::Types::BIKEWAY || type == Link_Components::Types::WALK;
    return active ? 0.5f * length : 0.0f;
}

// "a, b, c".
std::string join_ids(const std::vector<std::uint32_t>& ids);
} // namespace Types

namespace Implementations
{
// The messages of the router's fatal errors.
[[noreturn]] void raise_wrong_route_sub_iteration();
// Logs the trip type whose router has no plan, then stops the run.
[[noreturn]] void raise_undefined_plan(Demand_Components::Types::Trip_Types trip_type);

using Integrated_Network = Network_Components::Implementations::Integrated_Network_Implementation;
// The skimmed seconds between two places for a mode at a clock time; nothing when there are no skims (only the
// integrated network may have them, once handed over), which is warned about once per network.
std::optional<float> skim_travel_time(const Network_Components::Implementations::Network_Implementation& network,
                                      const Zone_Components::Implementations::Zone_Implementation* origin,
                                      const Zone_Components::Implementations::Zone_Implementation* destination,
                                      Vehicle_Components::Types::Vehicle_Type_Keys mode, float time);
std::optional<float> skim_travel_time(const Network_Components::Implementations::Network_Implementation& network,
                                      const Link_Components::Implementations::Link_Implementation* origin,
                                      const Link_Components::Implementations::Link_Implementation* destination,
                                      Vehicle_Components::Types::Vehicle_Type_Keys mode, float time);
std::optional<float>
skim_travel_time(const Network_Components::Implementations::Network_Implementation& network,
                 const Activity_Location_Components::Implementations::Activity_Location_Implementation* origin,
                 const Activity_Location_Components::Implementations::Activity_Location_Implementation* destination,
                 Vehicle_Components::Types::Vehicle_Type_Keys mode, float time);
// What the multimodal search reads besides its graph: the network, the ride-hailing prices and the network's
// first/last-mile test, and with do_skimming the skimmed link-to-link time when there are skims.
velmora::Multimodal_Search_Context
multimodal_search_context(const Network_Components::Implementations::Network_Implementation& network,
                          const Scenario_Components::Implementations::Scenario_Implementation& scenario);
// The mode a multimodal path really uses, from the totals at the end of its series, and whether a drive to or
// from transit found no transit at all (a failure). Empty series keep the mode.
std::pair<bool, Vehicle_Components::Types::Vehicle_Type_Keys>
handle_bad_transit_routing(Vehicle_Components::Types::Vehicle_Type_Keys mode, const std::deque<float>& out_car_time,
                           const std::deque<float>& out_bike_time, const std::deque<float>& out_bus_ivt_time,
                           const std::deque<float>& out_rail_ivt_time, const std::deque<float>& out_comm_rail_ivt_time,
                           const std::deque<float>& out_walk_time);
// The three input checks, shared by every agent that searches a thread's routable network.
template <class Network> void check_routable_networks(const Network* network, bool use_first_network);
void check_routable_network_count(std::size_t count, bool use_first_network);

template <typename MasterType>
class Routing_Implementation
    : public velmora::Velmora_Component<
          MasterType, velmora::TypeList<Routing_Implementation<MasterType>, velmora::NULLTYPE>,
          velmora::Execution_Object>
{
public:
    using Scenario = std::remove_pointer_t<decltype(MasterType::scenario)>;
    using Plan = typename MasterType::movement_plan_type;
    using Location = typename MasterType::activity_location_type;
    using Link = typename MasterType::link_type;
    using TNC_Operator = typename std::remove_pointer_t<decltype(MasterType::network)>::TNC_Operator;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Routable_Network = Routable_Network_Implementation;
    using Multimodal_Path_Series = Movement_Plan_Components::Types::Multimodal_Path_Series;

    // The plan to route; the router never frees it.
    Plan* movement_plan = nullptr;
    // Seconds of the simulated day the time-dependent search starts at.
    float departure_time = 0.0f;
    // Road routes use the static search even with time-dependent routing on.
    bool force_static_routing = false;
    // Routes use the first routable network instead of the calling thread's (synchronous calls from the
    // main thread).
    bool use_first_routable_network = false;
    Demand_Components::Types::Trip_Types trip_type = Demand_Components::Types::NULL_TRIP;
    // A road search done ahead for the route event (null: none); the event takes it when it answers the
    // event's own search. After the event it names the search only when the plan took its trajectory units
    // (the caller's text formatted from them is then this route's), else it is null.
    Prepared_Road_Search* prepared_search = nullptr;

    // The route event: sub-iteration 3 routes the plan, 4 routes it between its links; the router runs once.
    static void Compute_Route_Condition(Routing_Implementation* self, velmora::Event_Response& response)
    {
        const std::uint32_t sub_iteration = velmora::World::Instance()->current_revision()._sub_iteration;
        if (sub_iteration == 3)
            self->_Compute_Route();
        else if (sub_iteration == 4)
            self->_Compute_LinkBased_Route();
        else
            raise_wrong_route_sub_iteration();
        if (self->prepared_search != nullptr && !self->prepared_search->units_taken)
            self->prepared_search = nullptr;
        const std::uint64_t end = velmora::World::Instance()->num_iterations();
        response.set(velmora::Revision::from_value((end << 32) | 3u));
    }

    // The squared straight distance between the plan's locations (0 without them): longer searches take longer.
    float _Search_Size_Hint() const
    {
        if (movement_plan == nullptr || movement_plan->origin_location == nullptr ||
            movement_plan->destination_location == nullptr)
            return 0.0f;
        const float dx = movement_plan->origin_location->x - movement_plan->destination_location->x;
        const float dy = movement_plan->origin_location->y - movement_plan->destination_location->y;
        return dx * dx + dy * dy;
    }

    // Does now, on the calling thread's copy, the road search that the route event at sub-iteration 3 of
    // `iteration` would do, and keeps it in `slot`. False when that event does no road search ahead of time:
    // a multimodal route, or a plan whose event stops the run. Writes nothing but the slot.
    bool _Prepare_Route(Prepared_Road_Search& slot, std::uint32_t iteration) const
    {
        const auto* network = MasterType::network;
        if (network == nullptr || use_first_routable_network || movement_plan == nullptr ||
            static_cast<std::size_t>(velmora::__thread_id) >= network->routable_networks.size())
            return false;
        const auto& s = *MasterType::scenario;
        const Plan& plan = *movement_plan;
        if (s.multimodal_routing && Vehicle_Components::Types::is_multimodal(plan.mode))
            return false;
        slot.release_units();
        slot.origin_ids.clear();
        slot.origin_delays.clear();
        slot.destination_ids.clear();
        if (plan.origin_location != nullptr && plan.destination_location != nullptr)
            auto_route_query(plan, s, slot.origin_ids, slot.origin_delays, slot.destination_ids, slot.agent);
        else if (plan.origin_link != nullptr && plan.destination_link != nullptr)
        {
            std::vector<float> origin_distances;
            std::vector<float> destination_distances;
            link_route_query(plan, s, slot.origin_ids, origin_distances, slot.origin_delays, slot.destination_ids,
                             destination_distances);
            slot.agent = search_agent(s);
            if (slot.origin_ids.empty() || slot.destination_ids.empty())
                return false;
        }
        else
            return false;
        slot.mode = plan.mode;
        slot.departure_time = departure_time;
        slot.time_dependent = s.time_dependent_routing && !force_static_routing;
        slot.current_time = Prepared_Road_Search::clock_at(iteration);
        slot.searched_at = velmora::World::Instance()->current_revision();
        slot.found_origin_ids = slot.origin_ids;
        slot.found_destination_ids = slot.destination_ids;
        slot.path.clear();
        slot.times.clear();
        slot.money = -1.0f;
        slot.travel_time = search_road(routable_network(), slot.agent, slot.found_origin_ids, slot.origin_delays,
                                       slot.found_destination_ids, slot.mode, slot.time_dependent,
                                       slot.current_time, slot.path, slot.times, slot.money);
        slot.features_at = Link::feature_changes.load();
        Plan::_make_road_units(*MasterType::network, slot.path, slot.times, slot.units);
        slot.route_length = Plan::_route_length(slot.units);
        return true;
    }

    void _Standard_Routing_Input_Sanity_Checks() const
    {
        check_routable_networks(MasterType::network, use_first_routable_network);
    }

    // A plan between activity locations; one without both locations is routed between its links.
    void _Compute_Route()
    {
        _Standard_Routing_Input_Sanity_Checks();
        if (movement_plan == nullptr)
            raise_undefined_plan(trip_type);
        if (movement_plan->origin_location == nullptr || movement_plan->destination_location == nullptr)
        {
            _Compute_LinkBased_Route();
            return;
        }
        if (MasterType::scenario->multimodal_routing &&
            Vehicle_Components::Types::is_multimodal(movement_plan->mode))
            Compute_MM_Route();
        else
            Compute_Auto_Route();
    }

    // The road route between the plan's activity locations.
    void Compute_Auto_Route()
    {
        using namespace Vehicle_Components::Types;
        const auto& s = *MasterType::scenario;
        const Routable_Network& routable = routable_network();
        Plan& plan = *movement_plan;
        const Location& origin = *plan.origin_location;
        const Location& destination = *plan.destination_location;
        const Mode mode = plan.mode;

        std::vector<std::uint32_t> origin_ids;
        std::vector<float> origin_delays;
        std::vector<std::uint32_t> destination_ids;
        velmora::Routable_Agent_Implementation agent;
        auto_route_query(plan, s, origin_ids, origin_delays, destination_ids, agent);

        std::vector<velmora::global_edge_id> path;
        std::vector<float> times;
        float money = -1.0f;
        const float travel_time = road_path(routable, agent, s, origin_ids, origin_delays, destination_ids,
                                            mode, path, times, money);

        if (path.empty())
        {
            mark_unrouted(plan);
            if (mode == TAXI)
            {
                plan.set_mode(FAIL_ROUTE_TNC);
                return;
            }
            velmora::Velmora_Logging_Interface::warn("********* FAIL ROUTE SOV *************");
            velmora::Velmora_Logging_Interface::warnStream() << "Origin: " << origin.uuid;
            velmora::Velmora_Logging_Interface::warnStream() << "Destination: " << destination.uuid;
            velmora::Velmora_Logging_Interface::warnStream() << "Departure: " << departure_time;
            RAISE_ERROR("libs/routing/Routing_Methods", 559,
                        "Routing should not fail for a non-taxi highway mode: " << static_cast<int>(mode));
        }
        mark_routed(plan, travel_time, s, money);
        if (s.do_skimming)
            keep_skim_time(plan, skim_travel_time(*MasterType::network, &origin, &destination,
                                                  SOV, departure_time));
        set_road_trajectory(plan, path, times);
        plan.origin_link = link_of(origin_ids.front());
        plan.destination_link = link_of(destination_ids.front());
    }

    // The multimodal route between the plan's activity locations. The mode decides which links may start and
    // end the trip; the plan takes the mode its path really uses, or its mode's failure code.
    void Compute_MM_Route()
    {
        using namespace Vehicle_Components::Types;
        const auto& s = *MasterType::scenario;
        const Routable_Network& routable = routable_network();
        Plan& plan = *movement_plan;
        const Location& origin = *plan.origin_location;
        const Location& destination = *plan.destination_location;
        const Mode mode = plan.mode;
        const TNC_Operator* serving = first_person_operator(s, origin, destination);

        std::vector<std::uint32_t> origin_ids;
        std::vector<float> origin_distances;
        std::vector<std::uint32_t> destination_ids;
        std::vector<float> destination_distances;
        Mode search_mode = mode;
        bool unconstrained = false;
        if (is_tnc_and_transit(mode))
        {
            add_drive_candidates(mode, origin.origin_links, origin_ids, origin_distances);
            add_candidates(origin.origin_walk_links, origin.origin_walk_distances, origin_ids, origin_distances);
            add_drive_candidates(mode, destination.destination_links, destination_ids, destination_distances);
            add_candidates(destination.destination_walk_links, destination.destination_walk_distances,
                           destination_ids, destination_distances);
        }
        else if (is_drive_to_transit(mode))
        {
            add_drive_candidates(mode, origin.origin_links, origin_ids, origin_distances);
            add_candidates(destination.destination_walk_links, destination.destination_walk_distances,
                           destination_ids, destination_distances);
        }
        else if (is_drive_from_transit(mode))
        {
            // The trip ends at the parked car, reached by transit and on foot from either direction of its link.
            const Link* parked = plan.unpark_link;
            if (parked == nullptr)
            {
                plan.set_mode(FAIL_UNPARK);
                return;
            }
            add_candidates(origin.origin_walk_links, origin.origin_walk_distances, origin_ids, origin_distances);
            const std::uint32_t id = routing_id(parked);
            destination_ids = {id, 2 * (id / 2) - (id & 1) + 1};
            destination_distances.assign(2, 0.5f * parked->length);
            search_mode = mode == RIDE_AND_UNPARK || mode == RIDE_AND_REKISS ? BUS : RAIL;
            unconstrained = true;
        }
        else if (mode == BIKE)
        {
            add_candidates(origin.origin_bike_links, origin.origin_bike_distances, origin_ids, origin_distances);
            add_candidates(destination.destination_bike_links, destination.destination_bike_distances,
                           destination_ids, destination_distances);
        }
        else if (mode == MICROM_NODOCK)
        {
            // Plans outside an activity plan pick the scooter up on their own link.
            if (const Link* link = plan.origin_link)
            {
                origin_ids.push_back(routing_id(link));
                origin_distances.push_back(0.5f * link->length);
            }
            add_candidates(destination.destination_bike_links, destination.destination_bike_distances,
                           destination_ids, destination_distances);
        }
        else if (is_walk_and_transit(mode) || mode == WALK || mode == MICROM || mode == MICROM_AND_TRANSIT ||
                 mode == MICROM_NODOCK_AND_TRANSIT)
        {
            add_candidates(origin.origin_walk_links, origin.origin_walk_distances, origin_ids, origin_distances);
            add_candidates(destination.destination_walk_links, destination.destination_walk_distances,
                           destination_ids, destination_distances);
        }
        else
        {
            RAISE_ERROR("libs/routing/Routing_Methods", 680,
                        "Missed a type of multimodal routing" << static_cast<int>(mode));
        }

        const velmora::Routable_Agent_Implementation agent = search_agent(s);
        Multimodal_Path_Series series;
        const float travel_time =
            origin_ids.empty() || destination_ids.empty()
                ? 0.0f
                : multimodal_path(routable, agent, s, origin_ids, origin_distances, destination_ids,
                                  destination_distances, search_mode, unconstrained, series);

        if (!series.path.empty())
        {
            mark_routed(plan, travel_time, s, -1.0f);
            if (const auto [failed, corrected] = correct_mode(plan, mode, series); !failed)
            {
                if (s.do_skimming)
                    keep_skim_time(plan, skim_travel_time(*MasterType::network, origin.zone,
                                                          destination.zone, get_skim_mode(corrected),
                                                          departure_time));
                plan._set_multimodal_trajectory(*MasterType::network, series);
                plan.origin_link = link_of(origin_ids.front());
                plan.destination_link = link_of(destination_ids.front());
                count_first_last_mile(serving, origin, destination, mode, plan.mode, series);
                return;
            }
        }

        mark_unrouted(plan);
        if (const Mode failure = link_route_failure_mode(plan.mode); failure != plan.mode)
        {
            plan.set_mode(failure);
            count_first_last_mile(serving, origin, destination, mode, plan.mode, series);
            return;
        }
        velmora::Velmora_Logging_Interface::errorStream() << "Origin: " << origin.uuid;
        velmora::Velmora_Logging_Interface::errorStream() << "Destination: " << destination.uuid;
        velmora::Velmora_Logging_Interface::errorStream()
            << "Departure: " << units::time::to_string(units::time::second_t(departure_time));
        RAISE_ERROR("libs/routing/Routing_Methods", 802,
                    "Routing failed in an unexpected way - mode: " << static_cast<int>(mode));
    }

    // The route between the plan's origin and destination links, for any mode.
    void _Compute_LinkBased_Route()
    {
        using namespace Vehicle_Components::Types;
        _Standard_Routing_Input_Sanity_Checks();
        if (movement_plan == nullptr)
            RAISE_ERROR("libs/routing/Routing_Methods", 91, "Movement plan is undefined.");
        Plan& plan = *movement_plan;
        if (plan.origin_link == nullptr)
            RAISE_ERROR("libs/routing/Routing_Methods", 93, "Origin link is undefined.");
        if (plan.destination_link == nullptr)
            RAISE_ERROR("libs/routing/Routing_Methods", 95, "Destination link is undefined.");
        const auto& s = *MasterType::scenario;
        const Routable_Network& routable = routable_network();
        const Mode mode = plan.mode;
        Link* origin_link = plan.origin_link;
        Link* destination_link = plan.destination_link;

        std::vector<std::uint32_t> origin_ids;
        std::vector<float> origin_distances;
        std::vector<float> origin_delays;
        std::vector<std::uint32_t> destination_ids;
        std::vector<float> destination_distances;
        link_route_query(plan, s, origin_ids, origin_distances, origin_delays, destination_ids,
                         destination_distances);

        if (origin_ids.empty() || destination_ids.empty())
            return;

        const velmora::Routable_Agent_Implementation agent = search_agent(s);
        if (s.multimodal_routing && is_multimodal(mode))
        {
            // Without the wait, cost, walk and bike limits; the plan's end links stay as given.
            Multimodal_Path_Series series;
            const float travel_time = multimodal_path(routable, agent, s, origin_ids, origin_distances,
                                                      destination_ids, destination_distances, mode, true, series);
            if (!series.path.empty())
            {
                mark_routed(plan, travel_time, s, -1.0f);
                if (s.do_skimming)
                {
                    const auto* origin_zone = plan.origin_location != nullptr
                                                  ? plan.origin_location->zone
                                                  : MasterType::network->find_zone(origin_link->zone);
                    keep_skim_time(plan, skim_travel_time(*MasterType::network, origin_zone, plan.destination_zone(),
                                                          get_skim_mode(mode), departure_time));
                }
                const bool failed = correct_mode(plan, mode, series).first;
                plan._set_multimodal_trajectory(*MasterType::network, series);
                if (!failed)
                    return;
            }
        }
        else
        {
            std::vector<velmora::global_edge_id> path;
            std::vector<float> times;
            float money = -1.0f;
            const float travel_time = road_path(routable, agent, s, origin_ids, origin_delays, destination_ids,
                                                mode, path, times, money);
            if (!path.empty())
            {
                mark_routed(plan, travel_time, s, money);
                if (s.do_skimming)
                    keep_skim_time(plan,
                                   skim_travel_time(*MasterType::network, origin_link, destination_link, SOV, departure_time));
                set_road_trajectory(plan, path, times);
                // The path may end on a parallel link into the same node; ending on the opposite direction
                // keeps the destination link given.
                for (Link* link : destination_link->downstream_intersection->all_inbound_links)
                    if (routing_id(link) == destination_ids.front())
                    {
                        plan.destination_link = link;
                        break;
                    }
                return;
            }
        }

        mark_unrouted(plan);
        if (const Mode failure = link_route_failure_mode(plan.mode); failure != plan.mode)
        {
            plan.set_mode(failure);
            return;
        }
        const std::int32_t origin_id = origin_link->uuid;
        const std::int32_t destination_id = destination_link->uuid;
        velmora::Velmora_Logging_Interface::errorStream() << "Mode: " << static_cast<int>(mode);
        velmora::Velmora_Logging_Interface::errorStream() << "Origin: " << origin_id;
        velmora::Velmora_Logging_Interface::errorStream() << "Destination: " << destination_id;
        velmora::Velmora_Logging_Interface::errorStream()
            << "Departure: " << units::time::to_string(units::time::second_t(departure_time));
        velmora::Velmora_Logging_Interface::errorStream() << "origin_ids: " << Types::join_ids(origin_ids);
        velmora::Velmora_Logging_Interface::errorStream()
            << "destination_ids: " << Types::join_ids(destination_ids);
        RAISE_ERROR("libs/routing/Routing_Methods", 403,
                    "Routing failed in an unexpected way:" << origin_id << " -> " << destination_id
                                                           << "(mode: " << static_cast<int>(mode) << ")");
    }

    // The failure code a link-based route leaves in a plan of this mode; the mode itself when a failed route
    // of the mode stops the run.
    static Mode link_route_failure_mode(Mode mode)
    {
        using namespace Vehicle_Components::Types;
        if (is_active(mode))
            return FAIL_ROUTE_ACTIVE;
        if (is_micromobility(mode))
            return FAIL_ROUTE_MICROMOBILITY;
        if (is_walk_and_transit(mode))
            return FAIL_ROUTE_WALK_AND_TRANSIT;
        if (is_drive_to_transit(mode))
            return FAIL_ROUTE_DRIVE_TO_TRANSIT;
        if (is_drive_from_transit(mode))
            return FAIL_ROUTE_DRIVE_FROM_TRANSIT;
        if (is_tnc_and_transit(mode))
            return FAIL_ROUTE_TNC_AND_TRANSIT;
        return mode;
    }

private:
    const Routable_Network& routable_network() const
    {
        const auto& networks = MasterType::network->routable_networks;
        return *networks[use_first_routable_network ? 0 : static_cast<std::size_t>(velmora::__thread_id)];
    }

    static Link* link_of(std::uint32_t id)
    {
        return MasterType::network->get_link_ptr(
            Network_Components::Types::Link_ID_Dir::from_internal_id(static_cast<std::int32_t>(id)));
    }

    static const Link* opposite_of(const Link& link)
    {
        return MasterType::network->get_link_ptr(
            Network_Components::Types::Link_ID_Dir{static_cast<std::uint32_t>(link.dbid),
                                                   static_cast<std::uint32_t>(1 - link.direction)},
            true);
    }

    static void add_origin(const Link* link, std::vector<std::uint32_t>& ids, std::vector<float>& delays)
    {
        ids.push_back(routing_id(link));
        delays.push_back(loading_delay(*link));
    }

    // Seconds the first vehicle waiting to enter the link from its origin has waited by the network's clock.
    static float loading_delay(const Link& link)
    {
        if (link.link_origin_vehicle_queue.empty())
            return 0.0f;
        const auto* vehicle = link.link_origin_vehicle_queue.front();
        return std::max(MasterType::network->interval_start - vehicle->movement_plan->departure_time, 0.0f);
    }

    // 2 x database id + direction: the link's edge id in the road graphs.
    static std::uint32_t routing_id(const Link* link) { return static_cast<std::uint32_t>(link->uuid); }

    // With ride-hailing on: the first operator of the person list that serves both locations' zones.
    static const TNC_Operator* first_person_operator(const Scenario& s, const Location& origin,
                                                     const Location& destination)
    {
        if (!s.use_tnc_system)
            return nullptr;
        std::vector<TNC_Operator*> operators;
        if (!TNC_Operator_Components::Implementations::TNC_Operator_Lookup::_get_operators_in_service_area(
                s, *MasterType::network, origin.zone, destination.zone, TNC_Operator_Components::Types::person,
                operators))
            return nullptr;
        return operators.front();
    }

    // Counts a ride-hailing access or egress request between the locations' zones when the serving operator
    // offers first/last-mile rides: a failed ride-to-transit route, or one that ended in another mode, as not
    // served (60000 s); one that stayed a ride to transit with its in-vehicle times added up.
    void count_first_last_mile(const TNC_Operator* serving, const Location& origin, const Location& destination,
                               Mode entry_mode, Mode final_mode, const Multimodal_Path_Series& series) const
    {
        using namespace Vehicle_Components::Types;
        auto* statistics = MasterType::network->tnc_zone_statistics;
        if (serving == nullptr || !serving->_fmlm_flag || statistics == nullptr)
            return;
        constexpr float not_served = 60000.0f;
        const auto last = [](const std::deque<float>& values) { return values.empty() ? 0.0f : values.back(); };
        float time;
        if (final_mode == FAIL_ROUTE_TNC_AND_TRANSIT)
            time = not_served;
        else if (final_mode == TNC_AND_RIDE)
            time = last(series.out_bus_ivt_time) + last(series.out_rail_ivt_time) +
                   last(series.out_comm_rail_ivt_time) + last(series.out_car_time);
        else if (entry_mode == TNC_AND_RIDE)
            time = not_served;
        else
            return;
        statistics->_log_access_egress_TNC_AND_RIDE(origin.zone->internal_id, destination.zone->internal_id, time,
                                                    velmora::__thread_id);
    }

    static bool first_last_mile_available(const Link& link)
    {
        return MasterType::network->_Evaluate_FMLM_Availability(&link);
    }

    // Drive links are entered at 1 m; TNC_AND_RIDE keeps only those that first/last-mile ride-hailing serves.
    static void add_drive_candidates(Mode mode, const std::vector<Link*>& links, std::vector<std::uint32_t>& ids,
                                     std::vector<float>& distances)
    {
        for (const Link* link : links)
            if (mode != Vehicle_Components::Types::TNC_AND_RIDE || first_last_mile_available(*link))
            {
                ids.push_back(routing_id(link));
                distances.push_back(1.0f);
            }
    }

    // Walk or bike links of a location with the distance walked or ridden on each.
    static void add_candidates(const std::vector<Link*>& links, const std::vector<float>& access_distances,
                               std::vector<std::uint32_t>& ids, std::vector<float>& distances)
    {
        for (std::size_t i = 0; i < links.size(); ++i)
        {
            ids.push_back(routing_id(links[i]));
            distances.push_back(access_distances.at(i));
        }
    }

    static bool may_end_on(Mode mode, const Link& link)
    {
        using namespace Vehicle_Components::Types;
        if (mode == SOV)
            return Types::is_road_link(link.link_type);
        if (mode == WALK)
            return link.link_type == Link_Components::Types::WALK;
        if (mode == TNC_AND_RIDE && Types::is_road_link(link.link_type))
            return first_last_mile_available(link);
        return true;
    }

    velmora::Routable_Agent_Implementation search_agent(const Scenario& s) const
    {
        const auto& parameters = Routable_Network::_routing_model_parameters;
        velmora::Routable_Agent_Implementation agent;
        if (s.use_heterogenous_VOT)
            agent._value_of_time = movement_plan->value_of_travel_time;
        else
            agent._value_of_time = Vehicle_Components::Types::is_freight_vehicle(movement_plan->mode)
                                       ? parameters.VOT_freight
                                       : parameters.VOT_sov;
        agent._cost_per_mile = s.fuel_price / s.fuel_efficiency;
        agent._gap = movement_plan->routing_gap;
        agent._link_class_coefficient = 0.0f;
        // The bit that every road edge open to all vehicles carries.
        agent._mode_mask = 128;
        return agent;
    }

    // The route event's road search: the one done ahead when it answers this search, else a search now.
    float road_path(const Routable_Network& routable, const velmora::Routable_Agent_Implementation& agent,
                    const Scenario& s, std::vector<std::uint32_t>& origin_ids,
                    const std::vector<float>& origin_delays, std::vector<std::uint32_t>& destination_ids,
                    Mode mode, std::vector<velmora::global_edge_id>& path, std::vector<float>& times,
                    float& money)
    {
        const bool time_dependent = s.time_dependent_routing && !force_static_routing;
        const float now = static_cast<float>(velmora::Current_Time_t().value());
        if (Prepared_Road_Search* prepared = std::exchange(prepared_search, nullptr);
            prepared != nullptr && prepared->answers(agent, origin_ids, origin_delays, destination_ids, mode,
                                                     departure_time, time_dependent, now))
        {
            prepared_search = prepared;
            return prepared->hand_over(origin_ids, destination_ids, path, times, money);
        }
        const std::uint64_t settled = Routable_Network_Implementation::settled_edges();
        const float cost = search_road(routable, agent, origin_ids, origin_delays, destination_ids, mode,
                                       time_dependent, now, path, times, money);
        Prepared_Road_Search::event_searches.fetch_add(1, std::memory_order_relaxed);
        Prepared_Road_Search::event_settled.fetch_add(Routable_Network_Implementation::settled_edges() - settled,
                                                      std::memory_order_relaxed);
        return cost;
    }

    // The plan's trajectory along the road path: the units made ahead with the search the event took, when
    // the links' free-flow times have not changed since, else units made now.
    void set_road_trajectory(Plan& plan, const std::vector<velmora::global_edge_id>& path,
                             const std::vector<float>& times)
    {
        Prepared_Road_Search* prepared = prepared_search;
        if (prepared != nullptr && !prepared->units.empty() && prepared->features_at == Link::feature_changes.load())
        {
            plan._take_trajectory(prepared->units, prepared->route_length);
            prepared->units_taken = true;
            return;
        }
        prepared_search = nullptr;
        plan._set_trajectory(*MasterType::network, path, times);
    }

    float search_road(const Routable_Network& routable, const velmora::Routable_Agent_Implementation& agent,
                      std::vector<std::uint32_t>& origin_ids, const std::vector<float>& origin_delays,
                      std::vector<std::uint32_t>& destination_ids, Mode mode, bool time_dependent,
                      float current_time, std::vector<velmora::global_edge_id>& path, std::vector<float>& times,
                      float& money) const
    {
        const std::vector<std::uint32_t> closed_ids;
        if (!time_dependent)
            return routable._compute_static_network_path(agent, origin_ids, origin_delays, destination_ids,
                                                         closed_ids, mode, path, times, money);
        return routable._compute_time_dependent_network_path(agent, origin_ids, origin_delays, destination_ids,
                                                             closed_ids, departure_time, mode, path, times, money,
                                                             current_time);
    }

    // The search inputs of a road route between the plan's activity locations.
    void auto_route_query(const Plan& plan, const Scenario& s, std::vector<std::uint32_t>& origin_ids,
                          std::vector<float>& origin_delays, std::vector<std::uint32_t>& destination_ids,
                          velmora::Routable_Agent_Implementation& agent) const
    {
        using namespace Vehicle_Components::Types;
        const Location& origin = *plan.origin_location;
        const Location& destination = *plan.destination_location;
        const Mode mode = plan.mode;
        // The links are read long after their set-up: their reads are started together.
        for (const Link* link : origin.origin_links)
        {
            __builtin_prefetch(&link->uuid);
            __builtin_prefetch(&link->link_origin_vehicle_queue);
        }
        for (const Link* link : destination.destination_links)
            __builtin_prefetch(&link->uuid);
        origin_ids.reserve(origin.origin_links.size());
        origin_delays.reserve(origin.origin_links.size());
        destination_ids.reserve(destination.destination_links.size());
        // A taxi outside an activity plan (every plan of this system) is picked up on its own link; every
        // other trip may leave by any of the location's links.
        if (mode == TAXI)
            add_origin(plan.origin_link, origin_ids, origin_delays);
        else
            for (const Link* link : origin.origin_links)
                add_origin(link, origin_ids, origin_delays);
        for (const Link* link : destination.destination_links)
            destination_ids.push_back(routing_id(link));

        agent = search_agent(s);
        const float dx = origin.x - destination.x;
        const float dy = origin.y - destination.y;
        if (std::sqrt(dx * dx + dy * dy) > s.long_distance_trip_threshold_in_miles * 201168.0f / 125.0f)
            agent._link_class_coefficient = is_freight_vehicle(mode)
                                                ? s.long_distance_freight_stopping_penalty
                                                : s.long_distance_passenger_stopping_penalty;
    }

    // The candidate links (internal ids) and their access distances of a route between the plan's links; the
    // plan has both links.
    void link_route_query(const Plan& plan, const Scenario& s, std::vector<std::uint32_t>& origin_ids,
                          std::vector<float>& origin_distances, std::vector<float>& origin_delays,
                          std::vector<std::uint32_t>& destination_ids,
                          std::vector<float>& destination_distances) const
    {
        using namespace Vehicle_Components::Types;
        const Mode mode = plan.mode;
        const Link* origin_link = plan.origin_link;
        const Link* destination_link = plan.destination_link;
        const auto add_origin_candidate = [&](const Link* link)
        {
            add_origin(link, origin_ids, origin_delays);
            origin_distances.push_back(Types::access_distance(link->link_type, link->length));
        };
        if (mode == WALK)
        {
            // A walk leaves by any walk link of the node it starts at, or back along its own link.
            for (const Link* link : origin_link->upstream_intersection->all_outbound_links)
                if (link->link_type == Link_Components::Types::WALK)
                    add_origin_candidate(link);
            const Link* opposite = opposite_of(*origin_link);
            if (opposite != nullptr && opposite->link_type == Link_Components::Types::WALK)
                add_origin_candidate(opposite);
        }
        else if (mode == TNC_AND_RIDE)
        {
            // Ride-hailing picks the traveller up on the link itself; only a walk link is entered half-way.
            if (first_last_mile_available(*origin_link))
            {
                add_origin(origin_link, origin_ids, origin_delays);
                origin_distances.push_back(origin_link->link_type == Link_Components::Types::WALK
                                               ? 0.5f * origin_link->length
                                               : 0.0f);
            }
        }
        else
        {
            add_origin_candidate(origin_link);
        }

        const auto add_destination_candidate = [&](const Link* link)
        {
            destination_ids.push_back(routing_id(link));
            destination_distances.push_back(Types::access_distance(link->link_type, link->length));
        };
        if (s.batch_router_use_link_for_od)
        {
            add_destination_candidate(destination_link);
        }
        else
        {
            // Any link into the destination's downstream node that the mode may end on, or the destination's
            // opposite direction.
            for (const Link* link : destination_link->downstream_intersection->all_inbound_links)
                if (may_end_on(mode, *link))
                    add_destination_candidate(link);
            if (const Link* opposite = opposite_of(*destination_link))
                add_destination_candidate(opposite);
        }
    }

    void mark_routed(Plan& plan, float travel_time, const Scenario& s, float money) const
    {
        plan.routed = true;
        plan.valid_trajectory = true;
        plan.routed_travel_time = travel_time;
        plan.estimated_travel_time = travel_time;
        plan.arrival_time = travel_time + (s.starting_time_hh_mm + plan.departure_time);
        plan.tolls_est = money;
    }

    float multimodal_path(const Routable_Network& routable, const velmora::Routable_Agent_Implementation& agent,
                          const Scenario& s, std::vector<std::uint32_t>& origin_ids,
                          const std::vector<float>& origin_distances, std::vector<std::uint32_t>& destination_ids,
                          const std::vector<float>& destination_distances, Mode mode, bool unconstrained,
                          Multimodal_Path_Series& series) const
    {
        std::deque<float> heuristics; // not kept in the plan
        const velmora::Multimodal_Search_Context context =
            multimodal_search_context(*MasterType::network, s);
        return routable._compute_multimodal_network_path(
            agent, origin_ids, origin_distances, destination_ids, destination_distances, departure_time, series,
            heuristics, mode, 0, unconstrained, context, static_cast<float>(velmora::Current_Time_t().value()));
    }

    // Gives the plan the mode its path really uses; answers the failure flag and that mode.
    static std::pair<bool, Mode> correct_mode(Plan& plan, Mode mode, const Multimodal_Path_Series& series)
    {
        const auto corrected =
            handle_bad_transit_routing(mode, series.out_car_time, series.out_bike_time, series.out_bus_ivt_time,
                                       series.out_rail_ivt_time, series.out_comm_rail_ivt_time, series.out_walk_time);
        plan.set_mode(corrected.second);
        return corrected;
    }

    static void keep_skim_time(Plan& plan, std::optional<float> skimmed)
    {
        if (skimmed)
            plan.skim_travel_time = *skimmed;
    }

    static void mark_unrouted(Plan& plan)
    {
        plan.routed = false;
        plan.valid_trajectory = false;
        plan.routed_travel_time = 0.0f;
        plan.estimated_travel_time = 0.0f;
        plan.arrival_time = 0.0f;
    }
};

template <class Network> void check_routable_networks(const Network* network, bool use_first_network)
{
    if (network == nullptr)
        RAISE_ERROR("libs/routing/Routing_Methods", 31, "Network is undefined.");
    check_routable_network_count(network->routable_networks.size(), use_first_network);
}
} // namespace Implementations
} // namespace Routing_Components
