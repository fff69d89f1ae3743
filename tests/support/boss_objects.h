// Boss module objects for tests: monster objects (monster_object.h) that carry a 32-byte code
// module head, so that the overlay table binds them by name, awake within BOSS_AWAKE_RADIUS of
// the camera, with the boss's kind tuning record
// and kind slot list. The teleporting boss "vael": its tuning words in order, charge times after
// them; kind slots 0 block (the short reaction, looping), 1 and 2 its loops (stand), 3 its fade
// (the reaction), 4.. and 7.. its hurts (the attack animation); attack indexes 0-4 name rows 0-4,
// each a one-step row whose wind-up is onFrame frames.
//
// Example:
//   VaelTuningRecord tuning;
//   tuning.charges = {150, 150, 150};
//   ObjectDescription vael = VaelObject_Description(tuning);
#pragma once

#include "tests/support/monster_object.h"

#include <cstdint>
#include <vector>

constexpr uint32_t BOSS_MODULE_BYTES = 32;
constexpr int16_t BOSS_AWAKE_RADIUS = 20000; // awake wherever the camera is in its unit

struct VaelTuningRecord {
    int16_t hurts = 1;
    int16_t fadeOut = 3, hidden = 3, fadeIn = 3; // frames
    int16_t strike = 15, arcFlight = 5;          // frames
    int16_t closeDistance = 400;
    int16_t markerRadius = 0;
    int16_t boltLength = 3000;
    std::vector<int16_t> charges = {30, 30, 30}; // frames, by charge index
};

struct VaelObjectOptions {
    VaelTuningRecord tuning = {};
    uint8_t windUp = 2;                            // attack rows' byte 9, frames
    std::vector<int8_t> attacks = {0, 1, 2, 3, 4}; // the combat record's attack indexes
    uint32_t typeWord = 0x2;
    uint16_t bodyRadius = 100; // its body sphere's, on segment 1
    int16_t height = MONSTER_OBJECT_HEIGHT; // segment 1 stands at half of it
};

// The spinning boss "alukabss": 37 segments (its twist on 6 and 8, the anchor probe from 36 to 5),
// segment 1 its limb, held out ahead of it so that a spin sweeps it round; kind slots 0 wind-up
// and 3 wind-down (the short reaction), 1 the spin (stand) and 2 the fast spin (walk); its strike
// the first attack row, its missile a carried row.
struct SpinBossTuningRecord {
    int16_t facingLimit = 64;
    int16_t startSpeed = 40, fastSpeed = 120, topSpeed = 200, acceleration = 20;
    int16_t markerRadius = 500;
    int16_t linger = 30, facing = 60; // frames
};
constexpr int32_t SPIN_BOSS_OBJECT_SEGMENTS = 37;
constexpr int16_t SPIN_BOSS_OBJECT_LIMB = 300;          // segment 1 this far ahead
constexpr uint16_t SPIN_BOSS_OBJECT_STRIKE_RADIUS = 60; // the limb's attack sphere
constexpr uint16_t SPIN_BOSS_OBJECT_SWEEP_RADIUS = 450; // the attack sphere of a sweeping strike

std::vector<uint8_t> SpinBossTuning_Bytes(const SpinBossTuningRecord& tuning);
// limb: how far ahead of segment 0 segment 1, the limb whose heading the spin counts, stands; its
// attack sphere lies a body's radius further; its body sphere is on segment 0, at its body. With
// sweepingStrike the strike's animation turns segment 0 once round over its keys with the limb's
// attack sphere on throughout, as a spin that stops with the limb short of or past the player
// swings it over them.
ObjectDescription SpinBossObject_Description(const SpinBossTuningRecord& tuning = {},
                                             int16_t height = MONSTER_OBJECT_HEIGHT,
                                             int16_t limb = SPIN_BOSS_OBJECT_LIMB, bool sweepingStrike = false);

// The tuning record's bytes as stored.
std::vector<uint8_t> VaelTuning_Bytes(const VaelTuningRecord& tuning);
ObjectDescription VaelObject_Description(const VaelObjectOptions& options = {});
