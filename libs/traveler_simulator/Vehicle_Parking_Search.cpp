// The parking search of a traveller's car near the end of its trip: a facility at a location along the link
// just entered, else, on the last link, the nearest street, meter or location facility; the car then drives
// to the facility it reserved.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "core/Logger.h"
#include "core/Simulation_Control.h"
#include "io/Demand-odb.h"
#include "traffic_simulator/Flow_Settings.h"
#include "traffic_vocabulary/Traffic_Simulator_Types.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/services/Parking_Implementation.h"
#include "traveler_simulator/Activity_Plan_Base.h"
#include "traveler_simulator/Movement_Plan_Implementation.h"
#include "traveler_simulator/Person_Base.h"
#include "traveler_simulator/Vehicle_Implementation.h"

namespace Vehicle_Components::Implementations
{
namespace
{
using Parking = Parking_Components::Implementations::Parking_Implementation;
using Parking_Type = Parking_Components::Types::PARKING_TYPE;
using Zone = Zone_Components::Implementations::Zone_Implementation;
using Traffic_Simulator::flow_settings;

constexpr std::int32_t area_type_without_parking_search = 98;
constexpr std::int32_t pickup_dropoff = 11;
constexpr std::int32_t ev_charging = 23;
constexpr float default_stay_hours = 6;

// The zone the trip ends in; null, with a warning, when the destination names a zone the network lacks.
// Worker threads share the zone map: it is only looked up.
const Zone* destination_zone(const Vehicle_Implementation& vehicle,
                             const Vehicle_Implementation::Movement_Plan& plan)
{
    if (plan.destination_location != nullptr)
    {
        if (plan.destination_location->zone == nullptr)
            velmora::Velmora_Logging_Interface::warnStream()
                << "Destination location " << plan.destination_location->uuid << " of vehicle "
                << vehicle.vehicle_id << " has no zone: no parking search";
        return plan.destination_location->zone;
    }
    const auto* link = plan.destination_link;
    const Zone* zone =
        link != nullptr && link->network != nullptr ? link->network->find_zone(link->zone) : nullptr;
    if (zone == nullptr)
    {
        auto warn = velmora::Velmora_Logging_Interface::warnStream();
        if (link == nullptr)
            warn << "Vehicle " << vehicle.vehicle_id << " has no destination: no parking search";
        else
            warn << "Destination link " << link->dbid << " (direction " << link->direction << ") of vehicle "
                 << vehicle.vehicle_id << " lies in zone " << link->zone
                 << ", which the network does not have: no parking search";
    }
    return zone;
}

// A failed search on the last link, as a parking row.
void record_failed_search(Vehicle_Implementation& vehicle, const Vehicle_Implementation::Movement_Plan& plan,
                          float now)
{
    auto record = std::make_shared<velmora::io::Parking_Records>();
    record->Parking_ID = -1;
    record->Location_ID = plan.destination_location != nullptr ? plan.destination_location->uuid : -1;
    record->Link_ID = plan.destination_link != nullptr ? plan.destination_link->uuid : -1;
    record->vehicle = vehicle.vehicle_record;
    record->person = vehicle.person->person_record;
    record->Time_In = record->Time_Out = static_cast<int>(now);
    record->Is_TNC_Vehicle = 0; // vehicles carry no ride-hailing flag yet
    record->Cost = 0;
    record->Choice_ID = vehicle.parking_choice_id;
    vehicle.parking_choice_id = -1;
    record->Escooter_Borrowed = false;
    Parking::_hand_on_record(std::move(record));
}
} // namespace

bool Vehicle_Implementation::_check_need_to_park()
{
    if (person == nullptr || person->mover == nullptr || movement_plan == nullptr)
        return false;
    Person_Components::Implementations::Person_Mover_Base& mover = *person->mover;
    if (mover.reserved_parking_facility != nullptr)
        return false;
    Movement_Plan& plan = *movement_plan;
    const Movement_Plan& trip = mover.movement_plan != nullptr ? *mover.movement_plan : plan;

    // The search begins on the last d units. Checked before the destination zone: the answer is the same, and
    // a destination without a zone warns only near the end of the trip, not on every link.
    const auto units = static_cast<std::int64_t>(trip.trajectory.size());
    const std::int64_t lead = mover.parking_search_lead;
    if (units > lead && trip.current_position < units - lead)
        return false;

    const Zone* zone = destination_zone(*this, trip);
    if (zone == nullptr || zone->area_type == area_type_without_parking_search)
        return false;
    if (const auto* activity = trip.activity_plan)
    {
        const auto* household = person->household;
        if (household != nullptr && activity->location != nullptr &&
            activity->location == household->Home_Location())
            return false;
        if (activity->activity_type == pickup_dropoff || activity->activity_type == ev_charging)
            return false;
    }

    const float now = static_cast<float>(velmora::Current_Time_t().value());
    const float stay =
        plan.activity_plan != nullptr ? plan.activity_plan->duration / 3600 : default_stay_hours;
    parking_choice_id = -1;
    Link* link = plan.current_link();
    if (link == nullptr)
        return false;

    Parking* reserved = nullptr;
    // Locations along the link: free facilities first, then paid ones other than garages.
    for (auto* location : link->activity_locations)
    {
        for (Parking* facility : location->free_parking_facilities)
            if (facility->_Reserve_Parking(this, now, stay))
            {
                reserved = facility;
                break;
            }
        if (reserved == nullptr)
            for (Parking* facility : location->paid_parking_facilities)
                if (facility->_type != Parking_Type::GARAGE && facility->_Reserve_Parking(this, now, stay))
                {
                    reserved = facility;
                    break;
                }
        if (reserved != nullptr)
        {
            plan.destination_location = location;
            plan.destination_link = reserved->_links.at(0);
            break;
        }
    }

    if (reserved == nullptr)
    {
        if (plan.current_position < static_cast<std::int64_t>(plan.trajectory.size()) - 1)
            return false;
        // Cruising on the last link: the nearest street, then meter, then location facilities within reach.
        const auto* network = link->network;
        const auto choices = static_cast<std::size_t>(std::max(flow_settings.n_choices_when_cruising, 0));
        for (const Parking_Type type : {Parking_Type::STREET, Parking_Type::METER, Parking_Type::LOCATION})
        {
            if (network == nullptr)
                break;
            std::vector<Parking*> facilities;
            std::vector<float> distances;
            network->find_nearest_parking(link, type, facilities, distances, choices,
                                          flow_settings.exact_parking_search);
            std::vector<std::size_t> order(facilities.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(),
                             [&distances](std::size_t a, std::size_t b)
                             { return distances[a] < distances[b]; });
            for (const std::size_t i : order)
            {
                if (distances[i] > flow_settings.cruising_parking_dist_threshold)
                    continue;
                if (facilities[i]->_Reserve_Parking(this, now, stay))
                {
                    reserved = facilities[i];
                    break;
                }
            }
            if (reserved != nullptr)
                break;
        }
        if (reserved == nullptr)
        {
            record_failed_search(*this, plan, now);
            return false;
        }
        plan.destination_link = reserved->_links.at(0);
        const auto& along = plan.destination_link->activity_locations;
        plan.destination_location = along.empty() ? nullptr : along.front();
    }

    _enroute_switching(Scenario_Components::Types::PARKING_SEARCH, {});
    plan.park_link = plan.destination_link;
    plan.unpark_link = reserved->_walk_link;
    mover.reserved_parking_facility = reserved;
    return true;
}
} // namespace Vehicle_Components::Implementations
