// Keylists for tests: the stored header, the channel masks and one stream per present channel,
// encoded from the values a test gives at every key in the coding the test picks (raw, constant,
// delta steps, linear runs or a held state), and the event list. Each encoded channel also gives
// the values its coding reproduces, which the decoder must give back.
//
// Example:
//   KeylistDescription k;
//   k.segmentCount = 3;
//   k.keyCount = 4;
//   k.channels = {{1, KEYLIST_BIT_ROTATION_Z, {CHANNEL_DELTA, {0, 40, 90, 150}}}};
//   const KeylistImage image = KeylistWriter_Build(k);
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t KEYLIST_BIT_ROTATION_X = 0, KEYLIST_BIT_ROTATION_Y = 1, KEYLIST_BIT_ROTATION_Z = 2;
constexpr int32_t KEYLIST_BIT_SCALE_X = 4, KEYLIST_BIT_TRANSLATION_X = 8, KEYLIST_BIT_TRANSLATION_Y = 9,
                  KEYLIST_BIT_TRANSLATION_Z = 10;

struct KeylistChannelValues {
    uint8_t code = 0;            // a ChannelCode
    std::vector<int16_t> values; // at every key (a held channel gives none)
    uint8_t deltaStartIndex = 0; // delta coding: the starting step index
};

struct KeylistChannel {
    int32_t segment = 0;
    int32_t bit = 0; // 0-2 rotation, 4-6 scale, 8-10 translation
    KeylistChannelValues coding;
};

struct KeylistEventEntry {
    int32_t section = 0;
    uint8_t id = 0;
    int16_t frame = 0;
    std::vector<uint32_t> data;
};

struct KeylistDescription {
    int32_t segmentCount = 1; // of the model it plays on
    uint8_t timePerFrame = 100;
    int16_t keyCount = 1;
    int16_t keyInterval = 100;
    // The first segment of each section; the sections' streams follow one another, with
    // sectionGapWords words that no section reads before each section's streams after the first.
    std::vector<int32_t> sectionFirstSegments = {0};
    int32_t sectionGapWords = 0;
    std::vector<KeylistChannel> channels; // in any order
    std::vector<KeylistEventEntry> events;
};

struct KeylistImage {
    std::vector<uint8_t> header;  // the header, stream pointers and masks (pointers zero)
    std::vector<uint8_t> streams; // every section's streams
    std::vector<uint32_t> starts; // byte offset in streams of each section's first stream
    std::vector<uint8_t> events;  // the event list, empty for none
};

// The stream of one channel and the values a decoder gives back from it at each key.
struct EncodedChannel {
    std::vector<int16_t> words;
    std::vector<int16_t> decoded;
};
EncodedChannel KeylistWriter_Encode(const KeylistChannelValues& channel, int32_t keyCount);

KeylistImage KeylistWriter_Build(const KeylistDescription& description);
// One block: header, streams, events, with pointers as addresses from base.
std::vector<uint8_t> KeylistWriter_Flat(const KeylistDescription& description, uint32_t base);
// The value the decoder gives for a channel at key (its encoded values).
int16_t KeylistWriter_KeyValue(const KeylistDescription& description, int32_t segment, int32_t bit, int32_t key);
