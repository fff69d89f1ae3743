/*
 * Decides whether a stored keylist can be played, and decodes the per-segment channel masks that
 * say which streams it holds. A stream's length follows from its first word and the key count, so
 * a stream is found only by walking those before it from the section's pointer. The full check
 * validates the header and the events first, because the stream walk reads masks and key counts
 * without checking them again. It then searches for a way to share the segments out over the
 * sections in order. A fault comes back as text, and null means accepted.
 */
#include "world/keylist_format.h"

#include "common/byte_order.h"

#include <array>

namespace {

// The order is part of the format: fields of present groups are stored in this order, and a
// group's index places its bits at 4 * index in the segment mask.
constexpr std::array<uint8_t, 3> GROUPS = {KEYLIST_GROUP_ROTATION, KEYLIST_GROUP_SCALE, KEYLIST_GROUP_TRANSLATION};
constexpr int32_t MAX_RUN_LENGTH = 31;

struct Header {
    int32_t sections;
    int32_t keyCount;
    uint32_t masks; // offset of the group-flags byte
};

int16_t Word16(std::span<const uint8_t> block, uint64_t offset)
{
    return int16_t(ByteOrder_ReadLe16(block, offset).value_or(0));
}

// The offset in block of a stored pointer, or -1 when it points outside block or at an odd byte.
int64_t OffsetOf(std::span<const uint8_t> block, uint32_t base, uint32_t pointer)
{
    // Subtracting in 64 bits makes a pointer below base negative instead of wrapping to a large
    // offset.
    const int64_t offset = int64_t(pointer) - int64_t(base);
    if (offset < 0 || uint64_t(offset) >= block.size() || (offset & 1))
        return -1;
    return offset;
}

// Checks one stream at offset; gives its length in bytes, or -1 when it is malformed.
int64_t StreamBytes(std::span<const uint8_t> block, uint64_t offset, int32_t keyCount)
{
    if (offset + 2 > block.size())
        return -1;
    const int16_t first = Word16(block, offset);
    const int64_t bytes = 2 * int64_t(Keylist_StreamWords(first, keyCount));
    if (offset + uint64_t(bytes) > block.size())
        return -1;
    // A linear stream has two words ahead of its runs, and each run word holds a length of 1 to 31
    // in its top five bits. The runs must span the keyCount - 1 gaps between keys: with 10 keys,
    // runs of 4 and 5 pass, while 4 and 4 cover only 8 and are refused.
    if (Keylist_ChannelCode(first) == CHANNEL_LINEAR) {
        if (bytes < 4)
            return -1;
        int64_t covered = 0;
        for (int64_t at = 4; at < bytes; at += 2) {
            const int32_t length = (uint16_t(Word16(block, offset + uint64_t(at))) >> 11) & MAX_RUN_LENGTH;
            if (length == 0)
                return -1;
            covered += length;
        }
        if (covered < keyCount - 1)
            return -1;
    }
    return bytes;
}

// Walks the streams of segments first..last-1 from the offset start, calling atBoundary(segment,
// offset) before each segment and after the last. Gives false when a stream is malformed (the
// boundaries before it were still met).
template <typename AtBoundary>
bool WalkStreams(std::span<const uint8_t> block, const Header& header, int64_t start, int32_t segmentCount,
                 int32_t first, int32_t last, AtBoundary atBoundary)
{
    int64_t at = start;
    for (int32_t segment = first; segment < last; ++segment) {
        atBoundary(segment, at);
        // Reads the mask block unchecked, so the header must have passed ReadHeader with this same
        // segmentCount.
        const uint32_t mask = Keylist_SegmentMask(block.data() + header.masks, segmentCount, segment);
        for (int32_t bit = 0; bit < KEYLIST_CHANNELS; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            const int64_t bytes = StreamBytes(block, uint64_t(at), header.keyCount);
            if (bytes < 0)
                return false;
            at += bytes;
        }
    }
    atBoundary(last, at);
    return true;
}

const char* ReadHeader(std::span<const uint8_t> block, int32_t segmentCount, Header* out)
{
    if (segmentCount < 1 || segmentCount > KEYLIST_MAX_SEGMENTS)
        return "its model has no segments or more than 80";
    if (block.size() < KEYLIST_STREAMS)
        return "its header lies outside its file";
    out->sections = block[KEYLIST_SECTION_COUNT];
    // Read as signed, so a stored count above 32767 turns negative and fails the test for at least
    // one key.
    out->keyCount = Word16(block, KEYLIST_KEY_COUNT);
    // The mask block follows the pointer table: with 3 sections it starts at 20 + 12 = 32.
    out->masks = KEYLIST_STREAMS + 4 * uint32_t(out->sections);
    const int32_t timePerFrame = block[KEYLIST_TIME_PER_FRAME];
    const int32_t interval = Word16(block, KEYLIST_KEY_INTERVAL);
    if (out->sections == 0)
        return "it has no sections";
    if (timePerFrame == 0 || out->keyCount < 1 || interval < 1)
        return "its time per frame, key count or key interval is not positive";
    if (int64_t(interval) * (out->keyCount - 1) + timePerFrame > INT16_MAX)
        return "its duration does not fit its time values";
    // The group-flags byte must exist before it can be read to work out how long the mask block
    // is.
    if (out->masks >= block.size())
        return "its stream pointers lie outside its file";
    if (out->masks + uint64_t(Keylist_MaskBytes(block[out->masks], segmentCount)) > block.size())
        return "its channel masks lie outside its file";
    return nullptr;
}

const char* CheckEvents(std::span<const uint8_t> block, uint32_t base)
{
    // A zero pointer means there is no event list, which is accepted.
    const uint32_t pointer = ByteOrder_ReadLe32(block, KEYLIST_EVENTS).value_or(0);
    if (pointer == 0)
        return nullptr;
    int64_t at = OffsetOf(block, base, pointer);
    if (at < 0 || (at & 3))
        return "its event list lies outside its file";
    while (true) {
        if (uint64_t(at) + 4 > block.size())
            return "its event list runs past its file";
        // Tested before the length, so the end marker needs no valid length of its own.
        if (block[size_t(at) + 1] == KEYLIST_EVENT_END)
            return nullptr;
        // The high four bits give the event's length in 4-byte words: 0x30 means 12 bytes. Zero is
        // refused because the walk would never advance.
        const int32_t words = block[size_t(at)] >> 4;
        if (words == 0)
            return "an event of its list has no length";
        if (uint64_t(at) + 4 * uint64_t(words) > block.size())
            return "an event of its list runs past its file";
        at += 4 * words;
    }
}

uint32_t StreamPointer(std::span<const uint8_t> block, int32_t section)
{
    return ByteOrder_ReadLe32(block, KEYLIST_STREAMS + 4 * uint32_t(section)).value_or(0);
}

} // namespace

