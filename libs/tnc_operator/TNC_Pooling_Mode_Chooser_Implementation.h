#pragma once
// The pooling chooser of a ride-hailing operator: whether a request accepts a shared ride. One model serves
// the whole run, selected by `_model_name`: "zonebased" (a logit over the origin zone), "wtp" (a
// willingness-to-pool threshold), "uw" (solo against pooled with latent attitudes) and "cu" (a logit over the
// person).
//
// The chooser sits below the model: it names no model type and reads, through the master type:
//   MasterType  the statics scenario and network
//   scenario    tnc_feedback (bool)
//   network     zones_by_index (zone pointers by zone index, checked access); tnc_detour_minutes
//               [origin zone index][destination zone index][hour] (pooled-ride detour minutes, read with
//               tnc_feedback unless empty); skims (null: no skims) with GetSkimTableForTime (seconds, inclusive) and
//               Get_Zone_IDX (zone), whose table answers los (origin, destination) with auto_los.auto_ttime
//               (seconds) and auto_los.auto_distance (miles)
//   zone        area (m2), pop_persons, pop_households, employment_total, hh_inc_avg, percent_white and the
//               shares percent_bachelors, percent_unemployed, percent_age_18_34, percent_zero_vehicles
//               (fractions), mm_link_density, ped_link_density, tnc_wait_time and tnc_pooling_extra_time (s)
//   operator    _strategies (entry 2 the fare strategy, whose _get_fare (request pointer, service type,
//               seconds, miles) prices a trip); _random_engine, whose seeds start the per-thread engines
//   request     _id, _origin_zone, _destination_zone (zone indexes), _service_type, _estimated_travel_time
//               (s), _straight_line_distance (straight-line miles), _person
//   person      planner, mover (its movement_plan and that plan's activity_plan->activity_type),
//               properties.{age, gender, race, education, employment_status, _journey_to_work_mode},
//               _Household () with properties.{income, number_of_workers, number_of_vehicles} and members
//               (persons, properties.age)
// A utility that is not a finite number (a household without income, a trip of no travel time, a zone without
// households) gives a solo ride with a warning naming the request. Each thread draws from its own engine.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "core/World.h"

namespace TNC_Operator_Components
{
namespace Implementations
{
// The operator's fare for a request: its fare strategy's price of the service for that time (s) and distance
// (miles). A strategy list without the fare entry is an out-of-range error.
template <class Operator, class Request>
float tnc_fare(const Operator& op, Request& request, int service_type, float travel_time, float distance)
{
    return op._strategies.at(2)->_get_fare(&request, service_type, travel_time, distance);
}

// The operator type is given apart from the master type, so that an operator can hold its chooser where the
// master type is only declared.
template <class MasterType, class Operator = typename MasterType::tnc_operator_type>
class TNC_Pooling_Mode_Chooser_Implementation
{
public:
    // Square metres to square miles.
    static constexpr float square_miles_per_square_metre = (125.0f / 201168.0f) * (125.0f / 201168.0f);

    // The operator whose fares price the trips; one engine per thread id, seeded from the operator's engine.
    void _Initialize(Operator* owner)
    {
        _operator = owner;
        const std::size_t threads = velmora::World::Instance()->num_threads() + 1;
        const auto& source = owner->_random_engine;
        _engines.assign(threads, RNG_Components::Implementations::RandomEngine());
        for (std::size_t i = 0; i < threads; ++i)
            _engines[i].seed(source.seed_a() + i, source.seed_b(), source.seed_c());
    }

    template <class Request> bool _Calculate_TNC_Pooling_Choice(Request& request)
    {
        if (request._person->planner == nullptr)
            return true;
        if (_model_name == "zonebased")
            return _Calculate_ZoneBased_Pooling_Choice(request);
        if (_model_name == "wtp")
            return willing_to_pool(request);
        if (_model_name == "uw")
            return _Calculate_UW_Pooling_Choice(request);
        if (_model_name == "cu")
            return _Calculate_CU_Pooling_Choice(request);
        RAISE_ERROR("libs/tnc_operator/TNC_Pooling_Mode_Chooser_Methods", 40,
                    "Uninitialized pooling model, defaulting to no individual-based pooling");
    }

