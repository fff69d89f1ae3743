// The player's object "talvor" (family key "talvor__") for tests: a model of 66 segments (the
// three sections 0-13, 14-49 and 50-65) with three vertices and PLAYER_OBJECT_FACES drawn faces
// (the marked faces up to 457 among them), animation 0 a looping keylist of the three sections
// with a foot event (a sound, sub-kind 0) and a hit event (sub-kind 2, code 1: hit spheres on),
// and the tuning record: two ribbon colours at +4 and +8, the attack table at +16 and the carry
// records at +20 (pointers into the block), the animation-set table at +24 and the rest zero up
// to +160.
//
// Example:
//   PlayerObjectOptions options;
//   options.faces = 100; // a model with fewer polygons than the marked faces need
//   Object* talvor = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
#pragma once

#include "tests/support/object_writer.h"

#include <cstdint>
#include <vector>

constexpr int32_t PLAYER_OBJECT_SEGMENTS = 66;
constexpr int32_t PLAYER_OBJECT_FACES = 460;
constexpr int32_t PLAYER_OBJECT_KEYS = 8;
constexpr int16_t PLAYER_OBJECT_FOOT_FRAME = 2;
constexpr int16_t PLAYER_OBJECT_HIT_FRAME = 4;
constexpr uint32_t PLAYER_OBJECT_TUNING_BYTES = 160;
constexpr uint32_t PLAYER_OBJECT_RIBBON_COLOURS[2] = {0x00FF8010, 0x001080FF};

// One attack record (36 bytes): the fields the combo reads; the ribbon's are left 0.
struct PlayerAttackStep {
    uint8_t animation = 0, blend = 3, curve = 0, standBlend = 3;
    uint8_t stepFrames = 0, chainFrame = 0;  // bytes 4 and 5
    uint8_t flags = 0;                       // byte 8
    uint8_t impactKind = 0;                  // byte 15
    uint16_t strength = 0, damageFactor = 0; // bytes 32 and 34
};

// One carry record (26 bytes).
struct PlayerCarryStep {
    uint8_t windUp = 0, windUpBlend = 0, windUpCurve = 0;
    uint8_t aim = 0, aimBlend = 0, aimCurve = 0;
    uint8_t throwAnimation = 0, throwBlend = 0, throwFrames = 0, standBlend = 0;
    int16_t speed = 0, lift = 0; // bytes 18 and 20
};

// One entry of an animation sequence: its row {animation x 3, blend, mode, curve, start frame}
// and {end condition, frames, speed}.
struct PlayerSequenceStep {
    uint8_t animation = 0, blend = 0, mode = 1;
    int16_t condition = 1, frames = 0;
    uint16_t speed = 4096;
};

struct PlayerObjectOptions {
    int32_t faces = PLAYER_OBJECT_FACES;
    int32_t animations = 1; // copies of animation 0
    // Appended to the tuning record when given, with the words at +16, +20 and +32 pointing at
    // them: the attack table (a pointer a set, each set its record pointers and a null), the
    // carry table (records in a row) and the sequence table (16-byte entries in a row, each
    // sequence's later entries after them, linked by their next pointers).
    std::vector<std::vector<PlayerAttackStep>> attackSets = {};
    std::vector<PlayerCarryStep> carryRecords = {};
    std::vector<std::vector<PlayerSequenceStep>> sequences = {};
};

ObjectDescription PlayerObject_Description(const PlayerObjectOptions& options = {});
// The keylist of animation 0.
KeylistDescription PlayerObject_Keylist();
