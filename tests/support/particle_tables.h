// The "particle" object's effect tables for tests: the object data's seven table addresses
// (emitter, ribbon, colour-cycle, lightning, flash-ring and tint rows, then the colour list),
// each table laid out after them; an empty table is address 0. Rows are written at their byte
// offsets: emitters 48 bytes, ribbons 20, colour cycles 24, lightning 40, flash rings 48, tints 12.
#pragma once

#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <vector>

struct EmitterRowDescription {
    uint16_t size = 16;
    uint8_t birthAllowed = 1;
    uint8_t kind = 0;
    uint16_t spread = 0;
    uint8_t segment = 0, segment2 = 0;
    std::array<int16_t, 3> velocity = {0, 0, 0};
    uint8_t colourMode = 0;
    uint8_t fixedVelocity = 0;
    std::array<int8_t, 3> accel = {0, 0, 0};
    uint8_t ownTextures = 0;
    uint32_t startColour = 0x808080; // low 24 bits
    int8_t textureModel = 0;         // byte 23
    uint32_t endColour = 0;          // low 24 bits
    int8_t textureEntryLess1 = -1;   // byte 27: -1 untextured
    uint16_t time = 0;
    uint8_t life = 8;
    uint8_t useChild = 0;
    uint16_t startFade = 0;
    int16_t fadeStep = 0;
    int8_t rate = 1;
    uint8_t wobble = 0;
    uint16_t shrinkRate = 0;
    std::array<int16_t, 3> offset = {0, 0, 0};
    uint16_t startScale = 4096;
};

struct RibbonRowDescription {
    uint8_t birthAllowed = 1;
    int8_t firstSegment = 0, lastSegment = 1;
    int8_t kind = 1;
    uint8_t useChild = 0;
    uint16_t time = 0xFFFF;
    uint16_t quadLife = 8;
    uint16_t startFade = 0;
    uint32_t colour1 = 0x808080, colour2 = 0;
};

struct ColourCycleRowDescription {
    uint8_t birthAllowed = 1;
    uint8_t firstSegment = 0, secondSegment = 0;
    uint8_t mode = 0;
    uint8_t colourIndex = 0;
    uint8_t useChild = 0;
    uint8_t colourCount = 1;
    uint32_t period = 10;
    int16_t size = 20, size2 = 20;
    int32_t lifetime = 0;
    int16_t fadeIn = 0;
    uint16_t fadeOut = 0;
};

struct LightningRowDescription {
    uint8_t colourMode = 0;
    uint8_t useChild = 0;
    uint16_t time = 0xFFFF;
    uint16_t startPhase = 0, phaseStep = 64;
    std::array<int16_t, 3> startOffset = {0, 0, 0};
    int8_t firstSegment = 0, secondSegment = 1;
    std::array<int16_t, 3> endOffset = {0, 0, 0};
    int8_t localSegment = -1;
    uint8_t points = 8;
    uint16_t outerWidth = 10, innerWidth = 4, amplitude = 16, jitter = 0;
    uint32_t innerColour = 0xFFFFFF, outerColour = 0x808080;
};

struct FlashRingRowDescription {
    uint8_t useChild = 0;
    uint16_t time = 0xFFFF;
    std::array<int16_t, 3> offset = {0, 0, 0};
    uint16_t drawSegment = 0xFFFF;
    int8_t positionSegment = 0;
    uint8_t ownDepth = 0;
    int16_t startRadius = 10, middleOffset = 10, outerOffset = 20, endRadius = 200, changeRadius = 100;
    int32_t rate = 1; // whole units a step
    int32_t rateAccel = 0;
    std::array<int16_t, 3> heights = {0, 0, 0};
    uint8_t displacement = 0;
    uint8_t centreMode = 0;
    uint32_t colour = 0xFFFFFF, outerColour = 0;
};

struct TintRowDescription {
    int16_t fadeIn = 1;
    uint32_t colour = 0x404040;
    int16_t hold = 1, fadeOut = 1;
};

struct ParticleTablesDescription {
    std::vector<EmitterRowDescription> emitters;
    std::vector<RibbonRowDescription> ribbons;
    std::vector<ColourCycleRowDescription> colourCycles;
    std::vector<LightningRowDescription> lightning;
    std::vector<FlashRingRowDescription> flashRings;
    std::vector<TintRowDescription> tints;
    std::vector<uint32_t> colours;
};

// The tables become the description's data block and its data pointers.
void ParticleTables_AddTo(ObjectDescription& description, const ParticleTablesDescription& tables);