    // Each model with a draw of the calling thread's engine, or with the draw u given.
    template <class Request> bool _Calculate_ZoneBased_Pooling_Choice(Request& request)
    {
        return _Calculate_ZoneBased_Pooling_Choice(request, draw());
    }
    template <class Request> bool _Calculate_UW_Pooling_Choice(Request& request)
    {
        return _Calculate_UW_Pooling_Choice(request, draw());
    }
    template <class Request> bool _Calculate_CU_Pooling_Choice(Request& request)
    {
        return _Calculate_CU_Pooling_Choice(request, draw());
    }

    // Pooled when u >= p.
    template <class Request> bool _Calculate_ZoneBased_Pooling_Choice(Request& request, double u)
    {
        const auto& zone =
            *MasterType::network->zones_by_index.at(static_cast<std::size_t>(request._origin_zone));
        const float now = current_time();
        const float minutes = request._estimated_travel_time / 60.0f;
        const float fare = tnc_fare(*_operator, request, request._service_type, minutes * 60.0f,
                                    request._straight_line_distance);
        const double am = now >= 25200.0f && now < 36000.0f ? 1.0 : 0.0;
        const double pm = now >= 50400.0f && now < 64800.0f ? 1.0 : 0.0;
        const double household_size = double(zone.pop_persons) / double(zone.pop_households);
        const float square_miles = zone.area * square_miles_per_square_metre;
        const double density = zone.area == 0.0f ? 0.0 : zone.pop_persons / square_miles / 1000.0;
        const double nonwhite = (1.0 - zone.percent_white) * 100.0;
        const double bachelors = zone.percent_bachelors * 100.0;
        const double unemployed = zone.percent_unemployed * 100.0;
        const double zero_vehicles = zone.percent_zero_vehicles * 100.0;
        const double young = zone.percent_age_18_34 * 100.0;
        const float trip = _B_CONSTANT + _B_TRIP_DIST * request._straight_line_distance +
                           _B_TRIP_TT * minutes + _B_TRIP_COST * fare;
        const float utility = static_cast<float>(
            trip + _B_PEAK_AM * am + _B_PEAK_PM * pm + _B_POP_DENS * density + _B_HH_SIZE * household_size +
            _B_PCT_NONWHITE * nonwhite + _B_PCT_BACHELORS * bachelors + _B_PCT_UNEMPLOYED * unemployed +
            _B_PCT_ZEROVEHS * zero_vehicles + _B_PCT_AGE18TO34 * young + _B_HH_INC * zone.hh_inc_avg +
            _B_PCT_AGE18TO34XZEROVEHS * (zero_vehicles * young) +
            _B_MM_NETWORK_DENSITY * zone.mm_link_density + _B_PED_NETWORK_DENSITY * zone.ped_link_density +
            _B_PCT_POPDENSXPEDNTWKDENS * (zone.ped_link_density * density));
        if (!usable(utility, request))
            return false;
        const double p = logistic(utility);
        if (p > 1.0)
            RAISE_ERROR("libs/tnc_operator/TNC_Pooling_Mode_Chooser_Methods", 120, "Model wrong?");
        return u >= p;
    }

