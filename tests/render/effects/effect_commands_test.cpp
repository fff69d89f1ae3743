// Effect commands over the particle object's tables: what each kind makes, the birth-list
// refusals, the rows' fields as the records get them, the child, the table bounds, weather,
// vibration, shatter and the relocation of the tables.
#include "render/effects/effect_commands.h"

#include "engine/core/gamepad.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "render/effects.h"
#include "render/effects/ribbons.h"
#include "tests/support/fx_scene.h"
#include "tests/support/instance_world.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

namespace {

// Row 0 of every table may run from birth lists, row 1 may not.
ParticleTablesDescription Tables()
{
    // The description starts from the row types' default members, so a test changes just the
    // fields it is about. Tints and flash rings get a single row, because their table cases use
    // row 0.
    ParticleTablesDescription t;
    EmitterRowDescription refused;
    refused.birthAllowed = 0;
    t.emitters = {EmitterRowDescription{}, refused};
    RibbonRowDescription ribbonRefused;
    ribbonRefused.birthAllowed = 0;
    t.ribbons = {RibbonRowDescription{}, ribbonRefused};
    ColourCycleRowDescription cycleRefused;
    cycleRefused.birthAllowed = 0;
    t.colourCycles = {ColourCycleRowDescription{}, cycleRefused};
    // Lightning row 1 is refused by its time of 0 and not by a birth flag, so it makes nothing
    // even when the command comes from an event.
    LightningRowDescription off;
    off.time = 0;
    t.lightning = {LightningRowDescription{}, off};
    t.flashRings = {FlashRingRowDescription{}};
    t.tints = {TintRowDescription{}};
    // Commands and rows name these by zero-based index: index 1 gives 0x222222. With just three
    // entries, an index such as 250 or 255 serves as the out-of-range case.
    t.colours = {0x111111, 0x222222, 0x333333};
    return t;
}

// Twelve bytes hold six 16-bit words. The buffer is at file scope because the hook below is a
// plain function and cannot reach fixture members.
uint8_t s_queryRecordWords[12]; // the record an instance answers query 22 with
ConsolePtr<void> s_queryRecord;

// The answer is a 32-bit console address, with 0 for other codes. s_queryRecord must be set before
// the hook is installed, or query 22 also answers without a record.
uint32_t AnswerQuery22(Instance*, uint32_t code)
{
    return code == 22 ? s_queryRecord.address : 0;
}

// Fixture for one instance and, when Place is used, the particle object whose tables the commands
// read. Camera, motors and random state live outside the fixture, so SetUp fixes or saves what the
// tests disturb and TearDown puts the camera and motors back.
class EffectCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fixed seed gives each test the same random draws, whichever tests ran before it.
        Random_Seed(0);
        scene = FxScene_Start();
        savedCamera = Camera_GetView()->position;
    }
    void TearDown() override
    {
        // The vibration test moves the shared camera view; without this the new position would
        // carry over into later tests.
        Camera_GetView()->position = savedCamera;
        Gamepad_SetMotors(0, 0, 0, 0);
        Gamepad_VibrationOff();
        FxScene_End(scene);
    }

    // The particle object with the tables, and an instance of three segments at (0, 0, 1000),
    // segment i resting at (100 i, 0, 0) from segment 0.
    Instance* Place(const ParticleTablesDescription& tables = Tables())
    {
        // The particle object is kept in a member because tests compare textures and flags against
        // it, while commands run on the instance placed below.
        particle = FxScene_PlaceParticleObject(4, tables);
        FxModelSegment a, b, c;
        b.rest = {100, 0, 0};
        c.rest = {200, 0, 0};
        // In world space the segments stand at x 0, 100 and 200, all at z 1000. The flash ring
        // test depends on these numbers.
        instance = FxScene_Place(FxScene_PlaceModelObject({a, b, c}, {}), 0, 0, 1000);
        return instance;
    }

    // Packs the four command bytes, kind first, and runs them on the current instance, so Place or
    // a direct assignment to instance has to come first. By default the command counts as coming
    // from an event.
    void Run(uint8_t kind, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, int32_t fromBirthList = 0)
    {
        const uint8_t command[4] = {kind, a, b, c};
        Fx_RunEffectCommand(instance, command, fromBirthList);
    }

    // Hands back the single live record as its concrete type. A wrong count is reported without
    // stopping, and a wrong type or an empty list gives null, so callers assert the result before
    // using it. Earlier records must be freed first or the count fails.
    template <typename R> R* Only(uint8_t type)
    {
        EXPECT_EQ(FxScene_CountRecords(), 1);
        FxRecord* r = Fx_FirstRecord();
        if (!r || r->type != type)
            return nullptr;
        // The cast relies on the common FxRecord header being the first member of each concrete
        // record type.
        return reinterpret_cast<R*>(r);
    }

    FxScene scene;
    Object* particle = nullptr;
    // The target of Run; null until Place or the test itself sets it.
    Instance* instance = nullptr;
    MathVector savedCamera{};
};

