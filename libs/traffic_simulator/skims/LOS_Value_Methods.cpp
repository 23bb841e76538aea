#include "traffic_simulator/skims/LOS_Value_Implementation.h"

#include <limits>

#include "core/Runtime_Error.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using namespace Vehicle_Components::Types;
using Slot = Transit_LOS_Value_Implementation* LOS_Value_Implementation::*;

constexpr float largest = std::numeric_limits<float>::max();

[[noreturn]] void mode_not_skimmed(Vehicle_Type_Keys mode, int line)
{
    RAISE_ERROR(skimming_source, line, "this mode is not considered yet in skimmer. " << mode);
}

Slot slot_of(Vehicle_Type_Keys mode)
{
    switch (mode)
    {
    case BUS: return &LOS_Value_Implementation::bus_los;
    case RAIL: return &LOS_Value_Implementation::rail_los;
    case PARK_AND_RIDE:
    case KISS_AND_RIDE: return &LOS_Value_Implementation::park_and_ride_los;
    case PARK_AND_RAIL:
    case KISS_AND_RAIL: return &LOS_Value_Implementation::park_and_rail_los;
    case TNC_AND_RIDE: return &LOS_Value_Implementation::tnc_and_ride_los;
    case RIDE_AND_UNPARK:
    case RIDE_AND_REKISS:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS: return &LOS_Value_Implementation::ride_and_unpark_los;
    default: mode_not_skimmed(mode, __LINE__);
    }
}

constexpr Slot all_slots[] = {&LOS_Value_Implementation::bus_los,           &LOS_Value_Implementation::rail_los,
                              &LOS_Value_Implementation::park_and_ride_los, &LOS_Value_Implementation::park_and_rail_los,
                              &LOS_Value_Implementation::ride_and_unpark_los, &LOS_Value_Implementation::tnc_and_ride_los};

// A field of the mode's part, or FLT_MAX without one.
float field_or_largest(const LOS_Value_Implementation& los, Vehicle_Type_Keys mode,
                       float Transit_LOS_Value_Implementation::*field)
{
    const auto* part = los.GetTransitLOS(mode);
    return part ? part->*field : largest;
}
} // namespace

Transit_LOS_Value_Implementation* Transit_LOS_Value_Implementation::new_placeholder()
{
    auto* part = new_blank();
    part->ivttime = largest;
    return part;
}

Transit_LOS_Value_Implementation* Transit_LOS_Value_Implementation::new_blank()
{
    velmora::IncrementMemory(static_cast<std::uint32_t>(component_id), sizeof(Transit_LOS_Value_Implementation));
    return new Transit_LOS_Value_Implementation();
}

LOS_Value_Implementation::LOS_Value_Implementation()
{
    if (settings.use_router_on_mode_choice)
        for (Slot slot : all_slots) this->*slot = Transit_LOS::new_placeholder();
}

LOS_Value_Implementation::~LOS_Value_Implementation() { reset(); }

Transit_LOS_Value_Implementation*& LOS_Value_Implementation::GetTransitLOS(Mode mode) { return this->*slot_of(mode); }

Transit_LOS_Value_Implementation* LOS_Value_Implementation::GetTransitLOS(Mode mode) const
{
    return this->*slot_of(mode);
}

Transit_LOS_Value_Implementation* LOS_Value_Implementation::GetOrAllocateTransitLOS(Mode mode)
{
    Transit_LOS*& part = GetTransitLOS(mode);
    if (!part) part = Transit_LOS::new_blank();
    return part;
}

float LOS_Value_Implementation::_ivttime(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::ivttime);
}
float LOS_Value_Implementation::_walk_acc_egr_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::walk_acc_egr_time);
}
float LOS_Value_Implementation::_auto_acc_egr_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::auto_acc_egr_time);
}
float LOS_Value_Implementation::_wait_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::wait_time);
}
float LOS_Value_Implementation::_fare(Mode mode) const { return field_or_largest(*this, mode, &Transit_LOS::fare); }
float LOS_Value_Implementation::_transfers(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::transfers);
}

float LOS_Value_Implementation::_travel_time(Mode mode) const
{
    switch (mode)
    {
    case SOV:
    case HOV:
    case SCHOOLBUS: return auto_los.auto_ttime;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case KISS_AND_RIDE:
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK:
    case RIDE_AND_REKISS:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS:
    {
        const auto* part = GetTransitLOS(mode);
        if (!part) return largest;
        return part->ivttime + part->walk_acc_egr_time + part->auto_acc_egr_time + part->wait_time;
    }
    case BIKE:
    case MICROM:
    case MICROM_NODOCK:
    case MICROM_AND_TRANSIT:
    case MICROM_NODOCK_AND_TRANSIT: return auto_los.auto_distance / 15.0f * 3600.0f;
    case WALK: return auto_los.auto_distance / 3.0f * 3600.0f;
    case TAXI: return settings.rideshare_base_fare + auto_los.auto_ttime;
    case NO_MOVE: return 0;
    default: RAISE_ERROR(skimming_source, __LINE__, "ERROR: this mode is not considered yet in skimmer. " << mode);
    }
}

float LOS_Value_Implementation::_cost(Mode mode) const
{
    switch (mode)
    {
    case SOV:
    case HOV: return auto_los.auto_cost;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK: return _fare(mode);
    case TAXI:
        return auto_los.auto_ttime * settings.rideshare_cost_per_minute / 60.0f +
               settings.rideshare_cost_per_mile * auto_los.auto_distance + settings.rideshare_base_fare;
    default: return 0;
    }
}

void LOS_Value_Implementation::set_mode_to_unavailable(Mode mode)
{
    switch (mode)
    {
    case SOV:
        auto_los.auto_ttime = largest;
        auto_los.auto_cost = largest / 100.0f;
        // The largest float taken as metres, in miles: beyond the float range.
        auto_los.auto_distance = std::numeric_limits<float>::infinity();
        return;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK:
    {
        Transit_LOS*& part = GetTransitLOS(mode);
        if (part) velmora::Free(part);
        return;
    }
    default: mode_not_skimmed(mode, __LINE__);
    }
}

bool LOS_Value_Implementation::valid_mode_values(Mode mode, float ivt, float wait, float walk, float auto_access)
{
    switch (mode)
    {
    case SOV: return ivt < 14400.0f;
    case BUS:
    case RAIL: return ivt + walk + wait < 720.0f;
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK: return ivt + walk + auto_access + wait < 720.0f;
    default: mode_not_skimmed(mode, __LINE__);
    }
}

void LOS_Value_Implementation::Copy(const LOS_Value_Implementation& other)
{
    auto_los = other.auto_los;
    for (Slot slot : all_slots)
    {
        const Transit_LOS* from = other.*slot;
        if (!from) continue;
        Transit_LOS*& to = this->*slot;
        if (!to) to = Transit_LOS::new_placeholder();
        to->ivttime = from->ivttime;
        to->walk_acc_egr_time = from->walk_acc_egr_time;
        to->auto_acc_egr_time = from->auto_acc_egr_time;
        to->wait_time = from->wait_time;
        to->fare = from->fare;
        to->transfers = from->transfers;
    }
}

void LOS_Value_Implementation::reset()
{
    auto_los = {0, 0, 0};
    for (Slot slot : all_slots)
        if (this->*slot) velmora::Free(this->*slot);
}
} // namespace Network_Skimming_Components::Implementations
