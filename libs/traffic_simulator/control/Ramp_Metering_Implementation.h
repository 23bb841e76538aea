#pragma once
// Ramp meters: an agent per metered on-ramp that, once per simulation interval, sets the ramp link's maximum
// flow rate by occupancy feedback from the freeway link downstream of the ramp.
#include <cstdint>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace Network_Components::Implementations
{
class Network_Implementation;
}
namespace Link_Components::Implementations
{
class Link_Implementation;
}

namespace Ramp_Metering_Components
{
namespace Implementations
{
class Ramp_Metering_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Ramp_Metering_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Link = Link_Components::Implementations::Link_Implementation;

    // Runs the rate update at sub-iteration 7 of every simulation interval; a sleeping ramp link is woken only
    // when the update changed its rate. While the downstream link sleeps, the meter rests through the intervals
    // whose update would leave the rate as it is, and catches up on their sums when it steps again.
    static void Ramp_Metering_Conditional(Ramp_Metering_Implementation* self, velmora::Event_Response& response);

    // Outside the active period the ramp gets its uncontrolled rate; inside it the downstream occupancy is
    // accumulated every interval and, at the end of every updating interval after the first, averaged over the
    // intervals summed and turned into a new rate kept within [_minimum_ramp_flow_rate, uncontrolled rate].
    void _ramp_metering_update();

    // What an interval's update reads of the links, and what it changes.
    struct Inputs
    {
        std::int32_t vehicles; // on the downstream link
        std::int32_t lanes;    // of the downstream link
        float uncontrolled;    // the ramp's uncontrolled rate
    };
    struct State
    {
        float rate; // the ramp link's maximum flow rate
        float occupancy;
        std::int32_t intervals;
    };
    // The update of the interval starting at t (s from the run's start).
    void _update(State& state, float t, const Inputs& inputs) const;
    // The rate an update gives from the occupancy summed over the intervals.
    float _updated_rate(float rate, float occupancy, std::int32_t intervals, const Inputs& inputs) const;
    Inputs _inputs() const;
    State _state() const;
    void _set_state(const State& state);

    // After a step at the interval starting at t: the number of intervals until the next step (1: the next
    // interval), or 0 when no later update can change the rate while the downstream link sleeps. Above 1 the
    // meter rests with the inputs it read.
    std::int32_t _rest(float t);
    // At the first step after a rest, at the interval starting at t: the sums of the intervals skipped.
    void _catch_up(float t);

    std::int32_t ramp_meter_id = 0;
    Link* ramp_link = nullptr;
    Link* downstream_link = nullptr;
    bool enabled = false;
    float detector_length = 0; // feet
    std::int32_t starting_time = 0;     // seconds of the day
    std::int32_t ending_time = 86400;   // seconds of the day
    std::int32_t updating_interval = 60; // seconds
    float alpha = 0;
    float target_occupancy = 0.2f;
    // Vehicle length (feet) on the downstream link, summed over the intervals since the last update.
    float accumulated_occupancy = 0;
    // The number of intervals in that sum.
    std::int32_t accumulated_intervals = 0;
    // The network whose clock the meter reads.
    Network_Components::Implementations::Network_Implementation* network = nullptr;
    // Resting since the step at the interval starting at rest_start, with the inputs read then.
    bool resting = false;
    float rest_start = 0;
    Inputs rest_inputs{};

    static inline float _average_vehicle_length = 20.0f; // feet
    static inline float _minimum_ramp_flow_rate = 0.15f;
};
} // namespace Implementations
} // namespace Ramp_Metering_Components

namespace Traffic_Simulator
{
// Registers the ramp meter with the engine; before the world is initialised. Repeated calls do nothing.
void register_ramp_meters();

// Makes a meter, appended to the network's ramp_meters, for every on-ramp with a single outbound movement into
// a freeway or expressway whose first inbound movement comes from an arterial or local link. A qualifying ramp
// without lanes gets none (WARN). Call after the network's simulation initialisation, with the world set up.
void create_ramp_meters(Network_Components::Implementations::Network_Implementation& network);

// Enables every meter of the network and schedules it at the last second of the first interval,
// sub-iteration 7. Call after the links and intersections are initialised.
void schedule_ramp_meters(Network_Components::Implementations::Network_Implementation& network);

// Brings a resting meter forward to its next step (sub-iteration 7 of the links' step second of this interval,
// or of the next when that has passed). Called from the steps of its links that may change what it reads.
void wake_ramp_meter(Ramp_Metering_Components::Implementations::Ramp_Metering_Implementation& meter);
} // namespace Traffic_Simulator