// One command and what it should leave behind. The type is compared only when records is above
// zero, so rows that make nothing carry -1 there.
struct KindCase {
    const char* what;
    uint8_t kind, a, b, c;
    int32_t fromBirthList;
    int32_t records; // made
    int32_t type;    // of the first record, when any
};

TEST_F(EffectCommandsTest, EachKindMakesItsRecordOrNothing)
{
    // Rows that may be refused come in pairs: the same kind and row number run from a birth list
    // and from an event, which shows that the refusal depends on the origin. The last two rows use
    // index 255 to step outside the object's data.
    const KindCase cases[] = {
        {"0 nothing", 0, 0, 0, 0, 0, 0, -1},
        {"1 three segment emitters", 1, 1, 0, 0, 0, 3, FX_RECORD_EMITTER},
        {"2 glow", 2, 1, 2, 0, 0, 1, FX_RECORD_COLOUR_CYCLE},
        {"3 glow over segments", 3, 0, 2, 1, 0, 1, FX_RECORD_COLOUR_CYCLE},
        {"4 nothing", 4, 0, 0, 0, 0, 0, -1},
        {"5 emitter row", 5, 0, 0, 0, 1, 1, FX_RECORD_EMITTER},
        {"5 emitter row not allowed at birth", 5, 1, 0, 0, 1, 0, -1},
        {"5 the same from an event", 5, 1, 0, 0, 0, 1, FX_RECORD_EMITTER},
        {"6 ribbon row", 6, 0, 0, 0, 1, 1, FX_RECORD_RIBBON},
        {"6 ribbon row not allowed at birth", 6, 1, 0, 0, 1, 0, -1},
        {"7 colour-cycle row", 7, 0, 0, 0, 1, 1, FX_RECORD_COLOUR_CYCLE},
        {"7 colour-cycle row not allowed at birth", 7, 1, 0, 0, 1, 0, -1},
        {"9 nothing", 9, 0, 0, 0, 0, 0, -1},
        {"12 without a record from query 22", 12, 0, 0, 0, 0, 0, -1},
        {"13 beam", 13, 0, 1, 2, 0, 1, FX_RECORD_BEAM},
        {"14 lightning row", 14, 0, 0, 0, 1, 1, FX_RECORD_ARC},
        {"14 a lightning row of time 0", 14, 1, 0, 0, 0, 0, -1},
        {"15 flash ring from an event", 15, 0, 0, 0, 0, 1, FX_RECORD_FLASH_RING},
        {"15 not from a birth list", 15, 0, 0, 0, 1, 0, -1},
        {"16 tint from an event", 16, 0, 0, 0, 0, 1, FX_RECORD_SCREEN_TINT},
        {"16 not from a birth list", 16, 0, 0, 0, 1, 0, -1},
        {"18 flash ring, also from a birth list", 18, 0, 0, 0, 1, 1, FX_RECORD_FLASH_RING},
        {"22 unknown", 22, 0, 0, 0, 0, 0, -1},
        {"255 unknown", 255, 0, 0, 0, 0, 0, -1},
        {"5 a row past the object's end", 5, 255, 0, 0, 0, 0, -1},
        {"13 a colour past the object's end", 13, 0, 1, 255, 0, 0, -1},
    };
    // One placement serves all the cases, so each case has to leave the record list empty for the
    // next count to be right.
    Place();
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.what);
        Run(k.kind, k.a, k.b, k.c, k.fromBirthList);
        EXPECT_EQ(FxScene_CountRecords(), k.records);
        if (k.records > 0) {
            ASSERT_TRUE(Fx_FirstRecord());
            EXPECT_EQ(Fx_FirstRecord()->type, k.type);
            // A screen tint belongs to no instance; the other records made here point back to the
            // instance that ran the command.
            EXPECT_EQ(Fx_FirstRecord()->instance, k.type == FX_RECORD_SCREEN_TINT ? nullptr : instance);
        }
        // Removal by instance cannot match a tint, whose instance is null, so the loop after it
        // frees whatever is left. It asks for the head again on each turn because the previous
        // head has just been freed.
        Fx_RemoveInstanceEffects(instance);
        while (FxRecord* r = Fx_FirstRecord())
            Fx_FreeRecord(r);
    }
}

