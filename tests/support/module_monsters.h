// The module monsters' objects for tests: "aluka" (the swimmer) and "wallcr" (the wall crawler),
// monster objects with a code module head of 32 bytes that the overlay row of their name binds,
// their kind tuning records and kind slot lists. Each kind slot plays an animation entry of its
// own (entry MODULE_SLOT_ENTRY_BASE + slot, the short reaction; the swim and crawl slots loop the
// walk), so that "slot n is current" tells the slots apart.
//
// Example:
//   AlukaTuningRecord tuning;
//   tuning.chaseSpeed = 80;
//   ObjectDescription swimmer = AlukaObject_Description(tuning);
#pragma once

#include "tests/support/monster_object.h"

#include <cstdint>
#include <vector>

constexpr int32_t MODULE_SLOT_ENTRY_BASE = MONSTER_ENTRIES;
constexpr int32_t ALUKA_OBJECT_SEGMENTS = 33, WALLCR_OBJECT_SEGMENTS = 19;

// The swimmer's 56-byte tuning record, in its field order.
struct AlukaTuningRecord {
    int16_t missileWait = 3; // seconds
    int16_t cruiseSpeed = 20, chaseSpeed = 60, biteSpeed = 80;
    int16_t nightDepth = 100;
    int16_t unused10 = 0;
    int16_t chaseSide = 300, roamRadius = 1000, finSwing = 512, biteDistance = 500, targetHeight = 100;
    int16_t surfacingRate = 64, yawAccel = 16, pitchAccel = 16, speedAccel = 4;
    int16_t yawLimits[4] = {64, 96, 128, 96};
    int16_t pitchLimits[4] = {64, 96, 128, 96};
    int16_t unused46[2] = {0, 0};
    uint8_t missileDelay = 5, leapWindUp = 3; // frames
    int16_t dayDepth = 300;
    int16_t senseClose = 2000;
};
std::vector<uint8_t> AlukaTuning_Bytes(const AlukaTuningRecord& record);

// The swimmer: 33 segments, behaviour index `behaviourIndex`, its tuning and 15 kind slots.
MonsterObjectOptions AlukaObject_Options(const std::vector<uint8_t>& tuning, uint8_t behaviourIndex = 1);
ObjectDescription AlukaObject_Description(const AlukaTuningRecord& tuning = {}, uint8_t behaviourIndex = 1);

// The wall crawler: 19 segments, the s32 ambush rarity and 12 kind slots.
MonsterObjectOptions WallcrObject_Options(int32_t rarity = 32767);
ObjectDescription WallcrObject_Description(int32_t rarity = 32767);
// Any options as a module object of that name (the module head added).
ObjectDescription ModuleObject_Description(const MonsterObjectOptions& options);
