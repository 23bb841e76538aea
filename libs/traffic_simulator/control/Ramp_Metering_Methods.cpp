#include "traffic_simulator/control/Ramp_Metering_Implementation.h"

#include <algorithm>
#include <numeric>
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

namespace
{
// What the update of an interval does: set the uncontrolled rate (outside the active period or disabled), sum
// and start again (the first updating interval), sum, or sum and update the rate.
enum class Phase
{
    uncontrolled,
    warm_up,
    summing,
    updating
};

Phase phase_at(const Ramp_Metering_Implementation& meter, float t)
{
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const auto s = static_cast<float>(static_cast<std::int32_t>(flow_settings.simulation_start_time));
    const std::int32_t d = static_cast<std::int32_t>(s + t) % 86400;
    if (meter.starting_time > d || meter.ending_time < d + L || !meter.enabled) return Phase::uncontrolled;
    if (t <= static_cast<float>(meter.updating_interval)) return Phase::warm_up;
    if (((static_cast<std::int32_t>(t / static_cast<float>(L)) + 1) * L) % meter.updating_interval != 0)
        return Phase::summing;
    return Phase::updating;
}

// The start of the interval n intervals after the one starting at t.
float interval_after(float t, std::int32_t n)
{
    return static_cast<float>(static_cast<std::int64_t>(t) +
                              std::int64_t(n) * flow_settings.simulation_interval_length_in_second);
}
} // namespace

void Ramp_Metering_Implementation::Ramp_Metering_Conditional(Ramp_Metering_Implementation* self,
                                                             velmora::Event_Response& response)
{
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    if (now._sub_iteration != 7)
    {
        std::cout << "Should never reach here in ramp metering conditional!" << std::endl;
        return;
    }
    const std::uint32_t end = velmora::World::Instance()->num_iterations();
    // After the network's last interval the meter is done as well.
    if (self->network != nullptr && self->network->run_finished)
    {
        response.set(velmora::Revision::from_value(std::uint64_t(end) << 32));
        return;
    }
    const float t = self->network->interval_start;
    if (self->resting) self->_catch_up(t);
    const float rate = self->ramp_link->maximum_flow_rate;
    self->_ramp_metering_update();
    // A sleeping ramp steps again from its supply update of this interval only when its rate changed.
    if (self->ramp_link->maximum_flow_rate != rate) Traffic_Simulator::wake_link(*self->ramp_link);
    const std::int32_t intervals = self->_rest(t);
    if (intervals == 0)
    {
        response.set(velmora::Revision::from_value(std::uint64_t(end) << 32));
        return;
    }
    const auto next = static_cast<std::uint32_t>(velmora::Future_Step(
        units::time::second_t(float(std::int64_t(intervals) * flow_settings.simulation_interval_length_in_second))));
    response.set(velmora::Revision::from_value(std::uint64_t(std::min(next, end)) << 32 | 7u));
}

void Ramp_Metering_Implementation::_ramp_metering_update()
{
    State state = _state();
    _update(state, network->interval_start, _inputs());
    _set_state(state);
}

Ramp_Metering_Implementation::Inputs Ramp_Metering_Implementation::_inputs() const
{
    return {downstream_link->link_num_vehicles_in_link, downstream_link->num_lanes,
            ramp_link->initial_maximum_flow_rate * ramp_link->weather_capacity_factor *
                ramp_link->accident_capacity_factor};
}

Ramp_Metering_Implementation::State Ramp_Metering_Implementation::_state() const
{
    return {ramp_link->maximum_flow_rate, accumulated_occupancy, accumulated_intervals};
}

void Ramp_Metering_Implementation::_set_state(const State& state)
{
    ramp_link->maximum_flow_rate = state.rate;
    accumulated_occupancy = state.occupancy;
    accumulated_intervals = state.intervals;
}

void Ramp_Metering_Implementation::_update(State& state, float t, const Inputs& inputs) const
{
    const Phase phase = phase_at(*this, t);
    if (phase == Phase::uncontrolled)
    {
        state.rate = inputs.uncontrolled;
        // A later active period starts from an empty sum.
        state.occupancy = 0;
        state.intervals = 0;
        return;
    }
    state.occupancy += static_cast<float>(inputs.vehicles) * _average_vehicle_length;
    ++state.intervals;
    // The first updating interval only warms up: what it summed must not count in the first update.
    if (phase == Phase::warm_up)
    {
        state.occupancy = 0;
        state.intervals = 0;
        return;
    }
    if (phase == Phase::summing) return;

    state.rate = _updated_rate(state.rate, state.occupancy, state.intervals, inputs);
    state.occupancy = 0;
    state.intervals = 0;
}

