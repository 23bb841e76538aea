#pragma once
// The person's destination chooser: where an activity takes place. From the person's schedule it works out the
// trip's origin, the place the person goes next and a time budget; the zones the skims reach within the budget
// (near and far) are split into four strata by distance and employment, each stratum is sampled into the choice
// set, and a logit model draws the destination (or, with `utility_based_choice`, the option with the largest
// utility plus the person's fixed random error of its zone wins).
//
// One chooser per person, used by the person's worker thread only. The chooser's own engine draws the default
// mode, the samples, the locations inside the zones and the logit draw; one engine per activity type, reset
// from its seeds, orders the person's zone subset, so the same person and activity type see the same zones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "activity_simulator/Activity_Simulator_Types.h"
#include "activity_simulator/Destination_Choice_Option_Implementation.h"
#include "core/Memory_Allocation.h"
#include "core/Random_Engine.h"
#include "core/Runtime_Error.h"
#include "repository/Choice_Model_Methods.h"
#include "tnc_operator/TNC_Operator_Chooser_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/skims/Network_Skimming_Implementation.h"
#include "traveler_vocabulary/Traveler_Simulator_Types.h"

namespace Person_Components::Implementations
{
template <class MasterType> class PLOVAS_Destination_Chooser_Implementation
{
public:
    using Planner = typename MasterType::person_planner_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Option = PLOVAS_Destination_Choice_Option<MasterType>;
    using Model = Choice_Model_Components::Implementations::MNL_Model_Implementation<MasterType>;
    using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
    using Zone = Zone_Components::Implementations::Zone_Implementation;
    using Mode = Vehicle_Components::Types::Vehicle_Type_Keys;
    using RandomEngine = RNG_Components::Implementations::RandomEngine;

    // The trip to the activity as the choice sees it. Times in minutes.
    struct Trip
    {
        Activity_Location* origin;
        Activity_Location* next;
        Mode mode;
        Mode next_mode;
        float start;
        float budget;
        float near_bound;
    };

    Planner* _planner = nullptr;
    Activity_Plan* _current_activity = nullptr;
    // One engine per activity type that is located; each keeps its seeds so that it can be reset.
    std::map<std::int32_t, RandomEngine> _rng_by_activity_type;
    RandomEngine _rng;
    // The only locations the choice under way may offer; null: any.
    const std::vector<Activity_Location*>* _candidates = nullptr;
    // With `utility_based_choice`: the person's uniform value of each zone, drawn once.
    std::unordered_map<std::int32_t, float> _zone_random_values;
    // The values of the current choice's options, in option order.
    std::vector<float> _option_random_values;

    static inline std::int32_t _choice_set_size = 0; // options over all strata
    static inline std::int32_t _num_strata = 4;

    // The chosen location, or null when no option results or the draw selects none. With `candidates`, only
    // those locations are offered.
    Activity_Location* Choose_Destination(Activity_Plan* plan,
                                          const std::vector<Activity_Location*>* candidates = nullptr)
    {
        if (_choice_set_size < _num_strata)
            Activity_Components::Types::require_choice_model(
                "Destination choice", {"_choice_set_size of at least one option per stratum (" +
                                       std::to_string(_num_strata) + "), not " + std::to_string(_choice_set_size)});
        _current_activity = plan;
        _candidates = candidates;
        _option_random_values.clear();
        const Trip trip = _Trip_To(*plan);
        Model model;
        std::vector<Option*> options;
        _Sample_Choice_Set(trip, model, options);

        float logsum = 0;
        Option* chosen = nullptr;
        if (MasterType::scenario->utility_based_choice)
        {
            logsum = model._Evaluate_Utilities();
            float best = -std::numeric_limits<float>::infinity();
            for (std::size_t j = 0; j < options.size(); ++j)
            {
                const float v = options[j]->_utility;
                if (std::isnan(v))
                    continue;
                const float score = v - std::log(-std::log(_option_random_values[j]));
                if (chosen == nullptr || score > best)
                {
                    chosen = options[j];
                    best = score;
                }
            }
        }
        else
        {
            logsum = model._Evaluate_Utilities();
            model._Evaluate_Probabilities();
            chosen = model.template _Choose<Option>(_rng.get_rand());
        }

        Activity_Location* destination = chosen != nullptr ? chosen->_destination : nullptr;
        if (destination != nullptr && MasterType::scenario->log_traveler_utility)
            _planner->person->properties._traveler_utility_log[destination->zone->internal_id] += logsum;
        for (Option*& option : options)
            velmora::Free(option);
        _candidates = nullptr;
        return destination;
    }

    // Origin, next location, modes and time budget of the trip to the plan's activity.
    Trip _Trip_To(const Activity_Plan& plan)
    {
        using namespace Vehicle_Components::Types;
        auto* person = _planner->person;
        auto* scheduler = person->scheduler;
        const auto& network = *MasterType::network;
        Activity_Location* home = person->household->Home_Location();

        const Mode default_mode = this->default_mode();
        Trip trip{home, home, plan._Mode_Is_Planned() ? plan.mode : default_mode, SOV, 540, 1440, 20};
        trip.next_mode = trip.mode;
        if (!plan._Start_Is_Planned())
        {
            if (trip.mode == BUS && without_transit(*home))
                trip.mode = trip.next_mode = BIKE;
            return trip;
        }

        trip.start = plan.start_time / 60;
        const auto* previous = scheduler->previous_activity_plan(&plan);
        const auto* next = scheduler->next_activity_plan(&plan, true);
        float previous_end = 0;
        if (previous != nullptr)
        {
            if (previous->_Location_Is_Planned() && previous->location != nullptr)
                trip.origin = previous->location;
            previous_end = previous->end_time() / 60;
        }
        if (trip.mode == BUS && without_transit(*trip.origin))
            trip.mode = BIKE;

        if (next == nullptr)
        {
            trip.next_mode = scheduler->_Get_Leave_Home_Mode_For_Current_Activity(&plan, trip.mode);
            if (trip.next_mode != SOV)
                trip.mode = BUS;
            return trip;
        }
        float next_start = next->start_time / 60;
        if (next->_Location_Is_Planned())
        {
            if (next->location != nullptr)
                trip.next = next->location;
            // A car or a park-and-ride car left at home has to be fetched first.
            if (next->_Mode_Is_Planned() && (is_drive_to_transit(next->mode) || (next->mode == SOV && trip.mode != SOV)))
            {
                const float h = network.Get_TTime(home, trip.next, next->mode, 60 * next_start, false, false) / 60;
                if (h < 1440)
                    next_start -= h + std::max(MasterType::scenario->min_return_home_activity_duration, 60 * h) / 60;
                next_start = std::max(previous_end, next_start);
            }
        }
        trip.next_mode = next->_Mode_Is_Planned() ? next->mode : trip.mode;
        if (previous != nullptr)
        {
            const float direct = network.Get_TTime(trip.origin, trip.next, trip.mode, 60 * trip.start, false, false);
            trip.budget = std::max((300 + direct) / 60, next_start - previous_end - plan.duration / 60);
            trip.near_bound = trip.budget <= 60 ? trip.budget / 3 : 20;
        }
        return trip;
    }

    // The zones reached within the trip's budget, stratified and sampled into options of the model and of
    // `options`.
    void _Sample_Choice_Set(const Trip& trip, Model& model, std::vector<Option*>& options)
    {
        using namespace Vehicle_Components::Types;
        const auto& network = *MasterType::network;
        const auto& scenario = *MasterType::scenario;
        if (network.skims == nullptr)
            THROW_EXCEPTION("Destination choice needs the skims");
        const auto& skims = *network.skims;
        const auto* table = skims.GetSkimTableForTime(60 * trip.start, false);
        Zone* origin_zone = trip.origin->zone;
        const auto origin_index = static_cast<int>(skims.Get_Zone_IDX(origin_zone));
        std::vector<Zone*> near;
        std::vector<Zone*> far;
        table->Get_Locations_Within_Range(near, origin_index, 0, trip.near_bound, trip.mode, true);
        table->Get_Locations_Within_Range(far, origin_index, trip.near_bound, std::min(trip.budget, 120.0f),
                                          trip.mode, false);

        const std::set<std::int32_t> zone_set = Get_Person_Specific_Zone_Set();
        if (scenario.zone_sample_fraction < 1)
            for (auto* list : {&near, &far})
                list->erase(std::remove_if(list->begin(), list->end(),
                                           [&](const Zone* zone) { return zone_set.count(zone->internal_id) == 0; }),
                            list->end());

        const bool served_only =
            _current_activity->_Mode_Is_Planned() && _current_activity->mode == TAXI && scenario.use_tnc_system;
        std::vector<std::vector<Zone*>> strata(static_cast<std::size_t>(_num_strata));
        const auto place = [&](Zone* zone, bool is_far) {
            if (!is_far && zone->employment_total == 0)
                return;
            if (served_only && !served(origin_zone, zone))
                return;
            strata.at((is_far ? 2 : 0) + (zone->employment_total > 1000 ? 0 : 1)).push_back(zone);
        };
        for (Zone* zone : near)
            place(zone, false);
        for (Zone* zone : far)
            place(zone, true);

        const std::int32_t type = _current_activity->activity_type;
        const std::int32_t k = _choice_set_size / _num_strata;
        bool origin_taken = false;
        const auto add = [&](Zone* zone, float weight) {
            origin_taken = origin_taken || zone == origin_zone;
            Create_New_Choice_Option(options, model, zone, type, trip.origin, weight, trip.next, trip.mode,
                                     trip.next_mode);
        };
        for (const auto& stratum : strata)
        {
            const auto n = static_cast<std::int32_t>(stratum.size());
            if (k < n)
            {
                const float weight = static_cast<float>(n) / static_cast<float>(k);
                for (std::int32_t draw = 0; draw < k; ++draw)
                    add(stratum[static_cast<std::size_t>(_rng.get_rand() * n)], weight);
            }
            else
                for (Zone* zone : stratum)
                    add(zone, 1);
        }
        if (!origin_taken && !origin_zone->activity_locations.empty())
        {
            if (scenario.utility_based_choice)
                zone_random_value(origin_zone->internal_id);
            add(origin_zone, 1);
        }
    }

    // The indexes of the zones with activity locations, in the network's zone-map order; below a
    // `zone_sample_fraction` of 1, the person's share of them in the order the activity type's engine,
    // reset to its seeds, shuffles them.
    std::set<std::int32_t> Get_Person_Specific_Zone_Set()
    {
        const auto& network = *MasterType::network;
        const auto& scenario = *MasterType::scenario;
        std::vector<std::int32_t> indexes;
        network.zones.for_each([&indexes](std::int32_t, Zone* zone) {
            if (!zone->activity_locations.empty())
                indexes.push_back(zone->internal_id);
        });
        const float fraction = scenario.zone_sample_fraction;
        if (fraction < 1)
        {
            RandomEngine& engine = _rng_by_activity_type.at(_current_activity->activity_type);
            engine.seed(engine.seed_a(), engine.seed_b(), engine.seed_c());
            std::shuffle(indexes.begin(), indexes.end(), engine);
        }
        const float share = fraction * static_cast<float>(network.zones_by_index.size());
        const auto count = share > 1 ? static_cast<std::size_t>(std::floor(share)) : std::size_t{1};
        const std::set<std::int32_t> zone_set(indexes.begin(),
                                              indexes.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(count, indexes.size())));
        if (scenario.utility_based_choice)
            for (const std::int32_t index : zone_set)
                zone_random_value(index);
        return zone_set;
    }

