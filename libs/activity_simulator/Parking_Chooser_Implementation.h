#pragma once
// The person's parking chooser: before a car arrives at an activity, a nested logit over the first acceptable
// on-street facility and a nest of acceptable garages; the drawn facility is reserved and, when asked for,
// every alternative is recorded as a parking choice row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "activity_simulator/Parking_Choice_Option_Implementation.h"
#include "core/Logger.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Control.h"
#include "core/Simulation_Thread.h"
#include "io/Demand-odb.h"
#include "traveler_simulator/Demand_Implementation.h"

namespace Person_Components::Implementations
{
template <class MasterType> class Parking_Chooser_Implementation
{
public:
    using Person = typename MasterType::person_type;
    using Activity_Plan = typename MasterType::activity_plan_state_type;
    using Option = Parking_Choice_Option_Implementation<MasterType>;
    using Parking = Parking_Components::Implementations::Parking_Implementation;
    using Parking_Type = Parking_Components::Types::PARKING_TYPE;
    using Model = Choice_Model_Components::Implementations::NL_Model_Implementation<MasterType>;

    Person* _person = nullptr;
    std::vector<Option*> _choice_option_pool; // the options of the choice under way, freed at its end
    std::int32_t _dumped_choices = 0;

    // What a choice set holds besides its options.
    struct Choice_Set
    {
        bool garages_existed = false;  // a garage passed the distance and cost filters, full or not
        std::int32_t garage_count = 0; // garages in the nest
    };

    // The facility in which a space is now reserved for the plan's stay, or null (the car then parks on
    // arrival without a reservation).
    Parking* _Choose_Parking(Activity_Plan* plan)
    {
        Model model;
        const Choice_Set set = _Build_Choice_Set(plan, model);
        if (model._choice_options.empty())
        {
            _Free_Choice_Options();
            return nullptr;
        }
        model._Evaluate_Utilities();
        model._Evaluate_Probabilities();
        Option* chosen =
            model.template _Choose<Option>(static_cast<float>(_person->random_engine.get_rand()));
        if (chosen == nullptr)
        {
            velmora::Velmora_Logging_Interface::warnStream() << "No choices, defaulting to drive-up parking";
            _Free_Choice_Options();
            return nullptr;
        }
        Parking* facility = chosen->_parking;
        if (facility == nullptr)
            RAISE_ERROR(source_path, __LINE__, "Parking location cannot be nullptr for chosen parking");
        if (_person->vehicle == nullptr)
            RAISE_ERROR(source_path, __LINE__, "Person needs to have vehicle when going on an SOV trip");
        const bool reserved =
            facility->_Reserve_Parking(_person->vehicle, plan->start_time, plan->duration / 3600);
        if (MasterType::scenario->dump_parking_choices)
            _Dump_Choice_Set(chosen, reserved, set.garages_existed, set.garage_count);
        _Free_Choice_Options();
        return reserved ? facility : nullptr;
    }

    // Fills the model with the first acceptable on-street facility (street, then meter, then location
    // facilities, nearest first) and, after it, the nest of acceptable garages when it has any. The options,
    // the nest among them, stay in the pool until _Free_Choice_Options.
    Choice_Set _Build_Choice_Set(Activity_Plan* plan, Model& model)
    {
        using namespace Parking_Choice_Types;
        auto* location = plan->location;
        if (location == nullptr)
            RAISE_ERROR(source_path, __LINE__, "Activity is always at a location. Cannot be null.");
        const auto& scenario = *MasterType::scenario;
        const auto& speeds =
            Movement_Plan_Components::Implementations::Movement_Plan_Implementation::routing_parameters();
        const float threshold = scenario.garage_dist_threshold_miles; // metres
        const float arrival = plan->start_time - 300;
        const float hours = (1.4f * threshold / speeds.walkSpeed * 2 + plan->duration) / 3600;
        const auto n = static_cast<std::size_t>(std::max(scenario.n_garage_choices, 0));
        const auto* vehicle = _person->vehicle;

        std::vector<Parking*> facilities;
        std::vector<float> distances;
        for (const Parking_Type type : {Parking_Type::STREET, Parking_Type::METER, Parking_Type::LOCATION})
        {
            facilities.clear();
            distances.clear();
            MasterType::network->find_nearest_parking(location, type, facilities, distances, n, true);
            Option* on_street = nullptr;
            for (std::size_t i = 0; i < facilities.size() && on_street == nullptr; ++i)
            {
                const float cost = facilities[i]->_get_cost(vehicle, arrival, hours);
                if (cost < 1000 && occupancy(*facilities[i]) < 0.9f && distances[i] < threshold)
                    on_street = make_option(plan, ON_STREET, facilities[i], cost, distances[i]);
            }
            if (on_street != nullptr)
            {
                model._choice_options.push_back(on_street);
                break;
            }
        }
        const bool has_on_street = !model._choice_options.empty();

        Option* nest = make_option(plan, GARAGE_NEST, nullptr, 0, 0);
        nest->_nest_coefficient = Option::_lambda_G;
        facilities.clear();
        distances.clear();
        MasterType::network->find_nearest_parking(location, Parking_Type::GARAGE, facilities, distances, n,
                                                  true);
        Choice_Set set;
        for (std::size_t i = 0; i < facilities.size(); ++i)
        {
            Parking* garage = facilities[i];
            const float cost = garage->_get_cost(vehicle, arrival, hours);
            const bool reachable = (distances[i] <= threshold || garage->_num_escooters > 0) &&
                                   distances[i] <= threshold * speeds.bikeSpeed / speeds.walkSpeed;
            if (!reachable || cost > 1000)
                continue;
            set.garages_existed = true;
            if (occupancy(*garage) <= 0.9f)
                nest->_sub_choice_options.push_back(make_option(plan, GARAGE, garage, cost, distances[i]));
        }
        set.garage_count = static_cast<std::int32_t>(nest->_sub_choice_options.size());
        if (set.garage_count > 0)
        {
            if (!has_on_street)
                nest->_nest_coefficient = 1;
            model._choice_options.push_back(nest);
        }
        return set;
    }

    // Frees every option of the choice.
    void _Free_Choice_Options()
    {
        for (Option*& option : _choice_option_pool)
            velmora::Free(option);
        _choice_option_pool.clear();
    }

    // One parking choice row per alternative of the choice (the nest itself has none), in the order they were
    // made, into this thread's buffer of the run's recorder; the choice's id goes to the person's vehicle.
    void _Dump_Choice_Set(const Option* chosen, bool reserved, bool garages_existed,
                          std::int32_t garage_count)
    {
        using namespace Parking_Choice_Types;
        auto* vehicle = _person->vehicle;
        if (vehicle == nullptr)
            RAISE_ERROR(source_path, __LINE__,
                        "How can an SOV trip not have a vehicle when it is choosing between parking choices");
        const std::int32_t choice_id = MasterType::network->parking_choice_counter.fetch_add(1);
        vehicle->parking_choice_id = choice_id;
        ++_dumped_choices;

        auto* recorder = Demand_Components::Implementations::Demand_Implementation::recorder;
        if (recorder == nullptr || !MasterType::scenario->write_demand_to_database)
            return;
        auto& rows = recorder->parking_choice_records;
        const auto thread = static_cast<std::size_t>(velmora::__thread_id);
        const auto* household = _person->_Household();
        const auto& who = _person->properties;
        // Whether the person would ride an e-scooter between facility and activity, asked once per choice with
        // a copy of the person's stream: writing the rows leaves the person's own draws as they are.
        auto draws = _person->random_engine;
        const bool can_use_escooter = _person->_Mover()->_use_escooter_for_parking_access(draws);
        for (const Option* option : _choice_option_pool)
        {
            if (option->_choice_type == GARAGE_NEST)
                continue;
            const auto* activity = option->_activity;
            const auto* zone = option->_location != nullptr ? option->_location->zone : nullptr;
            velmora::io::Parking_Choice_Records row;
            row.choice_id = choice_id;
            row.person = _person->person_record;
            row.choice_event_time = static_cast<int>(velmora::Current_Time_t().value());
            row.is_depart_pk = in_peak(activity->movement_plan->departure_time);
            row.act_dur_hr = activity->duration / 3600;
            row.female = who.gender == 2;
            row.hhsize = household->properties.household_size;
            row.ln_hhinc = std::log(1 + household->properties.income);
            row.urgent = is_urgent(activity->activity_type);
            row.age_above_60 = who.age > 59;
            if (zone != nullptr)
            {
                row.ln_dest_empdens = log_density(static_cast<float>(zone->employment_total), zone->area);
                row.ln_dest_popdens = log_density(static_cast<float>(zone->pop_persons), zone->area);
            }
            row.destination = option->_location != nullptr ? option->_location->uuid : 0;
            row.type = option->_choice_type;
            const bool garage = option->_choice_type == GARAGE;
            row.distance_to_G = garage ? option->_distance * km_per_mile : 0;
            row.parking_fee = option->_choice_type == ON_STREET && option->_parking == nullptr
                                  ? Option::_unpriced_on_street_fee(row.act_dur_hr)
                                  : option->_cost;
            row.chosen = option == chosen;
            row.garage_id = garage ? option->_parking->_id : 0;
            row.reserved_or_not = garage && option == chosen && reserved;
            row.num_garage_choices = garage_count;
            row.garage_choices_existed = garages_existed;
            row.can_use_escooter = can_use_escooter;
            rows.append(thread, std::move(row));
        }
    }

private:
    static constexpr const char* source_path = Parking_Choice_Types::source_path;

    // Parked and reserved vehicles over capacity, read under the facility's lock; a facility without capacity
    // counts as full.
    static float occupancy(Parking& facility)
    {
        if (facility._capacity <= 0)
            return 1;
        velmora::ScopedLock lock(facility._lock);
        return static_cast<float>(facility._parked.size() + facility._reservations.size()) /
               static_cast<float>(facility._capacity);
    }

    Option* make_option(Activity_Plan* plan, std::int32_t type, Parking* facility, float cost, float metres)
    {
        Option* option = velmora::Allocate<Option>();
        option->_parking_chooser = this;
        option->_location = plan->location;
        option->_activity = plan;
        option->_parking = facility;
        option->_choice_type = type;
        option->_cost = cost;
        option->_distance = metres * 125 / 201168;
        _choice_option_pool.push_back(option);
        return option;
    }
};
} // namespace Person_Components::Implementations
