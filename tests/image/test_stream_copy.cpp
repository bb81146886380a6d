// Copies past the cache: every byte of the span, none beside it, whatever
// the alignment of either end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/stream_copy.h"

namespace {

TEST(CopyPastCache, CopiesTheSpanExactlyAtAnyAlignment) {
    constexpr std::uint8_t Untouched = 0xA5;
    constexpr std::size_t Room = 4096;
    std::vector<std::uint8_t> from(Room);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const struct {
        std::size_t targetOffset;
        std::size_t sourceOffset;
        std::size_t bytes;
    } cases[] = {
        {0, 0, 0},  {0, 0, 1},    {3, 0, 15},  {0, 5, 16},    {1, 1, 63},     {0, 0, 64},
        {7, 3, 65}, {15, 0, 127}, {0, 9, 256}, {13, 2, 1536}, {64, 64, 1600}, {9, 0, 3 * 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "target +" << c.targetOffset << ", source +" << c.sourceOffset << ", " << c.bytes << " bytes");
        // A line before and after the span, to see that nothing beside it is written.
        std::vector<std::uint8_t> to(Room + 128, Untouched);
        CopyPastCache(to.data() + 64 + c.targetOffset, from.data() + c.sourceOffset, c.bytes);
        FinishCopiesPastCache();
        for (std::size_t i = 0; i < to.size(); ++i) {
            const bool inside = i >= 64 + c.targetOffset && i < 64 + c.targetOffset + c.bytes;
            const std::uint8_t expected = inside ? from[i - 64 - c.targetOffset + c.sourceOffset] : Untouched;
            ASSERT_EQ(to[i], expected) << "at " << i;
        }
    }
}

}  // namespace
