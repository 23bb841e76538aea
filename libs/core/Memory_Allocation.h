#pragma once
// Typed allocation: the component base with each type's id and manager, the registration of a component
// type, Allocate / _allocate / Free, and the memory accounting hooks and writers.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Data_Component_Manager.h"
#include "core/Event_Block.h"
#include "core/Event_Component_Manager.h"
#include "core/Execution_Block.h"
#include "core/Execution_Component_Manager.h"
#include "core/Execution_Object.h"
#include "core/m_array.h"

namespace velmora
{
struct NULLTYPE
{
};

template <typename Head, typename Tail>
struct TypeList
{
    using head = Head;
    using tail = Tail;
};

// The component base: every registered type reaches an instance of its own, whose type list names the
// type first (a leaf passes TypeList<itself, its inheritance list>). Its statics are the type's id, manager
// and, for agents, the block the current thread allocates from.
template <typename MasterType, typename InheritanceList, typename BaseType>
class Velmora_Component;

template <typename MasterType, typename InheritanceList>
class Velmora_Component<MasterType, InheritanceList, Execution_Object> : public Execution_Object
{
public:
    using Component_Type = typename InheritanceList::head;
    using Manager_Type = Execution_Component_Manager<Component_Type>;

    static inline std::uint64_t component_id = 0;
    static inline Manager_Type* component_manager = nullptr;
    static inline thread_local Execution_Block* next_object_mem_block = nullptr;

protected:
    Velmora_Component() : Execution_Object(component_id, next_object_mem_block) {}
};

template <typename MasterType, typename InheritanceList>
class Velmora_Component<MasterType, InheritanceList, Event_Object> : public Event_Object
{
public:
    using Component_Type = typename InheritanceList::head;
    using Manager_Type = Event_Component_Manager<Component_Type>;

    static inline std::uint64_t component_id = 0;
    static inline Manager_Type* component_manager = nullptr;
    static inline thread_local Event_Block* next_object_mem_block = nullptr;

protected:
    Velmora_Component() : Event_Object(component_id, next_object_mem_block) {}
};

template <typename MasterType, typename InheritanceList>
class Velmora_Component<MasterType, InheritanceList, Data_Object> : public Data_Object
{
public:
    using Component_Type = typename InheritanceList::head;
    using Manager_Type = Data_Component_Manager<Component_Type>;

    static inline std::uint64_t component_id = 0;
    static inline Manager_Type* component_manager = nullptr;

protected:
    Velmora_Component() : Data_Object(component_id) {}
};

// Memory accounting: switched off in this system; the hooks are called on every allocation and release.
inline void IncrementMemory(std::uint32_t, std::uint32_t) {}
inline void DecrementMemory(std::uint32_t, std::uint32_t) {}
inline void IncrementBlock(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

struct Block_History_Record
{
    std::uint32_t component_id;
    std::uint32_t iteration;
    std::uint32_t block_size;
    std::uint32_t num_cells;
    std::uint32_t cell_size;
};

extern matrix<std::int64_t> _type_counter;
extern std::vector<Block_History_Record> _block_history;
extern std::mutex _block_history_mutex;
extern std::filesystem::path _object_output_file;
extern std::filesystem::path _block_output_file;

void WriteMemoryFileHeaders(const std::filesystem::path& folder);
void WriteBlockAllocationHistory();
void WriteMemoryFootprint(std::uint32_t iteration);

// One manager's block report: the manager line, then one line per active block.
std::ostream& operator<<(std::ostream& out, const Execution_Component_Manager_Base& manager);

template <typename T>
inline constexpr bool is_execution_component = std::is_base_of_v<Execution_Object, T>;
// Objects that live in block cells: agents and event objects.
template <typename T>
inline constexpr bool is_block_component = std::is_base_of_v<Execution_Object, T> || std::is_base_of_v<Event_Object, T>;

// Registers component type T once: the next id, a new manager, the registry entries and T's statics. The
// registry names it `name` when given, else by its type.
template <typename T>
typename T::Manager_Type* Register_Component(const char* name = nullptr)
{
    static_assert(std::is_same_v<typename T::Component_Type, T>,
                  "a component's type list must name the component type first");
    if (T::component_manager != nullptr) return T::component_manager;
    const std::string registered_name = name != nullptr ? std::string(name) : type_name<T>();
    const auto id = static_cast<std::uint64_t>(++__component_counter);
    typename T::Manager_Type* manager;
    if constexpr (is_block_component<T>)
        manager = new typename T::Manager_Type(id, registered_name);
    else
        manager = new typename T::Manager_Type();
    T::component_id = id;
    register_manager(manager, id, registered_name);
    T::component_manager = manager;
    return manager;
}

// Storage for one T, not constructed: the caller constructs a T in it on this thread before it
// allocates another T.
template <typename T>
T* _allocate()
{
    IncrementMemory(static_cast<std::uint32_t>(T::component_id), sizeof(T));
    if constexpr (is_block_component<T>)
    {
        auto* block = T::component_manager->privAllocate();
        T::next_object_mem_block = block;
        auto* cell = block->free_list_head();
        block->privAllocate();
        block->release_allocation_lock();
        return reinterpret_cast<T*>(cell);
    }
    else
    {
        return static_cast<T*>(::operator new(sizeof(T)));
    }
}

// Gives back storage from _allocate whose construction failed.
template <typename T>
void _release_storage(T* storage)
{
    DecrementMemory(static_cast<std::uint32_t>(T::component_id), sizeof(T));
    if constexpr (is_block_component<T>)
    {
        // No object lives in the storage: only the cell's words are touched.
        using Cell = typename std::remove_pointer_t<decltype(T::next_object_mem_block)>::Cell;
        auto* cell = reinterpret_cast<Cell*>(storage);
        Cell::schedule_of(cell)->set_next_revision(__revision_omega);
        T::next_object_mem_block->privFree(cell);
    }
    else
    {
        ::operator delete(static_cast<void*>(storage));
    }
}

// A value-initialised T.
template <typename T>
T* Allocate()
{
    T* storage = _allocate<T>();
    try
    {
        return ::new (static_cast<void*>(storage)) T();
    }
    catch (...)
    {
        _release_storage(storage);
        throw;
    }
}

// Destroys the object, returns its storage and nulls the caller's pointer; a released (null) pointer is a
// runtime error rather than a second release.
template <typename T>
void Free(T*& object)
{
    if constexpr (is_block_component<T>)
    {
        if (object == nullptr) raise_double_free();
        DecrementMemory(static_cast<std::uint32_t>(T::component_id), sizeof(T));
        auto* block = object->block();
        using Cell = typename std::remove_pointer_t<decltype(block)>::Cell;
        object->set_next_revision(__revision_omega);
        object->~T();
        block->privFree(reinterpret_cast<Cell*>(object));
        object = nullptr;
    }
    else
    {
        DecrementMemory(static_cast<std::uint32_t>(T::component_id), sizeof(T));
        Data_Component_Manager<typename T::Component_Type>::Free(object);
    }
}
} // namespace velmora
