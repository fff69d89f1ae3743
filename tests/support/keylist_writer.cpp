/*
 * Encodes animation channels into 16-bit words and assembles them into a keylist of header, masks,
 * streams and events. KeylistWriter_Build marks the present channels in the masks, has each one
 * encoded, and lays the streams out section by section in the order of segment and bit.
 * KeylistWriter_Flat joins those parts into one block and fills in the pointers that Build leaves
 * zero. Input that a coding cannot hold throws instead of giving a wrong stream.
 */
#include "tests/support/keylist_writer.h"
#include "tests/support/put_words.h"

#include "common/byte_order.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace {

// The coding's step table and index changes, as the format describes them.
constexpr std::array<int32_t, 64> STEPS = {
    7,   8,   9,   10,  11,  12,  13,  14,  16,  18,  20,  22,  24,  26,  29,  32,  35,  38,  41,  45,  49,  53,
    57,  62,  67,  72,  79,  85,  91,  97,  104, 111, 118, 126, 107, 115, 124, 133, 142, 152, 162, 173, 184, 196,
    208, 221, 234, 248, 262, 277, 293, 309, 326, 343, 361, 380, 400, 421, 443, 466, 491, 518, 547, 579};
// Codes 0 to 3 make the next step smaller and 4 to 7 make it larger. Bit 3 of a code is only its
// sign, so the second half repeats the first.
constexpr std::array<int32_t, 16> INDEX_CHANGE = {-1, -2, -1, -1, 1, 2, 4, 7, -1, -2, -1, -1, 1, 2, 4, 7};

// One key of the delta coding: the value and index after code c.
void Step(int32_t& value, int32_t& index, int32_t code)
{
    // From value 0 and index 0 the step is 7: code 4 adds 0 + 7 and moves to index 1, while code 7
    // adds 0 + 7 + 3 + 2 = 12 and moves to index 7.
    const int32_t step = STEPS[size_t(index)];
    int32_t delta = step >> 3;
    if (code & 4)
        delta += step;
    if (code & 2)
        delta += step >> 1;
    if (code & 1)
        delta += (step >> 2) + (step & 1);
    value = int16_t(code & 8 ? value - delta : value + delta);
    index = std::clamp(index + INDEX_CHANGE[size_t(code)], 0, 63);
}

// Key 0 is coded as well, from a state that already holds its value, so it can come back changed.
// At start index 8 the step is 16 and the smallest change is 2, while index 0 can repeat the value
// exactly. The start index must be a row of STEPS, 0 to 63.
EncodedChannel Delta(const KeylistChannelValues& channel, int32_t keyCount)
{
    EncodedChannel out;
    out.words = {int16_t(0x4000 | channel.deltaStartIndex), channel.values[0]};
    std::vector<int32_t> codes;
    int32_t value = channel.values[0], index = channel.deltaStartIndex;
    for (int32_t k = 0; k < keyCount; ++k) {
        // All 16 codes are tried on copies of the state and the nearest result wins, the lowest
        // code on a tie.
        int32_t best = 0, bestError = INT32_MAX;
        for (int32_t code = 0; code < 16; ++code) {
            int32_t v = value, i = index;
            Step(v, i, code);
            const int32_t error = std::abs(v - channel.values[size_t(k)]);
            if (error < bestError) {
                best = code;
                bestError = error;
            }
        }
        // The state moves to the decoded value, not the wanted one, so the next key corrects this
        // key's error instead of adding to it.
        Step(value, index, best);
        codes.push_back(best);
        out.decoded.push_back(int16_t(value));
    }
    // Four codes share a word, the earliest key in the lowest four bits; five keys take two words.
    for (int32_t w = 0; w < (keyCount + 3) / 4; ++w) {
        uint16_t word = 0;
        for (int32_t j = 0; j < 4 && 4 * w + j < keyCount; ++j)
            word = uint16_t(word | codes[size_t(4 * w + j)] << (4 * j));
        out.words.push_back(int16_t(word));
    }
    return out;
}

