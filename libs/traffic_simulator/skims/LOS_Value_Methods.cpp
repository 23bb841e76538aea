/*
 * Stores a zone pair's level of service: an auto record held inline and up to six transit parts
 * reached through member pointers, one per group of modes. slot_of maps each transit mode onto its
 * group's member, so modes that share a group, such as PARK_AND_RIDE and KISS_AND_RIDE, read and
 * write the same part. Parts come from Part_Storage through new_blank and go back through release,
 * which also keeps the component's memory counters in step. Getters return FLT_MAX when a part is
 * missing, and sums of these overflow to +infinity. reset and the destructor release every part.
 */
#include "traffic_simulator/skims/LOS_Value_Implementation.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "core/Runtime_Error.h"

namespace Network_Skimming_Components::Implementations
{
namespace
{
using namespace Vehicle_Components::Types;
using Slot = Transit_LOS_Value_Implementation* LOS_Value_Implementation::*;

// Marks a missing or unavailable value; adding two of them gives +infinity.
constexpr float largest = std::numeric_limits<float>::max();

// Being noreturn lets each switch end in this call without a return value; the caller passes its
// own line for the report.
[[noreturn]] void mode_not_skimmed(Vehicle_Type_Keys mode, int line)
{
    RAISE_ERROR(skimming_source, line, "this mode is not considered yet in skimmer. " << mode);
}

// Kiss variants share the member of their park variant, and all four unpark/rekiss modes share
// ride_and_unpark_los. Any other mode, auto modes included, raises the skimming error.
Slot slot_of(Vehicle_Type_Keys mode)
{
    switch (mode)
    {
    case BUS: return &LOS_Value_Implementation::bus_los;
    case RAIL: return &LOS_Value_Implementation::rail_los;
    case PARK_AND_RIDE:
    case KISS_AND_RIDE: return &LOS_Value_Implementation::park_and_ride_los;
    case PARK_AND_RAIL:
    case KISS_AND_RAIL: return &LOS_Value_Implementation::park_and_rail_los;
    case TNC_AND_RIDE: return &LOS_Value_Implementation::tnc_and_ride_los;
    case RIDE_AND_UNPARK:
    case RIDE_AND_REKISS:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS: return &LOS_Value_Implementation::ride_and_unpark_los;
    default: mode_not_skimmed(mode, __LINE__);
    }
}

// Every member that can hold a part, walked by the constructor, Copy and reset; it must list each
// member slot_of can return, or reset would leave that part unreleased.
constexpr Slot all_slots[] = {&LOS_Value_Implementation::bus_los,           &LOS_Value_Implementation::rail_los,
                              &LOS_Value_Implementation::park_and_ride_los, &LOS_Value_Implementation::park_and_rail_los,
                              &LOS_Value_Implementation::ride_and_unpark_los, &LOS_Value_Implementation::tnc_and_ride_los};

// Storage of transit parts. A table has up to six parts per zone pair and an update step remakes them all, so
// they are carved from large blocks and recycled through free lists instead of coming one by one from the
// heap. Each thread keeps its own list; a thread that frees more than it takes hands batches to a shared stack,
// which threads with an empty list draw from before carving new cells. Blocks live as long as the process.
class Part_Storage
{
public:
    // Takes from three sources in turn: the thread's free list, then the unused cells of the
    // thread's current block, then refill. After refill the head is non-null when a shared list
    // was adopted; otherwise the new block's first cell is returned.
    static void* take()
    {
        Local& local = local_list();
        if (local.head == nullptr)
        {
            if (local.fresh == local.fresh_end)
                refill(local);
            if (local.head == nullptr)
                return local.fresh++;
        }
        Cell* cell = local.head;
        local.head = cell->next;
        --local.count;
        return cell;
    }

