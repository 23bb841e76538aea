#pragma once
// Storage for many objects of one type that live as long as their owner (the network's links and turn
// movements): objects are placed one after another in blocks that double in size, and are destroyed, in the
// order created, with the pool. Large blocks are advised to the kernel as huge pages: touching the pages of tens of
// thousands of objects one by one dominates reading a large network.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace Network_Components::Types
{
template <class T>
class Record_Pool
{
public:
    Record_Pool() = default;
    Record_Pool(const Record_Pool&) = delete;
    Record_Pool& operator=(const Record_Pool&) = delete;
    ~Record_Pool()
    {
        for (Block& block : _blocks)
        {
            T* first = static_cast<T*>(block.memory);
            T* last = &block == &_blocks.back() ? _next : first + block.objects;
            for (T* object = first; object != last; ++object) object->~T();
            std::free(block.memory);
        }
    }

    template <class... Args>
    T* create(Args&&... args)
    {
        if (_next == _end) add_block();
        T* object = ::new (static_cast<void*>(_next)) T(std::forward<Args>(args)...);
        ++_next;
        return object;
    }

private:
    static constexpr std::size_t huge_page = std::size_t(2) << 20;
    static constexpr std::size_t first_block_objects = 32;
    static constexpr std::size_t most_block_objects = std::max<std::size_t>(1, (std::size_t(32) << 20) / sizeof(T));

    void add_block()
    {
        _blocks.reserve(_blocks.size() + 1); // first, so that a failure leaves the pool as it was
        const std::size_t objects =
            _blocks.empty() ? first_block_objects : std::min(2 * _blocks.back().objects, most_block_objects);
        const bool huge = objects * sizeof(T) >= huge_page;
        const std::size_t alignment = huge ? huge_page : std::max(alignof(T), alignof(std::max_align_t));
        const std::size_t bytes = (objects * sizeof(T) + alignment - 1) / alignment * alignment;
        void* block = std::aligned_alloc(alignment, bytes);
        if (block == nullptr) throw std::bad_alloc();
        if (huge) madvise(block, bytes, MADV_HUGEPAGE); // advice only
        _blocks.push_back({block, objects});
        _next = static_cast<T*>(block);
        _end = _next + objects;
    }

    struct Block
    {
        void* memory;
        std::size_t objects;
    };

    std::vector<Block> _blocks;
    T* _next = nullptr;
    T* _end = nullptr;
};
} // namespace Network_Components::Types