// Runs of up to 31 keys over which the values change linearly (with truncation toward zero).
EncodedChannel Linear(const KeylistChannelValues& channel, int32_t keyCount)
{
    const std::vector<int16_t>& v = channel.values;
    EncodedChannel out;
    out.words = {0, v[0]};
    out.decoded = v;
    // Each run is the longest found by growing it one key at a time until a key between its ends
    // is off the line. Keys 0, 3, 6, 10 make one run of 3 with change 10, since 10/3 and 20/3
    // truncate to 3 and 6; its word is 3 << 11 | 10.
    for (int32_t at = 0; at + 1 < keyCount;) {
        int32_t length = 1;
        for (int32_t l = 2; l <= 31 && at + l < keyCount; ++l) {
            const int32_t change = v[size_t(at + l)] - v[size_t(at)];
            bool fits = change >= -1024 && change <= 1023;
            for (int32_t r = 1; fits && r < l; ++r)
                fits = v[size_t(at)] + change * r / l == v[size_t(at + r)];
            if (!fits)
                break;
            length = l;
        }
        // A run of one key has not been tested for range above, so a jump such as 0 to 2000 is
        // caught here.
        const int32_t change = v[size_t(at + length)] - v[size_t(at)];
        if (change < -1024 || change > 1023)
            throw std::runtime_error("keylist writer: a linear change does not fit 11 bits");
        out.words.push_back(int16_t(length << 11 | (change & 0x7FF)));
        at += length;
    }
    // The low bits count the words that follow, the start value included: a start value and one
    // run give 0x6002.
    out.words[0] = int16_t(0x6000 | (out.words.size() - 1));
    return out;
}

std::vector<EncodedChannel> EncodeAll(const KeylistDescription& d, std::vector<const KeylistChannel*>& ordered)
{
    // Streams go by segment, then bit, whatever order the test lists its channels in. The pointers
    // lead into the description, which must outlive them. A channel whose segment is outside the
    // model gets no stream.
    for (int32_t s = 0; s < d.segmentCount; ++s)
        for (int32_t bit = 0; bit < 11; ++bit)
            for (const KeylistChannel& c : d.channels)
                if (c.segment == s && c.bit == bit)
                    ordered.push_back(&c);
    std::vector<EncodedChannel> encoded;
    for (const KeylistChannel* c : ordered)
        encoded.push_back(KeylistWriter_Encode(c->coding, d.keyCount));
    return encoded;
}

bool IsHeld(uint8_t code)
{
    return code == 0x80 || code == 0xA0 || code == 0xC0;
}

} // namespace

EncodedChannel KeylistWriter_Encode(const KeylistChannelValues& channel, int32_t keyCount)
{
    if (!IsHeld(channel.code) && channel.values.size() != size_t(keyCount))
        throw std::runtime_error("keylist writer: a channel needs a value at every key");
    switch (channel.code) {
    case 0x00:
    case 0xE0:
        // A raw stream has no code word: the top three bits of its first value serve as one, 000
        // for 0..8191 and 111 for -8192..-1. A first value of 8192 (0x2000) would read as a
        // constant channel. Later values may be anything.
        if (channel.values[0] < -8192 || channel.values[0] > 8191)
            throw std::runtime_error("keylist writer: a raw channel's first value is -8192..8191");
        return {channel.values, channel.values};
    case 0x20:
        for (int16_t v : channel.values)
            if (v != channel.values[0])
                throw std::runtime_error("keylist writer: a constant channel has one value");
        return {{0x2000, channel.values[0]}, channel.values};
    case 0x40:
        return Delta(channel, keyCount);
    case 0x60:
        return Linear(channel, keyCount);
    default:
        if (!IsHeld(channel.code))
            throw std::runtime_error("keylist writer: not a channel code");
        // A held channel has neither words nor decoded values, so asking KeylistWriter_KeyValue
        // for one throws.
        return {};
    }
}

