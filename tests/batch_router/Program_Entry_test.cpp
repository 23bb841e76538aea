// The program's start-up helpers that act on the process itself.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_router/Program_Entry.h"

namespace
{
// The flags of the mapping that holds the address, from /proc/self/smaps ("" when none holds it).
std::string mapping_flags(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line))
    {
        std::uintptr_t low = 0, high = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> low >> dash >> high && dash == '-') inside = low <= at && at < high;
        else if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

// After the reserve the heap's free top is advised as huge pages and serves blocks of megabytes too (they would
// otherwise be mapped apart, page by page); allocations of every size still come and go.
TEST(Huge_Page_Heap, TheHeapTopIsAdvisedAsHugePagesAndServesLargeBlocks)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    Batch_Router_Components::reserve_huge_page_heap();
    std::vector<void*> blocks;
    for (std::size_t bytes : {16u, 1000u, 100000u, 3000000u, 16u})
    {
        void* block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    }
    // Its end: the heap's first partial huge page, before the advice, may hold its start.
    const void* end_of_large = static_cast<const char*>(blocks[3]) + 3000000 - 1;
    EXPECT_NE(mapping_flags(end_of_large).find(" hg"), std::string::npos) << mapping_flags(end_of_large);
    for (void* block : blocks) std::free(block);
}
} // namespace
