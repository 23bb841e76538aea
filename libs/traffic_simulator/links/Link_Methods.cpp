/*
 * Sets a link's traffic parameters. Input arrives per second, per metre and in m/s and is stored
 * per hour, per mile and in mph. From it the backward wave speed is derived for a linear or
 * piecewise-linear fundamental diagram, and the link is printed and an error raised when that
 * speed is not positive. A static counter numbers every link at construction, and a free function
 * sets acceleration bounds that all links share.
 */
#include <cmath>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "traffic_simulator/links/Link_Implementation.h"

namespace Link_Components
{
namespace Implementations
{
namespace
{
// 1 mph is exactly 0.44704 m/s.
constexpr float mph_per_mps = 3125.0f / 1397.0f;
constexpr float meters_per_mile = 201168.0f / 125.0f;
} // namespace

// Shared by every link; the first link constructed gets serial 1.
std::int32_t Link_Implementation::_link_count = 0;

// Writes static Link_Data members, so the bounds apply to every link at once.
void set_link_acceleration_bounds(bool bounded_acc, float max_acc, float max_dec)
{
    Link_Data::_bounded_acc = bounded_acc;
    Link_Data::_max_acc = max_acc;
    Link_Data::_max_dec = max_dec;
}

Link_Implementation::Link_Implementation() : link_serial(++_link_count) {}

void Link_Implementation::_set_traffic_parameters(float capacity_per_second, float jam_density_per_meter,
                                                  float free_flow_speed_mps)
{
    const float c = capacity_per_second;
    const float k_j = jam_density_per_meter;
    const float v_f = free_flow_speed_mps;

    maximum_flow_rate = initial_maximum_flow_rate = 3600.0f * c;
    // c / v_f is the critical density per metre. Example: c = 0.5 veh/s and v_f = 25 m/s give
    // 0.02/m, about 32.2 per mile.
    const float critical_density = c / v_f * meters_per_mile; // per mile
    jam_density = k_j * meters_per_mile;
    free_flow_speed = initial_free_flow_speed = v_f * mph_per_mps;
    if (!_piecewise_linear_fd)
    {
        // Dividing by meters_per_mile returns the density to per metre. Then w = c / (k_j - k_c),
        // converted to mph. Example: k_j = 0.15/m gives 0.5 / 0.13 ≈ 3.85 m/s ≈ 8.6 mph.
        backward_wave_speed = c / (k_j - critical_density / meters_per_mile) * mph_per_mps;
    }
    else
    {
        const float beta = _beta_piecewise_linear_fd;
        const float gamma = _gamma_piecewise_linear_fd;
        piecewise_speed = v_f * (1.0f - gamma) / (beta - gamma);
        // Same form, with the critical density scaled by beta.
        backward_wave_speed = c / (k_j - beta * critical_density / meters_per_mile) * mph_per_mps;
        piecewise_density_offset = (c - beta * piecewise_speed * critical_density) / piecewise_speed;
    }
    // Also catches NaN from a zero free-flow speed.
    if (!(backward_wave_speed > 0))
    {
        // Logs the link's parameters before raising, so the failing values appear in the log.
        _print();
        RAISE_ERROR("libs/traffic_simulator/Link_Methods", 213,
                    "Backward wave speed is negative or zero at link "
                        << dbid << " dir " << direction << " (internal id " << uuid
                        << "). Please check the input parameters. If piece_linear is disabled, probably increasing "
                           "free-flow speed will fix. Else, maybe the beta is too high for such low capacity.");
    }
}

// True for the six rail-family link types below.
bool Link_Implementation::_is_rail_link() const
{
    switch (link_type)
    {
    case Types::LIGHT_RAIL:
    case Types::RAIL:
    case Types::CABLE_TRAM:
    case Types::AERIAL_LIFT:
    case Types::FUNICULAR:
    case Types::MONO_RAIL: return true;
    default: return false;
    }
}

void Link_Implementation::_print() const
{
    using Log = velmora::Velmora_Logging_Interface;
    Log::noticeStream() << "==================================";
    Log::noticeStream() << "               uuid: " << uuid;
    Log::noticeStream() << "    free_flow_speed: " << free_flow_speed << " mph";
    Log::noticeStream() << "        jam_density: " << jam_density << " per_mile";
    Log::noticeStream() << "  maximum_flow_rate: " << maximum_flow_rate << " per_hour";
    Log::noticeStream() << "backward_wave_speed: " << backward_wave_speed << " mph";
    Log::noticeStream() << "             length: " << length << " m";
}
} // namespace Implementations
} // namespace Link_Components