TEST_F(EffectCommandsTest, WithoutTheParticleObjectTheTableKindsMakeNothingButTheGlowsStillRun)
{
    // Place is bypassed on purpose, since it would also put the particle object in the world.
    FxModelSegment a, b;
    b.rest = {100, 0, 0};
    instance = FxScene_Place(FxScene_PlaceModelObject({a, b}, {}), 0, 0, 1000);
    for (uint8_t kind : {1, 5, 6, 7, 13, 14, 15, 16, 18})
        Run(kind);
    EXPECT_EQ(FxScene_CountRecords(), 0);
    // The third command byte is the glow's colour index. An index outside the known colours falls
    // back to a fixed colour and still makes the glow.
    Run(2, 0, 9);
    auto* glow = Only<FxColourCycle>(FX_RECORD_COLOUR_CYCLE);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->colour, 0x004080u); // glow colour 9 is none of the five
}

TEST_F(EffectCommandsTest, TheGlowsTakeTheirColourIndexAndSegmentCount)
{
    Place();
    Run(2, 1, 3);
    auto* glow = Only<FxColourCycle>(FX_RECORD_COLOUR_CYCLE);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->colour, 0x1800A0u);
    EXPECT_EQ(glow->firstSegment, 1);
    EXPECT_EQ(glow->size, 50);
    EXPECT_EQ(glow->size2, 100);
    // Freed here because Only expects exactly one record after the next command.
    Fx_FreeRecord(&glow->header);
    // The segment count comes from the third command byte, and 0 is taken as one segment: 0 gives
    // 1, 3 gives 3.
    for (const auto& [b, count] : {std::pair{0, 1}, std::pair{3, 3}}) {
        Run(3, 2, uint8_t(b), 5);
        auto* run = Only<FxColourCycle>(FX_RECORD_COLOUR_CYCLE);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->colour, 0xA01010u);
        EXPECT_EQ(run->segmentCount, count);
        EXPECT_EQ(run->size, 65);
        Fx_FreeRecord(&run->header);
    }
}

TEST_F(EffectCommandsTest, AnEmitterRowFillsTheEmitterAndTheCommandOverridesSegmentAndTime)
{
    ParticleTablesDescription t = Tables();
    EmitterRowDescription& row = t.emitters[0];
    row.size = 24;
    row.kind = FX_EMIT_CUBE;
    row.spread = 30;
    row.segment = 1;
    row.segment2 = 2;
    row.velocity = {5, -6, 7};
    // The colour mode and the fixed velocity show up as two bits in the emitter's flags; row 1,
    // which sets neither, ends with flags 0.
    row.colourMode = 1;
    row.fixedVelocity = 1;
    row.accel = {1, -1, -2};
    row.startColour = 0x123456;
    row.endColour = 0x654321;
    row.textureModel = 0;
    // The row stores the texture entry less one, so 1 here means entry 2 of model 0, the texture
    // looked up in the check below.
    row.textureEntryLess1 = 1;
    row.time = 40;
    row.life = 8;
    row.startFade = 96;
    // A step of -1 asks for one worked out from the life, so that the fade runs from startFade to
    // 4096 within it.
    row.fadeStep = -1;
    row.rate = -3;
    row.wobble = 2;
    row.shrinkRate = 50;
    row.offset = {10, 20, 30};
    row.startScale = 2048;
    EmitterRowDescription& plain = t.emitters[1];
    plain.fadeStep = -1;
    // With a life of 0 there is nothing to divide by, so the -1 has to come through untouched.
    plain.life = 0;
    Place(t);

    // Called directly to get the emitter back. The segment and time arguments of 0 mean that the
    // row's own values, 1 and 40, stand.
    FxEmitter* e = Fx_AddEmitterFromTable(instance, 0, 0, 0, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->header.instance, instance);
    EXPECT_EQ(e->size, 24);
    EXPECT_EQ(e->header.kind, FX_EMIT_CUBE);
    EXPECT_EQ(e->particleProcess, &Fx_ProcessSegmentParticle);
    EXPECT_EQ(e->spread, 30);
    EXPECT_EQ(e->segment, 1);
    EXPECT_EQ(e->segment2, 2);
    EXPECT_EQ(e->velocity[1], -6);
    EXPECT_EQ(e->accel[2], -2);
    EXPECT_EQ(e->flags, FX_EMITTER_SPECTRAL_SWAP | FX_EMITTER_FIXED_VELOCITY);
    EXPECT_EQ(e->startColour, 0x123456u);
    EXPECT_EQ(e->endColour, 0x654321u);
    EXPECT_EQ(e->texture, Fx_ObjectTexture(particle, 0, 2));
    EXPECT_EQ(e->header.time, 40);
    EXPECT_EQ(e->life, 8);
    EXPECT_EQ(e->startFade, 96);
    EXPECT_EQ(e->fadeStep, 500); // (4096 - 96) / 8
    EXPECT_EQ(e->rate, -3);
    EXPECT_EQ(e->wobble, 2);
    EXPECT_EQ(e->shrinkRate, 50);
    EXPECT_EQ(e->offset[2], 30);
    EXPECT_EQ(e->startScale, 2048);
    // The mark goes on the particle object, which owns the texture, and not on the object of the
    // instance that ran the command.
    EXPECT_TRUE(particle->flags & OBJECT_TEXTURES_IN_USE);

    // Non-zero arguments win over the row: segment 2 replaces 1 and time 7 replaces 40.
    FxEmitter* given = Fx_AddEmitterFromTable(instance, 0, 2, 7, 0);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->segment, 2);
    EXPECT_EQ(given->header.time, 7);

    // Texture byte -1: untextured; a fade step of -1 with no life stays as it is.
    FxEmitter* untextured = Fx_AddEmitterFromTable(instance, 1, 0, 0, 0);
    ASSERT_TRUE(untextured);
    EXPECT_EQ(untextured->texture, nullptr);
    EXPECT_EQ(untextured->particleProcess, nullptr);
    EXPECT_EQ(untextured->fadeStep, -1);
    EXPECT_EQ(untextured->flags, 0);
}