float Ramp_Metering_Implementation::_updated_rate(float rate, float occupancy, std::int32_t intervals,
                                                 const Inputs& inputs) const
{
    // The mean over the intervals summed: updating_interval / L of them, except in the first update after the
    // warm-up or after the meter became active, which may have fewer.
    float mean = occupancy / static_cast<float>(intervals) / static_cast<float>(inputs.lanes) / detector_length;
    mean = std::min(1.0f, mean);
    const float next = (target_occupancy - mean) * alpha + rate;
    // The rate stays within [minimum, uncontrolled]; an uncontrolled rate below the minimum gives the minimum.
    return inputs.uncontrolled < _minimum_ramp_flow_rate
               ? _minimum_ramp_flow_rate
               : std::max(std::min(next, inputs.uncontrolled), _minimum_ramp_flow_rate);
}

std::int32_t Ramp_Metering_Implementation::_rest(float t)
{
    resting = false;
    // A sleeping downstream link keeps its vehicles and lanes until it steps again, which wakes the meter; the
    // ramp's factors and rate change only at its event step, which wakes the meter too.
    if (!enabled || !downstream_link->asleep) return 1;
    const Inputs inputs = _inputs();
    const State state = _state();
    std::int32_t intervals = 0;
    // Nothing summed from here on and the ramp at its uncontrolled rate, which an update of an empty sum keeps:
    // no interval changes the rate again.
    if (!(inputs.vehicles == 0 && state.occupancy == 0 && state.rate == inputs.uncontrolled &&
          _updated_rate(state.rate, 0, 1, inputs) == state.rate))
    {
        // Else up to the interval whose update changes the rate, looking two updates ahead at most.
        const std::int32_t L = flow_settings.simulation_interval_length_in_second;
        const std::int32_t most = 2 * (updating_interval / std::gcd(L, updating_interval)) + 1;
        State next = state;
        intervals = most + 1;
        for (std::int32_t i = 1; i <= most; ++i)
        {
            _update(next, interval_after(t, i), inputs);
            if (next.rate != state.rate)
            {
                intervals = i;
                break;
            }
        }
        if (intervals == 1) return 1;
    }
    resting = true;
    rest_start = t;
    rest_inputs = inputs;
    return intervals;
}

void Ramp_Metering_Implementation::_catch_up(float t)
{
    resting = false;
    const std::int32_t L = flow_settings.simulation_interval_length_in_second;
    const auto skipped =
        static_cast<std::int32_t>((static_cast<std::int64_t>(t) - static_cast<std::int64_t>(rest_start)) / L) - 1;
    // No skipped interval changed the rate: only those after the last one that emptied the sums add to them.
    State state = _state();
    std::int32_t first = 1;
    for (std::int32_t i = skipped; i >= 1; --i)
        if (phase_at(*this, interval_after(rest_start, i)) != Phase::summing)
        {
            first = i + 1;
            state.occupancy = 0;
            state.intervals = 0;
            break;
        }
    for (std::int32_t i = first; i <= skipped; ++i) _update(state, interval_after(rest_start, i), rest_inputs);
    _set_state(state);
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
        link->ramp_meters.push_back(meter);
        if (downstream != link) downstream->ramp_meters.push_back(meter);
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

void wake_ramp_meter(Ramp_Meter& meter)
{
    velmora::World* world = velmora::World::Instance();
    if (!meter.resting || !world->running()) return;
    const velmora::Revision now = world->current_revision();
    // Meters step in the links' second of each interval.
    auto iteration = static_cast<std::int64_t>(link_step_iteration_from(now._iteration));
    if (iteration == static_cast<std::int64_t>(now._iteration) && now._sub_iteration >= 7)
        iteration += static_cast<std::int64_t>(velmora::Time_To_Timestep(
            units::time::second_t(float(flow_settings.simulation_interval_length_in_second))));
    if (iteration >= static_cast<std::int64_t>(world->num_iterations())) return;
    const velmora::Revision wake(static_cast<int>(iteration), 7);
    // Every waker of one revision computes the same step.
    if (!(wake < meter.next_revision())) return;
    meter.Load_Event<Ramp_Meter>(&Ramp_Meter::Ramp_Metering_Conditional, static_cast<int>(iteration), 7);
}
} // namespace Traffic_Simulator