    // An option for a location drawn in the zone, unless the zone has none to offer.
    void Create_New_Choice_Option(std::vector<Option*>& options, Model& model, Zone* zone, std::int32_t type,
                                  Activity_Location* previous, float weight, Activity_Location* next, Mode mode,
                                  Mode next_mode)
    {
        using namespace Activity_Components::Types;
        const bool work = type == WORK_ACTIVITY || type == PART_TIME_WORK_ACTIVITY;
        if (work && zone->workers >= 1.33f * static_cast<float>(zone->employment_total))
            return;
        std::vector<std::int32_t> excluded;
        for (const Activity_Location* neighbour : {previous, next})
            if (!neighbour->origin_links.empty())
                excluded.push_back(neighbour->origin_links.front()->uuid);

        // The zone's places of a kind, kept to the candidates when the choice has them.
        std::vector<Activity_Location*> offered;
        const auto offer = [&](const std::vector<Activity_Location*>& places) -> const std::vector<Activity_Location*>& {
            if (_candidates == nullptr)
                return places;
            for (Activity_Location* place : places)
                if (std::find(_candidates->begin(), _candidates->end(), place) != _candidates->end())
                    offered.push_back(place);
            return offered;
        };
        Activity_Location* destination = nullptr;
        float start = 1020;
        float end = 1020;
        if (work)
        {
            destination = Zone_Components::Implementations::getNextLocation(offer(zone->work_locations), &excluded,
                                                                           _rng.get_rand());
            start = 540;
        }
        else if (type == SCHOOL_ACTIVITY)
        {
            const auto school = Person_Components::Types::schoolTypeFromGradeLevel(
                _planner->person->properties.school_grade_level);
            // A zone without schools of the person's type offers none.
            const auto& schools = zone->_School_Locations(school);
            if (!schools.empty())
            {
                RandomEngine engine = _rng;
                std::discrete_distribution<int> pick(zone->_School_Location_Weights(school));
                destination = schools.at(static_cast<std::size_t>(pick(engine)));
            }
            start = 480;
            end = 900;
        }
        else
            destination = Zone_Components::Implementations::getNextLocation(offer(zone->activity_locations),
                                                                           &excluded, _rng.get_rand());
        if (destination == nullptr ||
            (_candidates != nullptr &&
             std::find(_candidates->begin(), _candidates->end(), destination) == _candidates->end()))
            return;
        start *= 60;
        end *= 60;
        if (_current_activity->_Start_Is_Planned())
        {
            start = _current_activity->start_time;
            end = start + _current_activity->duration;
        }

        Option* option = velmora::Allocate<Option>();
        option->_planner = _planner;
        option->_activity = _current_activity;
        option->_previous_location = previous;
        option->_destination = destination;
        option->_next_location = next;
        option->_mode = mode;
        option->_next_mode = next_mode;
        option->_activity_type = type;
        option->_sampling_weight = weight;
        option->_start_time = start;
        option->_end_time = end;
        model._choice_options.push_back(option);
        options.push_back(option);
        if (MasterType::scenario->utility_based_choice)
            _option_random_values.push_back(zone_random_value(zone->internal_id));
    }

private:
    // BUS unless the household has a car for the person: SOV, or with fewer cars than members over 16, SOV
    // with the share of cars per such member.
    Mode default_mode()
    {
        using namespace Vehicle_Components::Types;
        const auto* person = _planner->person;
        const auto& household = *person->_Household();
        const std::int32_t vehicles = household.properties.number_of_vehicles;
        if (vehicles < 1 || person->properties.no_vehicle_access)
            return BUS;
        const auto adults = std::count_if(household.members.begin(), household.members.end(),
                                          [](const auto* member) { return member->properties.age > 16; });
        if (vehicles < adults && _rng.get_rand() > static_cast<double>(vehicles) / static_cast<double>(adults))
            return BUS;
        return SOV;
    }

    // Transit that takes more than a day in the morning peak.
    static bool without_transit(const Activity_Location& location)
    {
        using Accessibility = Zone_Components::Types::Zone_Accessibility;
        return location.zone->accessibility.transit[Accessibility::TRANSIT][Accessibility::AM_PEAK].ivtt > 86400;
    }

    static bool served(const Zone* origin, const Zone* destination)
    {
        using Chooser = TNC_Operator_Components::Implementations::TNC_Operator_Lookup;
        std::vector<typename MasterType::tnc_operator_type*> operators;
        return Chooser::_get_operators_in_service_area(*MasterType::scenario, *MasterType::network, origin,
                                                       destination, TNC_Operator_Components::Types::person,
                                                       operators);
    }

    // The person's stored value of the zone, drawn from the current activity type's engine the first time.
    float zone_random_value(std::int32_t zone_index)
    {
        const auto found = _zone_random_values.find(zone_index);
        if (found != _zone_random_values.end())
            return found->second;
        const auto value = static_cast<float>(_rng_by_activity_type.at(_current_activity->activity_type).get_rand());
        _zone_random_values.emplace(zone_index, value);
        return value;
    }
};
} // namespace Person_Components::Implementations
