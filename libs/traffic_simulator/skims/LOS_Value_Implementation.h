#pragma once
// Level of service from one origin zone to one destination zone during one skim interval: an auto part and one
// transit part per group of transit modes. A skim table owns one record per ordered zone pair.
//
// Units: times in seconds, distances in miles, costs and fares in the unit of the skim file. A missing transit
// part means nothing is known for that mode group: its accessors answer the largest float.
#include <cstdint>
#include <limits>

#include "core/Memory_Allocation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

struct MasterType_IntegratedModel;

namespace Network_Skimming_Components
{
// The source that the skims' runtime errors name.
inline constexpr const char* skimming_source = "libs/traffic_simulator/Network_Skimming_Methods";

namespace Types
{
// The run settings that records read; set by the skimming object before it makes its first record.
struct LOS_Settings
{
    // Every new record starts with placeholder transit parts in all six slots.
    bool use_router_on_mode_choice = false;
    // TAXI prices: the base fare is also added (unchanged) to the TAXI travel time.
    float rideshare_base_fare = 0;
    float rideshare_cost_per_minute = 0.33f;
    float rideshare_cost_per_mile = 2.25f;
};
} // namespace Types

namespace Implementations
{
// The auto part, embedded in every record. FLT_MAX as time means not connected.
struct Auto_LOS_Value_Implementation
{
    float auto_ttime = std::numeric_limits<float>::max(); // seconds
    float auto_cost = 0;
    float auto_distance = 0; // miles
};

// One transit part. A placeholder (made by the record constructor and by Copy) has ivttime FLT_MAX; a blank
// part (made on demand and by the skim reader) is all zeros.
class Transit_LOS_Value_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Transit_LOS_Value_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    ~Transit_LOS_Value_Implementation() override = default;

    static Transit_LOS_Value_Implementation* new_placeholder();
    static Transit_LOS_Value_Implementation* new_blank();
    // Destroys a part made by new_blank or new_placeholder and nulls the pointer.
    static void release(Transit_LOS_Value_Implementation*& part);

    float ivttime = 0;           // seconds in vehicle
    float walk_acc_egr_time = 0; // seconds walking to and from transit
    float auto_acc_egr_time = 0; // seconds driving to and from transit
    float wait_time = 0;         // seconds
    float fare = 0;
    float transfers = 0;
};

class LOS_Value_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<LOS_Value_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Transit_LOS = Transit_LOS_Value_Implementation;

    static inline Types::LOS_Settings settings;

    LOS_Value_Implementation();
    ~LOS_Value_Implementation() override;
    LOS_Value_Implementation(const LOS_Value_Implementation&) = delete;
    LOS_Value_Implementation& operator=(const LOS_Value_Implementation&) = delete;

    // The slot of the mode's group, to read, fill or clear: BUS; RAIL; PARK_AND_RIDE and KISS_AND_RIDE;
    // PARK_AND_RAIL and KISS_AND_RAIL; TNC_AND_RIDE; RIDE_AND_UNPARK to RAIL_AND_REKISS. Any other mode is a
    // runtime error.
    Transit_LOS*& GetTransitLOS(Mode mode);
    Transit_LOS* GetTransitLOS(Mode mode) const;
    // The mode's part, a blank one created first when the slot is empty.
    Transit_LOS* GetOrAllocateTransitLOS(Mode mode);

    // Fields of the mode's transit part; FLT_MAX without one.
    float _ivttime(Mode mode) const;
    float _walk_acc_egr_time(Mode mode) const;
    float _auto_acc_egr_time(Mode mode) const;
    float _wait_time(Mode mode) const;
    float _fare(Mode mode) const;
    float _transfers(Mode mode) const;

    // Seconds: auto modes the auto time; transit the four times of the part (FLT_MAX without one); bike and
    // micromobility the auto distance at 15 mph, walk at 3 mph; TAXI the auto time plus the base fare; NO_MOVE
    // 0. Any other mode (TRUCK included) is a runtime error.
    float _travel_time(Mode mode) const;
    // Money: SOV and HOV the auto cost, the fare of BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL, TNC_AND_RIDE and
    // RIDE_AND_UNPARK (FLT_MAX without a part), the TAXI price; 0 for every other mode.
    float _cost(Mode mode) const;
    // SOV: the auto part becomes unreachable. BUS, RAIL, PARK_AND_RIDE, PARK_AND_RAIL, TNC_AND_RIDE,
    // RIDE_AND_UNPARK: the group's part is freed. Any other mode is a runtime error.
    void set_mode_to_unavailable(Mode mode);
    // Whether skimmed values (minutes) are plausible enough to store: SOV an auto time (first value) below
    // 14400; BUS and RAIL in-vehicle + walk + wait below 720; PARK_AND_RIDE, PARK_AND_RAIL, TNC_AND_RIDE and
    // RIDE_AND_UNPARK the four times below 720. A sum that is not a number is invalid; another mode is a
    // runtime error.
    static bool valid_mode_values(Mode mode, float ivt, float wait, float walk, float auto_access);
    // Takes the other record's auto part and each transit part it has (a placeholder made first where this
    // record has none); slots empty in the other record are left as they are.
    void Copy(const LOS_Value_Implementation& other);
    // Auto time, cost and distance 0 (so a reset record reads as connected), every transit part freed.
    void reset();

    Auto_LOS_Value_Implementation auto_los;
    Transit_LOS* bus_los = nullptr;
    Transit_LOS* rail_los = nullptr;
    Transit_LOS* park_and_ride_los = nullptr;
    Transit_LOS* park_and_rail_los = nullptr;
    Transit_LOS* ride_and_unpark_los = nullptr;
    Transit_LOS* tnc_and_ride_los = nullptr;
};
} // namespace Implementations
} // namespace Network_Skimming_Components