    // Pooled when u < the pooled share.
    template <class Request> bool _Calculate_UW_Pooling_Choice(Request& request, double u)
    {
        const auto& person = *request._person;
        const auto& household = *person._Household();
        const auto& zone =
            *MasterType::network->zones_by_index.at(static_cast<std::size_t>(request._origin_zone));
        const double age40 = person.properties.age < 40 ? 1.0 : 0.0;
        const double bach = person.properties.education > 20 ? 1.0 : 0.0;
        const double minority = person.properties.race != 1 ? 1.0 : 0.0;
        const double female = person.properties.gender == 2 ? 1.0 : 0.0;
        const double children = children_in(household);
        const double income = household.properties.income / 1000.0;
        const double purpose = trip_activity_in(person, {2, 3, 4, 22}, true) ? 1.0 : 0.0;

        const auto level = auto_level_of_service(request);
        const double minutes = level.first / 60.0;
        const double wait = zone.tnc_wait_time / 60.0;
        const double fare =
            tnc_fare(*_operator, request, request._service_type, float(minutes * 60.0), level.second);
        const double detour = detour_minutes(request, zone);

        const auto latent = [&](float constant, float age, float education, float race, float child)
        { return constant + age * age40 + education * bach + race * minority + child * children; };
        const double av_tech_safety =
            latent(_ASC_AV_TECH_SAFETY, _AGE_40_AV_TECH_SAFETY, _BACH_AV_TECH_SAFETY,
                   _MINORITY_AV_TECH_SAFETY, _NUM_CHILD_AV_TECH_SAFETY);
        const double covid_severity =
            latent(_ASC_COVID_SEVERITY, _AGE_40_COVID_SEVERITY, _BACH_COVID_SEVERITY,
                   _MINORITY_COVID_SEVERITY, _NUM_CHILD_COVID_SEVERITY);
        const double ridehailing_risk =
            latent(_ASC_RIDEHAILING_RISK, _AGE_40_RIDEHAILING_RISK, _BACH_RIDEHAILING_RISK,
                   _MINORITY_RIDEHAILING_RISK, _NUM_CHILD_RIDEHAILING_RISK);
        const double resp_ppe =
            latent(_ASC_RESP_PPE, _AGE_40_RESP_PPE, _BACH_RESP_PPE, _MINORITY_RESP_PPE, _NUM_CHILD_RESP_PPE);
        const double social_int = latent(_ASC_SOCIAL_INT, _AGE_40_SOCIAL_INT, _BACH_SOCIAL_INT,
                                         _MINORITY_SOCIAL_INT, _NUM_CHILD_SOCIAL_INT);
        const double sharing_beh = latent(_ASC_SHARING_BEH, _AGE_40_SHARING_BEH, _BACH_SHARING_BEH,
                                          _MINORITY_SHARING_BEH, _NUM_CHILD_SHARING_BEH);
        const double social_norms = latent(_ASC_SOCIAL_NORMS, _AGE_40_SOCIAL_NORMS, _BACH_SOCIAL_NORMS,
                                           _MINORITY_SOCIAL_NORMS, _NUM_CHILD_SOCIAL_NORMS);
        const double privacy =
            latent(_ASC_PRIVACY, _AGE_40_PRIVACY, _BACH_PRIVACY, _MINORITY_PRIVACY, _NUM_CHILD_PRIVACY);

        const double solo = _TRAVEL_COST_INC_SOLO * fare / income + _TRAVEL_COST_SOLO * fare +
                            _TRAVEL_TIME_MINUTE_SOLO * minutes + _WAIT_TIME_SOLO * wait + _AV_SOLO +
                            _UNSTAFFED_VEH_SOLO + _AV_TECH_SAFETY_AND_AV_SOLO * av_tech_safety +
                            _AV_TECH_SAFETY_AND_UNSTAFFED_SOLO * av_tech_safety +
                            _FEMALE_AND_UNSTAFFED_SOLO * female;
        const double pooled =
            _TRAVEL_TIME_MINUTE_POOLED * (detour + minutes) + _TRAVEL_COST_INC_POOLED * fare / income +
            _TRAVEL_COST_POOLED * fare + _ASC_POOLED + _WAIT_TIME_POOLED * wait + _AV_POOLED +
            _UNSTAFFED_VEH_POOLED + _FEMALE_POOLED * female + _TRIP_PUR_POOLED * purpose +
            _LV_COVID_SEVERITY_POOLED * covid_severity + _LV_RIDEHAILING_RISK_POOLED * ridehailing_risk +
            _LV_RESP_PPE_POOLED * resp_ppe + _LV_SOCIAL_INTER_POOLED * social_int +
            _LV_SHARING_BEH_POOLED * sharing_beh + _LV_SOCIAL_NORMS_POOLED * social_norms +
            _LV_PRIVACY_POOLED * privacy + _AV_TECH_SAFETY_AND_AV_POOLED * av_tech_safety +
            _AV_TECH_SAFETY_AND_UNSTAFFED_POOLED * av_tech_safety + _FEMALE_AND_UNSTAFFED_POOLED * female;
        if (!usable(solo, request) || !usable(pooled, request))
            return false;
        return u < logistic(pooled - solo);
    }

