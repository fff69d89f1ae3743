/*
 * Builds a texture and its texture record as raw bytes for tests. The codebook fills the first
 * 2048 bytes at 8 bytes an entry, and each block's index goes where DcWriter_IndexPosition puts
 * it.
 */
#include "tests/support/dreamcast_writers.h"
#include "tests/support/put_words.h"

#include <cstring>

uint32_t DcWriter_IndexPosition(int column, int row)
{
    // Seven bits a side cover blocks 0 to 127. Column 1, row 2 sets bits 0 and 3, so its index is
    // at 2048 + 9 = 2057.
    uint32_t position = 0;
    for (int bit = 0; bit < 7; ++bit) {
        position |= uint32_t((column >> bit) & 1) << (2 * bit);
        position |= uint32_t((row >> bit) & 1) << (2 * bit + 1);
    }
    return 2048 + position;
}

std::vector<uint8_t> DcWriter_VqTexture(const DcCodebook& codebook, const std::function<uint8_t(int, int)>& index)
{
    std::vector<uint8_t> bytes(DC_WRITER_VQ_SIZE, 0);
    for (size_t entry = 0; entry < codebook.size(); ++entry)
        for (size_t texel = 0; texel < 4; ++texel)
            Put16(bytes, entry * 8 + texel * 2, uint16_t(codebook[entry][texel]));
    for (int row = 0; row < int(DC_WRITER_BLOCKS); ++row)
        for (int column = 0; column < int(DC_WRITER_BLOCKS); ++column)
            bytes[DcWriter_IndexPosition(column, row)] = index(column, row);
    return bytes;
}

std::array<uint8_t, 16> DcWriter_TextureRecord(const std::array<float, 6>& coordinates, uint16_t textureId)
{
    std::array<uint8_t, 16> record{};
    for (size_t i = 0; i < coordinates.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &coordinates[i], 4);
        // 0.5f is 0x3F000000 and is stored as 0x3F00; the lower half is cut off, not rounded.
        Put16(record, i * 2, uint16_t(bits >> 16)); // the float's upper half
    }
    Put16(record, 12, textureId);
    return record;
}
