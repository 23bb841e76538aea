#pragma once
// A traffic analysis zone: its socio-economic attributes, the activity locations and links that lie in it,
// ride-hailing times from its area type and a few run-time statistics. Zones are agents: each one samples
// the speeds of its links and the ride-hailing surge factor once per simulation interval.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/Memory_Allocation.h"
#include "core/Simulation_Control.h"
#include "traffic_simulator/services/Electricity_Provider_Implementation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

struct MasterType_IntegratedModel;

namespace Person_Components
{
namespace Types
{
enum class SCHOOL_TYPE : int
{
    PREK = 0,
    K_8 = 1,
    GRADE_9_12 = 2,
    HIGHER_EDUCATION = 3
};
} // namespace Types
} // namespace Person_Components

namespace Zone_Components
{
namespace Types
{
// The zone accessibility measures that the skims compute. Time measures start at +infinity, every other
// measure at the largest float: nothing is known about a zone until the skims are read.
struct Zone_Accessibility
{
    static constexpr float unknown_time = std::numeric_limits<float>::infinity();
    static constexpr float unknown = std::numeric_limits<float>::max();
    enum Period
    {
        AM_PEAK,
        PM_PEAK,
        OFF_PEAK,
        NIGHT,
        PERIODS
    };
    enum Transit_Kind
    {
        TRANSIT,
        RAIL,
        PARK_AND_RIDE,
        PARK_AND_RAIL,
        TRANSIT_KINDS
    };
    struct Transit_Measures
    {
        float ivtt = unknown_time;
        float walk_ovtt = unknown_time;
        float auto_ovtt = unknown_time;
        float wait = unknown_time;
        float fare = unknown;
        float transfers = unknown;
    };

