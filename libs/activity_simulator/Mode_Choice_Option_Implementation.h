/*
 * Scores one mode of the mode chooser's multinomial logit. An option holds its mode and a pointer
 * to the chooser. Its utility reads the chooser's trip context and level of service, the person's
 * drawn coefficients from the chooser's map, and the class-wide coefficients, which stay at zero
 * (the suburb multiplier at one) until assigned. The chooser sets _mode and _mode_chooser on each
 * option before the model evaluates it, and the option owns neither. The chooser also reuses
 * cost_coefficient and the money coefficients for its value of travel time.
 */
#pragma once
// One alternative of the mode chooser's logit: its mode, the chooser whose trip context it reads, and the
// utility of that mode from the context, the person's own coefficients and the class's static coefficients.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "activity_simulator/Activity_Plan_Implementation.h"
#include "activity_simulator/Value_Of_Travel_Time.h"
#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "repository/Choice_Model_Methods.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/skims/LOS_Value_Implementation.h"

namespace Person_Components::Implementations
{
// The chooser keeps its options in a fixed array and hands them to the model by pointer, so an
// option must stay in place while the model runs.
template <class MasterType>
class New_PLOVAS_Mode_Choice_Option
    : public Choice_Model_Components::Implementations::Nested_Choice_Option_Base<
          MasterType, velmora::TypeList<New_PLOVAS_Mode_Choice_Option<MasterType>, velmora::NULLTYPE>>
{
public:
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using Chooser = typename MasterType::mode_chooser_type;

    ~New_PLOVAS_Mode_Choice_Option() override = default;

    Mode _mode = Vehicle_Components::Types::SOV;
    // Not owned. The chooser points each option at itself, and every utility term reads through
    // this pointer.
    Chooser* _mode_chooser = nullptr;

    // These are specific to the trip group; the chooser's group picks the HBW, HBO or NHB one.
    inline static float _HBW_ASC_TNC_AND_RIDE = 0, _HBO_ASC_TNC_AND_RIDE = 0, _NHB_ASC_TNC_AND_RIDE = 0;
    inline static float _HBW_PT_Walk_In_Suburbs = 0, _HBO_PT_Walk_In_Suburbs = 0, _NHB_PT_Walk_In_Suburbs = 0;
    inline static float _HBW_bIVTT_tncAcEg = 0, _HBO_bIVTT_tncAcEg = 0;
    inline static float _HBW_bInitWait_TransferTime_tncXit = 0, _HBO_bInitWait_TransferTime_tncXit = 0;
    inline static float _b_Monetary_Cost = 0, _b_Monetary_Cost_Mandatory = 0;
    // Scales the in-vehicle, walk and wait terms of BUS only, and only when the trip touches a
    // suburb.
    inline static float _bTT_multiplier_suburb = 1;
    inline static float _b_RoadNtwkDensityAtDestBG_Auto = 0, _b_RoadNtwkDensityAtDestBG_GetRide = 0,
                        _b_RoadNtwkDensityAtDestBG_GetRide_HH = 0, _b_RoadNtwkDensityAtDestBG_Taxi = 0,
                        _b_RoadNtwkDensityAtDestBG_Walk = 0, _b_RoadNtwkDensityAtDestBG_Bike = 0;
    inline static float _b_ActivityDensityAtDestBG_Bike = 0, _b_ActivityDensityAtDestBG_Taxi = 0,
                        _b_ActivityDensityAtDestBG_PT_Walk = 0, _b_ActivityDensityAtDestBG_PT_PnR = 0,
                        _b_ActivityDensityAtDestBG_Rail_PnR = 0;
    inline static float _b_Age_Bike = 0, _b_Age_GetRide = 0, _b_Age_Walk = 0, _b_Age_Taxi = 0, _b_Age_PT_Walk = 0,
                        _b_Age_Rail_Walk = 0;
    inline static float _b_EduBachGradProf_Walk = 0, _b_EduBachGradProf_Bike = 0, _b_EduBachGradProf_Taxi = 0;
    inline static float _b_female_bike = 0, _b_Has_License_GetDrive_HH = 0, _b_Has_Household_Vehicle_Taxi = 0,
                        _b_Has_License_Taxi = 0;

    // The money coefficient of a person: the work-or-school one for mandatory trips, over ln(income) with the
    // income taken as at least 1000.
    static float cost_coefficient(bool mandatory, float income)
    {
        // Income is floored at 1000 so that the logarithm stays well above zero. Income 50000
        // divides b by ln(50000), about 10.8; income 500 or 0 divides it by ln(1000), about 6.9.
        const float b = mandatory ? _b_Monetary_Cost_Mandatory : _b_Monetary_Cost;
        return b / std::log(std::max(income, 1000.0f));
    }

    // The utility of _mode in the chooser's context; print logs every term at DEBUG.
    float __Calculate_Utility_Specific(bool print)
    {
        using namespace Vehicle_Components::Types;
        using namespace Activity_Components::Types;
        // Every reference below assumes Define_Travel_Context has built the chooser's context,
        // with owner, household, _los, _activity, _origin and _destination all set.
        const Chooser& c = *_mode_chooser;
        const auto& person = *c.owner;
        const auto& household = *person._Household();
        const auto& scenario = *MasterType::scenario;
        const auto& routing = MasterType::movement_plan_type::routing_parameters();
        const auto& los = *c._los;

        // The hour is used only in the error text. A negative start displays the activity and then
        // raises an error.
        const float start_minutes = c._start_time / 60.0f;
        const float hour = std::floor(start_minutes / 60.0f);
        if (start_minutes < 0)
        {
            c._activity->Display_Activity("negative ");
            RAISE_ERROR(mode_choice_source, __LINE__,
                        "ModeChoice: start time for activity is less than 0.0: " << start_minutes << " mins"
                                                                                  << ", " << hour);
        }
        // adj scales the in-vehicle time of the car and transit terms but not bike or walk time.
        // Taxi uses the scenario's rideshare adjustment instead.
        const float adj = _Value_of_Travel_Time_Adjustment<MasterType>(person, _mode, c._start_time, c._activity, c._origin,
                                                           c._destination);
        const float cost =
            cost_coefficient(is_work_or_school(c._activity->activity_type), household.properties.income);

        const auto& zone = *c._destination->zone;
        // Each indicator is 0 or 1: an education code above 20, a gender other than 1, an age of
        // 34 or less, and any household vehicle. The licence indicator is fixed at 1.
        const float edu = person.properties.education > 20 ? 1.0f : 0.0f;
        const float fem = person.properties.gender != 1 ? 1.0f : 0.0f;
        const float age35 = person.properties.age <= 34 ? 1.0f : 0.0f;
        const float hasveh = household.properties.number_of_vehicles > 0 ? 1.0f : 0.0f;
        constexpr float lic = 1.0f;
        // The zone's land-use areas are summed in square metres and turned into acres at 4046.856
        // m² per acre.
        const float developed_acres =
            (zone.entertainment_area + zone.industrial_area + zone.institutional_area + zone.mixed_use_area +
             zone.office_area + zone.residential_area + zone.retail_area + zone.school_area) /
            4046.856f;
        // Households plus jobs, in thousands, over a third of the developed acres, with the acres
        // floored at 1. For example, 3000 households and 3000 jobs on 600 acres give 6 / 200 =
        // 0.03.
        const float act_dens = (static_cast<float>(zone.pop_households) + static_cast<float>(zone.employment_total)) /
                               1000.0f / (std::max(developed_acres, 1.0f) / 3.0f);
        // A zone without an area has no density (rather than an infinite one).
        constexpr float square_metres_per_square_mile = 2589988.110336f;
        // Twice the road miles per square mile, divided by 100. For example, 10 miles of road on 5
        // square miles gives 2 * 10 / 5 / 100 = 0.04.
        const float road_dens =
            zone.area > 0 ? 2.0f * metres_to_miles(zone.road_length) / (zone.area / square_metres_per_square_mile) / 100.0f
                          : 0.0f;

        // The skimmed auto time is in seconds and becomes minutes. The distance is in miles, as
        // its product with a per-mile cost shows.
        const float AT = los.auto_los.auto_ttime / 60.0f;
        const float auto_cost = los.auto_los.auto_cost;
        const float auto_distance = los.auto_los.auto_distance;
        // Uses the per-mile operating cost of the person's vehicle, or the scenario's fuel price
        // over fuel efficiency when there is none. K adds parking, the skimmed auto cost and this
        // per-mile cost times the auto distance.
        const float cpm = person.vehicle != nullptr ? person.vehicle->vehicle_characteristics.operating_cost_per_mile
                                                    : scenario.fuel_price / scenario.fuel_efficiency;
        const float K = c._expected_parking_cost + auto_cost + cpm * auto_distance;

        // group is the key of the trip group's ASC_Auto: HBW for home-based trips to work or
        // school, HBO for other home-based trips and NHB for the rest. Each constant is then group
        // + offset, so the keys must follow the layout that random_mode_parameter_name assumes.
        const std::int32_t group = c.home_based ? (c.to_work_school ? HBW_ASC_Auto : HBO_ASC_Auto) : NHB_ASC_Auto;
        // at throws for a missing key. _Choose_Mode runs _Check_Coefficients before any utility is
        // computed, so every key is checked first.
        const auto P = [&c](std::int32_t key) { return c._random_parameters.at(static_cast<RANDOM_MODE_PARAMETERS>(key)); };
        const auto ASC = [&P, group](ASC_OFFSET offset) { return P(group + offset); };
        const float mult = c.IN_suburbs ? _bTT_multiplier_suburb : 1.0f;

        // Transit terms of a mode, minutes.
        const bool scooter_access = person.properties._micromobility_user_type != 0 && scenario.use_micromobility &&
                                    los.bus_los != nullptr;
        const auto IVT = [&los](Mode m) { return los._ivttime(m) / 60.0f; };
        const auto W = [&](Mode m)
        {
            const float w = los._walk_acc_egr_time(m) / 60.0f;
            // With scooter access, the BUS and RAIL access time is the walk time rescaled by
            // walkSpeed / bikeSpeed, so the same distance is covered at bike speed. Other modes
            // keep the walk time.
            return scooter_access && (m == BUS || m == RAIL) ? w * routing.walkSpeed / routing.bikeSpeed : w;
        };
        const auto WT = [&los](Mode m) { return los._wait_time(m) / 60.0f; };
        const auto AA = [&los](Mode m) { return los._auto_acc_egr_time(m) / 60.0f; };
        // Each added transfer doubles the penalty, in minutes. Zero transfers cost nothing, one
        // costs the penalty and two cost three times it.
        const auto xfer = [&los, &routing](Mode m)
        { return (std::pow(2.0f, los._transfers(m)) - 1.0f) * routing.transferPenalty / 60.0f; };
        // The fare, plus a fixed 1.5, plus the car access minutes driven at 20 miles an hour and
        // priced at the per-mile cost. For example, 15 minutes of car access is 5 miles.
        const auto pnr_cost = [&](Mode m) { return los._fare(m) + 1.5f + AA(m) * 20.0f / 60.0f * cpm; };
        // Riding at 13 mph and walking at 2.8 mph, minutes.
        const auto bike_minutes = [&c] { return metres_to_miles(c._bike_distance) / 13.0f * 60.0f; };
        const auto walk_minutes = [&c] { return metres_to_miles(c._walk_distance) / 2.8f * 60.0f; };

        float u = 0;
        switch (static_cast<std::int32_t>(_mode))
        {
        case SOV:
            u = P(b_IVTT_Auto) * AT * adj + ASC(ASC_Auto) + cost * K + _b_RoadNtwkDensityAtDestBG_Auto * road_dens;
            break;
        // Household rides halve the car cost and add the licence term. HOV below uses the same
        // time and cost but adds the age term instead.
        case household_ride:
            u = P(b_IVTT_GetRide) * AT * adj + ASC(ASC_GetRide_HH) + cost * K / 2 +
                _b_RoadNtwkDensityAtDestBG_GetRide_HH * road_dens + _b_Has_License_GetDrive_HH * lic;
            break;
        case HOV:
            u = P(b_IVTT_GetRide) * AT * adj + ASC(ASC_GetRide) + cost * K / 2 +
                _b_RoadNtwkDensityAtDestBG_GetRide * road_dens + _b_Age_GetRide * age35;
            break;
        case BUS:
        {
            // The trip group's suburb constant is added only when IN_suburbs is set; NHB trips
            // take the NHB constant.
            const float suburb = !c.IN_suburbs ? 0.0f
                                 : group == HBW_ASC_Auto ? _HBW_PT_Walk_In_Suburbs
                                 : group == HBO_ASC_Auto ? _HBO_PT_Walk_In_Suburbs
                                                         : _NHB_PT_Walk_In_Suburbs;
            u = mult * (P(b_IVTT_PT) * (IVT(BUS) * adj + xfer(BUS)) + P(b_IVTT_Walk) * W(BUS) +
                        P(b_Wait_PT) * WT(BUS)) +
                ASC(ASC_PT_Walk) + suburb + cost * los._fare(BUS) + _b_Age_PT_Walk * age35 +
                _b_ActivityDensityAtDestBG_PT_Walk * act_dens;
            break;
        }
        case RAIL:
            // Unlike BUS, RAIL takes no suburb multiplier and no suburb constant.
            u = P(b_IVTT_Rail) * (IVT(RAIL) * adj + xfer(RAIL)) + ASC(ASC_Rail_Walk) + cost * los._fare(RAIL) +
                P(b_IVTT_Walk) * W(RAIL) + P(b_Wait_Rail) * WT(RAIL) + _b_Age_Rail_Walk * age35;
            break;
        case BIKE:
        {
            // Bike and walk times come from the chooser's distances, not from the skims, and adj
            // does not scale them.
            const float bikeT = bike_minutes();
            u = P(b_IVTT_Bike) * bikeT + ASC(ASC_Bike) + _b_EduBachGradProf_Bike * edu +
                _b_RoadNtwkDensityAtDestBG_Bike * road_dens + _b_Age_Bike * age35 + _b_female_bike * fem +
                _b_ActivityDensityAtDestBG_Bike * act_dens;
            break;
        }
        case WALK:
        {
            const float walkT = walk_minutes();
            u = P(b_IVTT_Walk) * walkT + ASC(ASC_Walk) + _b_EduBachGradProf_Walk * edu +
                _b_RoadNtwkDensityAtDestBG_Walk * road_dens + _b_Age_Walk * age35;
            break;
        }
        case TAXI:
        {
            // The rideshare fare adds a per-mile charge, a base fare, a per-minute charge on the
            // auto time, and the skimmed auto cost.
            const float TF = auto_distance * scenario.rideshare_cost_per_mile + scenario.rideshare_base_fare +
                             AT * scenario.rideshare_cost_per_minute + auto_cost;
            // With tnc_feedback, the wait comes from the fed-back series of the origin zone at the
            // start's hour. Otherwise it is the zone's own wait. Both are turned from seconds into
            // minutes.
            const float TW = scenario.tnc_feedback
                                 ? fed_back_taxi_wait(c._origin->zone, Chooser::feedback_hour(c._start_time))
                                 : c._origin->zone->tnc_wait_time / 60.0f;
            u = P(b_IVTT_Taxi) * AT * scenario.rideshare_vott_adjustment + ASC(ASC_Taxi) + cost * TF +
                P(b_Wait_Taxi) * TW + _b_Has_Household_Vehicle_Taxi * hasveh + _b_Has_License_Taxi * lic +
                _b_EduBachGradProf_Taxi * edu + _b_Age_Taxi * age35 + _b_RoadNtwkDensityAtDestBG_Taxi * road_dens +
                _b_ActivityDensityAtDestBG_Taxi * act_dens;
            break;
        }
        case PARK_AND_RIDE:
            u = P(b_IVTT_PT) * (IVT(PARK_AND_RIDE) * adj + xfer(PARK_AND_RIDE)) + ASC(ASC_PT_PnR) +
                P(b_IVTT_Walk) * W(PARK_AND_RIDE) + P(b_Wait_PT) * WT(PARK_AND_RIDE) +
                P(b_IVTT_Auto) * AA(PARK_AND_RIDE) + cost * pnr_cost(PARK_AND_RIDE) +
                _b_ActivityDensityAtDestBG_PT_PnR * act_dens;
            break;
        case PARK_AND_RAIL:
            u = P(b_IVTT_Rail) * (IVT(PARK_AND_RAIL) * adj + xfer(PARK_AND_RAIL)) + ASC(ASC_Rail_PnR) +
                P(b_IVTT_Walk) * W(PARK_AND_RAIL) + P(b_Wait_Rail) * WT(PARK_AND_RAIL) +
                P(b_IVTT_Auto) * AA(PARK_AND_RAIL) + cost * pnr_cost(PARK_AND_RAIL) +
                _b_ActivityDensityAtDestBG_Rail_PnR * act_dens;
            break;
        case TNC_AND_RIDE:
        {
            // The TNC-and-ride constant differs for each trip group. The time coefficients exist
            // only for HBW and HBO, so NHB trips take the HBW ones.
            const float asc = group == HBW_ASC_Auto ? _HBW_ASC_TNC_AND_RIDE
                              : group == HBO_ASC_Auto ? _HBO_ASC_TNC_AND_RIDE
                                                      : _NHB_ASC_TNC_AND_RIDE;
            const bool hbo = group == HBO_ASC_Auto;
            const float bT = hbo ? _HBO_bIVTT_tncAcEg : _HBW_bIVTT_tncAcEg;
            const float bX = hbo ? _HBO_bInitWait_TransferTime_tncXit : _HBW_bInitWait_TransferTime_tncXit;
            // When first/last-mile service is failing, the access time is set to 1000 minutes
            // instead of the routed one.
            const bool access_failing =
                scenario.tnc_feedback && first_last_mile_failing(c, Chooser::feedback_hour(c._start_time));
            const float TA = access_failing ? 1000.0f : AA(TNC_AND_RIDE) * scenario.tncandride_vott_adjustment;
            u = P(b_IVTT_Taxi) * TA + asc + bT * (IVT(TNC_AND_RIDE) * adj + xfer(TNC_AND_RIDE)) +
                bX * WT(TNC_AND_RIDE) + P(b_IVTT_Walk) * W(TNC_AND_RIDE) + cost * (los._fare(TNC_AND_RIDE) + auto_cost);
            break;
        }
        // Only the eleven modes above are scored, and the chooser's offer list holds exactly these
        // eleven.
        default: RAISE_ERROR(mode_choice_source, __LINE__, "UNKNOWN MODE TYPE.");
        }

        // The log is written on request and also for suspect utilities: below -999999, above 100,
        // or NaN. The utility is returned either way.
        if (print || u < -999999.0f || u > 100.0f || std::isnan(u))
        {
            const std::int32_t id = c.person_id();
            velmora::Velmora_Logging_Interface::debugStream()
                << " # Person=" << id << ", mode=" << Vehicle_Components::Types::Get_Vehicle_Mode_String(_mode)
                << ", u=" << u;
            velmora::Velmora_Logging_Interface::debugStream()
                << " # Person=" << id << ", auto_dist=" << auto_distance << " mi" << ", auto_ttime=" << AT
                << ", auto_cost=" << auto_cost << ", home_based=" << c.home_based
                << ", to_work_school=" << c.to_work_school << ", from_work_school=" << c.from_work_school
                << ", O=" << c._origin->zone->uuid << ", D=" << zone.uuid << ", IN_suburbs=" << c.IN_suburbs
                << ", eduBachGradProf=" << edu << ", Age_Under_35=" << age35 << ", dDensNet=" << road_dens
                << ", actDens=" << act_dens << ", Has_HH_Vehicle=" << hasveh << ", Has_Lic=" << lic
                << ", fem=" << fem << ", IVT_Bike=" << bike_minutes() << ", IVT_Walk=" << walk_minutes()
                << ", IVT_PT_Walk=" << IVT(BUS) << ", wait_PT_Walk=" << WT(BUS)
                << ", walk_PT_Walk=" << W(BUS) << ", IVT_Rail_Walk=" << IVT(RAIL) << ", wait_Rail_Walk=" << WT(RAIL)
                << ", walk_Rail_Walk=" << W(RAIL) << ", auto_time_PT_PnR=" << AA(PARK_AND_RIDE)
                << ", auto_time_Rail_PnR=" << AA(PARK_AND_RAIL) << ", mc_Auto=" << K
                << ", mc_PT_Walk=" << los._fare(BUS) << ", mc_Rail_Walk=" << los._fare(RAIL)
                << ", mc car op=" << cpm << ", xfer PT_Walk=" << xfer(BUS) << ", xfer Rail_Walk=" << xfer(RAIL)
                << ", xfer PT_PnR=" << xfer(PARK_AND_RIDE) << ", xfer Rail_PnR=" << xfer(PARK_AND_RAIL)
                << ", bTT_multiplier=" << mult;
            // The parameter pairs are all written to this one stream. separator puts ", " before
            // every pair but the first.
            auto line = velmora::Velmora_Logging_Interface::debugStream();
            line << " # Person=" << id << ", paramaters: ";
            const char* separator = "";
            const auto keyed = [&](const std::string& name, std::int32_t key)
            {
                line << separator << name << "=" << P(key);
                separator = ", ";
            };
            // The trip group's constants, those of the modes without a car first, then the time coefficients.
            for (const ASC_OFFSET offset : {ASC_Bike, ASC_Walk, ASC_Taxi, ASC_PT_Walk, ASC_PT_PnR, ASC_Rail_Walk,
                                            ASC_Rail_PnR, ASC_Auto, ASC_GetRide, ASC_GetRide_HH})
                keyed(asc_name(offset), group + offset);
            // The time coefficients are every key from b_IVTT_Auto up to
            // random_mode_parameter_count, named as the error messages name them.
            for (std::int32_t key = b_IVTT_Auto; key < random_mode_parameter_count; ++key)
                keyed(random_mode_parameter_name(key), key);
            for (const auto& [name, value] : static_coefficients())
                line << ", " << name << "=" << value;
        }
        return u;
    }

    // The class's coefficients by name, in the order the DEBUG lines print them.
    static std::vector<std::pair<const char*, float>> static_coefficients()
    {
        // Each name is the member's name without its leading underscore, and the order follows the
        // declarations above.
        return {{"HBW_ASC_TNC_AND_RIDE", _HBW_ASC_TNC_AND_RIDE},
                {"HBO_ASC_TNC_AND_RIDE", _HBO_ASC_TNC_AND_RIDE},
                {"NHB_ASC_TNC_AND_RIDE", _NHB_ASC_TNC_AND_RIDE},
                {"HBW_PT_Walk_In_Suburbs", _HBW_PT_Walk_In_Suburbs},
                {"HBO_PT_Walk_In_Suburbs", _HBO_PT_Walk_In_Suburbs},
                {"NHB_PT_Walk_In_Suburbs", _NHB_PT_Walk_In_Suburbs},
                {"HBW_bIVTT_tncAcEg", _HBW_bIVTT_tncAcEg},
                {"HBO_bIVTT_tncAcEg", _HBO_bIVTT_tncAcEg},
                {"HBW_bInitWait_TransferTime_tncXit", _HBW_bInitWait_TransferTime_tncXit},
                {"HBO_bInitWait_TransferTime_tncXit", _HBO_bInitWait_TransferTime_tncXit},
                {"b_Monetary_Cost", _b_Monetary_Cost},
                {"b_Monetary_Cost_Mandatory", _b_Monetary_Cost_Mandatory},
                {"bTT_multiplier_suburb", _bTT_multiplier_suburb},
                {"b_RoadNtwkDensityAtDestBG_Auto", _b_RoadNtwkDensityAtDestBG_Auto},
                {"b_RoadNtwkDensityAtDestBG_GetRide", _b_RoadNtwkDensityAtDestBG_GetRide},
                {"b_RoadNtwkDensityAtDestBG_GetRide_HH", _b_RoadNtwkDensityAtDestBG_GetRide_HH},
                {"b_RoadNtwkDensityAtDestBG_Taxi", _b_RoadNtwkDensityAtDestBG_Taxi},
                {"b_RoadNtwkDensityAtDestBG_Walk", _b_RoadNtwkDensityAtDestBG_Walk},
                {"b_RoadNtwkDensityAtDestBG_Bike", _b_RoadNtwkDensityAtDestBG_Bike},
                {"b_ActivityDensityAtDestBG_Bike", _b_ActivityDensityAtDestBG_Bike},
                {"b_ActivityDensityAtDestBG_Taxi", _b_ActivityDensityAtDestBG_Taxi},
                {"b_ActivityDensityAtDestBG_PT_Walk", _b_ActivityDensityAtDestBG_PT_Walk},
                {"b_ActivityDensityAtDestBG_PT_PnR", _b_ActivityDensityAtDestBG_PT_PnR},
                {"b_ActivityDensityAtDestBG_Rail_PnR", _b_ActivityDensityAtDestBG_Rail_PnR},
                {"b_Age_Bike", _b_Age_Bike},
                {"b_Age_GetRide", _b_Age_GetRide},
                {"b_Age_Walk", _b_Age_Walk},
                {"b_Age_Taxi", _b_Age_Taxi},
                {"b_Age_PT_Walk", _b_Age_PT_Walk},
                {"b_Age_Rail_Walk", _b_Age_Rail_Walk},
                {"b_EduBachGradProf_Walk", _b_EduBachGradProf_Walk},
                {"b_EduBachGradProf_Bike", _b_EduBachGradProf_Bike},
                {"b_EduBachGradProf_Taxi", _b_EduBachGradProf_Taxi},
                {"b_female_bike", _b_female_bike},
                {"b_Has_License_GetDrive_HH", _b_Has_License_GetDrive_HH},
                {"b_Has_Household_Vehicle_Taxi", _b_Has_Household_Vehicle_Taxi},
                {"b_Has_License_Taxi", _b_Has_License_Taxi}};
    }

private:
    // The chooser's code for a ride with a household member; never a returned mode.
    static constexpr std::int32_t household_ride = 1;

    // Minutes: the larger of the two ride-hailing wait series (seconds) of the zone at the hour.
    template <class Zone> static float fed_back_taxi_wait(const Zone* zone, std::size_t h)
    {
        // The first two series are indexed by the zone's internal id and then the hour, and at
        // throws when either is out of range.
        const auto& series = MasterType::network->tnc_wait_series;
        const auto z = static_cast<std::size_t>(zone->internal_id);
        return std::max(series[0].at(z).at(h), series[1].at(z).at(h)) / 60.0f;
    }

    // Whether an operator with first/last-mile service serves both zones of the trip while, at the hour, the
    // origin zone or else the destination zone has too few of its many first/last-mile requests served.
    static bool first_last_mile_failing(const Chooser& c, std::size_t h)
    {
        const auto& scenario = *MasterType::scenario;
        const auto& network = *MasterType::network;
        std::vector<typename MasterType::tnc_operator_type*> operators;
        TNC_Operator_Components::Implementations::TNC_Operator_Lookup::_get_operators_in_service_area(
            scenario, network, c._origin->zone, c._destination->zone, TNC_Operator_Components::Types::person,
            operators);
        // When no operator serving both zones offers first/last-mile service, the result is false.
        if (std::none_of(operators.begin(), operators.end(), [](const auto* o) { return o->_fmlm_flag; }))
            return false;
        const auto failing = [&](const auto* zone)
        {
            const auto z = static_cast<std::size_t>(zone->internal_id);
            // A zone fails only when both conditions hold: its success share is below the cutoff
            // and it has more attempts than the minimum. A share of 0.4 against a cutoff of 0.5
            // with 30 attempts over a minimum of 20 fails; the same share with 10 attempts does
            // not.
            return network.fmlm_success_share.at(z).at(h) < scenario.fmlm_success_prop_cutoff &&
                   network.fmlm_attempts.at(z).at(h) > static_cast<float>(scenario.fmlm_min_attempts_cutoff);
        };
        // The origin is checked first, and the destination only when the origin passes.
        return failing(c._origin->zone) || failing(c._destination->zone);
    }
};
} // namespace Person_Components::Implementations