int32_t Keylist_MaskBytes(uint8_t groups, int32_t segmentCount)
{
    int32_t present = 0;
    for (uint8_t group : GROUPS)
        present += (groups & group) ? 1 : 0;
    // Fields are whole bytes, so the division is exact. Ten segments take 30 bits, padded to 32;
    // with two groups present the block is 1 + 2 * 4 = 9 bytes.
    return 1 + present * Keylist_FieldBits(segmentCount) / 8;
}

uint32_t Keylist_SegmentMask(const uint8_t* masks, int32_t segmentCount, int32_t segment)
{
    const uint8_t groups = masks[0];
    const int32_t fieldBits = Keylist_FieldBits(segmentCount);
    uint32_t mask = 0;
    int32_t field = 0;
    for (size_t g = 0; g < GROUPS.size(); ++g) {
        if (!(groups & GROUPS[g]))
            continue;
        // Field counts only the groups present, since an absent group takes no space, while g
        // still fixes the place in the result. Segment 2 of the first field starts at bit 8 + 6 =
        // 14: two bits come from the top of byte 1 and the third from byte 2.
        const int32_t bit = 8 + field * fieldBits + 3 * segment;
        // The three bits may cross into the next byte, which then lies inside the field.
        uint32_t bits = uint32_t(masks[bit >> 3]) >> (bit & 7);
        if ((bit & 7) > 5)
            bits |= uint32_t(masks[(bit >> 3) + 1]) << (8 - (bit & 7));
        mask |= (bits & 7) << (4 * g);
        ++field;
    }
    return mask;
}

const char* Keylist_Check(std::span<const uint8_t> block, uint32_t base, int32_t segmentCount)
{
    Header header{};
    if (const char* fault = ReadHeader(block, segmentCount, &header))
        return fault;
    if (const char* fault = CheckEvents(block, base))
        return fault;
    // The section count is one byte, so 256 entries hold any header's pointers.
    std::array<int64_t, 256> starts{};
    for (int32_t s = 0; s < header.sections; ++s) {
        starts[size_t(s)] = OffsetOf(block, base, StreamPointer(block, s));
        if (starts[size_t(s)] < 0)
            return "a stream pointer lies outside its file";
    }
    if (header.sections > segmentCount)
        return "it has more sections than its model has segments";
    // reach[g]: the sections so far can cover segments 0..g-1, so the next one may start at g.
    std::array<bool, KEYLIST_MAX_SEGMENTS + 1> reach{};
    reach[0] = true;
    for (int32_t s = 0; s < header.sections; ++s) {
        std::array<bool, KEYLIST_MAX_SEGMENTS + 1> next{};
        bool any = false;
        for (int32_t g = 0; g < segmentCount; ++g) {
            if (!reach[size_t(g)])
                continue;
            // Every boundary met is a possible end of this section, even when a later stream turns
            // out malformed, so the walk's result is ignored. If section 0 is well formed from
            // segment 0 for two segments, section 1 is tried from segments 1 and 2.
            WalkStreams(block, header, starts[size_t(s)], segmentCount, g, segmentCount, [&](int32_t end, int64_t) {
                // The first boundary is g itself and would leave the section empty.
                if (end > g) {
                    next[size_t(end)] = true;
                    any = true;
                }
            });
        }
        if (!any)
            return "a section's streams do not agree with its mask or run past its file";
        reach = next;
    }
    // The last section has to end exactly at the model's last segment; shorter covers do not
    // count.
    if (!reach[size_t(segmentCount)])
        return "its sections' streams do not cover its model's segments";
    return nullptr;
}

bool Keylist_SectionFits(std::span<const uint8_t> block, uint32_t base, int32_t segmentCount, int32_t section,
                         int32_t firstSegment, int32_t count)
{
    Header header{};
    if (ReadHeader(block, segmentCount, &header) || section >= header.sections || firstSegment < 0 || count < 0 ||
        firstSegment + count > segmentCount)
        return false;
    const int64_t start = OffsetOf(block, base, StreamPointer(block, section));
    if (start < 0)
        return false;
    // Only success matters here, so the boundaries are ignored. A count of 0 walks nothing and
    // fits.
    return WalkStreams(block, header, start, segmentCount, firstSegment, firstSegment + count, [](int32_t, int64_t) {});
}