    // The cell goes onto the calling thread's list, whichever thread took it. At 2 × batch = 8192
    // cells, hand_over moves 4096 of them from the head to the shared stack and leaves 4096 on the
    // thread's list.
    static void give_back(void* storage) noexcept
    {
        Local& local = local_list();
        auto* cell = static_cast<Cell*>(storage);
        cell->next = local.head;
        local.head = cell;
        if (++local.count >= 2 * batch)
            hand_over(local);
    }

private:
    // A free cell keeps its list link in its own bytes, and a cell in use holds a part, so the
    // union is sized and aligned for a part.
    union Cell
    {
        Cell* next;
        alignas(Transit_LOS_Value_Implementation) unsigned char bytes[sizeof(Transit_LOS_Value_Implementation)];
    };
    static constexpr std::size_t batch = 4096;
    static constexpr std::size_t huge_page = std::size_t{2} << 20;
    static constexpr std::size_t block_bytes = 4 * huge_page;
    // Cells per 8 MiB block; any bytes left over after the last whole cell go unused.
    static constexpr std::size_t block_cells = block_bytes / sizeof(Cell);

    struct List
    {
        Cell* head = nullptr;
        std::size_t count = 0;
    };

    struct Shared
    {
        std::mutex mutex;
        std::vector<List> lists;
        // Every block allocated, appended under the mutex and never released.
        std::vector<Cell*> blocks;
    };

    // A thread's list goes to the shared stack when the thread ends; so do the cells of its block that it has
    // not handed out yet ([fresh, fresh_end)).
    struct Local : List
    {
        Cell* fresh = nullptr;
        Cell* fresh_end = nullptr;

        ~Local()
        {
            for (; fresh != fresh_end; ++fresh)
            {
                fresh->next = head;
                head = fresh;
                ++count;
            }
            // A thread with no free cells and no unused block cells has nothing to hand over, and
            // it never takes the lock.
            if (head == nullptr)
                return;
            Shared& storage = shared();
            const std::lock_guard<std::mutex> lock(storage.mutex);
            storage.lists.push_back(*this);
            head = nullptr;
            count = 0;
        }
    };

    static Local& local_list()
    {
        // One list per thread, made on first use; its destructor runs when the thread exits.
        static thread_local Local local;
        return local;
    }

    static Shared& shared()
    {
        static Shared* storage = new Shared; // never destroyed: parts may be freed during static destruction
        return *storage;
    }

    // Moves `batch` cells from the thread's list to the shared stack.
    static void hand_over(Local& local) noexcept
    {
        Cell* first = local.head;
        Cell* last = first;
        // Follows batch − 1 links, so the list must hold at least batch cells; give_back calls
        // this only when the list holds 2 × batch.
        for (std::size_t k = 1; k < batch; ++k)
            last = last->next;
        local.head = last->next;
        last->next = nullptr;
        local.count -= batch;
        Shared& storage = shared();
        const std::lock_guard<std::mutex> lock(storage.mutex);
        // The walk along the list happens before the lock is taken, so only the push runs under
        // the mutex.
        storage.lists.push_back(List{first, batch});
    }