KeylistImage KeylistWriter_Build(const KeylistDescription& d)
{
    const size_t sections = d.sectionFirstSegments.size();
    uint8_t groups = 0;
    for (const KeylistChannel& c : d.channels)
        groups = uint8_t(groups | (1 << (c.bit / 4)));
    // Each group's mask field has three bits per segment, rounded up to whole bytes: 3 segments
    // need 9 bits and take 16.
    const int32_t fieldBits = (d.segmentCount * 3 + 7) & ~7;
    int32_t present = 0;
    // Only present groups have a field. With rotation and translation but no scale, their fields
    // are 0 and 1.
    std::array<int32_t, 3> field = {-1, -1, -1};
    for (int32_t g = 0; g < 3; ++g)
        if (groups & (1 << g))
            field[size_t(g)] = present++;
    KeylistImage image;
    const uint32_t masks = 20 + 4 * uint32_t(sections);
    image.header.assign(masks + 1 + size_t(present * fieldBits / 8), 0);
    image.header[0] = uint8_t(sections);
    image.header[1] = d.timePerFrame;
    Put16(image.header, 4, uint16_t(d.keyCount));
    Put16(image.header, 6, uint16_t(d.keyInterval));
    image.header[masks] = groups;
    for (const KeylistChannel& c : d.channels) {
        // The 8 skips the group byte. Segment 1's rotation z, with rotation in field 0, is bit 8 +
        // 0 + 3 + 2 = 13, which is bit 5 of the second mask byte.
        const int32_t bit = 8 + field[size_t(c.bit / 4)] * fieldBits + 3 * c.segment + c.bit % 4;
        image.header[masks + size_t(bit / 8)] |= uint8_t(1 << (bit % 8));
    }
    std::vector<const KeylistChannel*> ordered;
    const std::vector<EncodedChannel> encoded = EncodeAll(d, ordered);
    size_t next = 0;
    // This stays set across sections, because the word that held channels read is written once,
    // after the last section's streams.
    bool held = false;
    for (size_t s = 0; s < sections; ++s) {
        const int32_t first = d.sectionFirstSegments[s];
        const int32_t end = s + 1 < sections ? d.sectionFirstSegments[s + 1] : d.segmentCount;
        // A gap's words would read as a long linear stream: a decoder that read them would show it.
        for (int32_t w = 0; s > 0 && w < d.sectionGapWords; ++w)
            image.streams.insert(image.streams.end(), {0xFF, 0x7F});
        image.starts.push_back(uint32_t(image.streams.size()));
        // The position runs on through the sections, so their first segments must ascend, and the
        // first section must start no later than the lowest segment with a channel.
        for (; next < ordered.size() && ordered[next]->segment >= first && ordered[next]->segment < end; ++next) {
            const bool thisHeld = IsHeld(ordered[next]->coding.code);
            if (held && !thisHeld)
                throw std::runtime_error("keylist writer: a held channel is followed only by held channels");
            held = held || thisHeld;
            for (int16_t w : encoded[next].words)
                PutGrow16(image.streams, image.streams.size(), uint16_t(w));
        }
    }
    if (held) {
        // Held channels read the code of the word they stand at and do not move on.
        for (const KeylistChannel* c : ordered)
            if (IsHeld(c->coding.code)) {
                image.streams.push_back(0);
                image.streams.push_back(c->coding.code);
                break;
            }
    }
    for (const KeylistEventEntry& e : d.events) {
        const size_t at = image.events.size();
        image.events.resize(at + 4 + 4 * e.data.size(), 0);
        // The low four bits hold the section and the high four the entry's size in words, its
        // first word included. One data word gives 2, and 14 data words are the most that fit.
        image.events[at] = uint8_t(e.section | (1 + e.data.size()) << 4);
        image.events[at + 1] = e.id;
        Put16(image.events, uint32_t(at + 2), uint16_t(e.frame));
        for (size_t w = 0; w < e.data.size(); ++w)
            Put32(image.events, uint32_t(at + 4 + 4 * w), e.data[w]);
    }
    if (!d.events.empty())
        image.events.insert(image.events.end(), {0x10, 0xFF, 0, 0});
    return image;
}

std::vector<uint8_t> KeylistWriter_Flat(const KeylistDescription& description, uint32_t base)
{
    const KeylistImage image = KeylistWriter_Build(description);
    std::vector<uint8_t> block = image.header;
    // Streams and events each start on a multiple of 4. A header of 27 bytes is padded to 28, so
    // the first section's pointer is base + 28. Without events the pointer at +16 stays zero.
    block.resize((block.size() + 3) & ~size_t(3), 0);
    const uint32_t streams = uint32_t(block.size());
    block.insert(block.end(), image.streams.begin(), image.streams.end());
    block.resize((block.size() + 3) & ~size_t(3), 0);
    for (size_t s = 0; s < image.starts.size(); ++s)
        Put32(block, uint32_t(20 + 4 * s), base + streams + image.starts[s]);
    if (!image.events.empty()) {
        Put32(block, 16, base + uint32_t(block.size()));
        block.insert(block.end(), image.events.begin(), image.events.end());
    }
    return block;
}

// The channel is encoded anew, so a delta channel gives its rounded value rather than the one the
// test asked for.
int16_t KeylistWriter_KeyValue(const KeylistDescription& description, int32_t segment, int32_t bit, int32_t key)
{
    for (const KeylistChannel& c : description.channels)
        if (c.segment == segment && c.bit == bit)
            return KeylistWriter_Encode(c.coding, description.keyCount).decoded.at(size_t(key));
    throw std::runtime_error("keylist writer: no such channel");
}
