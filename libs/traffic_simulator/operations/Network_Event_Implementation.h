#pragma once
// Network events: weather, accidents, congestion and lane closures read from the Network_Event tables. Each
// event is an agent that switches itself on at its start and off at its end and tells the links it affects;
// the manager reads them all at start-up and answers which are on.
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/Memory_Allocation.h"
#include "traffic_simulator/Traffic_Simulator_Forward.h"

namespace velmora::io
{
class Event_Instance;
class Event_Variable;
} // namespace velmora::io

namespace Network_Components::Implementations
{
class Network_Implementation;
}

namespace Network_Event_Components
{
namespace Types
{
enum Weather_Type_Keys : std::int32_t
{
    CLEAR_DRY_PAVEMENT = 0,
    CLEAR_WET_PAVEMENT = 1,
    RAIN = 2,
    SNOW = 3,
    TEMPERATURE = 4,
    WIND = 5,
    VISIBILITY = 6
};

// The type of an exact text "clear_dry_pavement" ... "visibility"; any other text raises std::invalid_argument
// "Unknown weather type: " and the text.
Weather_Type_Keys weather_type_from_string(const std::string& text);
} // namespace Types

namespace Implementations
{
using Link = Link_Components::Implementations::Link_Implementation;
using Activity_Location = Activity_Location_Components::Implementations::Activity_Location_Implementation;
using Zone = Zone_Components::Implementations::Zone_Implementation;

template <typename Kind = void>
class Base_Network_Event;

// The statics a registered agent type carries (its id, manager and the block the thread allocates from).
#define VELMORA_NETWORK_EVENT_COMPONENT(T)                                                                          \
    using Component_Type = T;                                                                                       \
    using Manager_Type = velmora::Execution_Component_Manager<T>;                                                   \
    static inline std::uint64_t component_id = 0;                                                                   \
    static inline Manager_Type* component_manager = nullptr;                                                        \
    static inline thread_local velmora::Execution_Block* next_object_mem_block = nullptr

// The base without kind: what every event carries. Lists of events of several kinds point to it; no event is
// made of it.
template <>
class Base_Network_Event<void> : public velmora::Execution_Object
{
public:
    VELMORA_NETWORK_EVENT_COMPONENT(Base_Network_Event<void>);
    ~Base_Network_Event() override = default;

    std::vector<Link*> affected_links;                // in the order found
    std::vector<Activity_Location*> affected_locations; // link by link; a location on two links twice
    std::vector<Activity_Location*> unaffected_locations;
    std::vector<Zone*> affected_zones; // each once
    float start_time = 0;              // seconds of simulated time
    float end_time = 0;
    bool active = false;
    std::string notes;

protected:
    Base_Network_Event(std::uint64_t id, velmora::Execution_Block* block) : velmora::Execution_Object(id, block) {}
};

// The base of one kind: its handler, its subscribers and the notification of them.
template <typename Kind>
class Base_Network_Event : public Base_Network_Event<void>
{
public:
    // A subscriber's notification: (the subscriber, the event).
    using Callback = void (*)(void*, Kind*);
    // Subscriber component id -> notification; filled by the start-up before the main loop, read afterwards.
    static inline std::unordered_map<std::uint64_t, Callback> _callbacks_by_component_id{1};

    // Times, affected links, locations and zones from the instance; schedules the switch-on when the event
    // ends after it starts. The link ids are the event's Affected_Link rows in read order.
    void _Base_Initialize(Network_Components::Implementations::Network_Implementation& network,
                          const velmora::io::Event_Instance& instance, const std::vector<std::int32_t>& link_ids);
    // On at sub-iteration 0 (asks for the end), off at sub-iteration 1; notifies the subscribers each time.
    static void Incident_Conditional(Kind* self, velmora::Event_Response& response);
    // Calls the links' notification for every affected link, when links subscribe to this kind.
    void _Notify_Subscribers();

protected:
    Base_Network_Event(std::uint64_t id, velmora::Execution_Block* block) : Base_Network_Event<void>(id, block) {}
};

using Variables = std::vector<velmora::io::Event_Variable>;

class Weather_Network_Event : public Base_Network_Event<Weather_Network_Event>
{
public:
    VELMORA_NETWORK_EVENT_COMPONENT(Weather_Network_Event);
    Weather_Network_Event() : Base_Network_Event(component_id, next_object_mem_block) {}

    void _Initialize(Network_Components::Implementations::Network_Implementation& network,
                     const velmora::io::Event_Instance& instance, const Variables& variables,
                     const std::vector<std::int32_t>& link_ids);