    // Government, industrial, manufacturing, other, retail, services.
    std::array<float, 6> employment{unknown, unknown, unknown, unknown, unknown, unknown};
    std::array<float, PERIODS> avg_ttime_auto{unknown_time, unknown_time, unknown_time, unknown_time};
    std::array<float, PERIODS> avg_ttime_var_auto{unknown_time, unknown_time, unknown_time, unknown_time};
    std::array<float, PERIODS> avg_cost_auto{unknown, unknown, unknown, unknown};
    std::array<std::array<Transit_Measures, PERIODS>, TRANSIT_KINDS> transit{};
    float avg_distance = unknown;
    float avg_walk_ttime = unknown_time;
    float avg_bike_ttime = unknown_time;
};

// The run settings of the zones' event, fixed before the first zone is read.
struct Zone_Event_Settings
{
    float simulation_interval_length = 6; // seconds
    bool output_link_moe_for_assignment_interval = false;
    std::int32_t assignment_interval_length = 60; // seconds
    bool use_tnc_system = false;
    float tnc_surge_change_duration_minutes = 15;
};

// Rejects periods that the zone event could not take a remainder by: an assignment interval shorter than one
// iteration when link measures are sampled, a surge period under one second with ride-hailing on.
void check_zone_event_settings(const Zone_Event_Settings& settings);
} // namespace Types

namespace Implementations
{
class Zone_Implementation
    : public velmora::Velmora_Component<MasterType_IntegratedModel,
                                        velmora::TypeList<Zone_Implementation, velmora::NULLTYPE>,
                                        velmora::Execution_Object>
{
public:
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Link = Link_Components::Implementations::Link_Implementation;
    using Parking = Parking_Components::Implementations::Parking_Implementation;
    using School_Distribution = std::discrete_distribution<int>::param_type;
    using SCHOOL_TYPE = Person_Components::Types::SCHOOL_TYPE;

    static constexpr int event_sub_iteration = 20;
    static constexpr int first_event_sub_iteration = 0;
    static constexpr float first_event_time = 120; // seconds

    Zone_Implementation() = default;
    ~Zone_Implementation() override = default;

    // Ride-hailing wait and pooled detour times (seconds) of an area type: 1 to 5, anything else as remote.
    static float tnc_wait_time_for(std::int32_t area_type);
    static float tnc_pooling_extra_time_for(std::int32_t area_type);

    // The zone's recurring event: link speed samples every simulation interval, the hourly average speed,
    // the ride-hailing surge history.
    static void Default_Zone_Conditional(Zone_Implementation* zone, velmora::Event_Response& response);
    void _update_zonal_avg_speed();

    // The zone's hourly grid price (Electricity_Grid_Transmission) and its retail provider, which price a
    // charge; a zone without the record asked for stops the run naming the zone and the record.
    const std::vector<float>& grid_hourly_prices() const;
    const Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation&
    retail_electricity_provider() const;

    std::vector<Activity_Location*>& _School_Locations(SCHOOL_TYPE type);
    School_Distribution& _School_Location_Weights(SCHOOL_TYPE type);
    // One distribution per school type, over the type's locations weighted by their enrolments.
    void Update_School_Weights(const std::vector<float>& enrolments);

    // Set before the first zone is read; read by every zone's event.
    static inline Types::Zone_Event_Settings event_settings;

    std::int32_t uuid = 0;
    std::int32_t internal_id = 0;
    float x = 0;
    float y = 0;
    float percent_white = 0;
    float percent_black = 0;
    // Shares (fractions) of bachelor's-degree holders, unemployed persons, persons aged 18 to 34 and zero-vehicle
    // households; the supply's Zone table has no such columns, so they stay 0 unless set.
    float percent_bachelors = 0;
    float percent_unemployed = 0;
    float percent_age_18_34 = 0;
    float percent_zero_vehicles = 0;
    std::int32_t area_type = 0;
    float mm_link_density = 0;
    float ped_link_density = 0;
    float road_length = 0; // metres
    float hh_inc_avg = 0;
    float area = 0; // square metres, like the nine land-use areas
    float entertainment_area = 0;
    float industrial_area = 0;
    float institutional_area = 0;
    float mixed_use_area = 0;
    float office_area = 0;
    float other_area = 0;
    float residential_area = 0;
    float retail_area = 0;
    float school_area = 0;
    float tnc_wait_time = 0;          // seconds
    float tnc_pooling_extra_time = 0; // seconds
    std::vector<float> hourly_tnc_revenue = std::vector<float>(24, 0.0f); // dollars, guarded by revenue_lock
    float surge_factor = 1.0f;
    // Ride-hailing drivers' repositioning: the zone's attractiveness (rule 1) and weight (rule 2).
    float tnc_reposition_attractiveness = 0;
    float tnc_reposition_weight = 1;
    std::vector<float> surge_factor_history{1.0f};
    Electricity_Grid_Transmission_Components::Implementations::Electricity_Grid_Transmission_Implementation*
        grid_transmission = nullptr;
    Electricity_Provider_Components::Implementations::Electricity_Provider_Implementation* electricity_provider =
        nullptr;
    Types::Zone_Accessibility accessibility;
    std::int32_t pop_households = 0;
    std::int32_t pop_persons = 0;
    std::int32_t pop_group_quarters = 0;
    std::int32_t employment_total = 0;
    std::int32_t employment_retail = 0;
    std::int32_t employment_government = 0;
    std::int32_t employment_manufacturing = 0;
    std::int32_t employment_services = 0;
    std::int32_t employment_industrial = 0;
    std::int32_t employment_other = 0;
    velmora::Spin_Lock revenue_lock{0};
    float workers = 0;
    float simulation_interval = 0; // seconds, the period of the event
    std::vector<Activity_Location*> activity_locations;
    std::vector<Activity_Location*> home_locations;
    std::vector<Activity_Location*> work_locations;
    std::vector<Activity_Location*> discretionary_locations;
    std::array<std::vector<Activity_Location*>, 4> school_locations;
    std::array<School_Distribution, 4> school_location_weights;
    std::vector<Parking*> parking_facilities;
    float avg_parking_cost = 0;    // dollars, a 1-hour stay
    float avg_parking_cost_8h = 0; // dollars, an 8-hour stay
    std::vector<Link*> links;      // only with multimodal routing
    float speed_vmt_sum = 0;
    float vmt_sum = 0;
    float avg_speed = 25; // mph
};

// A location of the list picked by the uniform draw u in [0, 1); with `excluded`, the first location from the
// drawn one on, cyclically, whose first origin link's uuid (2 x id + direction) is not excluded. Null for an empty list or
// when every location is excluded; a location without origin links counts as excluded (it has no link to
// share or not).
Activity_Location_Components::Implementations::Activity_Location_Implementation*
getNextLocation(const std::vector<Activity_Location_Components::Implementations::Activity_Location_Implementation*>&
                    locations,
                const std::vector<std::int32_t>* excluded, double u);
} // namespace Implementations
} // namespace Zone_Components
