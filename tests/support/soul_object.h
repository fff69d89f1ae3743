// The soul for tests: the object "soul", the registry's soul row, as a game's data carries it: a
// monster object (flags 2 0x80000) whose attribute type word is the built-in soul kind (4), so that
// it floats, is drawn in by whoever feeds on it and heals the feeder by its spawn value; a small
// solid body whose body sphere meets the player's (the contact that ends its pull), in both planes
// (a soul placed by a unit's intro is born in the spectral plane and would not be processed while
// the world is material otherwise). It senses nobody (its senses reach no one), so that it stays where its
// intro put it, and wanders back there once a feeder that drew it in and let it go is forgotten.
//
// Example:
//   std::vector<ObjectDescription> objects = {SoulObject_Description()};
//   unit.intros.push_back("soul");
#pragma once

#include "tests/support/object_writer.h"

#include <cstdint>

constexpr uint32_t SOUL_OBJECT_TYPE_WORD = 0x4;
constexpr int16_t SOUL_OBJECT_HEIGHT = 120;
constexpr uint16_t SOUL_OBJECT_RADIUS = 60;
constexpr uint32_t SOUL_OBJECT_COLOUR = 0x00F0C0A0; // 0x00BBGGRR: a pale blue
// A soul of an intro heals by the default spawn value: 4096 x 20000 / 4096.
constexpr int32_t SOUL_OBJECT_HEALS = 20000;
// The slot of its kind's pulled-in animation, which it does not have.
constexpr size_t SOUL_OBJECT_PULLED_IN_SLOT = 45;

ObjectDescription SoulObject_Description();
