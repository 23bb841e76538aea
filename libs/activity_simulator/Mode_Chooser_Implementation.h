/*
 * Chooses the mode of one of its owner's trips, in a fixed order. _Choose_Mode checks every person
 * coefficient and then calls Define_Travel_Context. That call sets the origin, destination, start
 * and trip flags, and fills a fresh level-of-service record either from the skims, optionally
 * refreshed by routing, or from the origin zone's averages. It then turns each availability flag
 * on or off, and the caller's flags can only narrow them. The drawn mode is then adjusted for
 * ride-hailing, very short trips, micromobility and a car already in use. Options read this
 * chooser's fields while the model runs, and the record is released once the mode is drawn.
 */
#pragma once
// The person's mode chooser: builds the context of the trip to one activity (origin, destination, start, level
// of service and the availability of every mode), draws the mode (children from a share table, others from a
// multinomial logit over the mode options) and adjusts the drawn mode. It also gives the person's value of
// travel time by mode, which the person's trips are routed with.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "activity_simulator/Mode_Choice_Option_Implementation.h"
#include "activity_simulator/Value_Of_Travel_Time.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "io/Demand-odb.h"
#include "repository/Choice_Model_Methods.h"
#include "micromobility_operations/Micromobility_Agency_Implementation.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/LOS_Value_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traffic_simulator/skims/Skim_Table_Implementation.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"

