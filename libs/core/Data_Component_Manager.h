#pragma once
// Passive components: heap objects that are never scheduled. One manager per type, so that the registry
// holds every component type; releasing goes through the manager's Free.
#include <cstdint>
#include <new>

#include "core/Execution_Component_Manager.h"
#include "core/Execution_Object.h"

namespace velmora
{
class Data_Object : public Base_Object
{
public:
    std::uint64_t object_component_id() const { return _component_id; }

protected:
    explicit Data_Object(std::uint64_t component_id) : _component_id(component_id) {}

private:
    std::uint64_t _component_id;
};

class Data_Component_Manager_Base : public Component_Manager_Base
{
public:
    void Initialize() override {}
    void Terminate() override {}
    int Component_Manager_Type() override { return 2; }
};

[[noreturn]] void raise_double_free();

template <typename T>
class Data_Component_Manager : public Data_Component_Manager_Base
{
public:
    // Destroys the object through its virtual destructor, returns its storage and nulls the caller's
    // pointer, so that a second release through the same pointer is reported, not done.
    static void Free(T*& object)
    {
        if (object == nullptr) raise_double_free();
        void* storage = dynamic_cast<void*>(object);
        object->~T();
        ::operator delete(storage);
        object = nullptr;
    }
};
} // namespace velmora
