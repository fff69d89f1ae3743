/*
 * Builds a description with two models and a data block. The block is laid out byte by byte at
 * full size, then cut to the requested length and packed into 32-bit words, so the offsets stay
 * the same whatever the cut.
 */
#include "tests/support/glyph_object.h"
#include "tests/support/put_words.h"

#include <algorithm>

namespace {

constexpr uint32_t COLOUR_TABLE_POINTER = 28;
constexpr uint32_t COLOUR_TABLE = 32;
constexpr int32_t ICON_RECORDS = 9;

void PutByte(std::vector<uint8_t>& bytes, uint32_t offset, uint8_t value)
{
    bytes[offset] = value;
}

} // namespace

ObjectDescription GlyphObject_Description(const GlyphObjectOptions& options)
{
    ObjectDescription object;
    object.name = "glphicon";
    object.familyKey = "glphicon";
    ObjectModelEntry icons;
    icons.segments = {ObjectHitSegment{}};
    for (int32_t i = 0; i < ICON_RECORDS; ++i) {
        std::array<uint8_t, 16> record{};
        // Each record has its own fill byte, which tells the icons apart: record 3 is all 0x13.
        record.fill(uint8_t(0x10 + i));
        icons.textureRecords.push_back(record);
    }
    ObjectModelEntry piece;
    ObjectHitSegment root;
    root.firstVertex = 0;
    root.lastVertex = 2;
    piece.segments = {root};
    piece.vertices = {{0, 0, 0, 0}, {0, 40, 0, 0}, {40, 0, 0, 0}};
    piece.normals = {{0, 0, 4096}};
    piece.textureRecords = {std::array<uint8_t, 16>{}};
    piece.faces = {{0, 1, 2, 0x02, 0, 0, 0}}; // textured (bit 1), as a face with a texture record is
    object.models = {icons, piece};

    std::vector<uint8_t> bytes(GLYPH_OBJECT_DATA_BYTES, 0);
    Put16(bytes, 0, uint16_t(options.iconSize));
    Put16(bytes, 2, uint16_t(options.dimDivisor));
    // Costs take bytes 4 to 10 and radii bytes 12 to 25, clear of the pointer at 28.
    for (int32_t g = 1; g <= GLYPH_OBJECT_GLYPHS; ++g) {
        PutByte(bytes, uint32_t(3 + g), options.costs[size_t(g - 1)]);
        Put16(bytes, uint32_t(10 + 2 * g), uint16_t(options.radii[size_t(g - 1)]));
    }
    for (uint32_t word = 0; word < 8 * 4; ++word)
        bytes[COLOUR_TABLE + 4 * word] = uint8_t(0x40 + word);
    bytes.resize(std::min<uint32_t>(options.dataBytes, GLYPH_OBJECT_DATA_BYTES) & ~3u);
    object.data.assign(bytes.size() / 4, 0);
    // Low byte first: the default costs 1, 2, 3, 4 at offsets 4 to 7 become 0x04030201.
    for (size_t i = 0; i < bytes.size(); ++i)
        object.data[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    // The pointer is listed only if some of the table survived the cut: 35 bytes round down to 32
    // and give none, 36 give one.
    if (bytes.size() > COLOUR_TABLE)
        object.dataPointers = {{COLOUR_TABLE_POINTER / 4, COLOUR_TABLE}};
    return object;
}