    // Gives a thread with an empty list and no fresh cells a list from the shared stack, or a new block whose
    // cells it hands out in order (they are first touched when taken; huge pages are advice only).
    static void refill(Local& local)
    {
        Shared& storage = shared();
        const std::lock_guard<std::mutex> lock(storage.mutex);
        if (!storage.lists.empty())
        {
            // Adopting a shared list only replaces the empty head and count; fresh stays as it is,
            // already used up.
            static_cast<List&>(local) = storage.lists.back();
            storage.lists.pop_back();
            return;
        }
        // aligned_alloc needs the size to be a multiple of the alignment, and block_bytes (four
        // huge pages) is. A failed allocation throws before any state changes.
        auto* block = static_cast<Cell*>(std::aligned_alloc(huge_page, block_bytes));
        if (block == nullptr)
            throw std::bad_alloc();
        // The result of madvise is ignored; if the advice is refused, the block works with
        // ordinary pages.
        madvise(block, block_bytes, MADV_HUGEPAGE);
        storage.blocks.push_back(block);
        local.fresh = block;
        local.fresh_end = block + block_cells;
    }
};

// A field of the mode's part, or FLT_MAX without one.
float field_or_largest(const LOS_Value_Implementation& los, Vehicle_Type_Keys mode,
                       float Transit_LOS_Value_Implementation::*field)
{
    // GetTransitLOS raises for a mode that has no part member, so an auto mode is an error here
    // and does not give FLT_MAX.
    const auto* part = los.GetTransitLOS(mode);
    return part ? part->*field : largest;
}
} // namespace

Transit_LOS_Value_Implementation* Transit_LOS_Value_Implementation::new_placeholder()
{
    // Only ivttime marks the part as unreachable; the other fields keep what the default
    // constructor gives them.
    auto* part = new_blank();
    part->ivttime = largest;
    return part;
}

Transit_LOS_Value_Implementation* Transit_LOS_Value_Implementation::new_blank()
{
    void* storage = Part_Storage::take();
    // The memory is counted under the part's component before construction; release subtracts the
    // same size.
    velmora::IncrementMemory(static_cast<std::uint32_t>(component_id), sizeof(Transit_LOS_Value_Implementation));
    // Placement new into a recycled or fresh cell, so the part's storage is never returned to the
    // heap.
    return ::new (storage) Transit_LOS_Value_Implementation();
}

// Takes the owner's pointer by reference and sets it to null, so the slot reads as empty
// afterwards; a null pointer is reported as a double free. The steps run in this order: counter,
// destructor, then the cell goes onto the calling thread's free list.
void Transit_LOS_Value_Implementation::release(Transit_LOS_Value_Implementation*& part)
{
    if (part == nullptr)
        velmora::raise_double_free();
    velmora::DecrementMemory(static_cast<std::uint32_t>(component_id), sizeof(Transit_LOS_Value_Implementation));
    part->~Transit_LOS_Value_Implementation();
    Part_Storage::give_back(part);
    part = nullptr;
}

LOS_Value_Implementation::LOS_Value_Implementation()
{
    // With routing on mode choice, every slot starts as an unreachable placeholder; otherwise no
    // part is made here, and GetOrAllocateTransitLOS or Copy makes them on demand.
    if (settings.use_router_on_mode_choice)
        for (Slot slot : all_slots) this->*slot = Transit_LOS::new_placeholder();
}

LOS_Value_Implementation::~LOS_Value_Implementation() { reset(); }

// Returns a reference to the member, so callers can allocate or release the part in place.
Transit_LOS_Value_Implementation*& LOS_Value_Implementation::GetTransitLOS(Mode mode) { return this->*slot_of(mode); }

Transit_LOS_Value_Implementation* LOS_Value_Implementation::GetTransitLOS(Mode mode) const
{
    return this->*slot_of(mode);
}

Transit_LOS_Value_Implementation* LOS_Value_Implementation::GetOrAllocateTransitLOS(Mode mode)
{
    Transit_LOS*& part = GetTransitLOS(mode);
    // Allocates a blank part only on first use; an existing part, placeholder included, is
    // returned as it is.
    if (!part) part = Transit_LOS::new_blank();
    return part;
}

float LOS_Value_Implementation::_ivttime(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::ivttime);
}
float LOS_Value_Implementation::_walk_acc_egr_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::walk_acc_egr_time);
}
float LOS_Value_Implementation::_auto_acc_egr_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::auto_acc_egr_time);
}
float LOS_Value_Implementation::_wait_time(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::wait_time);
}
float LOS_Value_Implementation::_fare(Mode mode) const { return field_or_largest(*this, mode, &Transit_LOS::fare); }
float LOS_Value_Implementation::_transfers(Mode mode) const
{
    return field_or_largest(*this, mode, &Transit_LOS::transfers);
}

