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

constexpr int32_t PLAYER_OBJECT_SEGMENTS = 66;
constexpr int32_t PLAYER_OBJECT_FACES = 460;
constexpr int32_t PLAYER_OBJECT_KEYS = 8;
constexpr int16_t PLAYER_OBJECT_FOOT_FRAME = 2;
constexpr int16_t PLAYER_OBJECT_HIT_FRAME = 4;
constexpr uint32_t PLAYER_OBJECT_TUNING_BYTES = 160;
constexpr uint32_t PLAYER_OBJECT_RIBBON_COLOURS[2] = {0x00FF8010, 0x001080FF};

struct PlayerObjectOptions {
    int32_t faces = PLAYER_OBJECT_FACES;
    int32_t animations = 1; // copies of animation 0
    // Not 0: the three vertices stand up as a body of this height (a triangle across x facing
    // -y, its apex on top), and the faces are unlit in bodyColour (0x00BBGGRR).
    int16_t bodyHeight = 0;
    uint32_t bodyColour = 0;
};

ObjectDescription PlayerObject_Description(const PlayerObjectOptions& options = {});
// The keylist of animation 0.
KeylistDescription PlayerObject_Keylist();
