/*
 * Builds the glyph and blade objects through their description helpers, places each in a started
 * instance world and compares the stored data with the options or constants it came from. Offsets
 * are written out by hand, so a moved field fails even where writer and reader would agree.
 */
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "tests/support/blade_object.h"
#include "tests/support/glyph_object.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int16_t Short(const uint8_t* bytes, uint32_t offset)
{
    int16_t value;
    std::memcpy(&value, bytes + offset, 2);
    return value;
}

} // namespace

TEST(GlyphObjectWriter, TheGlyphTableReadsBackAtItsOffsets)
{
    InstanceWorld_Start();
    GlyphObjectOptions options;
    options.iconSize = 30;
    options.dimDivisor = 40;
    options.costs = {11, 12, 13, 14, 15, 16, 17};
    options.radii = {-1, 2, 300, 4000, 5, 6, 7777};
    const Object* ring = InstanceWorld_PlaceObject(ObjectWriter_Build(GlyphObject_Description(options)));
    ASSERT_TRUE(Object_NameIs(ring, "glphicon"));
    const auto* data = reinterpret_cast<const uint8_t*>(ring->data.get());
    ASSERT_TRUE(Object_Contains(ring, data, GLYPH_OBJECT_DATA_BYTES));
    EXPECT_EQ(Short(data, 0), 30);
    EXPECT_EQ(Short(data, 2), 40);
    // Glyphs count from 1: glyph 1 has its cost in byte 4 and its radius at byte 12, glyph 7 in
    // byte 10 and at byte 24.
    for (uint32_t g = 1; g <= 7; ++g) {
        EXPECT_EQ(data[3 + g], 10 + g) << g;
        EXPECT_EQ(Short(data, 10 + 2 * g), options.radii[g - 1]) << g;
    }
    // The colour table's pointer leads to the table at 32.
    EXPECT_EQ(ring->data.get()[7], ring->data.address + 32);
    // Word 8 is byte 32, the first entry of that table.
    EXPECT_EQ(ring->data.get()[8], 0x40u);
    EXPECT_EQ(ring->models[0]->textureEnd.address - ring->models[0]->textureFirst.address, 9u * 16);
    EXPECT_EQ(ring->models[1]->faceCount, 1);

    // With no data bytes the object must have a null data pointer.
    options.dataBytes = 0;
    EXPECT_FALSE(InstanceWorld_PlaceObject(ObjectWriter_Build(GlyphObject_Description(options)))->data);
}

TEST(BladeObjectWriter, TheVariantRowsAndTheAttackSphereReadBack)
{
    InstanceWorld_Start();
    const Object* blade = InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description()));
    ASSERT_TRUE(Object_NameIs(blade, "grvmrk__"));
    const uint32_t* words = blade->data.get();
    ASSERT_TRUE(Object_Contains(blade, words, 24 * 4));
    // Three columns lie eight words apart: type 1 reads words 0, 8 and 16.
    for (int32_t t = 1; t <= BLADE_OBJECT_TYPES; ++t) {
        EXPECT_EQ(words[t - 1], BLADE_OBJECT_COLOUR[size_t(t - 1)]);
        EXPECT_EQ(words[t + 7], BLADE_OBJECT_ARC1[size_t(t - 1)]);
        EXPECT_EQ(words[t + 15], BLADE_OBJECT_ARC2[size_t(t - 1)]);
    }
    const Model* model = blade->models[0];
    ASSERT_EQ(model->segmentCount, 2);
}
