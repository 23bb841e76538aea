#include "traffic_simulator/control/Ramp_Metering_Implementation.h"

#include <algorithm>
#include <iostream>

#include "core/Logger.h"
#include "core/World.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/links/Link_Sleep.h"
#include "traffic_simulator/network/Network_Implementation.h"

namespace Ramp_Metering_Components
{
namespace Implementations
{
using Traffic_Simulator::flow_settings;

void Ramp_Metering_Implementation::Ramp_Metering_Conditional(Ramp_Metering_Implementation* self,
                                                             velmora::Event_Response& response)
{
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    if (now._sub_iteration != 7)
    {
        std::cout << "Should never reach here in ramp metering conditional!" << std::endl;
        return;
    }
    // After the network's last interval the meter is done as well.
    if (self->network != nullptr && self->network->run_finished)
    {
        response.set(velmora::Revision::from_value(std::uint64_t(velmora::World::Instance()->num_iterations()) << 32));
        return;
    }
    const float rate = self->ramp_link->maximum_flow_rate;
    self->_ramp_metering_update();
    // A sleeping ramp steps again from its supply update of this interval only when its rate changed.
    if (self->ramp_link->maximum_flow_rate != rate) Traffic_Simulator::wake_link(*self->ramp_link);
    const std::uint32_t next =
        velmora::Future_Step(units::time::second_t(float(flow_settings.simulation_interval_length_in_second)));
    response.set(velmora::Revision::from_value(std::uint64_t(next) << 32 | 7u));
}

void Ramp_Metering_Implementation::_ramp_metering_update()
{
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const float t = network->interval_start;
    const auto s = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    const std::int32_t d = static_cast<std::int32_t>(s + t) % 86400;
    const float uncontrolled =
        ramp_link->initial_maximum_flow_rate * ramp_link->weather_capacity_factor * ramp_link->accident_capacity_factor;

    if (starting_time > d || ending_time < d + L || !enabled)
    {
        ramp_link->maximum_flow_rate = uncontrolled;
        // A later active period starts from an empty sum.
        accumulated_occupancy = 0;
        accumulated_intervals = 0;
        return;
    }
    accumulated_occupancy += static_cast<float>(downstream_link->link_num_vehicles_in_link) * _average_vehicle_length;
    ++accumulated_intervals;
    // The first updating interval only warms up: what it summed must not count in the first update.
    if (t <= static_cast<float>(updating_interval))
    {
        accumulated_occupancy = 0;
        accumulated_intervals = 0;
        return;
    }
    if (((static_cast<std::int32_t>(t / static_cast<float>(L)) + 1) * L) % updating_interval != 0) return;

    // The mean over the intervals summed: updating_interval / L of them, except in the first update after the
    // warm-up or after the meter became active, which may have fewer.
    float occupancy = accumulated_occupancy / static_cast<float>(accumulated_intervals) /
                      static_cast<float>(downstream_link->num_lanes) / detector_length;
    occupancy = std::min(1.0f, occupancy);
    const float rate = (target_occupancy - occupancy) * alpha + ramp_link->maximum_flow_rate;
    // The rate stays within [minimum, uncontrolled]; an uncontrolled rate below the minimum gives the minimum.
    ramp_link->maximum_flow_rate = uncontrolled < _minimum_ramp_flow_rate
                                       ? _minimum_ramp_flow_rate
                                       : std::max(std::min(rate, uncontrolled), _minimum_ramp_flow_rate);
    accumulated_occupancy = 0;
    accumulated_intervals = 0;
}
} // namespace Implementations
} // namespace Ramp_Metering_Components

namespace Traffic_Simulator
{
using Ramp_Meter = Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation;
using Log = velmora::Velmora_Logging_Interface;

void register_ramp_meters() { velmora::Register_Component<Ramp_Meter>(); }

void create_ramp_meters(Network_Components::Implementations::Network_Implementation& network)
{
    namespace Types = Link_Components::Types;
    using Link = Ramp_Meter::Link;
    Log::noticeStream() << "reading ramp metering data...";
    for (Link* link : network.links)
    {
        if (link->link_type != Types::ON_RAMP || link->outbound_turn_movements.size() != 1) continue;
        Link* downstream = link->outbound_turn_movements.front()->outbound_link;
        if (downstream->link_type != Types::FREEWAY && downstream->link_type != Types::EXPRESSWAY) continue;
        if (link->inbound_turn_movements.empty()) continue;
        const Types::Link_Type_Keys feeder = link->inbound_turn_movements.front()->inbound_link->link_type;
        if (feeder != Types::ARTERIAL && feeder != Types::LOCAL) continue;
        if (link->num_lanes <= 0)
        {
            Log::warnStream() << "ramp link " << link->dbid << " direction " << link->direction
                              << " has no lanes: it gets no ramp meter";
            continue;
        }
        Ramp_Meter* meter = velmora::Allocate<Ramp_Meter>();
        meter->ramp_meter_id = static_cast<std::int32_t>(network.ramp_meters.size());
        meter->ramp_link = link;
        meter->downstream_link = downstream;
        meter->enabled = false;
        meter->detector_length = downstream->length * 1250.0f / 381.0f;
        meter->starting_time = 0;
        meter->ending_time = 86400;
        meter->updating_interval = 60;
        meter->alpha = 70.0f / static_cast<float>(link->num_lanes);
        meter->target_occupancy = 0.2f;
        meter->accumulated_occupancy = 0;
        meter->accumulated_intervals = 0;
        meter->network = &network;
        network.ramp_meters.push_back(meter);
        if (network.ramp_meters.size() % 10 == 0)
            Log::infoStream() << "number of ramp meters = " << network.ramp_meters.size();
    }
}

void schedule_ramp_meters(Network_Components::Implementations::Network_Implementation& network)
{
    Log::noticeStream() << "initializing ramp metering agents...";
    const auto first =
        velmora::Time_To_Timestep(units::time::second_t(float(flow_settings.simulation_interval_length_in_second - 1)));
    for (Ramp_Meter* meter : network.ramp_meters)
    {
        meter->enabled = true;
        meter->Load_Event<Ramp_Meter>(&Ramp_Meter::Ramp_Metering_Conditional, static_cast<int>(first), 7);
    }
}
} // namespace Traffic_Simulator
