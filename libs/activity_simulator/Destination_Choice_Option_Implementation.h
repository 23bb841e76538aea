/*
 * Scoring one destination option starts in __Calculate_Utility_Specific, which picks a work,
 * school or purpose utility by activity type and adds the log of the sampling weight. All three
 * use deflected_travel_time, the generalised minutes the stop adds between the previous and next
 * locations. Work and purpose utilities also use zone_terms, the zone's income and race
 * differences, areas, jobs and accessibilities. Purpose coefficients are reached through pointer
 * sets built per call by purpose_of. School enrolments come from a static table that
 * _Initialize_Enrolments must fill before any school option is scored.
 */
#pragma once
// One candidate of a person's destination choice: a sampled zone with one activity location drawn inside it.
// Its utility is a size-and-impedance function of the activity's purpose: the detour time through the
// destination, the income and race similarity to the zone, a logarithmic size term over land-use areas and
// employment, and the zone's employment accessibility. School destinations use the zone's enrolments; work
// destinations relate the zone's land uses and employment to the person's industry.
//
// Coefficients are static members named term prefix + "_" + purpose (`_BTT_SERVICE`, `_BArRes_WORK`); their
// values come with the model, nothing here reads them from a file.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "activity_simulator/Value_Of_Travel_Time.h"
#include "core/Logger.h"
#include "repository/Choice_Model_Methods.h"
#include "routing/Routable_Network_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Person_Components::Implementations
{
// The terms of one non-work purpose, each a static coefficient.
#define VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(P)                                                               \
    static inline float _BTT_##P = 0, _C_DISTANCE_##P = 0, _BINCD_##P = 0, _BRACED_##P = 0, _GAMMA_##P = 0;       \
    static inline float _BArRes_##P = 0, _BArRec_##P = 0, _BArRet_##P = 0, _BArEnt_##P = 0, _BArIns_##P = 0,      \
                        _BArOff_##P = 0, _BArMix_##P = 0, _BArSch_##P = 0;                                        \
    static inline float _BEmRet_##P = 0, _BEmGov_##P = 0, _BEmMan_##P = 0, _BEmSer_##P = 0, _BEmInd_##P = 0,      \
                        _BEmOth_##P = 0;                                                                          \
    static inline float _THETAG_##P = 0, _THETAM_##P = 0, _THETAR_##P = 0, _THETAS_##P = 0, _THETAI_##P = 0,      \
                        _THETAO_##P = 0;

// Where the terms of a purpose are kept.
#define VELMORA_DESTINATION_PURPOSE_TERMS(P, DISTANCE)                                                            \
    Purpose_Terms                                                                                                 \
    {                                                                                                             \
        &_BTT_##P, &DISTANCE, &_BINCD_##P, &_BRACED_##P, &_GAMMA_##P,                                             \
            {&_BArRes_##P, &_BArRec_##P, &_BArRet_##P, &_BArEnt_##P, &_BArIns_##P, &_BArOff_##P, &_BArMix_##P,    \
             &_BArSch_##P},                                                                                       \
            {&_BEmRet_##P, &_BEmGov_##P, &_BEmMan_##P, &_BEmSer_##P, &_BEmInd_##P, &_BEmOth_##P},                 \
            {&_THETAR_##P, &_THETAG_##P, &_THETAM_##P, &_THETAS_##P, &_THETAI_##P, &_THETAO_##P},                 \
    }

// Holds non-owning pointers to the planner, activity and three locations; _destination is
// dereferenced for its zone, and the previous and next locations go to the skim and parking
// look-ups, so the caller sets all of them before asking for a utility.
template <class MasterType>
class PLOVAS_Destination_Choice_Option
    : public Choice_Model_Components::Implementations::Choice_Option_Base<
          MasterType, velmora::TypeList<PLOVAS_Destination_Choice_Option<MasterType>, velmora::NULLTYPE>>
{
public:
    using Planner = typename MasterType::person_planner_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using SCHOOL_TYPE = Person_Components::Types::SCHOOL_TYPE;
    using ACTIVITY_TYPES = Activity_Components::Types::ACTIVITY_TYPES;

    ~PLOVAS_Destination_Choice_Option() override = default;

    Planner* _planner = nullptr;
    // A null activity is scored as WORK_ACTIVITY.
    Activity_Plan* _activity = nullptr; // may be null
    Activity_Location* _previous_location = nullptr;
    Activity_Location* _destination = nullptr;
    Activity_Location* _next_location = nullptr;
    // _mode is the mode to the destination; _next_mode is the mode on to _next_location and also
    // of the direct previous-to-next trip.
    Mode _mode = Vehicle_Components::Types::SOV;
    Mode _next_mode = Vehicle_Components::Types::SOV;
    std::int32_t _activity_type = 0;
    // Its log is added to the utility: 1 adds 0, 4 adds about 1.39.
    float _sampling_weight = 1; // inverse sampling rate of the option's stratum
    // Equal start and end times make the parking estimate assume 8 hours for work and school and 1
    // hour otherwise.
    float _start_time = 0;      // seconds
    float _end_time = 0;        // seconds

    // Ten purposes, each with travel, distance, income, race, size, area, employment and
    // accessibility terms; purpose_of picks one set by activity type.
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(PICK)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(OTHER_WORK)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(CIVIC)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(OTHER)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(SOCIAL)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(EAT_OUT)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(LEISURE)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(SERVICE)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(MAJ_SHOP)
    VELMORA_DESTINATION_PURPOSE_COEFFICIENTS(MIN_SHOP)
    // Distance terms of the activity types that share the OTHER purpose.
    static inline float _C_DISTANCE_HEALTHCARE = 0, _C_DISTANCE_PERSONAL = 0, _C_DISTANCE_ERRANDS = 0;

    // Work has travel coefficients by mode class, a home-zone bonus, and one area coefficient
    // added for every land use related to the person's industry.
    static inline float _C_DISTANCE_WORK = 0, _BTTAUTO_WORK = 0, _BTTTRAN_WORK = 0, _BTTOTHER_WORK = 0,
                        _BHOME_WORK = 0;
    static inline float _BArRes_WORK = 0, _BArRec_WORK = 0, _BArRet_WORK = 0, _BArEnt_WORK = 0, _BArIns_WORK = 0,
                        _BArOff_WORK = 0, _BLuArea_Related_WORK = 0;
    static inline float _BEmRet_WORK = 0, _BEmGov_WORK = 0, _BEmMan_WORK = 0, _BEmSer_WORK = 0,
                        _BEmUnrelated_WORK = 0;
    static inline float _THETAG_WORK = 0, _THETAM_WORK = 0, _THETAR_WORK = 0, _THETAS_WORK = 0, _THETAI_WORK = 0,
                        _THETAO_WORK = 0, _THETA_UR_WORK = 0;

    // School coefficients in the PREK, K_8, 9_12, POSTSEC order that school_utility indexes by the
    // SCHOOL_TYPE value.
    static inline float _BTT_EDUCATION_PREK = 0, _BTT_EDUCATION_K_8 = 0, _BTT_EDUCATION_9_12 = 0,
                        _BTT_EDUCATION_POSTSEC = 0;
    static inline float _C_DISTANCE_EDUCATION_PREK = 0, _C_DISTANCE_EDUCATION_K_8 = 0,
                        _C_DISTANCE_EDUCATION_9_12 = 0, _C_DISTANCE_EDUCATION_POSTSEC = 0;

    // Enrolment by zone index and school type. Filled before the run and only read during it, from every
    // worker thread: look-ups never insert.
    static inline std::vector<std::map<SCHOOL_TYPE, double>> _enrolments_by_zone_and_schooltype;

    // Sums the "enrolments" location attribute over each zone's school locations of each type.
    template <class Network> static void _Initialize_Enrolments(const Network& network)
    {
        // at throws std::out_of_range for a missing attribute before the table is touched; a
        // school id past the attribute's end throws partway through filling.
        const std::vector<float>& enrolments = network.location_attributes.at("enrolments");
        // One empty map per zone, discarding earlier totals so a second call does not double them;
        // a zone's internal_id is its index here.
        _enrolments_by_zone_and_schooltype.assign(network.zones_by_index.size(), {});
        for (const Zone* zone : network.zones_by_index)
        {
            auto& by_type = _enrolments_by_zone_and_schooltype.at(static_cast<std::size_t>(zone->internal_id));
            // The outer index of school_locations is the school type; operator[] creates a type's
            // entry at 0 before its first addition.
            for (std::size_t type = 0; type < zone->school_locations.size(); ++type)
                for (const Activity_Location* school : zone->school_locations[type])
                    by_type[static_cast<SCHOOL_TYPE>(type)] +=
                        enrolments.at(static_cast<std::size_t>(school->internal_id));
        }
    }

    // The enrolment of the zone for the school type; an absent entry counts as 0.
    static double enrolment(std::int32_t zone_index, SCHOOL_TYPE type)
    {
        // at throws for a zone index outside the table, including when _Initialize_Enrolments has
        // not run.
        const auto& by_type = _enrolments_by_zone_and_schooltype.at(static_cast<std::size_t>(zone_index));
        const auto found = by_type.find(type);
        return found == by_type.end() ? 0.0 : found->second;
    }

    // The utility; with print, its terms are logged at DEBUG.
    float __Calculate_Utility_Specific(bool print)
    {
        using namespace Activity_Components::Types;
        const Zone& zone = *_destination->zone;
        const auto type = static_cast<ACTIVITY_TYPES>(_activity != nullptr ? _activity->activity_type
                                                                             : std::int32_t{WORK_ACTIVITY});
        // Work and school utilities use half of T; purpose utilities use it whole.
        const float T = deflected_travel_time(type);
        const Zone_Terms terms = zone_terms(zone);
        float V;
        if (type == WORK_ACTIVITY || type == PART_TIME_WORK_ACTIVITY)
            V = work_utility(zone, terms, T);
        else if (type == SCHOOL_ACTIVITY)
            V = school_utility(zone, T);
        else
            V = purpose_utility(purpose_of(type), terms, T);
        // A sampling weight of 0 gives log 0, minus infinity.
        const float utility = V + std::log(_sampling_weight);
        if (print)
            log_utility(utility, T, terms);
        return utility;
    }

private:
    // Employment categories: the order of the employment and accessibility terms.
    enum Category
    {
        RETAIL,
        GOVERNMENT,
        MANUFACTURING,
        SERVICES,
        INDUSTRIAL,
        OTHER_EMPLOYMENT,
        CATEGORIES
    };
    // Land uses: the order of the area terms.
    enum Land_Use
    {
        RESIDENTIAL,
        RECREATION, // the zone's other area
        RETAIL_AREA,
        ENTERTAINMENT,
        INSTITUTIONAL,
        OFFICE,
        MIXED_USE,
        SCHOOL_AREA,
        INDUSTRIAL_AREA,
        LAND_USES
    };
    // What a zone offers, in the units of the utility.
    struct Zone_Terms
    {
        float inc_diff, race_diff;
        std::array<float, LAND_USES> area;           // millions of square feet
        std::array<float, CATEGORIES> employment;    // thousands, in Category order
        std::array<float, CATEGORIES> accessibility; // thousands, in Category order
    };
    struct Purpose_Terms
    {
        const float* BTT;
        const float* C_DISTANCE;
        const float* BINCD;
        const float* BRACED;
        const float* GAMMA;
        // Pointers, so values assigned to the statics later are read; BAr stops at the school
        // area, one short of LAND_USES.
        std::array<const float*, SCHOOL_AREA + 1> BAr; // residential .. school
        std::array<const float*, CATEGORIES> BEm;   // in Category order
        std::array<const float*, CATEGORIES> THETA; // in Category order
    };
    // Generalised minutes out to the destination and on to the next location, less the direct trip, scaled by
    // the person's adjustment of travel time.
    float deflected_travel_time(Activity_Components::Types::ACTIVITY_TYPES type) const
    {
        using namespace Vehicle_Components::Types;
        using Activity_Components::Types::SCHOOL_ACTIVITY;
        using Activity_Components::Types::WORK_ACTIVITY;
        const auto& network = *MasterType::network;
        const auto& skims = *network.skims;
        const auto* person = _planner->person;
        // One value of time, for the outward mode, prices the cost of all three legs.
        const float vot = _planner->mode_chooser->_Value_of_Travel_Time(_mode, type);
        const Activity_Location* home = person->household->Home_Location();

        // Returning home with a drive-to or drive-from transit mode is looked up as
        // RIDE_AND_UNPARK.
        Mode back_mode = _next_mode;
        if (_next_location == home && (is_drive_to_transit(_next_mode) || is_drive_from_transit(_next_mode)))
            back_mode = RIDE_AND_UNPARK;
        const auto* A = skims.Get_Mode_LOS(_previous_location, _destination, _mode, _start_time, false);
        const auto* B = skims.Get_Mode_LOS(_destination, _next_location, back_mode, _end_time, false);

        const bool long_stay = type == WORK_ACTIVITY || type == SCHOOL_ACTIVITY;
        // Stay length in hours for the parking cost: 9 to 17 h gives 8; zero length gives 8 for
        // work and school and 1 otherwise.
        const float hours = _end_time == _start_time ? (long_stay ? 8.0f : 1.0f) : (_end_time - _start_time) / 3600;
        const float parking = network.get_expected_parking_cost(_destination, _start_time / 3600, hours, long_stay);

        // Cost becomes minutes through the value of time per hour: a cost of 3 with vot 18 adds 3
        // / 18 × 60 = 10 minutes; parking is charged on the outward leg only.
        float t_A = A->_travel_time(_mode) / 60 + (A->_cost(_mode) + parking) / vot * 60;
        const float t_B = B->_travel_time(back_mode) / 60 + B->_cost(back_mode) / vot * 60;
        // When the next location is the previous one, the direct trip counts 0 and T is the whole
        // round trip.
        float t_C = 0;
        if (_next_location != _previous_location)
        {
            const auto* C = skims.Get_Mode_LOS(_previous_location, _next_location, _next_mode, _start_time, false);
            t_C = C->_travel_time(_next_mode) / 60 + C->_cost(_next_mode) / vot * 60;
        }
        // Kiss-and-ride modes share the skims of their park-and-ride twins.
        if (is_walk_and_transit(_mode) || is_drive_to_transit(_mode))
        {
            const float penalty =
                Routing_Components::Implementations::Routable_Network_Implementation::_routing_model_parameters
                    .transferPenalty;
            // Each extra transfer doubles the penalty: two transfers add (4 − 1) × penalty / 60,
            // so a penalty of 300 adds 15.
            t_A += (std::pow(2.0f, A->_transfers(_mode)) - 1) * penalty / 60;
        }
        // The detour can be negative when going through the destination is shorter than the direct
        // trip; the adjustment then scales that negative value.
        return (t_A + t_B - t_C) * _Value_of_Travel_Time_Adjustment<MasterType>(*person, _mode, _start_time, _activity,
                                                                                 _previous_location, _destination);
    }

    static std::array<float, LAND_USES> areas_in_square_feet(const Zone& zone)
    {
        // About 10.764, so 1000 square metres become about 10764 square feet.
        constexpr float square_feet_per_square_metre = 1562500.0f / 145161.0f;
        // Must list areas in Land_Use order, which both area loops rely on.
        const float areas[LAND_USES] = {zone.residential_area,   zone.other_area,         zone.retail_area,
                                        zone.entertainment_area, zone.institutional_area, zone.office_area,
                                        zone.mixed_use_area,     zone.school_area,        zone.industrial_area};
        std::array<float, LAND_USES> square_feet;
        for (int k = 0; k < LAND_USES; ++k)
            square_feet[k] = areas[k] * square_feet_per_square_metre;
        return square_feet;
    }

    Zone_Terms zone_terms(const Zone& zone) const
    {
        const auto& properties = _planner->person->properties;
        Zone_Terms terms;
        // Example: zone average 60000 and person income 50000 give ln(10001), about 9.21; equal
        // incomes give 0.
        terms.inc_diff = std::log(std::fabs(zone.hh_inc_avg - properties.income) + 1);
        if (properties.race == 1)
            terms.race_diff = 1 - zone.percent_white;
        else if (properties.race == 2)
            terms.race_diff = 1 - zone.percent_black;
        else
            terms.race_diff = zone.percent_white + zone.percent_black;
        const auto square_feet = areas_in_square_feet(zone);
        for (int k = 0; k < LAND_USES; ++k)
            terms.area[k] = square_feet[k] / 1e6f;
        const std::int32_t jobs[CATEGORIES] = {zone.employment_retail,   zone.employment_government,
                                               zone.employment_manufacturing, zone.employment_services,
                                               zone.employment_industrial, zone.employment_other};
        for (int k = 0; k < CATEGORIES; ++k)
            terms.employment[k] = static_cast<float>(jobs[k]) / 1000;
        // The skims' measures come government, industrial, manufacturing, other, retail, services.
        const auto& measured = zone.accessibility.employment;
        const std::array<float, CATEGORIES> accessibility = {measured[4], measured[0], measured[2],
                                                             measured[5], measured[1], measured[3]};
        for (int k = 0; k < CATEGORIES; ++k)
            terms.accessibility[k] = accessibility[k] / 1000;
        return terms;
    }

    // The OTHER coefficients serve healthcare, personal business, errands and every unlisted type,
    // each with its own distance term; type 3 takes the OTHER_WORK set.
    static Purpose_Terms purpose_of(std::int32_t type)
    {
        using namespace Activity_Components::Types;
        switch (type)
        {
        case 3: // other work
            return VELMORA_DESTINATION_PURPOSE_TERMS(OTHER_WORK, _C_DISTANCE_OTHER_WORK);
        case MAJOR_SHOPPING_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(MAJ_SHOP, _C_DISTANCE_MAJ_SHOP);
        case OTHER_SHOPPING_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(MIN_SHOP, _C_DISTANCE_MIN_SHOP);
        case SERVICE_VEHICLE_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(SERVICE, _C_DISTANCE_SERVICE);
        case PICK_UP_OR_DROP_OFF_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(PICK, _C_DISTANCE_PICK);
        case EAT_OUT_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(EAT_OUT, _C_DISTANCE_EAT_OUT);
        case RELIGIOUS_OR_CIVIC_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(CIVIC, _C_DISTANCE_CIVIC);
        case LEISURE_ACTIVITY:
        case RECREATION_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(LEISURE, _C_DISTANCE_LEISURE);
        case SOCIAL_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(SOCIAL, _C_DISTANCE_SOCIAL);
        case HEALTHCARE_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(OTHER, _C_DISTANCE_HEALTHCARE);
        case PERSONAL_BUSINESS_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(OTHER, _C_DISTANCE_PERSONAL);
        case ERRANDS_ACTIVITY:
            return VELMORA_DESTINATION_PURPOSE_TERMS(OTHER, _C_DISTANCE_ERRANDS);
        default:
            return VELMORA_DESTINATION_PURPOSE_TERMS(OTHER, _C_DISTANCE_OTHER);
        }
    }

    static float purpose_utility(const Purpose_Terms& p, const Zone_Terms& z, float T)
    {
        // Starts at 1e-6 so a zone with no area or jobs gives log(1e-6), about −13.8, instead of
        // log 0; a negative size gives NaN, replaced below.
        float size = 1e-6f;
        // BAr has eight entries, residential to school, so industrial area never enters a
        // purpose's size.
        for (std::size_t k = 0; k < p.BAr.size(); ++k)
            size += z.area[k] * *p.BAr[k];
        for (std::size_t k = 0; k < CATEGORIES; ++k)
            size += z.employment[k] * *p.BEm[k];
        // Travel enters as the product BTT × T × C_DISTANCE; GAMMA scales the log of the size.
        float V = *p.BTT * T * *p.C_DISTANCE + *p.BINCD * z.inc_diff + *p.BRACED * z.race_diff +
                  *p.GAMMA * std::log(size);
        for (std::size_t k = 0; k < CATEGORIES; ++k)
            V += z.accessibility[k] * *p.THETA[k];
        // A NaN utility becomes −9999.9, so one zone's bad data yields a very low utility instead
        // of NaN.
        return std::isnan(V) ? -9999.9f : V;
    }

    float school_utility(const Zone& zone, float T) const
    {
        const SCHOOL_TYPE type =
            Person_Components::Types::schoolTypeFromGradeLevel(_planner->person->properties.school_grade_level);
        const double e = enrolment(zone.internal_id, type);
        // Zones with under one enrolment of the person's school type get −9999999, whose logit
        // weight exp(−9999999) is 0.
        if (e < 1)
            return -9999999.0f;
        const float* pairs[4][2] = {{&_BTT_EDUCATION_PREK, &_C_DISTANCE_EDUCATION_PREK},
                                    {&_BTT_EDUCATION_K_8, &_C_DISTANCE_EDUCATION_K_8},
                                    {&_BTT_EDUCATION_9_12, &_C_DISTANCE_EDUCATION_9_12},
                                    {&_BTT_EDUCATION_POSTSEC, &_C_DISTANCE_EDUCATION_POSTSEC}};
        // The SCHOOL_TYPE value must be 0 to 3, as it indexes the pair rows.
        const auto& pair = pairs[static_cast<int>(type)];
        // Example: 500 enrolments give ln 500 ≈ 6.21, plus half of T times both coefficients.
        const float V = static_cast<float>(std::log(e)) + 0.5f * T * *pair[0] * *pair[1];
        return std::isnan(V) ? -9999.9f : V;
    }

    // The industry groups of census industry codes, with the employment category each relates to and whether
    // industrial land relates to it too.
    struct Industry
    {
        std::int32_t group;
        Category related;
        bool industrial_land;
    };
    // Ranges are checked in ascending order of their last code, so a code takes the first range it
    // does not exceed: 4700 passes 4590 and stops at 5790, group 7 with RETAIL. Codes up to 0 give
    // group 2, and codes above 9920 give group 0.
    static Industry industry_of(std::int32_t code)
    {
        struct Range
        {
            std::int32_t last;
            Industry industry;
        };
        static constexpr Range ranges[] = {
            {0, {2, INDUSTRIAL, true}},         {290, {1, INDUSTRIAL, false}},
            {490, {2, INDUSTRIAL, true}},       {690, {3, INDUSTRIAL, true}},
            {770, {4, INDUSTRIAL, false}},      {3990, {5, MANUFACTURING, true}},
            {4590, {6, RETAIL, true}},          {5790, {7, RETAIL, false}},
            {6069, {8, SERVICES, false}},       {6390, {8, INDUSTRIAL, false}},
            {6780, {9, SERVICES, false}},       {6990, {10, SERVICES, false}},
            {7190, {11, SERVICES, false}},      {7790, {12, SERVICES, false}},
            {7859, {13, OTHER_EMPLOYMENT, false}}, {7890, {13, GOVERNMENT, false}},
            {8290, {14, OTHER_EMPLOYMENT, false}}, {8470, {15, OTHER_EMPLOYMENT, false}},
            {8659, {16, OTHER_EMPLOYMENT, false}}, {8690, {16, SERVICES, false}},
            {9290, {17, SERVICES, false}},      {9369, {18, OTHER_EMPLOYMENT, false}},
            {9590, {18, GOVERNMENT, false}},    {9870, {19, GOVERNMENT, false}},
            {9920, {20, OTHER_EMPLOYMENT, false}},
        };
        for (const Range& range : ranges)
            if (code <= range.last)
                return range.industry;
        return {0, OTHER_EMPLOYMENT, false};
    }

    // Whether the industry group relates to the land use.
    static bool relates(const Industry& industry, Land_Use use)
    {
        // Industrial land follows the industry's flag for every group; other land uses follow the
        // group, and unlisted groups relate to none.
        if (use == INDUSTRIAL_AREA)
            return industry.industrial_land;
        switch (industry.group)
        {
        case 7:
        case 17:
            return use == RETAIL_AREA || use == MIXED_USE;
        case 9:
        case 10:
        case 11:
        case 12:
        case 14:
            return use == INSTITUTIONAL || use == OFFICE || use == MIXED_USE;
        case 13:
            return use == SCHOOL_AREA;
        case 15:
        case 18:
            return use == INSTITUTIONAL;
        case 16:
            return use == ENTERTAINMENT;
        default:
            return false;
        }
    }

    float work_utility(const Zone& zone, const Zone_Terms& z, float T) const
    {
        using namespace Vehicle_Components::Types;
        // A zone with no jobs gets −9999999, so its logit weight is 0.
        if (zone.employment_total < 1)
            return -9999999.0f;
        const auto* person = _planner->person;
        const Industry industry = industry_of(person->properties.industry);
        // Half the detour times the distance coefficient, then times the travel coefficient of the
        // mode class: SOV, transit or any other.
        const float T_w = 0.5f * T * _C_DISTANCE_WORK;
        const float by_mode = _mode == SOV ? _BTTAUTO_WORK : is_transit(_mode) ? _BTTTRAN_WORK : _BTTOTHER_WORK;
        float V = by_mode * T_w;
        // Compares zone addresses, so the bonus needs this zone to be the same object as the home
        // location's zone.
        if (&zone == person->household->Home_Location()->zone)
            V += _BHOME_WORK;

        // INDUSTRIAL and OTHER_EMPLOYMENT have no related coefficient: when either is the
        // industry's category, its jobs add 0 and are left out of the unrelated sums as well.
        const float related_coefficient[CATEGORIES] = {_BEmRet_WORK, _BEmGov_WORK, _BEmMan_WORK,
                                                       _BEmSer_WORK, 0,            0};
        const float theta_coefficient[CATEGORIES] = {_THETAR_WORK, _THETAG_WORK, _THETAM_WORK,
                                                     _THETAS_WORK, _THETAI_WORK, _THETAO_WORK};
        float unrelated_employment = 0;
        float unrelated_accessibility = 0;
        // Each category adds its own accessibility term; the other categories' jobs, negatives
        // clamped to 0, and their accessibilities are pooled. Example: RETAIL related and other
        // jobs 1, 2, 0.5, 0, 3 thousand give unrelated employment 6.5.
        for (int k = 0; k < CATEGORIES; ++k)
        {
            V += z.accessibility[k] * theta_coefficient[k];
            if (k == industry.related)
                V += z.employment[k] * related_coefficient[k];
            else
            {
                unrelated_employment += std::max(z.employment[k], 0.0f);
                unrelated_accessibility += z.accessibility[k];
            }
        }
        V += _BEmUnrelated_WORK * unrelated_employment + _THETA_UR_WORK * unrelated_accessibility;

        // Mixed-use, school and industrial land have no coefficient of their own and count only
        // through the related-area coefficient.
        const float own_coefficient[LAND_USES] = {_BArRes_WORK, _BArRec_WORK, _BArRet_WORK, _BArEnt_WORK,
                                                  _BArIns_WORK, _BArOff_WORK, 0,            0,
                                                  0};
        // Work uses raw square feet with log(x + 1), not the millions in z.area, so an empty land
        // use adds ln 1 = 0.
        const auto square_feet = areas_in_square_feet(zone);
        for (int k = 0; k < LAND_USES; ++k)
        {
            // Example: group 7 relates to retail and mixed use, so retail adds ln(sqft + 1) ×
            // (_BArRet_WORK + _BLuArea_Related_WORK) and mixed use adds ln(sqft + 1) ×
            // _BLuArea_Related_WORK.
            const float related = relates(industry, static_cast<Land_Use>(k)) ? _BLuArea_Related_WORK : 0.0f;
            V += std::log(square_feet[k] + 1) * (own_coefficient[k] + related);
        }
        // A NaN work utility becomes −99999.9.
        return std::isnan(V) ? -99999.9f : V;
    }

    void log_utility(float utility, float T, const Zone_Terms& z) const
    {
        // Runs only with print set; it dereferences _previous_location, which the utility
        // otherwise passes only to the skim look-ups.
        const Zone* origin = _previous_location->zone;
        velmora::Velmora_Logging_Interface::debugStream()
            << "Utility for zone " << _destination->zone->uuid << " = " << utility << " from origin zone "
            << origin->uuid << ": " << ", ttime_deflected=" << T << ", mode =" << Vehicle_Components::Types::Get_Vehicle_Mode_String(_mode)
            << ", next_mode =" << Vehicle_Components::Types::Get_Vehicle_Mode_String(_next_mode) << ", inc_diff =" << z.inc_diff << ", race_diff =" << z.race_diff
            << ", area_res =" << z.area[RESIDENTIAL] << ", area_rec =" << z.area[RECREATION]
            << ", area_ret =" << z.area[RETAIL_AREA] << ", area_ent =" << z.area[ENTERTAINMENT]
            << ", area_ins =" << z.area[INSTITUTIONAL] << ", area_off =" << z.area[OFFICE]
            << ", area_mix =" << z.area[MIXED_USE] << ", area_sch =" << z.area[SCHOOL_AREA]
            << ", emp_oth =" << z.employment[OTHER_EMPLOYMENT] << ", emp_ind =" << z.employment[INDUSTRIAL]
            << ", emp_gov =" << z.employment[GOVERNMENT] << ", emp_srv =" << z.employment[SERVICES]
            << ", emp_man =" << z.employment[MANUFACTURING] << ", emp_ret =" << z.employment[RETAIL]
            << ",  thetag =" << z.accessibility[GOVERNMENT] << ", thetam =" << z.accessibility[MANUFACTURING]
            << ", thetar =" << z.accessibility[RETAIL] << ", thetas =" << z.accessibility[SERVICES]
            << ", thetai =" << z.accessibility[INDUSTRIAL] << ", thetao =" << z.accessibility[OTHER_EMPLOYMENT];
    }
};

#undef VELMORA_DESTINATION_PURPOSE_COEFFICIENTS
#undef VELMORA_DESTINATION_PURPOSE_TERMS
} // namespace Person_Components::Implementations