    // Pooled when u < p.
    template <class Request> bool _Calculate_CU_Pooling_Choice(Request& request, double u)
    {
        const auto& person = *request._person;
        const auto& household = *person._Household();
        const auto& properties = person.properties;
        const auto& zone =
            *MasterType::network->zones_by_index.at(static_cast<std::size_t>(request._origin_zone));
        const std::int32_t age = properties.age;
        const auto flag = [](bool condition) { return condition ? 1.0 : 0.0; };

        const double income = household.properties.income / 1000.0;
        const double female = flag(properties.gender != 1);
        // The bands overlap at 45 to 54 and at 54.
        const double age25 = flag(age >= 25 && age <= 34);
        const double age35 = flag(age >= 35 && age <= 54);
        const double age45 = flag(age >= 45 && age <= 54);
        const double age55 = flag(age >= 54 && age <= 64);
        const double age65 = flag(age >= 65);
        const double some_college = flag(properties.education > 17);
        const double university = flag(properties.education > 20);
        const std::int32_t employment = properties.employment_status;
        const double employed = flag(employment != 3 && employment != 6);
        const double not_working = flag(employment == 6 && age <= 64);
        const double retired = flag(employment == 6 && age > 64);
        const bool no_area = zone.area == 0.0f;
        const double persons_per_km2 = no_area ? 0.0 : zone.pop_persons / (zone.area / 1000000.0);
        const double rural = flag(no_area || persons_per_km2 <= 100.0);
        const double suburban = flag(!no_area && persons_per_km2 > 100.0 && persons_per_km2 <= 10000.0);

        std::int32_t adults = 0;
        for (const auto* member : household.members)
            adults += member->properties.age > 17;
        const std::int32_t children = children_in(household);
        if (adults == 0)
        {
            adults = 1;
            if (++_num_warnings <= 4)
                velmora::Velmora_Logging_Interface::warn("Pooling chooser using household with no adults.");
        }
        const double child_one = flag(children == 1);
        const double child_two = flag(children >= 2);
        const double vehicles_per_adult = double(household.properties.number_of_vehicles) / adults;
        const double vpa_less = flag(vehicles_per_adult < 1.0);
        const double vpa_one = flag(vehicles_per_adult >= 1.0);
        const int commute = static_cast<int>(properties._journey_to_work_mode);
        const double solo_commute = flag(commute == 1 || commute == 7 || commute == 8);
        const double no_vehicle_commute =
            flag(commute == 0 || commute == 9 || commute == 10 || commute == 11);
        const double urgent = flag(trip_activity_in(person, {2, 3, 4, 8, 9, 22}, false));
        const double night = flag(current_time() >= 64800.0f);

        const float minutes = auto_level_of_service(request).first / 60.0f;
        if (is_zero(minutes))
            velmora::Velmora_Logging_Interface::warn(
                "Travel time cannot be 0, expecting arithmetic error crash.");
        const double medium = flag(minutes < 15.0f);
        const double long_trip = flag(minutes > 15.0f && minutes <= 25.0f);
        const double extra_share = detour_minutes(request, zone) / minutes;
        // Inputs this model holds fixed: no pooling experience, no extra passengers, no walk, a party of one.
        constexpr double experience = 0.0, extra_passengers = 0.0, walk = 0.0, party = 1.0;
        const double no_prescreening = 1.0 - _PRESCREENING_ON;

        const double utility =
            _CU_INCOME * income + _CU_GEN_FEMA * female + _CU_AGE_25 * age25 + _CU_AGE_35 * age35 +
            _CU_AGE_45 * age45 + _CU_AGE_55 * age55 + _CU_AGE_65 * age65 + _CU_EDU_SC * some_college +
            _CU_EDU_UNI * university + _CU_EMPL_POO * employed + _CU_EMPL_UW * not_working +
            _CU_EMPL_RET * retired + _CU_LIV_RU * rural + _CU_LIV_SUB * suburban + _CU_VPA_LESS * vpa_less +
            _CU_VPA_ONE * vpa_one + _CU_CHILD_ONE * child_one + _CU_CHILD_TWO * child_two +
            _CU_TRANS_SO * solo_commute + _CU_TRANS_NV * no_vehicle_commute + _CU_PUR_URG * urgent +
            _CU_TOD_NIGH * night + _CU_EXP_POOL * experience + _CU_EXP_NO * experience +
            _CU_X_PASS_2 * extra_passengers + _CU_X_PASS_3 * extra_passengers + _CU_WALK_M * walk +
            _CU_SIZE_MED * party + _CU_TRIP_LEN_MED * medium + _CU_TRIP_LEN_LONG * long_trip +
            _CU_X_TIME_P_M * extra_share + _CU_COST_SAV_M * _CU_DEFAULT_POOLING_DISCOUNT +
            _CU_PR_NOPRE_M * no_prescreening + _CU_GEN_PRESCRENN_INTERACTION * no_prescreening * female +
            _CU_URG_TTP_INTERACTION * urgent * extra_share + _CU_Constant_M;
        if (!usable(utility, request))
            return false;
        return u < logistic(utility);
    }

