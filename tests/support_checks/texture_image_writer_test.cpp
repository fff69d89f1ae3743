// The texture image writer read back: the header, then every word at its row and column.
#include "tests/support/texture_image_writer.h"

#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(TextureImageWriter, RowsFollowTheHeader)
{
    const uint16_t pixels[] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    const std::vector<uint8_t> image = TextureImage_Write(3, 2, pixels);
    ASSERT_EQ(image.size(), 36u + 12u);
    for (uint32_t i = 0; i < 36; ++i)
        EXPECT_EQ(image[i], 0) << i;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 3; ++column)
            EXPECT_EQ(ByteOrder_ReadLe16(image, 36 + (row * 3 + column) * 2), pixels[row * 3 + column]);
    EXPECT_THROW(TextureImage_Write(3, 3, pixels), std::runtime_error);
}

} // namespace
