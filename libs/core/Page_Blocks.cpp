/*
 * Raw blocks from std::aligned_alloc, with transparent-huge-page advice for blocks of 2 MiB or
 * more; std::free gives them back.
 */
#include "core/Page_Blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace velmora
{
namespace
{
constexpr std::size_t huge_page = std::size_t(2) << 20;
}

void* allocate_page_block(std::size_t bytes, std::size_t alignment)
{
    const bool huge = bytes >= huge_page;
    if (huge) alignment = std::max(alignment, huge_page);
    alignment = std::max(alignment, alignof(std::max_align_t));
    // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB at 2 MiB alignment
    // rounds to 4 MiB, and zero bytes gives one alignment unit.
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block == nullptr) throw std::bad_alloc();
    if (huge) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void free_page_block(void* block) noexcept { std::free(block); }
} // namespace velmora