    // The calling thread's engine.
    RNG_Components::Implementations::RandomEngine& _thread_engine()
    {
        return _engines.at(static_cast<std::size_t>(velmora::__thread_id));
    }

    Operator* _operator = nullptr;

    static inline std::string _model_name;
    static inline std::atomic<int> _num_warnings{0};
    // Whether the run has warned that tnc_feedback found the detour table empty.
    static inline std::atomic<bool> _empty_detour_table_warned{false};

    // Zone-based model.
    static inline float _B_CONSTANT = 0, _B_TRIP_DIST = 0, _B_TRIP_TT = 0, _B_TRIP_COST = 0, _B_PEAK_AM = 0,
                        _B_PEAK_PM = 0, _B_POP_DENS = 0, _B_HH_SIZE = 0, _B_PCT_NONWHITE = 0,
                        _B_PCT_BACHELORS = 0, _B_PCT_UNEMPLOYED = 0, _B_PCT_ZEROVEHS = 0,
                        _B_PCT_AGE18TO34 = 0, _B_HH_INC = 0, _B_PCT_AGE18TO34XZEROVEHS = 0,
                        _B_MM_NETWORK_DENSITY = 0, _B_PED_NETWORK_DENSITY = 0, _B_PCT_POPDENSXPEDNTWKDENS = 0;
    // Willingness to pool.
    static inline float _B_WTP_CONSTANT = 0, _B_WTP_TT_DIFF = 0, _B_WTP_HH_WORKER_INDICATOR = 0,
                        _B_WTP_AGE = 0, _B_WTP_LICENSE_INDICATOR = 0, _B_WTP_HH_INC_INDICATOR = 0,
                        _B_WTP_EDUC_INDICATOR = 0, _B_WTP_POPDENS = 0, _B_WTP_EMPLYDENS = 0;
    // Solo against pooled: five terms of each latent attitude, then the two utilities.
    static inline float _ASC_AV_TECH_SAFETY = 0, _AGE_40_AV_TECH_SAFETY = 0, _BACH_AV_TECH_SAFETY = 0,
                        _MINORITY_AV_TECH_SAFETY = 0, _NUM_CHILD_AV_TECH_SAFETY = 0;
    static inline float _ASC_COVID_SEVERITY = 0, _AGE_40_COVID_SEVERITY = 0, _BACH_COVID_SEVERITY = 0,
                        _MINORITY_COVID_SEVERITY = 0, _NUM_CHILD_COVID_SEVERITY = 0;
    static inline float _ASC_RIDEHAILING_RISK = 0, _AGE_40_RIDEHAILING_RISK = 0, _BACH_RIDEHAILING_RISK = 0,
                        _MINORITY_RIDEHAILING_RISK = 0, _NUM_CHILD_RIDEHAILING_RISK = 0;
    static inline float _ASC_RESP_PPE = 0, _AGE_40_RESP_PPE = 0, _BACH_RESP_PPE = 0, _MINORITY_RESP_PPE = 0,
                        _NUM_CHILD_RESP_PPE = 0;
    static inline float _ASC_SOCIAL_INT = 0, _AGE_40_SOCIAL_INT = 0, _BACH_SOCIAL_INT = 0,
                        _MINORITY_SOCIAL_INT = 0, _NUM_CHILD_SOCIAL_INT = 0;
    static inline float _ASC_SHARING_BEH = 0, _AGE_40_SHARING_BEH = 0, _BACH_SHARING_BEH = 0,
                        _MINORITY_SHARING_BEH = 0, _NUM_CHILD_SHARING_BEH = 0;
    static inline float _ASC_SOCIAL_NORMS = 0, _AGE_40_SOCIAL_NORMS = 0, _BACH_SOCIAL_NORMS = 0,
                        _MINORITY_SOCIAL_NORMS = 0, _NUM_CHILD_SOCIAL_NORMS = 0;
    static inline float _ASC_PRIVACY = 0, _AGE_40_PRIVACY = 0, _BACH_PRIVACY = 0, _MINORITY_PRIVACY = 0,
                        _NUM_CHILD_PRIVACY = 0;
    static inline float _TRAVEL_COST_INC_SOLO = 0, _TRAVEL_COST_SOLO = 0, _TRAVEL_TIME_MINUTE_SOLO = 0,
                        _WAIT_TIME_SOLO = 0, _AV_SOLO = 0, _UNSTAFFED_VEH_SOLO = 0,
                        _AV_TECH_SAFETY_AND_AV_SOLO = 0, _AV_TECH_SAFETY_AND_UNSTAFFED_SOLO = 0,
                        _FEMALE_AND_UNSTAFFED_SOLO = 0;
    static inline float _TRAVEL_TIME_MINUTE_POOLED = 0, _TRAVEL_COST_INC_POOLED = 0, _TRAVEL_COST_POOLED = 0,
                        _ASC_POOLED = 0, _WAIT_TIME_POOLED = 0, _AV_POOLED = 0, _UNSTAFFED_VEH_POOLED = 0,
                        _FEMALE_POOLED = 0, _TRIP_PUR_POOLED = 0, _LV_COVID_SEVERITY_POOLED = 0,
                        _LV_RIDEHAILING_RISK_POOLED = 0, _LV_RESP_PPE_POOLED = 0, _LV_SOCIAL_INTER_POOLED = 0,
                        _LV_SHARING_BEH_POOLED = 0, _LV_SOCIAL_NORMS_POOLED = 0, _LV_PRIVACY_POOLED = 0,
                        _AV_TECH_SAFETY_AND_AV_POOLED = 0, _AV_TECH_SAFETY_AND_UNSTAFFED_POOLED = 0,
                        _FEMALE_AND_UNSTAFFED_POOLED = 0;
    // Person-based model.
    static inline float _CU_INCOME = 0, _CU_GEN_FEMA = 0, _CU_AGE_25 = 0, _CU_AGE_35 = 0, _CU_AGE_45 = 0,
                        _CU_AGE_55 = 0, _CU_AGE_65 = 0, _CU_EDU_SC = 0, _CU_EDU_UNI = 0, _CU_EMPL_POO = 0,
                        _CU_EMPL_UW = 0, _CU_EMPL_RET = 0, _CU_LIV_RU = 0, _CU_LIV_SUB = 0, _CU_VPA_LESS = 0,
                        _CU_VPA_ONE = 0, _CU_CHILD_ONE = 0, _CU_CHILD_TWO = 0, _CU_TRANS_SO = 0,
                        _CU_TRANS_NV = 0, _CU_PUR_URG = 0, _CU_TOD_NIGH = 0, _CU_EXP_POOL = 0, _CU_EXP_NO = 0,
                        _CU_X_PASS_2 = 0, _CU_X_PASS_3 = 0, _CU_WALK_M = 0, _CU_SIZE_MED = 0,
                        _CU_TRIP_LEN_MED = 0, _CU_TRIP_LEN_LONG = 0, _CU_X_TIME_P_M = 0, _CU_COST_SAV_M = 0,
                        _CU_DEFAULT_POOLING_DISCOUNT = 0, _CU_PR_NOPRE_M = 0, _PRESCREENING_ON = 0,
                        _CU_GEN_PRESCRENN_INTERACTION = 0, _CU_URG_TTP_INTERACTION = 0, _CU_Constant_M = 0;

private:
    // Pooled when U > 0; no draw.
    template <class Request> bool willing_to_pool(Request& request)
    {
        const auto& person = *request._person;
        const auto& household = *person._Household();
        const auto& zone =
            *MasterType::network->zones_by_index.at(static_cast<std::size_t>(request._origin_zone));
        const std::int32_t age = person.properties.age;
        const float income = household.properties.income;
        const float worker = household.properties.number_of_workers >= 1 ? 1.0f : 0.0f;
        const float licence = age >= 18 ? 1.0f : 0.0f;
        const float income_band = income >= 75000.0f && income < 125000.0f ? 1.0f : 0.0f;
        const float education = person.properties.education > 20 ? 1.0f : 0.0f;
        const float square_miles = zone.area * square_miles_per_square_metre;
        const float density = zone.area == 0.0f ? 0.0f : zone.pop_persons / square_miles;
        const float employment = zone.area == 0.0f ? 0.0f : zone.employment_total / square_miles;
        const float utility = _B_WTP_CONSTANT + _B_WTP_TT_DIFF * detour_minutes(request, zone) +
                              _B_WTP_HH_WORKER_INDICATOR * worker + _B_WTP_AGE * age +
                              _B_WTP_LICENSE_INDICATOR * licence + _B_WTP_HH_INC_INDICATOR * income_band +
                              _B_WTP_EDUC_INDICATOR * education + _B_WTP_POPDENS * density +
                              _B_WTP_EMPLYDENS * employment;
        return utility > 0.0f;
    }

