#pragma once
// Record classes of the Supply_ITS schema: link lists, traffic-management components with their actions and
// action keys, depots, open shoulders and the advisory devices VMS, HAR and VSS. One member per column in
// column order; containers among them.
#include <memory>
#include <string>
#include <vector>

#include "io/orm/record.h"

namespace velmora::io
{
class Action;

// A reusable list of links, referred to by depots and open shoulders.
class LinkList
{
public:
    int id = 0;
    std::vector<int> links;
};
VELMORA_ORM_RECORD(LinkList);

// A traffic-management component; `actions` mirrors the `component` pointer of its actions (loaded only, and
// only inside a session).
class Component
{
public:
    int id = 0;
    std::string name;
    std::string icon;
    std::vector<std::weak_ptr<Action>> actions;
};
VELMORA_ORM_RECORD(Component);

// A variable message sign on a directed link.
class VMS
{
public:
    int id = 0;
    int link = 0;
    int dir = 0;
    float offset = 0;
    float setback = 0;
    int initial_event = 0;
};
VELMORA_ORM_RECORD(VMS);

// A highway advisory radio on a directed link.
class HAR
{
public:
    int id = 0;
    int link = 0;
    int dir = 0;
    float offset = 0;
    float setback = 0;
    int initial_event = 0;
};
VELMORA_ORM_RECORD(HAR);

// A variable speed sign on a directed link.
class VSS
{
public:
    int id = 0;
    int link = 0;
    int dir = 0;
    float offset = 0;
    float setback = 0;
    int initial_speed = 0;
    std::string speed;
};
VELMORA_ORM_RECORD(VSS);

class Depot
{
public:
    int id = 0;
    std::shared_ptr<Component> component;
    int link = 0;
    int dir = 0;
    float offset = 0;
    float setback = 0;
    std::shared_ptr<LinkList> links;
    int fleet_size = 0;
    int available = 0;
};
VELMORA_ORM_RECORD(Depot);

class OpenShoulder
{
public:
    int id = 0;
    std::shared_ptr<Component> component;
    std::shared_ptr<LinkList> links;
    bool open = false;
};
VELMORA_ORM_RECORD(OpenShoulder);

// A key that actions take; shared by every action that lists it.
class Action_Key
{
public:
    std::string key;
    std::string value_type;
    std::string value_constraint;
    bool required = false;
    std::string note;
};
VELMORA_ORM_RECORD(Action_Key);

// A named action of a component with the keys it takes, in order; an element may be empty.
class Action
{
public:
    int id = 0;
    std::shared_ptr<Component> component;
    std::vector<std::shared_ptr<Action_Key>> keys;
    std::string name;
    std::string note;
};
VELMORA_ORM_RECORD(Action);
} // namespace velmora::io
