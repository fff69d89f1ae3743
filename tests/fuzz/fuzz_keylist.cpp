// A keylist from an object file: the input's first byte gives the model's segment count, the
// rest is the keylist's block from its start, its pointers addresses from BASE. A keylist the
// check takes is then read as the decoder reads it: for every section and first segment, every
// stream of the longest run of segments it may play from there, every key of each, and the
// event list to its end.
#include "common/byte_order.h"
#include "world/keylist_format.h"

#include <vector>

namespace {

constexpr uint32_t BASE = 0x80010000;

volatile int32_t g_sink; // keeps the reads

int16_t At(const std::vector<uint8_t>& block, uint64_t offset)
{
    // .at() traps a read past the block as surely as the sanitizer does.
    return int16_t(block.at(offset) | block.at(offset + 1) << 8);
}

uint32_t Word(const std::vector<uint8_t>& block, uint64_t offset)
{
    return ByteOrder_ReadLe32(block, offset).value();
}

void ReadStream(const std::vector<uint8_t>& block, uint64_t at, int32_t keys)
{
    const int16_t first = At(block, at);
    int32_t sum = 0;
    switch (Keylist_ChannelCode(first)) {
    case CHANNEL_RAW:
    case CHANNEL_RAW_NEGATIVE:
        for (int32_t k = 0; k < keys; ++k)
            sum += At(block, at + 2 * uint64_t(k));
        break;
    case CHANNEL_CONSTANT:
        sum += At(block, at + 2);
        break;
    case CHANNEL_DELTA:
        sum += At(block, at + 2);
        for (int32_t k = 0; k < keys; ++k)
            sum += (uint16_t(At(block, at + 4 + 2 * uint64_t(k / 4))) >> (4 * (k % 4))) & 0xF;
        break;
    case CHANNEL_LINEAR:
        // Every key's run, as the decoder walks the runs from the start.
        for (int32_t k = 1; k < keys; ++k) {
            int32_t remaining = k;
            for (uint64_t run = at + 4;; run += 2) {
                const int32_t length = (uint16_t(At(block, run)) >> 11) & 0x1F;
                if (length == 0)
                    __builtin_trap();
                if (length >= remaining)
                    break;
                remaining -= length;
            }
        }
        sum += At(block, at + 2);
        break;
    default:
        break;
    }
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t segments = data[0];
    const std::vector<uint8_t> block(data + 1, data + size);
    if (Keylist_Check(block, BASE, segments))
        return 0;
    const int32_t sections = block[KEYLIST_SECTION_COUNT];
    const int32_t keys = At(block, KEYLIST_KEY_COUNT);
    const uint8_t* masks = block.data() + KEYLIST_STREAMS + 4 * sections;
    for (int32_t section = 0; section < sections; ++section)
        for (int32_t firstSegment = 0; firstSegment < segments; ++firstSegment) {
            // The longest run of segments the section may play from there is read, as the decoder would.
            int32_t count = segments - firstSegment;
            while (count > 0 && !Keylist_SectionFits(block, BASE, segments, section, firstSegment, count))
                --count;
            uint64_t at = Word(block, KEYLIST_STREAMS + 4 * uint64_t(section)) - BASE;
            for (int32_t s = firstSegment; s < firstSegment + count; ++s) {
                const uint32_t mask = Keylist_SegmentMask(masks, segments, s);
                for (int32_t bit = 0; bit < KEYLIST_CHANNELS; ++bit) {
                    if (!(mask & (1u << bit)))
                        continue;
                    ReadStream(block, at, keys);
                    at += 2 * uint64_t(Keylist_StreamWords(At(block, at), keys));
                }
            }
        }
    if (const uint32_t events = Word(block, KEYLIST_EVENTS))
        for (uint64_t at = events - BASE; block.at(at + 1) != KEYLIST_EVENT_END; at += 4 * uint64_t(block.at(at) >> 4))
            g_sink = Word(block, at + 4 * uint64_t(block.at(at) >> 4) - 4);
    return 0;
}
