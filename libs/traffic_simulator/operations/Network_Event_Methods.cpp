// The network events' reading, initialisation, switching and notification of the links.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "core/Logger.h"
#include "core/Runtime_Error.h"
#include "core/Velmora_Utils.h"
#include "core/World.h"
#include "io/Database.h"
#include "io/Network_Event-odb.h"
#include "traffic_simulator/Traffic_Agents.h"
#include "traffic_simulator/links/Link_Implementation.h"
#include "traffic_simulator/network/Activity_Location_Implementation.h"
#include "traffic_simulator/network/Network_Implementation.h"
#include "traffic_simulator/network/Zone_Implementation.h"
#include "traffic_simulator/operations/Network_Event_Implementation.h"
#include "traffic_simulator/reader/Network_DB_Reader_Implementation.h"

namespace Network_Event_Components
{
namespace Types
{
Weather_Type_Keys weather_type_from_string(const std::string& text)
{
    // Matching is exact and case-sensitive, so "Rain" or " rain" is rejected.
    static const std::map<std::string, Weather_Type_Keys> types{
        {"clear_dry_pavement", CLEAR_DRY_PAVEMENT}, {"clear_wet_pavement", CLEAR_WET_PAVEMENT}, {"rain", RAIN},
        {"snow", SNOW}, {"temperature", TEMPERATURE}, {"wind", WIND}, {"visibility", VISIBILITY}};
    const auto found = types.find(text);
    if (found == types.end()) throw std::invalid_argument("Unknown weather type: " + escape_for_message(text));
    return found->second;
}
} // namespace Types

namespace Implementations
{
namespace
{
using Log = velmora::Velmora_Logging_Interface;
using Network = Network_Components::Implementations::Network_Implementation;
constexpr const char* source_path = "libs/traffic_simulator/Operation_Methods";

// A malformed event ends the start-up through the runtime-error protocol, naming the event, where the value came
// from and the value.
[[noreturn]] void raise_bad_value(std::int32_t event, const std::string& source, const std::string& value,
                                  const std::string& reason)
{
    // The message reads, for example: Network event 7, variable "wind", value "abc": not a number.
    RAISE_ERROR(source_path, __LINE__,
                "Network event " << event << ", " << source << ", value \"" << escape_for_message(value)
                                 << "\": " << reason);
}

[[noreturn]] void raise_bad_value(const velmora::io::Event_Variable& variable, const std::string& reason)
{
    // Names the variable by its escaped key, so the message shows which of the event's variables
    // was wrong.
    raise_bad_value(variable.event, "variable \"" + escape_for_message(variable.key) + "\"", variable.value,
                    reason);
}

// A decimal 32-bit integer: leading white space skipped, read up to the first character that cannot continue it.
std::int32_t integer_of(const velmora::io::Event_Variable& variable)
{
    const char* text = variable.value.c_str();
    char* end = nullptr;
    // Cleared first so that an ERANGE left by an earlier call cannot flag this value.
    errno = 0;
    // Only a leading prefix is read: "12abc" gives 12, while "abc" leaves end at text. A value
    // such as "3000000000" fits in a long long but fails the 32-bit bounds.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) raise_bad_value(variable, "not an integer");
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) raise_bad_value(variable, "integer out of range");
    return static_cast<std::int32_t>(value);
}

// A single-precision number, read the same way.
float float_of(const velmora::io::Event_Variable& variable)
{
    const char* text = variable.value.c_str();
    char* end = nullptr;
    errno = 0;
    // strtof accepts "inf" and "nan"; the finiteness test below rejects both.
    const float value = std::strtof(text, &end);
    if (end == text) raise_bad_value(variable, "not a number");
    // Overflow such as "1e40" returns infinity with ERANGE. Underflow also sets ERANGE but returns
    // a tiny or zero value, which passes.
    if (errno == ERANGE && std::isinf(value)) raise_bad_value(variable, "number out of range");
    if (!std::isfinite(value)) raise_bad_value(variable, "not a finite number");
    return value;
}

// A number of the variable that must lie in its range, both ends included.
float float_in(const velmora::io::Event_Variable& variable, velmora::Value_Range range)
{
    const float value = float_of(variable);
    // range_problem returns an empty string for a value within the range and otherwise a
    // description, which becomes the error's reason.
    if (const std::string problem = velmora::range_problem(value, range); !problem.empty())
        raise_bad_value(variable, problem);
    return value;
}

// Lanes an event closes: no more than the widest of its links has (a road's most when it has none).
std::int32_t lanes_closed_of(const velmora::io::Event_Variable& variable, const std::vector<Link*>& links)
{
    // Links of 2 and 3 lanes allow 0 to 3 closed lanes, so "4" is rejected; an event without links
    // is capped by the supply's lane range instead.
    double most = links.empty() ? Network_Components::Implementations::Supply_Ranges::lanes.high : 0.0;
    for (const Link* link : links) most = std::max(most, double(link->num_lanes));
    const std::int32_t closed = integer_of(variable);
    if (const std::string problem = velmora::range_problem(closed, {0.0, most}); !problem.empty())
        raise_bad_value(variable, problem + ", the most lanes of the event's links");
    return closed;
}

// Plausible weather: inches of rain and snow, miles of visibility, miles per hour of wind, degrees Fahrenheit.
constexpr velmora::Value_Range precipitation_range{0.0, 100.0};
constexpr velmora::Value_Range snow_depth_range{0.0, 1000.0};
constexpr velmora::Value_Range visibility_range{0.0, 1000.0};
constexpr velmora::Value_Range wind_range{0.0, 500.0};
constexpr velmora::Value_Range temperature_range{-150.0, 150.0};
// A factor of the travel time or speed: no link stops or speeds up without end.
constexpr velmora::Value_Range slowdown_range{0.001, 1000.0};

Types::Weather_Type_Keys weather_type_of(const velmora::io::Event_Variable& variable)
{
    try
    {
        return Types::weather_type_from_string(variable.value);
    }
    catch (const std::invalid_argument& e)
    {
        // Turns the parser's std::invalid_argument into the same bad-value error, with the
        // parser's message as the reason.
        raise_bad_value(variable, e.what());
    }
}

// Equal as the engine's clock compares: relative difference below float epsilon, or both about zero.
bool same_time(float a, float b)
{
    const float difference = std::fabs(a - b);
    // For 100 and 100.00001 the difference is about 1e-5, which is below epsilon times 200 (about
    // 2.4e-5), so the two count as equal.
    return difference < 1.1920929e-7f * std::fabs(a + b) || difference < 1.1754944e-38f;
}

void answer(velmora::Event_Response& response, std::uint32_t iteration, std::uint32_t sub_iteration)
{
    // The revision keeps the iteration in the high 32 bits and the sub-iteration in the low 32:
    // iteration 5, sub-iteration 1 gives 5 << 32 | 1.
    response.set(velmora::Revision::from_value(std::uint64_t(iteration) << 32 | sub_iteration));
}
} // namespace

template <typename Kind>
void Base_Network_Event<Kind>::_Base_Initialize(Network& network, const velmora::io::Event_Instance& instance,
                                                const std::vector<std::int32_t>& link_ids)
{
    // An end of 0 or less is the end of the run.
    if (instance.end_time > 0 && instance.start_time > instance.end_time)
        raise_bad_value(instance.id, "Event_Instance.start_time", std::to_string(instance.start_time),
                        "after the event's end_time " + std::to_string(instance.end_time));
    // The check above runs on the database values before conversion; an end of 0 or less skips it.
    start_time = static_cast<float>(instance.start_time);
    end_time = static_cast<float>(instance.end_time);
    active = false;
    // An event that starts at the current clock time is moved one second later before it is
    // scheduled.
    if (same_time(start_time, float(velmora::Current_Time_t().value()))) start_time += 1;
    // An end taken from the run's end time is still scaled afterwards by an accident's duration
    // factor.
    if (end_time <= 0) end_time = float(velmora::End_Time_t().value());
    notes = instance.note;

    const auto by_zone_id = [](const Zone* a, const Zone* b) { return a->uuid < b->uuid; };
    // Ordered by zone uuid, so affected_zones ends up sorted by uuid with each zone once; two
    // zones sharing a uuid would collapse into one.
    std::set<Zone*, decltype(by_zone_id)> zones(by_zone_id);
    const auto affect = [&](Link* link) {
        affected_links.push_back(link);
        for (Activity_Location* location : link->activity_locations)
        {
            affected_locations.push_back(location);
            if (location->zone != nullptr) zones.insert(location->zone);
        }
    };
    // An event without Affected_Link rows affects no link.
    if (!link_ids.empty() && link_ids.front() == -1)
    {
        for (Link* link : network.links) affect(link);
    }
    else if (!link_ids.empty())
    {
        Log::info("INITIALIZE NETWORK EVENT:");
        for (const std::int32_t id : link_ids)
        {
            const auto* links = network.links_by_db_id.find(id);
            if (links == nullptr)
                raise_bad_value(instance.id, "Affected_Link.link", std::to_string(id),
                                "the network has no link with this id");
            // One database id can map to several network links, and every one of them is affected.
            for (Link* link : *links) affect(link);
        }
    }
    for (Zone* zone : zones)
    {
        affected_zones.push_back(zone);
        Log::infoStream() << "Affected zone: " << zone->uuid;
    }
    // The set removes repeats only for this lookup. Unaffected plus distinct affected locations
    // give the total, so the logged affected count can exceed the distinct count.
    const std::unordered_set<const Activity_Location*> affected(affected_locations.begin(), affected_locations.end());
    for (Activity_Location* location : network.activity_locations)
        if (affected.count(location) == 0) unaffected_locations.push_back(location);
    Log::infoStream() << "Total Locations: " << network.activity_locations.size()
                      << ", Affected Locations: " << affected_locations.size()
                      << ", Unaffected Locations: " << unaffected_locations.size();

    // An event whose end does not come after its start is still read and listed, but it never
    // switches on and never notifies anyone.
    if (end_time > start_time)
    {
        const velmora::Time_Step start = velmora::Time_To_Timestep(units::time::second_t(start_time));
        // A start beyond what the engine can schedule lies beyond the run: the event never switches on.
        if (start <= velmora::Time_Step(INT32_MAX))
            this->template Load_Event<Kind>(&Base_Network_Event<Kind>::Incident_Conditional, int(start), 0);
    }
}

template <typename Kind>
void Base_Network_Event<Kind>::Incident_Conditional(Kind* self, velmora::Event_Response& response)
{
    const velmora::Revision now = velmora::World::Instance()->current_revision();
    if (now._sub_iteration == 0)
    {
        self->active = true;
        // An end that falls before now (an accident's end scaled below its start) comes at the next iteration:
        // the engine's time never goes back.
        std::uint32_t end = velmora::Time_To_Timestep(units::time::second_t(self->end_time));
        // For example, an end at iteration 100 reached at iteration 120 becomes 121.
        if (end < now._iteration) end = now._iteration + 1;
        // Sub-iteration 1 sends the next call to the branch that switches the event off.
        answer(response, end, 1);
    }
    else
    {
        self->active = false;
        // Once off, the event is parked at the end of the run and does not switch on again.
        answer(response, velmora::World::Instance()->num_iterations(), 1);
    }
    // Runs after active has changed, so subscribers see the new state, both on and off.
    self->_Notify_Subscribers();
}

template <typename Kind>
void Base_Network_Event<Kind>::_Notify_Subscribers()
{
    // Only the link subscriber is looked up; without subscribe_links_to_network_events there is no
    // entry, and nothing is notified.
    const auto found = _callbacks_by_component_id.find(Traffic_Simulator::Link_Agent::component_id);
    if (found == _callbacks_by_component_id.end()) return;
    // The links and their agents lie apart on the heap: the lines a notification reads are asked for sixteen
    // links ahead, and the agent's schedule eight links ahead, once its link is loaded.
    const std::size_t n = affected_links.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // These prefetches are hints only; the order and the results of the notifications do not
        // depend on them.
        if (i + 16 < n) affected_links[i + 16]->_prefetch_notification_state();
        if (i + 8 < n && affected_links[i + 8]->agent != nullptr)
            Link_Components::Implementations::prefetch_lines(affected_links[i + 8]->agent, affected_links[i + 8]->agent + 1);
        found->second(affected_links[i], static_cast<Kind*>(this));
    }
}