TEST_F(EffectCommandsTest, ARowThatAsksForTheChildActsOnItAndMakesNothingWithoutOne)
{
    ParticleTablesDescription t = Tables();
    t.emitters[0].useChild = 1;
    t.ribbons[0].useChild = 1;
    t.colourCycles[0].useChild = 1;
    t.lightning[0].useChild = 1;
    t.flashRings[0].useChild = 1;
    Place(t);
    // The instance has no child yet. A row that asks for one must make nothing and must not fall
    // back to the parent.
    for (uint8_t kind : {5, 6, 7, 14, 18})
        Run(kind);
    EXPECT_EQ(FxScene_CountRecords(), 0);

    // The child shares the parent's three-segment object, so segments named by the rows exist on
    // it too. It is linked by hand through firstChild.
    Instance* child = FxScene_Place(instance->object, 0, 0, 500);
    instance->firstChild = child;
    for (uint8_t kind : {5, 6, 7, 14, 18})
        Run(kind);
    EXPECT_EQ(FxScene_CountRecords(), 5);
    for (const FxRecord* r = Fx_FirstRecord(); r; r = r->next)
        EXPECT_EQ(r->instance, child) << "type " << int(r->type);
    // The records hang on the child, so they are removed through it before the link is cut.
    Fx_RemoveInstanceEffects(child);
    instance->firstChild = nullptr;
}

// A row's mode and segments, the command's last two bytes, and the glow they should give. wantSpan
// is the step from one lit segment to the next, and wantSize2 shows whether the row's second size
// was used.
struct CycleCase {
    const char* what;
    uint8_t mode, firstSegment, secondSegment;
    uint8_t b, c;
    int16_t wantFirst;
    uint8_t wantCount, wantSpan;
    int16_t wantSize2;
};

TEST_F(EffectCommandsTest, AColourCycleRowPlacesItsGlowByMode)
{
    // In mode 2 the lower segment comes first and the span is the difference: 5 and 1 give first
    // 1, count 2, span 4, while the command's 3 and 1 give first 1, span 2. Modes 0 and 1 keep
    // size2 at 30; the others repeat the size, 20.
    const CycleCase cases[] = {
        {"mode 0, the row's segment", 0, 2, 0, 0, 0, 2, 1, 1, 30},
        {"mode 1, the command's segment", 1, 2, 0, 1, 0, 1, 1, 1, 30},
        {"mode 2, the row's two segments", 2, 5, 1, 0, 0, 1, 2, 4, 20},
        {"mode 2, the command's two segments", 2, 5, 1, 3, 1, 1, 2, 2, 20},
        {"mode 3, the command's segment and count", 3, 2, 0, 1, 4, 1, 4, 1, 20},
        {"mode 4, the row's segment and its mode as count", 4, 2, 0, 0, 0, 2, 4, 1, 20},
    };
    for (const CycleCase& k : cases) {
        SCOPED_TRACE(k.what);
        ParticleTablesDescription t = Tables();
        ColourCycleRowDescription& row = t.colourCycles[0];
        row.mode = k.mode;
        row.firstSegment = k.firstSegment;
        row.secondSegment = k.secondSegment;
        row.size = 20;
        row.size2 = 30;
        Place(t);
        Run(7, 0, k.b, k.c);
        auto* cycle = Only<FxColourCycle>(FX_RECORD_COLOUR_CYCLE);
        ASSERT_TRUE(cycle);
        EXPECT_EQ(cycle->firstSegment, k.wantFirst);
        EXPECT_EQ(cycle->segmentCount, k.wantCount);
        EXPECT_EQ(cycle->segmentSpan, k.wantSpan);
        EXPECT_EQ(cycle->size, 20);
        EXPECT_EQ(cycle->size2, k.wantSize2);
        EXPECT_EQ(cycle->header.time, -1);
        Fx_FreeRecord(&cycle->header);
        // Each round places its objects again with new tables, so the named objects of this round
        // are dropped first.
        Object_ClearNamed();
    }
}

