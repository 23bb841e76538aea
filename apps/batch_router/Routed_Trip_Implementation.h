#pragma once
// One line of the trips file: the agent builds the trip's movement plan, hands it to its own router, routes
// it at a random moment of the simulated day and writes the result one simulated second later.
//
// MasterType names the types the agent works with:
//   routing_type          router agent with members movement_plan and departure_time and the event handler
//                         Compute_Route_Condition(routing_type*, velmora::Event_Response&); its member
//                         prepared_search names, after the route event, the route made ahead that the plan
//                         took (units_taken, travel_time, route_length, the text formatted ahead with its
//                         text_inputs, and units to give the plan's trajectory back to), or is null
//   movement_plan_type    movement plan (a data component) with the routed values and _clear_trajectory()
//   link_type             directed link (dbid, direction)
//   activity_location_type  location with origin_links and destination_links
//   demand_type           demand recorder with _Add_Trip_Record and _Add_MM_Trip_Record(plan, write_paths),
//                         reached through MasterType::demand; the multimodal form takes the plans that the
//                         multimodal router routed
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "Result_Files.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Batch_Router_Components
{
namespace Implementations
{
template <typename MasterType>
class Routed_Trip_Implementation
    : public velmora::Velmora_Component<MasterType,
                                        velmora::TypeList<Routed_Trip_Implementation<MasterType>, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Router = typename MasterType::routing_type;
    using Plan = typename MasterType::movement_plan_type;
    using Link = typename MasterType::link_type;
    using Location = typename MasterType::activity_location_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;

    Routed_Trip_Implementation() = default;
    Routed_Trip_Implementation(const Routed_Trip_Implementation&) = delete;
    Routed_Trip_Implementation& operator=(const Routed_Trip_Implementation&) = delete;

    // A trip whose result was never written (the run stopped first) still owns its plan. The router is not
    // read here: the managers may destroy the routers first.
    ~Routed_Trip_Implementation() override
    {
        if (_plan == nullptr) return;
        _plan->_clear_trajectory();
        velmora::Free(_plan);
    }

    // Link trips. Returns false for a trip refused for its departure time.
    bool _Initialize(const std::string& mode, std::int32_t trip_id, Link* origin, Link* destination,
                     float departure_seconds)
    {
        if (!store_and_check(mode, trip_id, departure_seconds)) return false;
        schedule(nullptr, nullptr, origin, destination);
        return true;
    }

    // Location trips: both locations must have links (the trips reader checks this).
    bool _Initialize(const std::string& mode, std::int32_t trip_id, Location* origin, Location* destination,
                     float departure_seconds)
    {
        if (!store_and_check(mode, trip_id, departure_seconds)) return false;
        _origin_location = origin;
        _destination_location = destination;
        schedule(origin, destination, origin->origin_links.front(), destination->destination_links.front());
        return true;
    }

    // Whether the multimodal router routes a trip of the mode; otherwise its route is a road path.
    static bool multimodal_route(Mode mode)
    {
        return settings.multimodal_routing && Vehicle_Components::Types::is_multimodal(mode);
    }

    // Whether the trip's route may take roads, which needs the turns between road links: a road path, or a
    // multimodal route that drives to or from transit or rides a ride-hailing car to it.
    bool _may_use_roads() const
    {
        using namespace Vehicle_Components::Types;
        return !multimodal_route(_mode) || is_drive_to_from_transit(_mode) || is_tnc_and_transit(_mode);
    }

    // Told of every route event scheduled (the router and the event's iteration), when set.
    static inline void (*route_scheduled)(Router* router, std::uint32_t iteration) = nullptr;

    static void Write_Results_Event(Routed_Trip_Implementation* self, velmora::Event_Response& response)
    {
        self->_Write_Results();
        response.set(velmora::Revision::from_value(
            (std::uint64_t(velmora::World::Instance()->num_iterations()) << 32) | 0xFFFFFFFFu));
    }

    // On the worker that searched the trip's route ahead: its result line as the plan will print it once its
    // route event takes that route, and its route details when they go to the file; the values the line was
    // formatted from go into the slot's text_inputs.
    template <class Prepared>
    static void Prepare_Results(Router* router, Prepared& slot)
    {
        slot.text.clear();
        slot.text_inputs.clear();
        if (settings.write_demand_to_database) return;
        const Plan& plan = *router->movement_plan;
        Result_Values values = result_values(plan.plan_uuid, plan);
        values[2] = value_bits(slot.travel_time);
        values[3] = value_bits(slot.route_length);
        Write_Result_Line(slot.text, values);
        if (settings.write_vehicle_trajectory) Format_Route_Details(slot.text, plan.plan_uuid, slot.units);
        slot.text_inputs.assign(values.begin(), values.end());
    }

    // Routes on the calling worker; an error that stops the run names the trip.
    static void Route_Event(Router* router, velmora::Event_Response& response)
    {
        try
        {
            Router::Compute_Route_Condition(router, response);
        }
        catch (const std::exception& e)
        {
            throw std::runtime_error("Routing of trip " + std::to_string(router->movement_plan->plan_uuid) +
                                     " stopped the run: " + e.what());
        }
    }

    void _Write_Results()
    {
        const auto t = static_cast<std::size_t>(velmora::__thread_id);
        Plan* plan = _plan;
        _plan = nullptr;
        _router->movement_plan = nullptr;
        // The route made ahead, when the plan holds the units it was made with.
        auto* prepared = std::exchange(_router->prepared_search, nullptr);
        if (prepared != nullptr && !prepared->units_taken) prepared = nullptr;
        ++finished_trips_by_thread[t];
        if (settings.write_demand_to_database)
        {
            plan->arrival_time = plan->departure_time + plan->routed_travel_time;
            plan->current_position = static_cast<std::int64_t>(plan->trajectory.size()) - 1;
            // Recorded as it was routed: without multimodal routing a multimodal mode's route is a road path.
            if (multimodal_route(plan->mode))
                MasterType::demand->_Add_MM_Trip_Record(plan, settings.write_vehicle_trajectory);
            else
                MasterType::demand->_Add_Trip_Record(plan, settings.write_vehicle_trajectory);
            ++object_count_by_thread[t];
            return;
        }
        // The text formatted ahead holds the line and then the details; it is this trip's while the plan
        // prints the values it was formatted from.
        const Result_Values values = result_values(_trip_id, *plan);
        if (prepared != nullptr && !prepared->text.empty() &&
            std::equal(values.begin(), values.end(), prepared->text_inputs.begin(), prepared->text_inputs.end()))
        {
            const std::size_t line_end = prepared->text.find('\n') + 1;
            results_by_thread[t].append(prepared->text, 0, line_end);
            if (settings.write_vehicle_trajectory) path_details_by_thread[t].append(prepared->text, line_end);
        }
        else
        {
            Write_Result_Line(results_by_thread[t], values);
            if (settings.write_vehicle_trajectory) Write_Route_Details(path_details_by_thread[t], _trip_id, *plan);
        }
        // Units made ahead go back to their slot, which frees them on the worker that uses it next.
        if (prepared != nullptr) prepared->units.swap(plan->trajectory);
        plan->_clear_trajectory();
        velmora::Free(plan);
        if (++object_count_by_thread[t] >= trips_per_flush) Flush_Results(static_cast<int>(t));
    }

    Router* _router;
    Location* _origin_location;
    Location* _destination_location;
    Mode _mode;
    float _departure_time;
    std::int32_t _trip_id;
    // The plan from its creation until its result is written or handed to the recorder.
    Plan* _plan;

private:
    bool store_and_check(const std::string& mode, std::int32_t trip_id, float departure_seconds)
    {
        _trip_id = trip_id;
        _mode = Vehicle_Components::Types::vehicleTypeFromString(mode);
        _departure_time = departure_seconds;
        const float d = std::round(departure_seconds);
        if (d >= settings.simulation_start && d < settings.simulation_end) return true;
        if (settings.write_demand_to_database)
            velmora::Velmora_Logging_Interface::warn("Trip " + std::to_string(trip_id) +
                                                     ": start time is out of bounds - skipped.");
        else
            results_by_thread[0] += std::to_string(trip_id) + ": Trip start time is out of bounds - skipped.\n";
        return false;
    }

    void schedule(Location* origin_location, Location* destination_location, Link* origin_link,
                  Link* destination_link)
    {
        const float d = std::round(_departure_time);
        if (_router == nullptr) _router = velmora::Allocate<Router>();

        Plan* plan = velmora::Allocate<Plan>();
        plan->set_mode(_mode);
        plan->trip_type = Demand_Components::Types::ABM;
        plan->value_of_travel_time = Vehicle_Components::Types::is_freight_vehicle(_mode) ? settings.VOT_freight : settings.VOT_sov;
        plan->origin_location = origin_location;
        plan->destination_location = destination_location;
        plan->origin_link = origin_link;
        plan->destination_link = destination_link;
        plan->traveler_id = _trip_id;
        plan->plan_uuid = _trip_id;
        plan->departure_time = d;
        plan->routed = false;

        _plan = plan;
        _router->movement_plan = plan;
        _router->departure_time = d;

        const float g = static_cast<float>(velmora::Future_Time(units::time::second_t(1.0)).value());
        const float last = float(velmora::World::Instance()->num_iterations() - 1) *
                               float(velmora::miliseconds_per_iteration) / 1000.0f -
                           4.0f;
        const float u = static_cast<float>(GLOBALS::global_re.engine().get_rand());
        const float t = g + (last - g) * u;
        const auto route_iteration = velmora::Time_To_Timestep(units::time::second_t(t));
        _router->template Load_Event<Router>(&Route_Event, int(route_iteration), 3);
        if (route_scheduled != nullptr) route_scheduled(_router, route_iteration);
        this->template Load_Event<Routed_Trip_Implementation>(
            &Write_Results_Event, int(velmora::Time_To_Timestep(units::time::second_t(t + 1.0f))), 19);
    }
};
} // namespace Implementations
} // namespace Batch_Router_Components
