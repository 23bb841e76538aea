#pragma once
// Storage for many objects of one type that live as long as their owner (the network's links and turn
// movements): objects are placed one after another in blocks that double in size, and are destroyed, in the
// order created, with the pool. Large blocks lie on huge pages (core/Page_Blocks.h): touching the pages of tens of
// thousands of objects one by one dominates reading a large network.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/Page_Blocks.h"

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
            velmora::free_page_block(block.memory);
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
    static constexpr std::size_t first_block_objects = 32;
    static constexpr std::size_t most_block_objects = std::max<std::size_t>(1, (std::size_t(32) << 20) / sizeof(T));

    void add_block()
    {
        _blocks.reserve(_blocks.size() + 1); // first, so that a failure leaves the pool as it was
        const std::size_t objects =
            _blocks.empty() ? first_block_objects : std::min(2 * _blocks.back().objects, most_block_objects);
        void* block = velmora::allocate_page_block(objects * sizeof(T), alignof(T));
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