// The template's members are defined in this file, so each of the four kinds is instantiated here.
template class Base_Network_Event<Weather_Network_Event>;
template class Base_Network_Event<Accident_Network_Event>;
template class Base_Network_Event<Congestion_Network_Event>;
template class Base_Network_Event<Lane_Closure_Network_Event>;

void Weather_Network_Event::_Initialize(Network& network, const velmora::io::Event_Instance& instance,
                                        const Variables& variables, const std::vector<std::int32_t>& link_ids)
{
    // Base initialisation comes first. Unknown keys are ignored, and a repeated key keeps its last
    // value.
    _Base_Initialize(network, instance, link_ids);
    for (const auto& variable : variables)
    {
        const std::string& key = variable.key;
        if (key == "type") weather_type = weather_type_of(variable);
        else if (key == "precipm") precipitation = float_in(variable, precipitation_range);
        else if (key == "snowdepthm") snow_depth = float_in(variable, snow_depth_range);
        else if (key == "vism") visibility = float_in(variable, visibility_range);
        else if (key == "county") county = variable.value;
        else if (key == "temperature") temperature = float_in(variable, temperature_range);
        else if (key == "wind") wind_speed = float_in(variable, wind_range);
    }
}

void Accident_Network_Event::_Initialize(Network& network, const velmora::io::Event_Instance& instance,
                                         const Variables& variables, const std::vector<std::int32_t>& link_ids,
                                         float duration_reduction)
{
    _Base_Initialize(network, instance, link_ids);
    // After the first scheduling: the factor moves the end the handler asks for, not whether the event runs.
    end_time *= duration_reduction;
    for (const auto& variable : variables)
    {
        const std::string& key = variable.key;
        if (key == "lanes") lanes = integer_of(variable);
        else if (key == "lanes_closed") lanes_closed = lanes_closed_of(variable, affected_links);
        else if (key == "severity") severity = integer_of(variable);
        else if (key == "accident_type") accident_type = variable.value;
        else if (key == "vehicles") vehicles = integer_of(variable);
        else if (key == "vehicle_type") vehicle_type = variable.value;
        else if (key == "injury") injury = variable.value;
    }
}

