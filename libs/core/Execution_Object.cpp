#include "core/Execution_Object.h"

#include "core/Execution_Block.h"
#include "core/Execution_Component_Manager.h"
#include "core/Memory_Allocation.h"
#include "core/Runtime_Error.h"
#include "core/Simulation_Engine.h"
#include "core/World.h"

namespace velmora
{
void Execution_Object::raise_negative_start()
{
    PrintStack();
    RAISE_ERROR("libs/core/Execution_Object", 49, "sstart < 0");
}

void Execution_Object::schedule(const Revision& r, Execution_Component_Manager_Base* manager)
{
    if (World::Instance()->running())
    {
        // The object first, then its block, manager and engine: a block step that misses the new revision
        // finds it in the block's tentative or next revision afterwards, so no event is lost.
        set_next_revision(r);
        block()->Update_Schedule(r);
        manager->Update_Schedule(r);
        World::simulation_engine()->Lower_Minimum(r);
    }
    else
    {
        World::simulation_engine()->Lower_Minimum_Unlocked(r);
        manager->Lower_Next_Revision(r);
        block()->Lower_Next_Revision(r);
        set_next_revision(r);
    }
}

void Execution_Object::privLoad_Event(Conditional conditional, const Revision& r, Execution_Component_Manager_Base* manager)
{
    set_conditional(conditional);
    schedule(r, manager);
}

void Execution_Object::privReschedule(const Revision& r, Execution_Component_Manager_Base* manager)
{
    schedule(r, manager);
}

void Execution_Object::operator delete(void* object, std::size_t size)
{
    // The destructor has run: the cell holds no object, only the words it left; they are read through the
    // cell's address.
    DecrementMemory(static_cast<std::uint32_t>(header_of(object)->component_id), static_cast<std::uint32_t>(size));
    Schedule* words = schedule_of(object);
    words->set_next_revision(__revision_omega);
    words->block->privFree(static_cast<Execution_Object*>(object));
}
} // namespace velmora