TEST_F(EffectCommandsTest, AColourCycleRowTakesItsColoursFromTheListAndALifetimeInFrames)
{
    ParticleTablesDescription t = Tables();
    ColourCycleRowDescription& row = t.colourCycles[0];
    // Index 1 with a count of 2 picks the last two of the three list colours, 0x222222 and
    // 0x333333.
    row.colourIndex = 1;
    row.colourCount = 2;
    // The row counts in frames and the record in units of 33 per frame: period 4 gives 132,
    // lifetime 10 gives 330, and the fades of 2 and 3 give 66 and 99.
    row.period = 4;
    row.lifetime = 10;
    row.fadeIn = 2;
    row.fadeOut = 3;
    ColourCycleRowDescription past;
    past.colourIndex = 250;
    past.colourCount = 2;
    // Appended after the two standard rows, so the command reaches it as row 2.
    t.colourCycles.push_back(past);
    Place(t);
    Run(7);
    auto* cycle = Only<FxColourCycle>(FX_RECORD_COLOUR_CYCLE);
    ASSERT_TRUE(cycle);
    ASSERT_TRUE(cycle->colours);
    EXPECT_EQ(cycle->colourCount, 2);
    EXPECT_EQ(cycle->colours[0], 0x222222u);
    EXPECT_EQ(cycle->colours[1], 0x333333u);
    EXPECT_EQ(cycle->perColour, 4 * 33);
    EXPECT_EQ(cycle->header.time, 330);
    EXPECT_EQ(cycle->fadeIn, 66);
    EXPECT_EQ(cycle->fadeOut, 99);
    Fx_FreeRecord(&cycle->header);
    Run(7, 2); // its colours lie past the object's end
    EXPECT_EQ(FxScene_CountRecords(), 0);
}

TEST_F(EffectCommandsTest, AFlashRingRowIsPlacedAtItsSegmentWithRadiiAndRateInFixedPoint)
{
    ParticleTablesDescription t = Tables();
    FlashRingRowDescription& row = t.flashRings[0];
    row.time = 12;
    row.offset = {1, 2, 3};
    row.drawSegment = 2;
    row.positionSegment = 1;
    row.ownDepth = 1;
    // Radii and rate are whole numbers in the row and 12-bit fixed point in the record, so 10
    // becomes 40960. rateAccel is copied unscaled and stays -7.
    row.startRadius = 10;
    row.endRadius = 300;
    row.changeRadius = 150;
    row.middleOffset = 5;
    row.outerOffset = 9;
    row.rate = 3;
    row.rateAccel = -7;
    row.heights = {4, 5, 6};
    row.displacement = 2;
    row.centreMode = 1;
    row.colour = 0x102030;
    row.outerColour = 0x405060;
    Place(t);
    // Zeros keep the row's segments: position segment 1 for the centre and segment 2 for drawing.
    FxFlashRing* ring = Fx_AddFlashRingFromTable(instance, 0, 0, 0);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->centre[0], 101); // segment 1 at (100, 0, 1000), plus the offset
    EXPECT_EQ(ring->centre[1], 2);
    EXPECT_EQ(ring->centre[2], 1003);
    EXPECT_EQ(ring->drawSegment, 2);
    EXPECT_EQ(ring->startRadius, 10 * 4096);
    EXPECT_EQ(ring->endRadius, 300 * 4096);
    EXPECT_EQ(ring->changeRadius, 150 * 4096);
    EXPECT_EQ(ring->rate, 3 * 4096);
    EXPECT_EQ(ring->rateAccel, -7);
    EXPECT_EQ(ring->z2, 6);
    EXPECT_EQ(ring->header.kind, 1); // a distortion ring
    EXPECT_EQ(ring->centreMode, 1);
    EXPECT_EQ(ring->ownDepth, 1);
    EXPECT_EQ(ring->colourOut, 0x405060u);
    EXPECT_EQ(ring->header.time, 12);
    EXPECT_EQ(ring->matrix.m[0][0], 4096);

    // The first segment argument moves the centre, 200 + 1 = 201, and the second replaces the draw
    // segment.
    FxFlashRing* given = Fx_AddFlashRingFromTable(instance, 0, 2, 1);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->centre[0], 201);
    EXPECT_EQ(given->drawSegment, 1);

    // Without matrices the segment's own 100 cannot be added, so x is 0 + 1 = 1 instead of 101,
    // while z is still 1000 + 3.
    instance->matrices = nullptr; // no matrices: the instance's position
    FxFlashRing* bare = Fx_AddFlashRingFromTable(instance, 0, 0, 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->centre[0], 1);
    EXPECT_EQ(bare->centre[2], 1003);
}