// Transit adds four times and leaves out fare and transfers; a missing part gives FLT_MAX.
// Micromobility and bike convert distance at 15 per hour into seconds, so 3 gives 720; walk uses 3
// per hour, so 3 gives 3600.
float LOS_Value_Implementation::_travel_time(Mode mode) const
{
    switch (mode)
    {
    case SOV:
    case HOV:
    case SCHOOLBUS: return auto_los.auto_ttime;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case KISS_AND_RIDE:
    case PARK_AND_RAIL:
    case KISS_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK:
    case RIDE_AND_REKISS:
    case RAIL_AND_UNPARK:
    case RAIL_AND_REKISS:
    {
        const auto* part = GetTransitLOS(mode);
        if (!part) return largest;
        return part->ivttime + part->walk_acc_egr_time + part->auto_acc_egr_time + part->wait_time;
    }
    case BIKE:
    case MICROM:
    case MICROM_NODOCK:
    case MICROM_AND_TRANSIT:
    case MICROM_NODOCK_AND_TRANSIT: return auto_los.auto_distance / 15.0f * 3600.0f;
    case WALK: return auto_los.auto_distance / 3.0f * 3600.0f;
    case TAXI: return settings.rideshare_base_fare + auto_los.auto_ttime;
    case NO_MOVE: return 0;
    default: RAISE_ERROR(skimming_source, __LINE__, "ERROR: this mode is not considered yet in skimmer. " << mode);
    }
}

// The listed transit modes take the part's fare, or FLT_MAX without a part. TAXI charges per
// minute on auto_ttime divided by 60, plus the per-mile rate on the distance, plus the base fare:
// 1200 at 0.5 per minute gives 10 before the other terms. Every other mode costs 0.
float LOS_Value_Implementation::_cost(Mode mode) const
{
    switch (mode)
    {
    case SOV:
    case HOV: return auto_los.auto_cost;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK: return _fare(mode);
    case TAXI:
        return auto_los.auto_ttime * settings.rideshare_cost_per_minute / 60.0f +
               settings.rideshare_cost_per_mile * auto_los.auto_distance + settings.rideshare_base_fare;
    default: return 0;
    }
}

void LOS_Value_Implementation::set_mode_to_unavailable(Mode mode)
{
    // SOV fills the auto record with unreachable values. The listed transit modes release their
    // part, so the getters then report FLT_MAX. Any other mode raises.
    switch (mode)
    {
    case SOV:
        auto_los.auto_ttime = largest;
        auto_los.auto_cost = largest / 100.0f;
        // The largest float taken as metres, in miles: beyond the float range.
        auto_los.auto_distance = std::numeric_limits<float>::infinity();
        return;
    case BUS:
    case RAIL:
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK:
    {
        Transit_LOS*& part = GetTransitLOS(mode);
        if (part) Transit_LOS::release(part);
        return;
    }
    default: mode_not_skimmed(mode, __LINE__);
    }
}

// A plausibility test on candidate times. SOV needs ivt below 14400 and ignores the other values.
// Bus and rail need ivt + walk + wait below 720, and the drive-access groups also add auto access.
// Any other mode raises.
bool LOS_Value_Implementation::valid_mode_values(Mode mode, float ivt, float wait, float walk, float auto_access)
{
    switch (mode)
    {
    case SOV: return ivt < 14400.0f;
    case BUS:
    case RAIL: return ivt + walk + wait < 720.0f;
    case PARK_AND_RIDE:
    case PARK_AND_RAIL:
    case TNC_AND_RIDE:
    case RIDE_AND_UNPARK: return ivt + walk + auto_access + wait < 720.0f;
    default: mode_not_skimmed(mode, __LINE__);
    }
}

void LOS_Value_Implementation::Copy(const LOS_Value_Implementation& other)
{
    auto_los = other.auto_los;
    // A missing source part leaves this object's part untouched rather than releasing it, and a
    // missing destination part is made first as a placeholder and then overwritten field by field.
    for (Slot slot : all_slots)
    {
        const Transit_LOS* from = other.*slot;
        if (!from) continue;
        Transit_LOS*& to = this->*slot;
        if (!to) to = Transit_LOS::new_placeholder();
        to->ivttime = from->ivttime;
        to->walk_acc_egr_time = from->walk_acc_egr_time;
        to->auto_acc_egr_time = from->auto_acc_egr_time;
        to->wait_time = from->wait_time;
        to->fare = from->fare;
        to->transfers = from->transfers;
    }
}

void LOS_Value_Implementation::reset()
{
    // Releasing through the slot reference sets each slot to null, so afterwards the object holds
    // no parts and a second reset does nothing.
    auto_los = {0, 0, 0};
    for (Slot slot : all_slots)
        if (this->*slot) Transit_LOS::release(this->*slot);
}
} // namespace Network_Skimming_Components::Implementations
