// The Dreamcast writers read back: where the codebook and the block indices lie in a VQ texture,
// and the coordinates of a texture record as the upper halves of their single-precision form.
#include "tests/support/dreamcast_writers.h"

#include <gtest/gtest.h>

namespace {

TEST(DreamcastWriters, VqTexturesHoldTheCodebookThenTwiddledIndices)
{
    DcCodebook book{};
    book[1] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
    const auto vq = DcWriter_VqTexture(book, [](int column, int row) { return uint8_t(column + 2 * row); });
    ASSERT_EQ(vq.size(), 18432u);
    EXPECT_EQ((std::vector<uint8_t>(vq.begin() + 8, vq.begin() + 16)),
              (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}));
    // Blocks (column, row): (1, 0) at 1, (0, 1) at 2, (2, 3) at 4 + 2 + 8, (127, 127) last.
    EXPECT_EQ(vq[2048 + 1], 1);
    EXPECT_EQ(vq[2048 + 2], 2);
    EXPECT_EQ(vq[2048 + 14], 8);
    EXPECT_EQ(vq[18431], uint8_t(127 + 254));
}

TEST(DreamcastWriters, TextureRecordsKeepTheUpperHalvesOfTheCoordinates)
{
    const auto record = DcWriter_TextureRecord({0.5f, 1.0f, -2.0f, 0.0f, 0.25f, 0.75f}, 0x1234);
    EXPECT_EQ(record, (std::array<uint8_t, 16>{0x00, 0x3F, 0x80, 0x3F, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x3E, 0x40, 0x3F,
                                               0x34, 0x12, 0x00, 0x00}));
}

} // namespace