TEST_F(EffectCommandsTest, ALightningRowJoinsTheInstancesSegments)
{
    ParticleTablesDescription t = Tables();
    LightningRowDescription& row = t.lightning[0];
    row.firstSegment = 1;
    row.secondSegment = 2;
    row.startOffset = {1, 2, 3};
    row.endOffset = {4, 5, 6};
    row.time = 30;
    row.points = 6;
    Place(t);
    // Both ends lie on the same instance, so instance2 repeats the header's instance and only the
    // segments differ.
    FxArc* own = Fx_AddLightningFromTable(instance, 0, 0, 0);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->header.kind, FX_ARC_SEGMENTS);
    EXPECT_EQ(own->header.instance, instance);
    EXPECT_EQ(own->instance2, instance);
    EXPECT_EQ(own->segment1, 1);
    EXPECT_EQ(own->segment2, 2);
    EXPECT_EQ(own->startOffset[2], 3);
    EXPECT_EQ(own->endOffset[0], 4);
    EXPECT_EQ(own->localSegment, -1);
    EXPECT_EQ(own->header.time, 30);
    EXPECT_EQ(own->points, 6);
    FxArc* given = Fx_AddLightningFromTable(instance, 0, 2, 1);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->segment1, 2);
    EXPECT_EQ(given->segment2, 1);
    // With no instance there are no segments to join, and the arc becomes one between points.
    FxArc* points = Fx_AddLightningFromTable(nullptr, 0, 0, 0);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->header.kind, FX_ARC_POINTS);
}

TEST_F(EffectCommandsTest, ATintRowGivesItsTimesInStepUnitsAndNeverEndsByTime)
{
    ParticleTablesDescription t = Tables();
    // The fields are fade-in, colour, hold and fade-out. The record keeps running sums at 256
    // units a step: 2 x 256 = 512, (2 + 3) x 256 = 1280, (2 + 3 + 4) x 256 = 2304.
    t.tints[0] = {2, 0x01204060, 3, 4};
    Place(t);
    Run(16);
    auto* tint = Only<FxScreenTint>(FX_RECORD_SCREEN_TINT);
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->fadeInEnd, 512);
    EXPECT_EQ(tint->holdEnd, 1280);
    EXPECT_EQ(tint->end, 2304);
    EXPECT_EQ(tint->colour, 0x01204060u);
    EXPECT_EQ(tint->elapsed, 0);
    EXPECT_EQ(tint->header.time, -1);
}

TEST_F(EffectCommandsTest, TheBeamTakesItsColourFromTheList)
{
    Place();
    // The first two operands are the segments, and the last is an index into the particle object's
    // colours, where 1 is the second entry.
    Run(13, 1, 2, 1);
    auto* beam = Only<FxBeam>(FX_RECORD_BEAM);
    ASSERT_TRUE(beam);
    EXPECT_EQ(beam->segmentA, 1);
    EXPECT_EQ(beam->segmentB, 2);
    EXPECT_EQ(beam->colour, 0x222222u);
    EXPECT_EQ(beam->header.time, -1);
    EXPECT_EQ(beam->header.process, nullptr);
}

TEST_F(EffectCommandsTest, SegmentSparksAreTwoCommandEmittersAndATexturedOne)
{
    Place();
    Run(1, 2);
    ASSERT_EQ(FxScene_CountRecords(), 3);
    // Pushed at the head: the last made comes first.
    auto* third = reinterpret_cast<FxEmitter*>(Fx_FirstRecord());
    auto* second = reinterpret_cast<FxEmitter*>(third->header.next);
    auto* first = reinterpret_cast<FxEmitter*>(second->header.next);
    EXPECT_EQ(first->velocity[0], 48);
    EXPECT_EQ(first->velocity[2], 56);
    EXPECT_EQ(first->rate, -5);
    EXPECT_EQ(first->spread, 16);
    EXPECT_EQ(second->velocity[1], 16);
    EXPECT_EQ(second->rate, -1);
    EXPECT_EQ(third->segment, 2);
    EXPECT_EQ(third->size, 10);
    EXPECT_EQ(third->life, 15);
    EXPECT_EQ(third->texture, Fx_ObjectTexture(particle, 0, 2));
    EXPECT_EQ(third->startColour, 0x020093E4u);
    EXPECT_EQ(third->flags, FX_EMITTER_SPECTRAL_SWAP);
    EXPECT_EQ(third->header.time, -1);
}

