// The particle tables' writer read back: the object placed and relocated by the engine, the head's
// addresses and each table's first row read through the engine's row records.
#include "tests/support/particle_tables.h"

#include "engine/level/objects.h"
#include "render/effects/effect_commands.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

namespace {

// One table of each kind is filled except the tints, which are left out on purpose. Negative, wide
// and multi-part values are chosen so that a field of the wrong width, sign or place reads back
// differently.
TEST(ParticleTables, EveryTableAndRowReadsBackAndAnEmptyTableIsZero)
{
    InstanceWorld_Start();
    ParticleTablesDescription tables;
    EmitterRowDescription emitter;
    emitter.size = 30;
    emitter.velocity = {-5, 6, 7};
    emitter.accel = {-1, 2, -3};
    emitter.startColour = 0x123456;
    emitter.textureModel = 1;
    emitter.textureEntryLess1 = 2;
    emitter.fadeStep = -1;
    emitter.rate = -4;
    emitter.offset = {1, -2, 3};
    // A default row goes first, so the row under test is at index 1 and is only found if the
    // writer's row size matches the engine's record.
    tables.emitters = {EmitterRowDescription{}, emitter};
    RibbonRowDescription ribbon;
    ribbon.lastSegment = 5;
    ribbon.colour2 = 0xABCDEF;
    tables.ribbons = {ribbon};
    ColourCycleRowDescription cycle;
    cycle.mode = 3;
    cycle.lifetime = -7;
    // Too large for a signed 16-bit field, so a narrowed one would read back negative.
    cycle.fadeOut = 40000;
    tables.colourCycles = {cycle};
    LightningRowDescription lightning;
    lightning.endOffset = {9, -9, 9};
    lightning.localSegment = 4;
    lightning.outerColour = 0x010203;
    tables.lightning = {lightning};
    FlashRingRowDescription ring;
    ring.positionSegment = -1;
    // Outside the 16-bit range, so the rate has to be stored in a wider field.
    ring.rate = -70000;
    ring.heights = {1, 2, 3};
    ring.outerColour = 0x0A0B0C;
    tables.flashRings = {ring};
    tables.colours = {0x11, 0x22};
    ObjectDescription description;
    description.name = "particle";
    // The tables become the description's data, so they have to be added before the object is
    // built.
    ParticleTables_AddTo(description, tables);
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));

    const auto* head = reinterpret_cast<const ParticleTables*>(object->data.get());
    ASSERT_TRUE(Object_Contains(object, head->emitters.get(), 2 * sizeof(FxEmitterRow)));
    const FxEmitterRow& e = head->emitters.get()[1];
    EXPECT_EQ(e.size, 30);
    EXPECT_EQ(e.velocity[0], -5);
    EXPECT_EQ(e.velocity[2], 7);
    EXPECT_EQ(e.accel[2], -3);
    // The top byte of each colour word carries a texture number: model 1 over 0x123456 here, and
    // entry 2 over an end colour left at zero in the next check.
    EXPECT_EQ(e.startColour, 0x01123456u);
    EXPECT_EQ(e.endColour, 0x02000000u);
    // Life was not set above, nor was the start scale checked below; 8 and 4096 are the row
    // description's defaults.
    EXPECT_EQ(e.life, 8);
    EXPECT_EQ(e.fadeStep, -1);
    EXPECT_EQ(e.rate, -4);
    EXPECT_EQ(e.offset[1], -2);
    EXPECT_EQ(e.startScale, 4096);
    ASSERT_TRUE(Object_Contains(object, head->ribbons.get(), sizeof(FxRibbonRow)));
    EXPECT_EQ(head->ribbons->lastSegment, 5);
    EXPECT_EQ(head->ribbons->colour2, 0xABCDEFu);
    ASSERT_TRUE(Object_Contains(object, head->colourCycles.get(), sizeof(FxColourCycleRow)));
    EXPECT_EQ(head->colourCycles->mode, 3);
    EXPECT_EQ(head->colourCycles->lifetime, -7);
    EXPECT_EQ(head->colourCycles->fadeOut, 40000);
    ASSERT_TRUE(Object_Contains(object, head->lightning.get(), sizeof(FxLightningRow)));
    EXPECT_EQ(head->lightning->endOffset[1], -9);
    EXPECT_EQ(head->lightning->localSegment, 4);
    EXPECT_EQ(head->lightning->outerColour, 0x010203u);
    ASSERT_TRUE(Object_Contains(object, head->flashRings.get(), sizeof(FxFlashRingRow)));
    EXPECT_EQ(head->flashRings->positionSegment, -1);
    EXPECT_EQ(head->flashRings->rate, -70000);
    EXPECT_EQ(head->flashRings->heights[2], 3);
    EXPECT_EQ(head->flashRings->outerColour, 0x0A0B0Cu);
    // An empty table must leave a zero pointer in the head, not the address of a table with no
    // rows.
    EXPECT_FALSE(head->tints);
    ASSERT_TRUE(Object_Contains(object, head->colours.get(), 8));
    EXPECT_EQ(head->colours.get()[1], 0x22u);
}

} // namespace