void Network_Event_Manager_Implementation::_Read_DB()
{
    Log::notice("Reading Network Events from Database");
    if (network == nullptr) RAISE_ERROR(source_path, __LINE__, "The network event manager has no network");
    auto db = velmora::io::open_sqlite_database(database_name);
    // All three tables are checked before any query, so a missing table stops the read before any
    // event is built.
    for (const char* table : {"Event_Instance", "Event_Variable", "Affected_Link"})
        if (velmora::io::table_file(db, table).empty())
            THROW_EXCEPTION("use_network_events is set, but neither "
                            << ::quoted(velmora::io::make_name(database_name, "Network_Event")) << " nor "
                            << ::quoted(velmora::io::make_name(database_name, "Supply")) << " holds the table "
                            << table);
    velmora::orm::session session;
    // Nothing is written: the transaction ends without a commit.
    velmora::orm::transaction transaction(*db);

    // Groups the rows by event id, keeping query order within each group; the link ids therefore
    // keep the read order that _Base_Initialize relies on.
    std::map<std::int32_t, Variables> variables_by_event;
    for (const auto& variable : velmora::io::query_table<void, velmora::io::Event_Variable>(
             db, "Event_Variable", velmora::orm::query<velmora::io::Event_Variable>()))
        variables_by_event[variable.event].push_back(variable);
    std::map<std::int32_t, std::vector<std::int32_t>> links_by_event;
    for (const auto& affected : velmora::io::query_table<void, velmora::io::Affected_Link>(
             db, "Affected_Link", velmora::orm::query<velmora::io::Affected_Link>()))
        links_by_event[affected.event].push_back(affected.link);

    const Variables no_variables;
    // An instance without Affected_Link rows gets this empty list and affects no link.
    const std::vector<std::int32_t> no_links;
    std::int64_t count = 0;
    for (const auto& instance : velmora::io::query_table<void, velmora::io::Event_Instance>(
             db, "Event_Instance", velmora::orm::query<velmora::io::Event_Instance>()))
    {
        ++count;
        const auto found_variables = variables_by_event.find(instance.id);
        const Variables& variables = found_variables != variables_by_event.end() ? found_variables->second : no_variables;
        const auto found_links = links_by_event.find(instance.id);
        const auto& link_ids = found_links != links_by_event.end() ? found_links->second : no_links;

        Event* event = nullptr;
        std::uint64_t kind = 0;
        // Kind names are compared exactly, including the space in "Lane Closure".
        if (instance.event == "Weather")
        {
            auto* weather = velmora::Allocate<Weather_Network_Event>();
            weather->_Initialize(*network, instance, variables, link_ids);
            event = weather;
            kind = Weather_Network_Event::component_id;
        }
        else if (instance.event == "Accident")
        {
            auto* accident = velmora::Allocate<Accident_Network_Event>();
            accident->_Initialize(*network, instance, variables, link_ids, accident_event_duration_reduction);
            event = accident;
            kind = Accident_Network_Event::component_id;
        }
        else if (instance.event == "Congestion")
        {
            auto* congestion = velmora::Allocate<Congestion_Network_Event>();
            // Congestion and lane-closure events have no _Initialize, so their variables are read
            // here, after the base initialisation that lanes_closed_of needs.
            congestion->_Base_Initialize(*network, instance, link_ids);
            for (const auto& variable : variables)
            {
                if (variable.key == "travel_time") congestion->travel_time = integer_of(variable);
                else if (variable.key == "slowdown_index")
                    congestion->slowdown_index = float_in(variable, slowdown_range);
            }
            event = congestion;
            kind = Congestion_Network_Event::component_id;
        }
        else if (instance.event == "Lane Closure")
        {
            auto* closure = velmora::Allocate<Lane_Closure_Network_Event>();
            closure->_Base_Initialize(*network, instance, link_ids);
            for (const auto& variable : variables)
                if (variable.key == "lanes_closed")
                    closure->lanes_closed = lanes_closed_of(variable, closure->affected_links);
            event = closure;
            kind = Lane_Closure_Network_Event::component_id;
        }
        else
        {
            raise_bad_value(instance.id, "Event_Instance.event", instance.event,
                            "not an event kind (Weather, Accident, Congestion, Lane Closure)");
        }
        // Each kind's list keeps the read order that _Get_Network_Events returns.
        _events_by_component_id[kind].push_back(event);
    }
    // The count covers every instance read, including events that never switch on.
    Log::noticeStream() << count << " events read from database.";
}

