#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "core/Page_Blocks.h"

namespace
{
// Every block is aligned as asked, a block of a huge page or more to the huge page, and all its bytes are usable.
TEST(Page_Blocks, BlocksAreAlignedAndWholeFromEmptyToHuge)
{
    constexpr std::size_t huge_page = std::size_t(2) << 20;
    struct Case
    {
        std::size_t bytes;
        std::size_t alignment;
        std::size_t expected_alignment;
    };
    for (const Case& c : {Case{0, 64, 64}, Case{1, 8, 8}, Case{100, 64, 64}, Case{huge_page - 1, 64, 64},
                          Case{huge_page, 64, huge_page}, Case{3 * huge_page + 5, 4096, huge_page}})
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes aligned to " << c.alignment);
        void* block = velmora::allocate_page_block(c.bytes, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.expected_alignment, 0u);
        std::memset(block, 0xA5, c.bytes);
        if (c.bytes > 0)
        {
            EXPECT_EQ(static_cast<unsigned char*>(block)[c.bytes - 1], 0xA5);
        }
        velmora::free_page_block(block);
    }
    velmora::free_page_block(nullptr);
}
} // namespace