TEST_F(EffectCommandsTest, TheQueriedEmitterTakesItsVelocityAndLifeFromTheRecord)
{
    Place();
    // The hook can return only a 32-bit word, so the buffer's address is first turned into a
    // console pointer.
    s_queryRecord = static_cast<void*>(s_queryRecordWords);
    const int16_t words[6] = {0, 0, 40, -8, 80, 0}; // a word, then velocity (40, -8, 80)
    std::memcpy(s_queryRecordWords, words, sizeof(words));
    // queryHook stores a function word and not a host function pointer, hence the conversion.
    instance->queryHook = FunctionWordOf(AnswerQuery22);
    Run(12);
    auto* e = Only<FxEmitter>(FX_RECORD_EMITTER);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->velocity[0], 40);
    EXPECT_EQ(e->velocity[1], -8);
    EXPECT_EQ(e->velocity[2], 80);
    EXPECT_EQ(e->life, 10);
    EXPECT_EQ(e->spread, 0);
    EXPECT_EQ(e->spawnCallback, &Fx_RandomVelocity);
    instance->queryHook = 0;
}

TEST_F(EffectCommandsTest, RandomVelocitySpreadsOverTheLifeAndALifeOfZeroSpreadsNothing)
{
    // The callback is called directly on a bare emitter and primitive, with no scene record
    // involved; the two null arguments show that it works from the emitter alone.
    FxEmitter emitter{};
    emitter.velocity[0] = 4096;
    emitter.velocity[2] = 80;
    FxPrim prim{};
    // With life 10, z starts at 80 / 10 = 8 and may gain up to 7, giving 8 to 15, and x and y stay
    // within 4096 / 10, about 410. With life 0 the base and the reach are 0, leaving z between 0
    // and 7.
    for (const auto& [life, lowZ, highZ, reach] : {std::tuple{10, 8, 15, 410}, std::tuple{0, 0, 7, 0}}) {
        emitter.life = int16_t(life);
        bool moved = false;
        for (int i = 0; i < 50; ++i) {
            Fx_RandomVelocity(&prim, nullptr, &emitter, nullptr);
            EXPECT_GE(prim.vz, lowZ);
            EXPECT_LE(prim.vz, highZ);
            EXPECT_LE(std::abs(prim.vx), reach);
            EXPECT_LE(std::abs(prim.vy), reach);
            moved = moved || prim.vx != 0 || prim.vy != 0;
        }
        // Fifty draws must move x or y at least once when there is a life, and never when it is 0.
        // This catches a spread stuck at zero, which the bounds alone would accept.
        EXPECT_EQ(moved, life != 0);
    }
}

TEST_F(EffectCommandsTest, WeatherCommandsSetRateAndAmountAndZeroAmountResetsTheRamp)
{
    Place();
    Run(10, 50);
    EXPECT_EQ(g_Fx.weatherRate, 384);
    Run(11, 50);
    EXPECT_EQ(g_Fx.weatherAmount, 512);
    // Planted by hand so that the next two commands can be told apart: amount 100 must leave the
    // total alone and amount 0 must clear it. The amount is a percentage of 1024, so 50 gives 512.
    g_Fx.weatherTotal = 2000;
    Run(11, 100);
    EXPECT_EQ(g_Fx.weatherAmount, 1024);
    EXPECT_EQ(g_Fx.weatherTotal, 2000);
    Run(11, 0);
    EXPECT_EQ(g_Fx.weatherAmount, 0);
    EXPECT_EQ(g_Fx.weatherTotal, 0);
}

// A vibration command, the camera's distance from the instance along x, and the strengths then
// expected on the two motors.
struct MotorCase {
    const char* what;
    uint8_t kind, a, b;
    int16_t distance; // from the camera
    uint8_t small, large;
};

TEST_F(EffectCommandsTest, VibrationCommandsRunTheMotorsAndTheRumbleFadesWithDistance)
{
    // The rumble is capped at the strength in its first operand, so 40 stays 40 right at the
    // camera. A strength of 200 has dropped to 75 at 7000 and to nothing at 8000.
    const MotorCase cases[] = {
        {"small motor", 19, 1, 3, 0, 1, 0},
        {"large motor", 20, 128, 2, 0, 0, 128},
        {"rumble at 7000", 21, 200, 2, 7000, 0, 75},
        {"rumble near: at most its strength", 21, 40, 2, 0, 0, 40},
        {"rumble at 8000: nothing", 21, 200, 2, 8000, 0, 0},
    };
    Place();
    Gamepad_VibrationOn();
    for (const MotorCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each case, since otherwise the rumble at 8000 could show the 40 left by the
        // case before it.
        Gamepad_SetMotors(0, 0, 0, 0);
        Camera_GetView()->position = {int16_t(instance->position.x + k.distance), instance->position.y,
                                      instance->position.z};
        Run(k.kind, k.a, k.b);
        EXPECT_EQ(Gamepad_Motors()[0], k.small);
        EXPECT_EQ(Gamepad_Motors()[1], k.large);
    }
}