    double draw() { return _thread_engine().get_rand(); }

    // e^x / (1 + e^x) without overflow.
    static double logistic(double x)
    {
        return x >= 0.0 ? 1.0 / (1.0 + std::exp(-x)) : std::exp(x) / (1.0 + std::exp(x));
    }

    template <class Request> static bool usable(double utility, const Request& request)
    {
        if (std::isfinite(utility))
            return true;
        velmora::Velmora_Logging_Interface::warnStream()
            << "Pooling utility " << utility << " of request " << request._id
            << " is not a number (no household income or travel time?): solo ride";
        return false;
    }

    // Zero within relative 2^-23, or below the smallest normal float.
    static bool is_zero(float value)
    {
        return std::fabs(value) < std::numeric_limits<float>::min() ||
               std::fabs(value) <= std::numeric_limits<float>::epsilon() * std::fabs(value);
    }

    static float current_time() { return static_cast<float>(velmora::Current_Time_t().value()); }

    // The pooled ride's detour minutes: the origin zone's detour time, or under tnc_feedback the network's
    // table by origin zone, destination zone and hour. An empty table (nothing has filled it) gives the zone's
    // time, with one warning in the run.
    template <class Request, class Zone>
    static double detour_minutes(const Request& request, const Zone& zone)
    {
        const auto& table = MasterType::network->tnc_detour_minutes;
        if (!MasterType::scenario->tnc_feedback)
            return zone.tnc_pooling_extra_time / 60.0;
        if (table.empty())
        {
            if (!_empty_detour_table_warned.exchange(true))
                velmora::Velmora_Logging_Interface::warnStream()
                    << "tnc_feedback is set, but no pooled-ride detour table is filled: the \"" << _model_name
                    << "\" pooling model takes each origin zone's area-type detour time";
            return zone.tnc_pooling_extra_time / 60.0;
        }
        const auto hour = static_cast<std::size_t>(std::floor(current_time() / 3600.0f));
        return table.at(static_cast<std::size_t>(request._origin_zone))
            .at(static_cast<std::size_t>(request._destination_zone))
            .at(hour);
    }

