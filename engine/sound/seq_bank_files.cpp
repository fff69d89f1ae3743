// The checks of the bank files as they arrive from the archive: nothing in the engine reads a
// table, a sequence or a track that these have not placed inside the file.
#include "engine/sound/seq_engine.h"

#include "common/byte_order.h"

#include <cstring>
#include <span>

namespace {

constexpr uint32_t SND_VERSION = 262;
constexpr uint16_t SNF_VERSION = 256;
constexpr uint32_t SND_HEAD_BYTES = 32;
constexpr uint32_t SEQUENCE_HEAD_BYTES = 16;

// A read past the end gives 0 rather than an error, so offsets need their own range check.
uint32_t Word(std::span<const uint8_t> bytes, size_t offset)
{
    return ByteOrder_ReadLe32(bytes, offset).value_or(0);
}

} // namespace

// Every check runs before the bank is written, so on an error the bank keeps its old contents. On
// success its pointers lead into the file's own memory, which must stay in place as long as the
// bank is used.
int32_t Seq_ParseMusicHeader(uint8_t* file, uint32_t size, SeqMusicBank* bank)
{
    const std::span<const uint8_t> bytes(file, size);
    if (size < SND_HEAD_BYTES || std::memcmp(file, "DNSa", 4) != 0)
        return SEQ_ERR_MUSIC_MAGIC;
    if (Word(bytes, 8) != SND_VERSION)
        return SEQ_ERR_MUSIC_VERSION;
    // Held in 64 bits so that the products below can't wrap: a count of 0x20000000 times 8 would
    // be 0 in 32 bits.
    const uint64_t h = Word(bytes, 4), p = Word(bytes, 12), t = Word(bytes, 16), s = Word(bytes, 20),
                   q = Word(bytes, 24), l = Word(bytes, 28);
    // The tables lie back to back, each starting where the one before ends. With h 32, p 2, t 3, s
    // 4, q 1 and l 0, tones start at 48, samples at 96, sequences at 112, and labels and data both
    // at 116.
    const uint64_t tones = h + 8 * p, samples = tones + 16 * t, sequences = samples + 4 * s, labels = sequences + 4 * q,
                   data = labels + 4 * l;
    // The data offset is the largest of them, so this one test places all five tables inside the
    // file.
    if (h < SND_HEAD_BYTES || data > size)
        return SEQ_ERR_MUSIC_MAGIC;
    for (uint64_t i = 0; i < p; ++i) {
        const size_t at = static_cast<size_t>(h + 8 * i);
        const uint32_t count = ByteOrder_ReadLe16(bytes, at).value_or(0);
        const uint32_t first = ByteOrder_ReadLe16(bytes, at + 2).value_or(0);
        // Both values come from 16 bits, so the sum can't overflow. An empty range may start at t
        // itself.
        if (first + count > t)
            return SEQ_ERR_MUSIC_MAGIC;
    }
    // Each tone's sample index, at byte 14 of its 16, must be below the sample count.
    for (uint64_t i = 0; i < t; ++i)
        if (ByteOrder_ReadLe16(bytes, static_cast<size_t>(tones + 16 * i + 14)).value_or(0) >= s)
            return SEQ_ERR_MUSIC_MAGIC;
    for (uint64_t i = 0; i < q; ++i) {
        // Sequence offsets count from the data area, while the track offsets below count from the
        // sequence's own head.
        const uint64_t at = data + Word(bytes, static_cast<size_t>(sequences + 4 * i));
        if (at + SEQUENCE_HEAD_BYTES > size)
            return SEQ_ERR_MUSIC_MAGIC;
        const uint32_t trackCount = Word(bytes, static_cast<size_t>(at + 12));
        // The limit on tracks is tested first, which keeps 4 * trackCount small enough for its 32
        // bits.
        if (trackCount > SEQ_TRACKS || at + SEQUENCE_HEAD_BYTES + 4 * trackCount > size)
            return SEQ_ERR_MUSIC_MAGIC;
        for (uint32_t k = 0; k < trackCount; ++k)
            if (at + Word(bytes, static_cast<size_t>(at + SEQUENCE_HEAD_BYTES + 4 * k)) > size)
                return SEQ_ERR_MUSIC_MAGIC;
    }
    bank->header = file;
    bank->size = size;
    bank->programs = reinterpret_cast<const SeqProgram*>(file + h);
    bank->tones = reinterpret_cast<const SeqTone*>(file + tones);
    bank->sampleAddresses = file + samples;
    bank->sequenceOffsets = file + sequences;
    bank->labels = file + labels;
    bank->sequenceData = file + data;
    bank->programCount = static_cast<uint32_t>(p);
    bank->toneCount = static_cast<uint32_t>(t);
    bank->sampleCount = static_cast<uint32_t>(s);
    bank->sequenceCount = static_cast<uint32_t>(q);
    bank->labelCount = static_cast<uint32_t>(l);
    return SEQ_OK;
}

int32_t Seq_CheckEffectsHeader(const uint8_t* file, uint32_t size)
{
    const std::span<const uint8_t> bytes(file, size);
    if (size < SEQ_SNF_HEADER_BYTES || std::memcmp(file, "FNSa", 4) != 0 ||
        ByteOrder_ReadLe16(bytes, 4).value_or(0) != SNF_VERSION)
        return SEQ_ERR_EFFECTS_MAGIC;
    const uint32_t count = ByteOrder_ReadLe16(bytes, 10).value_or(0);
    // The header must be followed by room for count entries of 2 bytes.
    if (!ByteOrder_Fits(size, SEQ_SNF_HEADER_BYTES, 2 * static_cast<size_t>(count)))
        return SEQ_ERR_EFFECTS_MAGIC;
    return SEQ_OK;
}

bool Seq_PlaceMusicSamples(uint32_t dataSize, int32_t placement, uint32_t otherStart, uint32_t otherEnd, uint32_t* base)
{
    // Besides refusing data that is too big, this keeps the subtraction below from going under
    // SEQ_MUSIC_START.
    if (dataSize > SEQ_MUSIC_END - SEQ_MUSIC_START)
        return false;
    // Placement 0 packs the samples against the low end of the area, any other value against the
    // high end, so two banks can share it.
    const uint32_t start = placement == 0 ? SEQ_MUSIC_START : SEQ_MUSIC_END - dataSize;
    // Ranges are half-open, so banks that merely touch are accepted; an otherEnd not above
    // otherStart means there is no other bank. On refusal base is left unwritten.
    if (otherEnd > otherStart && start < otherEnd && otherStart < start + dataSize)
        return false;
    *base = start;
    return true;
}
