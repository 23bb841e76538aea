#pragma once
// The event variant of the scheduled managers: the same block sets and step as the execution managers,
// over event blocks.
#include <cstdint>
#include <string>

#include "core/Event_Block.h"
#include "core/Execution_Component_Manager.h"

namespace velmora
{
class Event_Component_Manager_Base : public Block_Manager<Event_Block>
{
public:
    Event_Component_Manager_Base(std::uint64_t component_id, std::string type_name)
        : Block_Manager<Event_Block>(component_id, std::move(type_name))
    {
    }
    int Component_Manager_Type() override { return 1; }
};

// The manager of an event component type T: sets the cell size as the execution managers do.
template <typename T>
class Event_Component_Manager : public Event_Component_Manager_Base
{
public:
    Event_Component_Manager(std::uint64_t component_id, std::string name)
        : Event_Component_Manager_Base(component_id, std::move(name))
    {
    }

    void Initialize() override
    {
        Event_Component_Manager_Base::Initialize();
        _cell_size = static_cast<std::uint32_t>((sizeof(T) / __cache_line_size + 1) * __cache_line_size);
    }
};
} // namespace velmora