    // The auto (SOV) time (s) and distance (miles) between the request's zones in the skims of now.
    template <class Request> static std::pair<float, float> auto_level_of_service(const Request& request)
    {
        const auto& network = *MasterType::network;
        const auto* origin = network.zones_by_index.at(static_cast<std::size_t>(request._origin_zone));
        const auto* destination =
            network.zones_by_index.at(static_cast<std::size_t>(request._destination_zone));
        const auto* table = network.skims->GetSkimTableForTime(current_time(), false);
        const auto* level =
            table->los(network.skims->Get_Zone_IDX(origin), network.skims->Get_Zone_IDX(destination));
        return {level->auto_los.auto_ttime, level->auto_los.auto_distance};
    }

    template <class Household> static std::int32_t children_in(const Household& household)
    {
        std::int32_t children = 0;
        for (const auto* member : household.members)
            children += member->properties.age < 18;
        return children;
    }

    // Whether the activity of the person's current trip has one of the types; `missing` when there is no
    // mover, movement plan or activity plan.
    template <class Person>
    static bool trip_activity_in(const Person& person, std::initializer_list<std::int32_t> types,
                                 bool missing)
    {
        if (person.mover == nullptr || person.mover->movement_plan == nullptr ||
            person.mover->movement_plan->activity_plan == nullptr)
            return missing;
        const std::int32_t type = person.mover->movement_plan->activity_plan->activity_type;
        for (const std::int32_t t : types)
            if (t == type)
                return true;
        return false;
    }

    std::vector<RNG_Components::Implementations::RandomEngine> _engines;
};
} // namespace Implementations
} // namespace TNC_Operator_Components
