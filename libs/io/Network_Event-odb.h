#pragma once
// Record classes of the Network_Event schema: the events that change the road network during a run, their
// named values and the links they touch. The tables carry no foreign key: `event` holds an Event_Instance id.
#include <string>

#include "io/orm/record.h"

namespace velmora::io
{
// One event: its kind word ("Weather", "Accident", "Congestion", "Lane Closure") and its time span.
class Event_Instance
{
public:
    int id = 0;
    std::string event;
    float location_x = 0;
    float location_y = 0;
    std::string reporter;
    std::string confidence_level;
    int time_detected = 0;
    int expected_duration = 0;
    bool expired = false;
    int start_time = 0;
    // 0 or less: until the end of the run.
    int end_time = 0;
    std::string note;
};
VELMORA_ORM_RECORD(Event_Instance);

// A named value of an event, as text.
class Event_Variable
{
public:
    int id = 0;
    int event = 0;
    std::string key;
    std::string value;
};
VELMORA_ORM_RECORD(Event_Variable);

// A link touched by an event (both directions); -1 as an event's first row means every link.
class Affected_Link
{
public:
    int id = 0;
    int link = 0;
    int event = 0;
};
VELMORA_ORM_RECORD(Affected_Link);
} // namespace velmora::io