void register_network_event_components()
{
    velmora::Register_Component<Network_Event_Manager_Implementation>();
    velmora::Register_Component<Base_Network_Event<void>>();
    velmora::Register_Component<Weather_Network_Event>();
    velmora::Register_Component<Accident_Network_Event>();
    velmora::Register_Component<Congestion_Network_Event>();
    velmora::Register_Component<Lane_Closure_Network_Event>();
}

Network_Event_Manager_Implementation* create_network_event_manager(Network& network, const std::string& database_name,
                                                                  float accident_event_duration_reduction)
{
    auto* manager = velmora::Allocate<Network_Event_Manager_Implementation>();
    // The network takes ownership before the read, through its Operations_Deleter, which frees the
    // manager.
    network.network_event_manager.reset(manager);
    manager->network = &network;
    manager->database_name = database_name;
    manager->accident_event_duration_reduction = accident_event_duration_reduction;
    manager->_Read_DB();
    return manager;
}

void subscribe_links_to_network_events()
{
    using Link_Implementation = Link_Components::Implementations::Link_Implementation;
    const std::uint64_t link_class = Traffic_Simulator::Link_Agent::component_id;
    // Assignment by key, so repeated calls leave a single entry per kind; this must run before any
    // event switches on, or the links are not notified.
    Weather_Network_Event::_callbacks_by_component_id[link_class] = &Link_Implementation::Weather_Event_Notification;
    Accident_Network_Event::_callbacks_by_component_id[link_class] = &Link_Implementation::Accident_Event_Notification;
}
} // namespace Implementations
} // namespace Network_Event_Components

namespace Network_Components::Implementations
{
void Network_Implementation::Operations_Deleter::operator()(
    Network_Event_Components::Implementations::Network_Event_Manager_Implementation* manager) const
{
    // Pairs with the Allocate in create_network_event_manager.
    velmora::Free(manager);
}
} // namespace Network_Components::Implementations
