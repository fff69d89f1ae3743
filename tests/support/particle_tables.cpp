/*
 * Lays out effect tables as one byte block and hands it to an object description as data words
 * plus pointers. The block starts with a head of one word per table; each non-empty table is
 * appended behind it, its rows filled in by a writer function for that row type. Head words stay 0
 * in the block itself, and the table offsets travel separately as pairs of head word and byte
 * offset. The order of the Table calls sets the order of the tables in memory, while the index
 * passed to each sets its head word.
 */
#include "tests/support/particle_tables.h"

#include "common/byte_order.h"

#include <span>

namespace {

constexpr uint32_t TABLE_COUNT = 7;

// A growing byte buffer addressed by offset, with multi-byte values stored little-endian. The Put
// methods don't extend it, so the range has to be appended first; bytes that no Put touches stay
// 0.
class Block {
public:
    explicit Block(uint32_t size) : bytes_(size, 0) {}

    // Returns the offset where the new zeroed bytes begin. An offset stays valid when a later
    // append moves the storage, which a pointer would not.
    uint32_t Append(uint32_t size)
    {
        const auto at = uint32_t(bytes_.size());
        bytes_.resize(bytes_.size() + size, 0);
        return at;
    }
    void Put8(uint32_t at, uint8_t value) { bytes_[at] = value; }
    void Put16(uint32_t at, uint16_t value) { ByteOrder_WriteLe16(std::span(bytes_), at, value); }
    void Put32(uint32_t at, uint32_t value) { ByteOrder_WriteLe32(std::span(bytes_), at, value); }
    void Put16s(uint32_t at, const std::array<int16_t, 3>& values)
    {
        for (uint32_t i = 0; i < 3; ++i)
            Put16(at + 2 * i, uint16_t(values[i]));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The fields cover all 48 bytes of the row. Signed values are cast to the unsigned type of the
// same width, which keeps their bit pattern: -1 in a byte becomes 0xFF.
void Emitter(Block& b, uint32_t at, const EmitterRowDescription& r)
{
    b.Put16(at, r.size);
    b.Put8(at + 2, r.birthAllowed);
    b.Put8(at + 3, r.kind);
    b.Put16(at + 4, r.spread);
    b.Put8(at + 6, r.segment);
    b.Put8(at + 7, r.segment2);
    b.Put16s(at + 8, r.velocity);
    b.Put8(at + 14, r.colourMode);
    b.Put8(at + 15, r.fixedVelocity);
    for (uint32_t i = 0; i < 3; ++i)
        b.Put8(at + 16 + i, uint8_t(r.accel[i]));
    b.Put8(at + 19, r.ownTextures);
    // Each colour word shares its top byte with a texture field, so the colour is masked to 24
    // bits first. The cast through uint8_t stops a negative value from spreading over the colour:
    // textureEntryLess1 = -1 with endColour 0 gives 0xFF000000.
    b.Put32(at + 20, (r.startColour & 0xFFFFFF) | uint32_t(uint8_t(r.textureModel)) << 24);
    b.Put32(at + 24, (r.endColour & 0xFFFFFF) | uint32_t(uint8_t(r.textureEntryLess1)) << 24);
    b.Put16(at + 28, r.time);
    b.Put8(at + 30, r.life);
    b.Put8(at + 31, r.useChild);
    b.Put16(at + 32, r.startFade);
    b.Put16(at + 34, uint16_t(r.fadeStep));
    b.Put8(at + 36, uint8_t(r.rate));
    b.Put8(at + 37, r.wobble);
    b.Put16(at + 38, r.shrinkRate);
    b.Put16s(at + 40, r.offset);
    b.Put16(at + 46, r.startScale);
}

// Byte 0 is not written and stays 0; the last colour ends the row at byte 20.
void Ribbon(Block& b, uint32_t at, const RibbonRowDescription& r)
{
    b.Put8(at + 1, r.birthAllowed);
    b.Put8(at + 2, uint8_t(r.firstSegment));
    b.Put8(at + 3, uint8_t(r.lastSegment));
    b.Put8(at + 4, uint8_t(r.kind));
    b.Put8(at + 5, r.useChild);
    b.Put16(at + 6, r.time);
    b.Put16(at + 8, r.quadLife);
    b.Put16(at + 10, r.startFade);
    b.Put32(at + 12, r.colour1);
    b.Put32(at + 16, r.colour2);
}

// Byte 7 is left at 0, which puts the 32-bit period on a word boundary at byte 8.
void ColourCycle(Block& b, uint32_t at, const ColourCycleRowDescription& r)
{
    b.Put8(at, r.birthAllowed);
    b.Put8(at + 1, r.firstSegment);
    b.Put8(at + 2, r.secondSegment);
    b.Put8(at + 3, r.mode);
    b.Put8(at + 4, r.colourIndex);
    b.Put8(at + 5, r.useChild);
    b.Put8(at + 6, r.colourCount);
    b.Put32(at + 8, r.period);
    b.Put16(at + 12, uint16_t(r.size));
    b.Put16(at + 14, uint16_t(r.size2));
    b.Put32(at + 16, uint32_t(r.lifetime));
    b.Put16(at + 20, uint16_t(r.fadeIn));
    b.Put16(at + 22, r.fadeOut);
}

void Lightning(Block& b, uint32_t at, const LightningRowDescription& r)
{
    b.Put8(at, r.colourMode);
    b.Put8(at + 1, r.useChild);
    b.Put16(at + 2, r.time);
    b.Put16(at + 4, r.startPhase);
    b.Put16(at + 6, r.phaseStep);
    b.Put16s(at + 8, r.startOffset);
    b.Put8(at + 14, uint8_t(r.firstSegment));
    b.Put8(at + 15, uint8_t(r.secondSegment));
    b.Put16s(at + 16, r.endOffset);
    b.Put8(at + 22, uint8_t(r.localSegment));
    b.Put8(at + 23, r.points);
    b.Put16(at + 24, r.outerWidth);
    b.Put16(at + 26, r.innerWidth);
    b.Put16(at + 28, r.amplitude);
    b.Put16(at + 30, r.jitter);
    b.Put32(at + 32, r.innerColour);
    b.Put32(at + 36, r.outerColour);
}

// Byte 0 stays 0. The remaining fields fill the row up to byte 48.
void FlashRing(Block& b, uint32_t at, const FlashRingRowDescription& r)
{
    b.Put8(at + 1, r.useChild);
    b.Put16(at + 2, r.time);
    b.Put16s(at + 4, r.offset);
    b.Put16(at + 10, r.drawSegment);
    b.Put8(at + 12, uint8_t(r.positionSegment));
    b.Put8(at + 13, r.ownDepth);
    b.Put16(at + 14, uint16_t(r.startRadius));
    b.Put16(at + 16, uint16_t(r.middleOffset));
    b.Put16(at + 18, uint16_t(r.outerOffset));
    b.Put16(at + 20, uint16_t(r.endRadius));
    b.Put16(at + 22, uint16_t(r.changeRadius));
    b.Put32(at + 24, uint32_t(r.rate));
    b.Put32(at + 28, uint32_t(r.rateAccel));
    b.Put16s(at + 32, r.heights);
    b.Put8(at + 38, r.displacement);
    b.Put8(at + 39, r.centreMode);
    b.Put32(at + 40, r.colour);
    b.Put32(at + 44, r.outerColour);
}

// Bytes 0 and 1 stay 0, and the fields start at byte 2.
void Tint(Block& b, uint32_t at, const TintRowDescription& r)
{
    b.Put16(at + 2, uint16_t(r.fadeIn));
    b.Put32(at + 4, r.colour);
    b.Put16(at + 8, uint16_t(r.hold));
    b.Put16(at + 10, uint16_t(r.fadeOut));
}

// Appends the rows as table number index and points the head's word at them.
template <typename Row, typename Write>
void Table(Block& b, std::vector<std::pair<uint32_t, uint32_t>>& pointers, uint32_t index, const std::vector<Row>& rows,
           uint32_t rowSize, Write write)
{
    if (rows.empty())
        return;
    // The whole table is reserved in one go, so its rows lie next to each other, row i at i *
    // rowSize. The writer must stay within rowSize or it would run into the next row or past the
    // block's end.
    const uint32_t at = b.Append(rowSize * uint32_t(rows.size()));
    for (uint32_t i = 0; i < rows.size(); ++i)
        write(b, at + i * rowSize, rows[i]);
    // The first number counts words in the head, the second counts bytes from the block's start.
    pointers.emplace_back(index, at);
}

} // namespace

void ParticleTables_AddTo(ObjectDescription& description, const ParticleTablesDescription& tables)
{
    Block b(4 * TABLE_COUNT);
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    // Each size given here must match its writer's layout. All of them are multiples of 4, so
    // every table starts on a word boundary. For example, two emitters and one tint put the
    // emitters at 28 and the tint at 28 + 96 = 124, give the pointers {0, 28} and {5, 124}, and
    // make a block of 136 bytes.
    Table(b, pointers, 0, tables.emitters, 48, Emitter);
    Table(b, pointers, 1, tables.ribbons, 20, Ribbon);
    Table(b, pointers, 2, tables.colourCycles, 24, ColourCycle);
    Table(b, pointers, 3, tables.lightning, 40, Lightning);
    Table(b, pointers, 4, tables.flashRings, 48, FlashRing);
    Table(b, pointers, 5, tables.tints, 12, Tint);
    Table(b, pointers, 6, tables.colours, 4,
          [](Block& block, uint32_t at, uint32_t colour) { block.Put32(at, colour); });
    const std::vector<uint8_t>& bytes = b.Bytes();
    // The division loses nothing, as the head and all row sizes are whole words. Data already in
    // the description is replaced, not extended.
    description.data.assign(bytes.size() / 4, 0);
    for (size_t w = 0; w < description.data.size(); ++w)
        description.data[w] = *ByteOrder_ReadLe32(std::span(bytes), 4 * w);
    // The old pointers are replaced together with the data, since their offsets referred to the
    // previous block.
    description.dataPointers = pointers;
}