    Types::Weather_Type_Keys weather_type = Types::CLEAR_DRY_PAVEMENT;
    float precipitation = 0; // "precipm"
    float snow_depth = 0;    // "snowdepthm"
    float visibility = 0;    // "vism"
    std::string county;
    float temperature = 0;
    float wind_speed = 0; // "wind"
};

class Accident_Network_Event : public Base_Network_Event<Accident_Network_Event>
{
public:
    VELMORA_NETWORK_EVENT_COMPONENT(Accident_Network_Event);
    Accident_Network_Event() : Base_Network_Event(component_id, next_object_mem_block) {}

    // Base initialisation, then the end time scaled by the given factor (after the first scheduling), then the
    // variables.
    void _Initialize(Network_Components::Implementations::Network_Implementation& network,
                     const velmora::io::Event_Instance& instance, const Variables& variables,
                     const std::vector<std::int32_t>& link_ids, float duration_reduction);

    std::int32_t lanes = 0;
    std::int32_t lanes_closed = 0;
    std::int32_t severity = 0;
    std::string accident_type;
    std::int32_t vehicles = 0;
    std::string vehicle_type;
    std::string injury;
};

class Congestion_Network_Event : public Base_Network_Event<Congestion_Network_Event>
{
public:
    VELMORA_NETWORK_EVENT_COMPONENT(Congestion_Network_Event);
    Congestion_Network_Event() : Base_Network_Event(component_id, next_object_mem_block) {}

    std::int32_t travel_time = 0;
    float slowdown_index = 0;
};

class Lane_Closure_Network_Event : public Base_Network_Event<Lane_Closure_Network_Event>
{
public:
    VELMORA_NETWORK_EVENT_COMPONENT(Lane_Closure_Network_Event);
    Lane_Closure_Network_Event() : Base_Network_Event(component_id, next_object_mem_block) {}

    std::int32_t lanes_closed = 0;
};

#undef VELMORA_NETWORK_EVENT_COMPONENT

// Reads every event once at start-up and lists them, kind by kind, for the whole run. It owns the lists, not
// the events (agents in their kinds' blocks).
class Network_Event_Manager_Implementation
    : public velmora::Velmora_Component<velmora::NULLTYPE,
                                        velmora::TypeList<Network_Event_Manager_Implementation, velmora::NULLTYPE>,
                                        velmora::Data_Object>
{
public:
    using Event = Base_Network_Event<void>;

    ~Network_Event_Manager_Implementation() override = default;

    // Reads "Event_Variable", "Affected_Link" and "Event_Instance" of the database set named database_name and
    // builds the events. A malformed event stops the reading with a runtime error naming the event, where the
    // value comes from and the value: a kind other than the four, a variable value that is not a finite number
    // of its type, an affected link the network lacks, a start after the end.
    void _Read_DB();

    // Appends the events that are on: of every kind for Event, else of the one kind, in read order. The vector
    // is not cleared.
    template <typename T>
    void _Get_Network_Events(std::vector<T*>& events) const
    {
        if constexpr (std::is_same_v<T, Event>)
        {
            for (const auto& [id, list] : _events_by_component_id)
                for (Event* event : list)
                    if (event->active) events.push_back(event);
        }
        else
        {
            const auto found = _events_by_component_id.find(T::component_id);
            if (found == _events_by_component_id.end()) return;
            for (Event* event : found->second)
                if (event->active) events.push_back(static_cast<T*>(event));
        }
    }

    std::unordered_map<std::uint64_t, std::list<Event*>> _events_by_component_id{1};

    // Set by the start-up before _Read_DB: the network whose links the events affect, the prefix of the
    // database files and the factor of every accident's end time.
    Network_Components::Implementations::Network_Implementation* network = nullptr;
    std::string database_name;
    float accident_event_duration_reduction = 1.0f;
};

// Registers the manager and the event types with the engine (manager, base without kind, weather, accident,
// congestion, lane closure); before the world is initialised. Repeated calls do nothing.
void register_network_event_components();

// Makes the manager for the network, which owns it, and reads the events.
Network_Event_Manager_Implementation* create_network_event_manager(
    Network_Components::Implementations::Network_Implementation& network, const std::string& database_name,
    float accident_event_duration_reduction);

// Enters the links as subscribers of weather and accident events.
void subscribe_links_to_network_events();
} // namespace Implementations
} // namespace Network_Event_Components
