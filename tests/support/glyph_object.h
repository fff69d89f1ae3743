// The glyph ring's object "glphicon" (family key "glphicon") for tests: model 0 with nine texture
// records (the icons of glyphs 1..7 at records 1..7, the eighth glyph's icon and the counter frame
// at record 8), model 1 the collected piece (one textured face); and the data block: s16 icon
// size at 0, s16 screen-dim divisor at 2, the cost byte of glyph g at 3 + g, the s16 wave radius
// of glyph g at 10 + 2g (g = 1..7), the icons' colour table's pointer at 28 and the table (four
// colour words an icon, eight icons) from 32.
//
// Example:
//   GlyphObjectOptions options;
//   options.costs[2] = 9;      // glyph 3 costs 9
//   options.dataBytes = 0;     // no data block at all
//   Object* ring = InstanceWorld_PlaceObject(ObjectWriter_Build(GlyphObject_Description(options)));
#pragma once

#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>

constexpr int32_t GLYPH_OBJECT_GLYPHS = 7;
constexpr uint32_t GLYPH_OBJECT_DATA_BYTES = 32 + 8 * 16;

struct GlyphObjectOptions {
    int16_t iconSize = 24;
    int16_t dimDivisor = 32;
    std::array<uint8_t, GLYPH_OBJECT_GLYPHS> costs = {1, 2, 3, 4, 5, 6, 7};
    std::array<int16_t, GLYPH_OBJECT_GLYPHS> radii = {2000, 2100, 2200, 2300, 2400, 2500, 2600};
    uint32_t dataBytes = GLYPH_OBJECT_DATA_BYTES; // fewer: the block cut there (rounded down to 4); 0 none
};

ObjectDescription GlyphObject_Description(const GlyphObjectOptions& options = {});
