#pragma once
// Raw storage for large tables built at start-up. A block of a huge page or more is aligned to huge pages and
// advised as such (advice only): first touching the pages of a large block one by one dominates filling it.
#include <cstddef>

namespace velmora
{
// At least `bytes` bytes aligned to `alignment` (a power of two); std::bad_alloc when none is left.
void* allocate_page_block(std::size_t bytes, std::size_t alignment);
// Gives back a block of allocate_page_block; null does nothing.
void free_page_block(void* block) noexcept;
} // namespace velmora
