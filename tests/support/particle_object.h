// The "particle" object for tests, as a game's data carries it: the effects' sprites (hit
// bursts, flashes, sparks, emitters) draw its model 0's texture records, all eleven of them one
// soft round glow of 16 x 16 direct-colour texels, brightest at the centre. Its texels carry the
// mask bit and its page adds them (semi-transparency rate B + F), so a sprite lightens what lies
// behind it; the texels outside the disc are 0 and let it show through untouched. The object's
// texture area is its .crm file (ParticleObject_Texture).
//
// Example:
//   files.push_back({"", "\\vael2\\object\\particle\\particle.drm", ObjectWriter_Build(ParticleObject_Description())});
//   files.push_back({"", "\\vael2\\object\\particle\\particle.crm", ParticleObject_Texture()});
#pragma once

#include "tests/support/object_writer.h"

#include <cstdint>
#include <vector>

constexpr int16_t PARTICLE_OBJECT_TEXELS = 16; // the disc's width and height
constexpr int32_t PARTICLE_OBJECT_RECORDS = 11; // the head-up grey quad reads the last
// The records' page as the object's file is authored (a block at (512, 0)): direct colour, B + F.
constexpr uint16_t PARTICLE_OBJECT_PAGE = 8 | 1 << 5 | 2 << 7;

ObjectDescription ParticleObject_Description();
// The glow's texel at (u, v): 15-bit grey with the mask bit, 0 outside the disc.
uint16_t ParticleObject_Texel(int32_t u, int32_t v);
// The object's .crm file: its texels row by row.
std::vector<uint8_t> ParticleObject_Texture();
