// Area levels (.drm) in the older layouts of the prototype builds, for every test of the level
// converter and of the extraction: the level header, the terrain header (92 bytes), the faces
// and their 16-byte face-attribute records, the intros (80 bytes in the two oldest layouts) and
// the signal lists with the old signal numbering, built through DrmWriter with every pointer
// field relocated. The field offsets per layout are those of the old formats: the level header
// is 368 bytes (1999-01-23, 1999-02-04), 372 (1999-02-16), 376 (1999-04-14) or the game's 392
// (1999-05-12); the old terrain header holds its signal base at 88.
//
// Example:
//   ProtoLevelDescription level;
//   level.date = "1999-02-04";
//   level.intros = {"talvor"};
//   level.signalLists = {{{12, {7}}, {23, {1, 2, 3, 4}}}};
//   const std::vector<uint8_t> file = ProtoLevel_Build(level);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProtoSignal {
    uint32_t code; // old id, bit 31 optional
    std::vector<uint32_t> arguments;
};

struct ProtoFace {
    uint8_t flags = 0;           // byte 6; 0x40 or 0x80 marks a face with signals
    uint16_t attribute = 0xFFFF; // an offset into the attribute records, or from the signal base
};

struct ProtoLevelDescription {
    std::string date = "1999-04-14"; // whose layout
    std::vector<std::string> intros;
    std::vector<std::string> objectNames;
    std::vector<std::vector<ProtoSignal>> signalLists; // each ended by the end word
    uint32_t endWord = 0x3F;
    std::vector<ProtoFace> faces;
    int32_t attributeRecords = 0;
    uint16_t fog[2] = {1000, 6000}; // the level words at 68 and 70
    uint32_t wordAt8 = 0;           // the level word at 8
    bool pointerAt12 = false;       // the level word at 12 relocated, pointing at the terrain
    int32_t loadSignalsAt = -1;     // >= 0: the load-signals pointer at this byte of the signal region
    int32_t signalBaseAt = -1;      // >= 0: the terrain's signal base at this byte of the signal region
    int32_t headerBytes = 0;        // > 0: the header record cut to this many bytes
    bool terrainRelocated = true;   // false leaves the level's word 0 out of the relocations
};

std::vector<uint8_t> ProtoLevel_Build(const ProtoLevelDescription& description);
// The old level-header offset of a field the game's 392-byte header holds at newOffset.
uint32_t ProtoLevel_OldHeaderOffset(const std::string& date, uint32_t newOffset);