namespace Person_Components::Implementations
{
// Shares of a child's trip by HOV, WALK, BIKE and BUS.
struct Child_Mode_Shares
{
    // Fractions of one; child_share_draw handles whatever the four leave.
    float hov, walk, bike, bus;
};
// d in km, the age in years and the area type of the home zone.
Child_Mode_Shares child_mode_shares(float d, bool school_trip, std::int32_t age, std::int32_t area_type);

template <class MasterType> class PLOVAS_Mode_Chooser_Implementation
{
public:
    using Person = typename MasterType::person_type;
    using Plan = typename MasterType::activity_plan_state_type;
    using Location = typename MasterType::activity_location_type;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using LOS = Network_Skimming_Components::Implementations::LOS_Value_Implementation;
    using Transit_LOS = Network_Skimming_Components::Implementations::Transit_LOS_Value_Implementation;
    using Auto_LOS = Network_Skimming_Components::Implementations::Auto_LOS_Value_Implementation;
    using Option = New_PLOVAS_Mode_Choice_Option<MasterType>;
    using Parameters = std::unordered_map<Activity_Components::Types::RANDOM_MODE_PARAMETERS, float>;

    Person* owner = nullptr;
    Plan* _activity = nullptr;
    Plan* _previous_activity = nullptr;
    Plan* _next_activity = nullptr;
    Location* _destination = nullptr;
    Location* _origin = nullptr;
    Location* _next_location = nullptr;
    // Built anew by each Define_Travel_Context and reset after the draw. The options read it while
    // the model runs.
    std::shared_ptr<LOS> _los;
    bool home_based = false, to_work_school = false, from_work_school = false;
    // Define_Travel_Context sets these flags, _Choose_Mode's arguments narrow them, and logit_mode
    // reads them to decide which options enter the model.
    bool _sov_available = false, _taxi_available = false, _bike_available = false, _hov_available = false,
         _hh_hov_available = false, _tnc_and_ride_available = false, _walk_transit_available = false,
         _pnr_available = false;
    bool IN_suburbs = false;
    bool _micromobility_available = false;
    // Walking speed times the shorter walk access time of BUS and RAIL.
    float _walk_access_distance = 0; // metres
    float _walk_distance = 0;        // metres
    float _bike_distance = 0;        // metres
    float _start_time = 0;           // seconds
    float _expected_parking_cost = 0;
    // A single engine per chooser supplies the child or logit draw, and a second draw when
    // micromobility is available.
    RNG_Components::Implementations::RandomEngine _random_engine;
    // Person coefficients by key. Every key below random_mode_parameter_count must be present
    // before any utility is computed.
    Parameters _random_parameters;

    // The person's value of travel time (dollars per hour) by the mode for an activity of the type.
    float _Value_of_Travel_Time(Mode mode, std::int32_t activity_type) const
    {
        // Missing inputs are gathered and passed to require_choice_model together, so one report
        // names every absent coefficient. A zero money coefficient counts as missing because it
        // would be the divisor.
        const bool mandatory = Activity_Components::Types::is_work_or_school(activity_type);
        const auto key = vott_key(mode);
        if (!key)
            return MasterType::movement_plan_type::routing_parameters().VOT_sov;
        std::vector<std::string> missing;
        if (_random_parameters.count(key->key) == 0)
            missing.push_back("person coefficient " + Activity_Components::Types::random_mode_parameter_name(key->key));
        if ((mandatory ? Option::_b_Monetary_Cost_Mandatory : Option::_b_Monetary_Cost) == 0)
            missing.push_back(mandatory ? "_b_Monetary_Cost_Mandatory" : "_b_Monetary_Cost");
        Activity_Components::Types::require_choice_model("Value of travel time", missing);
        // Example: a person coefficient of -0.03 and a money coefficient of -0.2 / ln(50000),
        // about -0.0185, give about 97 dollars an hour.
        const float c = Option::cost_coefficient(mandatory, owner->_Household()->properties.income);
        return value_of_travel_time(key->name, _random_parameters.at(key->key), c);
    }

    // Every person coefficient the utilities read.
    void _Check_Coefficients() const
    {
        std::vector<std::string> missing;
        // Keys run from 0 to random_mode_parameter_count, so the check covers both the constant
        // groups and the time coefficients.
        for (std::int32_t key = 0; key < Activity_Components::Types::random_mode_parameter_count; ++key)
            if (_random_parameters.count(static_cast<Activity_Components::Types::RANDOM_MODE_PARAMETERS>(key)) == 0)
                missing.push_back("person coefficient " + Activity_Components::Types::random_mode_parameter_name(key));
        Activity_Components::Types::require_choice_model("Mode choice", missing);
    }

    // The mode of the trip to the plan, or FAIL_MODE; the flags permit SOV, taxi, walk to transit,
    // park-and-ride, ride to transit and micromobility.
    template <class Activity>
    Mode _Choose_Mode(Activity* plan, bool sov, bool taxi, bool walk_transit, bool park_and_ride, bool tnc_and_ride,
                      bool micromobility)
    {
        using namespace Vehicle_Components::Types;
        _Check_Coefficients();
        Define_Travel_Context(plan);
        // The context is built first and the caller's flags are applied after it, so they can only
        // turn modes off. TNC-and-ride also needs the caller to permit taxi or walk to transit.
        _walk_transit_available &= walk_transit;
        _pnr_available &= park_and_ride;
        _tnc_and_ride_available &= tnc_and_ride && (taxi || walk_transit);
        _sov_available &= sov;
        _taxi_available &= taxi;
        _micromobility_available &= micromobility;

        // Persons aged 15 or younger use the child share table; everyone else uses the logit.
        const Mode m = owner->properties.age <= 15 ? child_mode() : logit_mode();
        // The record is freed here, so no option outlives this call.
        _los.reset();
        return m;
    }

    void Define_Travel_Context(Plan* plan)
    {
        using namespace Vehicle_Components::Types;
        using namespace Activity_Components::Types;
        const auto& scenario = *MasterType::scenario;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        auto* network = MasterType::network;
        auto& household = *owner->_Household();
        auto& scheduler = *owner->scheduler;
        Location* home = household.Home_Location();

        // Every flag is reset before each trip, so nothing carries over from the person's previous
        // choice.
        _micromobility_available = false;
        _sov_available = _taxi_available = _bike_available = _hov_available = _hh_hov_available =
            _tnc_and_ride_available = _pnr_available = true;
        _walk_transit_available = false;
        // Having no vehicles rules out driving alone and household rides. Having fewer than two
        // adults rules out the household ride. Having no bicycles rules out biking.
        if (household.properties.number_of_vehicles <= 0)
            _sov_available = _hh_hov_available = false;
        if (adult_members() <= 1)
            _hh_hov_available = false;
        if (household.properties.number_of_bicycles <= 0)
            _bike_available = false;
        _activity = plan;

        if (plan->_Start_Is_Planned())
        {
            _start_time = plan->start_time;
            _previous_activity = scheduler.previous_activity_plan(plan);
            _origin = scheduler._previous_location(plan);
            _next_activity = scheduler.next_activity_plan_by_time(_start_time, false);
            _next_location = scheduler._next_location(plan);
            // Leaving home keeps every mode. Leaving the work or school location allows bike and
            // SOV only for the journey-to-work codes that commute_code gives BIKE (9) and SOV (1).
            // From anywhere else, bike and SOV are allowed only when the previous trip used that
            // mode.
            if (_origin == home)
            {
            }
            else if (_origin == work_or_school_location())
            {
                const std::int32_t commute = owner->properties._journey_to_work_mode;
                if (commute != 9)
                    _bike_available = false;
                if (commute != 1)
                    _sov_available = false;
            }
            else
            {
                const Mode previous = _previous_activity != nullptr ? _previous_activity->mode : FAIL_MODE;
                if (previous != BIKE)
                    _bike_available = false;
                if (previous != SOV)
                    _sov_available = false;
            }
            // The way home is checked only when the next activity is already fixed as an SOV trip
            // to somewhere other than home.
            if (_next_activity != nullptr && _next_activity->_Mode_Is_Planned() &&
                _next_activity->_Location_Is_Planned() && _next_activity->activity_type != HOME_ACTIVITY &&
                _next_activity->mode == SOV)
                check_return_home_after(plan);
        }
        else
        {
            // An unplanned start is taken as 32400 s (hour 9), going from home to home.
            _start_time = 32400;
            _previous_activity = _next_activity = nullptr;
            _origin = _next_location = home;
        }

        const bool location_planned = plan->_Location_Is_Planned();
        IN_suburbs = false; // not carried over from the previous trip
        if (location_planned)
        {
            _destination = plan->location;
            IN_suburbs = _origin->zone->area_type > 3 || _destination->zone->area_type > 3;
        }
        else
            _destination = home;
        home_based = _origin == home;
        to_work_school = is_work_or_school(plan->activity_type);
        from_work_school = _previous_activity != nullptr && is_work_or_school(_previous_activity->activity_type);

        // A fresh record is built for each trip: from the skims when the destination is planned,
        // otherwise from the origin zone's averages.
        _los = std::make_shared<LOS>();
        if (location_planned)
            skimmed_level_of_service();
        else
            zone_level_of_service();

        _walk_access_distance =
            routing.walkSpeed * std::min(_los->_walk_acc_egr_time(BUS), _los->_walk_acc_egr_time(RAIL));
        const float Z = std::max(routing.walkThreshold, routing.rail_walkThreshold);
        // Park-and-ride needs a home-based trip whose car access takes less than three quarters of
        // the auto time and whose walk access stays under the larger walk threshold. For example,
        // 10 minutes of car access against a 12-minute auto time rules it out.
        if (_los->_auto_acc_egr_time(PARK_AND_RIDE) >= 0.75f * _los->auto_los.auto_ttime ||
            _walk_access_distance >= Z || !home_based)
            _pnr_available = false;
        // Walk to transit is decided again here, overriding the value route_level_of_service set.
        _walk_transit_available = _walk_access_distance < Z;

        // Vehicles already out with other members come off the count. With none left, SOV and
        // household rides are ruled out.
        if (free_household_vehicles() < 1)
            _sov_available = _hh_hov_available = false;
        if (_hh_hov_available && !free_household_driver())
            _hh_hov_available = false;
        // A household vehicle with automation level 2 makes SOV available again, after all the
        // checks above.
        for (const auto* vehicle : household.vehicles)
            if (vehicle->vehicle_characteristics.automation_level == 2)
                _sov_available = true;

        if (scenario.use_tnc_system)
        {
            // Ride-hailing is available only when some operator serves both zones. If that
            // operator replaces the private car, SOV, HOV and household rides are removed.
            const auto* serving = first_serving_operator(_origin, _destination);
            _taxi_available = serving != nullptr;
            if (_taxi_available && serving->_replaces_private_auto)
                _sov_available = _hov_available = _hh_hov_available = false;
        }
        else
            _tnc_and_ride_available = false;

        // TNC-and-ride is kept only when both the BUS and the RAIL walk access take 900 s or more.
        if (_los->_walk_acc_egr_time(BUS) < 900.0f || _los->_walk_acc_egr_time(RAIL) < 900.0f)
            _tnc_and_ride_available = false;
        // Park-and-ride needs SOV. When park-and-ride stays available, it excludes TNC-and-ride.
        if (!_sov_available)
            _pnr_available = false;
        else if (_pnr_available)
            _tnc_and_ride_available = false;

        // Only the first agency's service area is consulted, and zone ids outside it count as
        // unserved.
        if (scenario.use_micromobility && !network->micromobility_agencies.empty())
        {
            const auto& area = network->micromobility_agencies.front()->service_area;
            const auto serves = [&area](std::int32_t zone)
            { return zone >= 0 && static_cast<std::size_t>(zone) < area.size() && area[zone]; };
            _micromobility_available = serves(_origin->zone->internal_id) && serves(_destination->zone->internal_id);
        }

        // The start and duration are passed in hours, and work and school activities are flagged
        // to the cost lookup.
        _expected_parking_cost = network->get_expected_parking_cost(
            _destination, _start_time / 3600.0f, plan->duration / 3600.0f,
            plan->activity_type == WORK_ACTIVITY || plan->activity_type == SCHOOL_ACTIVITY);
    }

    // Routes a car from origin to destination departing at the time; on success the part takes the route's
    // time and cost.
    bool Update_Auto_LOS_From_Router(Auto_LOS& part, float departure)
    {
        // The trip is released whether or not routing succeeded, and tolls below zero count as
        // zero.
        auto* trip = route(Vehicle_Components::Types::SOV, departure);
        const bool found = trip->routed;
        if (found)
        {
            part.auto_ttime = trip->routed_travel_time;
            part.auto_cost = std::max(trip->tolls_est, 0.0f);
        }
        release(trip);
        return found;
    }

    // Routes the transit mode departing at the time; on success the part takes the route's times, fare and
    // transfers. A route without time in a vehicle, or by another mode than BUS or RAIL asked, fails.
    bool Update_LOS_From_Router(Transit_LOS& part, Mode mode, float departure)
    {
        using namespace Vehicle_Components::Types;
        // The time in vehicles sums bus, rail and commuter rail. A route with less than 0.001 of
        // it fails, and so does a BUS or RAIL request that is routed as another mode.
        auto* trip = route(mode, departure);
        const float ivt = trip->bus_ivt_time + trip->rail_ivt_time + trip->comm_rail_ivt_time;
        const bool found = trip->routed && !is_fail(trip->mode) && ivt >= 0.001f &&
                           !((mode == BUS || mode == RAIL) && trip->mode != mode);
        if (found)
        {
            part.ivttime = ivt;
            part.walk_acc_egr_time = trip->walk_time;
            part.auto_acc_egr_time = trip->car_time;
            part.wait_time = trip->bus_wait_time + trip->rail_wait_time + trip->comm_rail_wait_time;
            part.fare = trip->monetary_cost;
            // Transfers are the number of waits less one, so a single wait means 0 transfers.
            part.transfers = static_cast<float>(trip->wait_count - 1);
        }
        release(trip);
        return found;
    }

    // The first operator for persons that serves the zones of both locations; null without one or without
    // the ride-hailing system.
    static const typename MasterType::tnc_operator_type* first_serving_operator(const Location* from,
                                                                                const Location* to)
    {
        std::vector<typename MasterType::tnc_operator_type*> operators;
        TNC_Operator_Components::Implementations::TNC_Operator_Lookup::_get_operators_in_service_area(
            *MasterType::scenario, *MasterType::network, from->zone, to->zone, TNC_Operator_Components::Types::person,
            operators);
        return operators.empty() ? nullptr : operators.front();
    }

    // The hour of the day of a start (s) in the hourly feedback tables: 0 to 23.
    static std::size_t feedback_hour(float start)
    {
        // For example, 90000 s gives floor 25, which is capped at 23.
        return static_cast<std::size_t>(std::min(std::floor(start / 3600.0f), 23.0f));
    }

    std::int32_t person_id() const
    {
        const auto& record = owner->person_record;
        // Returns -1 when the person has no record or the record holds no person.
        return record != nullptr && !record->person.null() ? static_cast<std::int32_t>(record->person.get()) : -1;
    }

private:
    using Accessibility = Zone_Components::Types::Zone_Accessibility;
    static constexpr Mode household_ride = static_cast<Mode>(1);

    // Adults are members older than 17, the owner included.
    std::int32_t adult_members() const
    {
        std::int32_t n = 0;
        for (const Person* member : owner->_Household()->members)
            n += member->properties.age > 17 ? 1 : 0;
        return n;
    }

    const Location* work_or_school_location() const
    {
        const auto& locations = MasterType::network->activity_locations;
        const auto& p = owner->properties;
        if (_origin == nullptr)
            return nullptr;
        // Only the origin is compared against the work and school locations, by index. Negative or
        // out-of-range indexes are skipped.
        for (std::int32_t index : {p.work_location_index, p.school_location_index})
            if (index >= 0 && static_cast<std::size_t>(index) < locations.size() && locations[index] == _origin)
                return _origin;
        return nullptr;
    }

    // Modes that lose their way home when the person cannot come home between this activity and a next one
    // driven to.
    void check_return_home_after(const Plan* plan)
    {
        using namespace Vehicle_Components::Types;
        auto& scheduler = *owner->scheduler;
        const auto fits = [&](Mode mode)
        {
            // The scheduler fills the four outputs, which start at 1440; only the yes-or-no answer
            // is used.
            float to_home = 1440, from_home = 1440, direct = 1440, min_home = 1440;
            return scheduler._Check_Return_Home_Travel_After_Current_Activity(
                plan, mode, _next_activity, _next_activity->mode, to_home, from_home, direct, min_home);
        };
        // A failing car check removes taxi and both ride modes but leaves SOV itself available.
        if (!fits(SOV))
            _taxi_available = _hov_available = _hh_hov_available = false;
        if (!fits(PARK_AND_RIDE))
            _pnr_available = false;
        if (!fits(TNC_AND_RIDE))
            _tnc_and_ride_available = false;
        if (!fits(BIKE))
            _bike_available = false;
    }

    // The origin-to-destination record of the skims, refreshed by routing with use_router_on_mode_choice.
    void skimmed_level_of_service()
    {
        using namespace Vehicle_Components::Types;
        const auto& scenario = *MasterType::scenario;
        const auto* skims = MasterType::network->skims;
        // Without skims, mode choice cannot continue and an error is raised.
        if (skims == nullptr)
            RAISE_ERROR(mode_choice_source, __LINE__, "Mode choice needs the skims of the run.");
        const LOS* record = skims->GetSkimTableForTime(_start_time, false)
                                ->los(skims->Get_Zone_IDX(_origin), skims->Get_Zone_IDX(_destination));
        _los->Copy(*record);
        if (scenario.use_router_on_mode_choice)
            route_level_of_service();
        // Park-and-ride modes that cannot get the person home on this tour are marked unavailable,
        // whatever the skims say.
        for (Mode mode : {PARK_AND_RIDE, PARK_AND_RAIL})
            if (!owner->scheduler->_Can_I_Return_Home_By_Mode_From_Current_Tour(_activity, mode))
                _los->set_mode_to_unavailable(mode);
        // The walk and bike distances come from the auto distance in miles, divided by 1.414 and
        // converted to metres. For example, 2 miles gives about 2276 m.
        const float metres = _los->auto_los.auto_distance / 1.414f * 1609.344f;
        _walk_distance = _bike_distance = metres;
    }

    // Walk-to-transit availability is decided from the skims before BUS is refreshed, so that BUS is
    // refreshed as RAIL is instead of being dropped.
    void route_level_of_service()
    {
        using namespace Vehicle_Components::Types;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        // The routed departure is the start less the skimmed auto time, and a failed auto route
        // turns SOV off.
        if (_sov_available)
            _sov_available = Update_Auto_LOS_From_Router(_los->auto_los, _start_time - _los->auto_los.auto_ttime);
        const float walk_access =
            routing.walkSpeed * std::min(_los->_walk_acc_egr_time(BUS), _los->_walk_acc_egr_time(RAIL));
        _walk_transit_available = walk_access < std::max(routing.walkThreshold, routing.rail_walkThreshold);
        const bool pnr = home_based && _pnr_available;
        const bool tnc = home_based && _tnc_and_ride_available;
        const std::pair<Mode, bool> parts[] = {{BUS, _walk_transit_available},
                                               {RAIL, true},
                                               {PARK_AND_RIDE, pnr},
                                               {PARK_AND_RAIL, pnr},
                                               {TNC_AND_RIDE, tnc}};
        for (const auto& [mode, allowed] : parts)
        {
            Transit_LOS* part = _los->GetTransitLOS(mode);
            // A part whose skimmed in-vehicle time is a day or more is kept as it is and not
            // routed.
            if (part != nullptr && allowed && part->ivttime >= 86400.0f)
                continue;
            const bool walk_access_mode = mode == BUS || mode == RAIL;
            // Car-access and ride-access modes that cannot return home on this tour are marked
            // unavailable without routing.
            if (part != nullptr && allowed && !walk_access_mode &&
                !owner->scheduler->_Can_I_Return_Home_By_Mode_From_Current_Tour(_activity, mode))
            {
                _los->set_mode_to_unavailable(mode);
                continue;
            }
            // The routed departure is the start less the part's skimmed total time. A missing
            // part, a mode that is not allowed, or a failed route marks the mode unavailable.
            const bool refreshed =
                part != nullptr && allowed &&
                Update_LOS_From_Router(*part, mode,
                                       _start_time - (part->ivttime + part->walk_acc_egr_time +
                                                      part->auto_acc_egr_time + part->wait_time));
            if (!refreshed)
                _los->set_mode_to_unavailable(mode);
        }
    }

    // The origin zone's averages for the time-of-day period of the start.
    void zone_level_of_service()
    {
        using namespace Vehicle_Components::Types;
        const auto& scenario = *MasterType::scenario;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        const auto& measures = _origin->zone->accessibility;
        const auto& e = scenario.time_of_day_period_endpoint_hours;
        const float hour = _start_time / 3600.0f;
        // Starts before the first endpoint, or at or after the fourth, stay NIGHT.
        std::size_t transit_block = Accessibility::NIGHT, auto_block = Accessibility::NIGHT;
        if (std::isnan(hour))
            RAISE_ERROR(mode_choice_source, __LINE__,
                        "start time for current activity does not fall in any time-periods defined for this run. "
                        "Please check definition of 'time_of_day_period_endpoint_hours' in scenario file.");
        const auto endpoint = [&e](std::size_t i) { return static_cast<float>(e.at(i).value()); };
        if (hour >= endpoint(0) && hour < endpoint(1))
            transit_block = auto_block = Accessibility::AM_PEAK;
        else if (hour >= endpoint(1) && hour < endpoint(2))
        {
            transit_block = Accessibility::PM_PEAK;
            auto_block = Accessibility::OFF_PEAK;
        }
        else if (hour >= endpoint(2) && hour < endpoint(3))
        {
            transit_block = Accessibility::OFF_PEAK;
            auto_block = Accessibility::PM_PEAK;
        }
        _los->auto_los.auto_ttime = measures.avg_ttime_auto[auto_block];
        _los->auto_los.auto_cost = measures.avg_cost_auto[auto_block];
        _los->auto_los.auto_distance = metres_to_miles(measures.avg_distance);
        const std::pair<Mode, Accessibility::Transit_Kind> kinds[] = {
            {BUS, Accessibility::TRANSIT},
            {RAIL, Accessibility::RAIL},
            {PARK_AND_RIDE, Accessibility::PARK_AND_RIDE},
            {PARK_AND_RAIL, Accessibility::PARK_AND_RAIL}};
        for (const auto& [mode, kind] : kinds)
            fill(*_los->GetOrAllocateTransitLOS(mode), measures.transit[kind][transit_block]);
        // TNC-and-ride takes the park-and-ride night measures, whatever the time of the trip.
        fill(*_los->GetOrAllocateTransitLOS(TNC_AND_RIDE),
             measures.transit[Accessibility::PARK_AND_RIDE][Accessibility::NIGHT]);
        for (Mode mode : {PARK_AND_RIDE, PARK_AND_RAIL})
            if (!owner->scheduler->_Can_I_Return_Home_By_Mode_From_Current_Tour(_activity, mode))
                _los->set_mode_to_unavailable(mode);
        // Average times multiplied by speeds give the distances that logit_mode compares with the
        // bike and walk thresholds.
        _bike_distance = measures.avg_bike_ttime * routing.bikeSpeed;
        _walk_distance = measures.avg_walk_ttime * routing.walkSpeed;
    }

    // Copies each measure into the part, transfers included.
    static void fill(Transit_LOS& part, const Accessibility::Transit_Measures& m)
    {
        part.ivttime = m.ivtt;
        part.walk_acc_egr_time = m.walk_ovtt;
        part.auto_acc_egr_time = m.auto_ovtt;
        part.wait_time = m.wait;
        part.fare = m.fare;
        part.transfers = m.transfers;
    }

    // Household vehicles not taken by another member's car trip that is under way at the start.
    std::int32_t free_household_vehicles()
    {
        using namespace Vehicle_Components::Types;
        auto& household = *owner->_Household();
        std::int32_t free = household.properties.number_of_vehicles;
        const auto end_of_planning = velmora::World::Instance()->num_iterations();
        // The household lock is held while other members' plans are read.
        velmora::ScopedLock lock(household.lock);
        for (Person* member : household.members)
        {
            if (member == owner)
                continue;
            const Plan* p = member->scheduler->previous_activity_plan_by_time(_start_time, false);
            // A vehicle counts as taken when another member's latest activity by the start is
            // active, goes by SOV, was revised at or after iteration num_iterations, and is still
            // under way. For example, 2 vehicles and two such members leave 0. The count can go
            // below 0.
            if (p != nullptr && p->mode_revision._iteration >= end_of_planning && p->active && p->mode == SOV &&
                p->_Start_Is_Planned() && p->start_time + p->duration > _start_time)
                --free;
        }
        return free;
    }

    bool free_household_driver() const
    {
        // Another adult who is free at the destination for the 300 s after the start can drive,
        // and one such adult is enough.
        for (Person* member : owner->_Household()->members)
            if (member != owner && member->properties.age > 17 &&
                member->_Is_Free(_start_time, _start_time + 300.0f, _destination))
                return true;
        return false;
    }

    Mode child_mode()
    {
        using namespace Vehicle_Components::Types;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        // The auto distance in miles becomes km for the share table.
        const float d = _los->auto_los.auto_distance * 1.609344f;
        const bool school_trip = to_work_school || from_work_school;
        const std::int32_t area_type = owner->_Household()->Home_Location()->zone->area_type;
        Child_Mode_Shares s = child_mode_shares(d, school_trip, owner->properties.age, area_type);
        if (!school_trip)
        {
            // T is the larger walk threshold divided by 2.5, in metres. When walk access reaches
            // T, the bus share is dropped and the rest are rescaled to sum to one. A trip of
            // T/1000 km or more moves the walk share to HOV.
            const float T = std::max(routing.walkThreshold, routing.rail_walkThreshold) / 2.5f;
            if (_walk_access_distance >= T)
            {
                const float sum = s.hov + s.walk + s.bike;
                s = {s.hov / sum, s.walk / sum, s.bike / sum, 0};
            }
            if (d >= T / 1000.0f)
                s = {s.hov + s.walk, 0, s.bike, s.bus};
        }
        const Mode m = child_share_draw(s, _random_engine.get_rand());
        // A drawn HOV or bus trip becomes TAXI when the first operator serving the origin and the
        // next location replaces the private car.
        if ((m == HOV || m == BUS) && _taxi_available && MasterType::scenario->use_tnc_system)
        {
            const auto* serving = first_serving_operator(_origin, _next_location);
            if (serving != nullptr && serving->_replaces_private_auto)
                return TAXI;
        }
        return m;
    }

    Mode child_share_draw(const Child_Mode_Shares& s, double u) const
    {
        using namespace Vehicle_Components::Types;
        // The shares form cumulative bands on one uniform draw. With the school shares under 0.5
        // km, u = 0.3 lies past 0.262 and below 0.97, so the mode is WALK.
        if (u < s.hov)
            return HOV;
        if (u < s.hov + s.walk)
            return WALK;
        if (u < s.hov + s.walk + s.bike)
            return BIKE;
        if (u < s.hov + s.walk + s.bike + s.bus)
            return BUS;
        // Draws above the summed shares go as follows: a trip to school from home takes the school
        // bus; a trip from school takes the school bus when going home and HOV otherwise; any
        // other trip takes HOV.
        if (to_work_school && home_based && !from_work_school)
            return SCHOOLBUS;
        if (from_work_school)
            return _activity->activity_type == Activity_Components::Types::HOME_ACTIVITY ? SCHOOLBUS : HOV;
        return HOV;
    }

    Mode logit_mode()
    {
        using namespace Vehicle_Components::Types;
        const auto& scenario = *MasterType::scenario;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        // Eleven slots, one per offer below. The array lets the model hold pointers to them while
        // it runs.
        Option options[11];
        Choice_Model_Components::Implementations::MNL_Model_Implementation<MasterType> model;
        std::size_t n = 0;
        const auto offer = [&](bool available, Mode mode)
        {
            Option& option = options[n++];
            option._mode = mode;
            option._mode_chooser = this;
            // Every slot is filled and n advances even for an unavailable mode, but only available
            // options enter the model.
            if (available)
                model._choice_options.emplace_back(&option);
        };
        offer(_sov_available, SOV);
        offer(_taxi_available, TAXI);
        offer(_hov_available, HOV);
        offer(_hh_hov_available, household_ride);
        offer(_tnc_and_ride_available && scenario.multimodal_routing, TNC_AND_RIDE);
        offer(_walk_transit_available, BUS);
        offer(_walk_transit_available, RAIL);
        offer(_pnr_available, PARK_AND_RIDE);
        offer(_pnr_available, PARK_AND_RAIL);
        // Bike and walk are offered only when the distance is under their thresholds.
        offer(routing.bikeThreshold > _bike_distance, BIKE);
        offer(routing.walkThreshold > _walk_distance, WALK);

        // Utilities are evaluated first, then probabilities. When traveller utility logging is on,
        // the logsum is added to the person's log for the origin zone.
        const float logsum = model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        if (scenario.log_traveler_utility)
            owner->properties._traveler_utility_log[_origin->zone->internal_id] += logsum;
        const Option* chosen = model.template _Choose<Option>(_random_engine.get_rand());
        if (chosen == nullptr)
            return FAIL_MODE;

        Mode m = chosen->_mode;
        // The household ride leaves the chooser as HOV.
        if (m == household_ride)
            m = HOV;
        const auto& all_operators = MasterType::network->tnc_operators[TNC_Operator_Components::Types::mixed];
        // This check reads the network's first mixed operator.
        if (_taxi_available && scenario.use_tnc_system && !all_operators.empty() &&
            all_operators.front()->_replaces_private_auto && (m == SOV || m == HOV))
            m = TAXI;
        // Trips shorter than 0.1553428 miles, about 250 m, are biked when a bicycle is available
        // and walked otherwise, overriding the logit.
        if (_los->auto_los.auto_distance < 0.1553428f)
            m = _bike_available ? BIKE : WALK;
        if (_micromobility_available)
        {
            // The micromobility draw is taken before the feedback check, so the random sequence
            // moves on even where there are no scooters.
            const double r = _random_engine.get_rand();
            const bool scooters_here =
                !scenario.tnc_feedback ||
                MasterType::network->micromobility_feedback.at(static_cast<std::size_t>(_origin->zone->internal_id))
                        .at(feedback_hour(_start_time)) != 0;
            if (scooters_here)
                m = scooter_substitute(m, r);
        }
        const auto* home = owner->_Household()->Home_Location();
        // Away from home and from work or school, a person who arrived by SOV keeps SOV while it
        // is available.
        if (_activity->_Start_Is_Planned() && _origin != home && work_or_school_location() == nullptr &&
            _previous_activity != nullptr && _previous_activity->mode == SOV && _sov_available)
            m = SOV;
        // Home-based trips to work or school record the commute code that Define_Travel_Context
        // reads for later trips from that location.
        if (home_based && to_work_school)
            owner->properties._journey_to_work_mode = commute_code(m);
        return m;
    }

    Mode scooter_substitute(Mode m, double r) const
    {
        using namespace Vehicle_Components::Types;
        // User type 3 and user types 1 and 2 use different cutoffs. For example, walking with r =
        // 0.5 switches to MICROM_NODOCK for type 3 but stays WALK for type 1. Other types keep the
        // mode.
        const std::int32_t k = owner->properties._micromobility_user_type;
        const bool car = m == SOV || m == HOV;
        const bool transit = m == BUS || m == RAIL;
        if (k == 3)
        {
            if ((car && r < 0.2) || (m == WALK && r < 0.6) || (m == BIKE && r < 0.15))
                return MICROM_NODOCK;
            if (transit && r < 0.4)
                return MICROM_NODOCK_AND_TRANSIT;
        }
        else if (k == 1 || k == 2)
        {
            if ((car && r < 0.1) || (m == WALK && r < 0.3))
                return MICROM_NODOCK;
            if (transit && r < 0.25)
                return MICROM_NODOCK_AND_TRANSIT;
        }
        return m;
    }

    static std::int32_t commute_code(Mode m)
    {
        using namespace Vehicle_Components::Types;
        // Modes without a case, such as HOV, give 12.
        switch (m)
        {
        case SOV: return 1;
        case BUS:
        case PARK_AND_RIDE:
        case TNC_AND_RIDE: return 2;
        case RAIL:
        case PARK_AND_RAIL: return 4;
        case TAXI: return 7;
        case BIKE: return 9;
        case WALK: return 10;
        default: return 12;
        }
    }

    // A trip of this person by the mode at the time, routed now on the calling thread; the caller releases it.
    typename MasterType::movement_plan_type* route(Mode mode, float departure)
    {
        using Router = typename MasterType::routing_type;
        // The trip and the router both come from velmora::Allocate. The router is freed here after
        // routing on the calling thread, and the trip is handed back to the caller.
        auto* trip = velmora::Allocate<typename MasterType::movement_plan_type>();
        trip->trip_type = Demand_Components::Types::ABM;
        trip->mode = mode;
        // Freight modes take the freight VOT; all other modes take the SOV VOT.
        trip->value_of_travel_time = Vehicle_Components::Types::is_freight_vehicle(mode)
                                         ? MasterType::movement_plan_type::routing_parameters().VOT_freight
                                         : MasterType::movement_plan_type::routing_parameters().VOT_sov;
        trip->departure_time = departure;
        trip->_Update_Locations(_origin, _destination);
        Router* router = velmora::Allocate<Router>();
        router->movement_plan = trip;
        router->departure_time = departure;
        router->trip_type = Demand_Components::Types::ABM;
        router->_Compute_Route();
        velmora::Free(router);
        return trip;
    }

    static void release(typename MasterType::movement_plan_type* trip)
    {
        Movement_Plan_Components::Implementations::Release_Movement_Plan(trip);
    }
};
} // namespace Person_Components::Implementations