TEST_F(EffectCommandsTest, ShatterRunsFromEventsOnlyWithTheObjectsSettings)
{
    FxModelSegment segment;
    // A single triangle should break into exactly one piece, which makes the primitive count easy
    // to check.
    segment.vertices = {{-5, -5, 0, 0}, {5, -5, 0, 0}, {0, 5, 0, 0}};
    ObjectFace face;
    face.a = 0;
    face.b = 1;
    face.c = 2;
    face.flags = 0x08;
    face.colour = 0x20123456;
    std::vector<uint32_t> data = {0x4}; // bit 2 of the first byte: the pieces fall for ever
    ShatterDescription settings;
    settings.life = 5;
    // The shatter settings follow the flag word in the object's data, so the order of these pushes
    // matters.
    for (uint32_t w : ObjectWriter_ShatterSettings(settings))
        data.push_back(w);
    instance = FxScene_Place(FxScene_PlaceModelObject({segment}, {face}, 0, data), 0, 0, 1000);
    // The last argument marks a birth list, where shatter must do nothing; the same command is
    // then repeated as an event.
    Run(17, 0, 0, 0, 1);
    EXPECT_EQ(FxScene_Count3D(scene), 0);
    Run(17);
    ASSERT_EQ(FxScene_Count3D(scene), 1);
    // Starts at the first primitive so the pointer is never null, then the scan moves it to the
    // live one. The count of 1 asserted above means there is one piece to find.
    const FxPrim* piece = &scene.fx->prims[0];
    for (const FxPrim& p : scene.fx->prims)
        if (!(p.flags & FXP_DEAD) && p.process)
            piece = &p;
    EXPECT_EQ(piece->life, 5);
}

TEST_F(EffectCommandsTest, RelocationMovesTheTableAddressesThatAreSet)
{
    ParticleTablesDescription t = Tables();
    // An empty table leaves its address at 0, and relocation must keep that 0 instead of turning
    // it into 64.
    t.tints.clear();
    Place(t);
    const auto* head = reinterpret_cast<const ParticleTables*>(particle->data.get());
    const uint32_t emitters = head->emitters.address, colours = head->colours.address;
    Fx_RelocateParticleObject(particle, 64);
    EXPECT_EQ(head->emitters.address, emitters + 64);
    EXPECT_EQ(head->colours.address, colours + 64);
    EXPECT_EQ(head->tints.address, 0u);
    // Moving back by the same amount tests a negative shift and leaves the addresses pointing at
    // the real tables again before the scene is taken down.
    Fx_RelocateParticleObject(particle, -64);
    EXPECT_EQ(head->emitters.address, emitters);
}

TEST_F(EffectCommandsTest, AnObjectsEffectListRunsAsABirthList)
{
    // Called for the particle object, whose rows the lamp's effects need; the lamp itself is a
    // separate instance placed below.
    Place();
    ObjectDescription description;
    description.name = "lamp";
    ObjectModelEntry model;
    model.segments = {ObjectHitSegment{}, ObjectHitSegment{}, ObjectHitSegment{}};
    description.models = {model};
    // Entry i has kind i, so kinds 0 to 5 run: kind 1 makes three emitters, kinds 2 and 3 one glow
    // each, kinds 0 and 4 nothing, and kind 5 is refused.
    description.effects = 6; // {i, 1, 2, 3}: the last, kind 5, names emitter row 1
    FxScene_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(description)), 0, 0, 0);
    // Born with them run: three segment emitters and two glows; row 1 is not allowed in birth lists.
    EXPECT_EQ(FxScene_CountRecords(), 5);
}

TEST(EffectColours, TheMonstersColourTableIsMaskedAndClampedAtBothEnds)
{
    // The table answers for 1 to 6. Anything below reads as 1, so -3 gives 0x7C, and anything
    // above reads as 6, so 40 gives 0x7C0000.
    const std::pair<int32_t, uint32_t> cases[] = {{-3, 0x7C},  {1, 0x7C},     {2, 0x407C},   {3, 0x7C7C},
                                                  {4, 0x7C00}, {5, 0x404000}, {6, 0x7C0000}, {40, 0x7C0000}};
    for (const auto& [index, colour] : cases)
        EXPECT_EQ(Fx_ColourFromTable(index), colour) << index;
}

} // namespace
