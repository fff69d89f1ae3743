/*
 * Tests the blade's message, query, step and collide functions in a small built world. The fixture
 * places a blade, a holder and a target; the last two record the messages posted to them, and the
 * target also answers the type query with s_targetKind. The tests send messages to the blade, run
 * steps, then read its BladeState, the effect records, the pad motors or the posted messages.
 * Contact fills one shared collision record in place of a real collision pass, so it must run
 * before a collide call.
 */
#include "characters/player/blade.h"
#include "characters/player/player_words.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "render/character_calls.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "platform/api/engine_hooks.h"
#include "render/effects/rings.h"
#include "tests/support/posted_messages.h"
#include "tests/support/blade_object.h"
#include "tests/support/fx_scene.h"
#include "tests/support/instance_world.h"
#include "world/collision.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t s_targetKind = 0;

// Answers for the target alone, with a kind that a test can set; other queries get 0.
uint32_t TargetQuery(Instance*, uint32_t code)
{
    return code == QUERY_TYPE ? s_targetKind : 0;
}

std::vector<FxFlashRing*> RingsOf(const Instance* instance)
{
    std::vector<FxFlashRing*> rings;
    // The type is tested before the cast, which relies on the ring beginning with its FxRecord
    // header.
    for (FxRecord* record = Fx_FirstRecord(); record; record = record->next)
        if (record->type == FX_RECORD_FLASH_RING && record->instance == instance)
            rings.push_back(reinterpret_cast<FxFlashRing*>(record));
    return rings;
}

// Contact records live in static storage: the collision pointer is a console word.
CollisionInfo s_info;
HitSphere s_own;
HitSphere s_other;

class BladeTest : public testing::Test {
protected:
    // The scene comes first, and the globals are reset before the blade is placed, so a test does
    // not see the words or messages of the one before. The blade's record is read from
    // familyRecord once it is placed.
    void SetUp() override
    {
        scene = FxScene_Start();
        EngineHooks_Fill();
        State_ScratchReset();
        g_playerWords = PlayerEngineWords{};
        g_posted = PostedMessages{};
        s_targetKind = 0;
        Gamepad_VibrationOn();
        blade = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description())), 0, 0, 0);
        record = reinterpret_cast<BladeState*>(blade->familyRecord.get());
        ObjectDescription holderObject;
        holderObject.name = "holder";
        holderObject.models = {{std::vector<ObjectHitSegment>(42)}};
        holder = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(holderObject)), 0, 0, 0);
        // The hook stores messages instead of acting on them, so a test can read what the blade
        // posts.
        holder->messageHook = FunctionWordOf(Posted_Record);
        target = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(holderObject)), 100, 0, 0);
        target->messageHook = FunctionWordOf(Posted_Record);
        target->queryHook = FunctionWordOf(TargetQuery);
    }
    void TearDown() override
    {
        Stream_ClearUnits();
        // The motor and the hooks are global, so they are put back here; the scene, started first,
        // is ended last.
        Gamepad_SetLargeMotor(0, 0);
        Gamepad_VibrationOff();
        g_EngineHooks = {};
        FxScene_End(scene);
    }
    void Steps(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            Blade_Step(blade, record);
    }
    bool Hidden() const { return (blade->flags & 0x800) != 0; }
    bool SpheresOn() const
    {
        // Reads the first primitive of the first hit table; the state bits are in the low byte of
        // its tag.
        const HitPrim& prim = blade->hitTable.get()[0].prims.get()[0];
        return (prim.tag & 0xFF & PRIM_STATE_ON) != 0;
    }
    // A sphere pair of the blade's attack sphere with the target's sphere of that id.
    void Contact(Instance* receiver, uint8_t otherId)
    {
        // Each call overwrites the last contact, with the target as hitter. Changes to s_info must
        // therefore follow the call, as in the terrain case.
        s_info = CollisionInfo{};
        s_own = HitSphere{};
        s_other = HitSphere{};
        s_own.id = BLADE_OBJECT_ATTACK_SPHERE;
        s_other.id = otherId;
        s_info.code = PAIR_SPHERE_SPHERE;
        s_info.receiverShape = &s_own;
        s_info.hitterShape = &s_other;
        s_info.receiver = receiver;
        s_info.hitter = target;
        receiver->collision = &s_info;
    }

    FxScene scene;
    Instance* blade = nullptr;
    BladeState* record = nullptr;
    Instance* holder = nullptr;
    Instance* target = nullptr;
};

TEST_F(BladeTest, BornLitWithItsSpheresOffAndAnswersByItsState)
{
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->held, 0);
    EXPECT_EQ(record->on, 1);
    EXPECT_EQ(record->glow, 4096);
    EXPECT_EQ(record->type, 2);
    EXPECT_EQ(record->glowLevel, 4096);
    EXPECT_EQ(record->glowTarget, 4096);
    EXPECT_EQ(Blade_IsType6(), 0);
    EXPECT_FALSE(SpheresOn());
    Blade_Message(blade, MSG_HIT_SPHERES_ON, 0);
    EXPECT_TRUE(SpheresOn());
    Blade_Message(blade, MSG_HIT_SPHERES_OFF, 0);
    EXPECT_FALSE(SpheresOn());

    EXPECT_EQ(Blade_Query(blade, 1), 0x20000u);
    EXPECT_EQ(Blade_Query(blade, 4), 4096u);
    EXPECT_EQ(Blade_Query(blade, 99), 0u);
    struct Case {
        uint32_t id, data;
        uint32_t answer40;
    };
    // The rows run in order on one blade, so each starts from the state the last one left; the
    // check after the loop reads the glow target that MSG_BLADE_ON restored.
    const Case cases[] = {
        {MSG_BLADE_GLOW, 0, 1},                                                   // on with its glow put out
        {MSG_BLADE_GLOW, 2000, 3}, {MSG_BLADE_OFF, 0, 0}, {MSG_BLADE_GLOW, 0, 0}, // off whatever the glow
        {MSG_BLADE_ON, 0, 3},                                                     // a glow of 0 comes back full
    };
    for (const Case& c : cases) {
        Blade_Message(blade, c.id, c.data);
        EXPECT_EQ(Blade_Query(blade, 40), c.answer40) << std::hex << c.id << " " << c.data;
    }
    EXPECT_EQ(record->glowTarget, 4096);
}

TEST_F(BladeTest, TheGlowFollowsItsTargetAndTheBladeShowsOnlyWhileLit)
{
    // A change of 300 takes two steps of 128 and then a snap.
    Blade_Message(blade, MSG_BLADE_GLOW, 3796);
    // After 3968 and 3840 the 44 that remain are less than a step of 128, so the level lands on
    // 3796 and stays.
    const int16_t levels[] = {3968, 3840, 3796, 3796};
    for (int16_t level : levels) {
        Steps(1);
        EXPECT_EQ(record->glowLevel, level);
    }
    EXPECT_FALSE(Hidden());

    Blade_Message(blade, MSG_BLADE_OFF, 0);
    // Hidden at once, before a step has lowered the glow.
    EXPECT_TRUE(Hidden());
    Steps(1);
    EXPECT_EQ(record->glow, 3840);
    // The glow moves 256 a step, so 15 more steps reach 0 from 3840; the other five show that it
    // stays there.
    Steps(20);
    EXPECT_EQ(record->glow, 0);
    EXPECT_TRUE(Hidden());

    Blade_Message(blade, MSG_BLADE_ON, 0);
    Steps(2);
    EXPECT_EQ(record->glow, 512);
    EXPECT_FALSE(Hidden());
    // Hidden by its glow level: on, but put out.
    Blade_Message(blade, MSG_BLADE_HIDE, 0);
    // The level falls 128 a step, so 30 steps bring 3796 to 0 and 40 leave a margin.
    Steps(40);
    EXPECT_EQ(record->glowLevel, 0);
    EXPECT_TRUE(Hidden());
    Blade_Message(blade, MSG_BLADE_SHOW, 0);
    EXPECT_FALSE(Hidden());
    EXPECT_EQ(record->glowTarget, 4096);
    // Brings the level back to 4096, in 32 steps of 128, which is where the half-rate checks below
    // start from.
    Steps(40);

    // At half the frame time a step falls every second frame.
    scene.tracker->frameTimeMultiplier = 2048;
    Blade_Message(blade, MSG_BLADE_GLOW, 0);
    Steps(2);
    EXPECT_EQ(record->glowLevel, 4096 - 128);
    Steps(2);
    EXPECT_EQ(record->glowLevel, 4096 - 256);
}

TEST_F(BladeTest, ATypeTakesItsVariantColoursWithAFlashRing)
{
    struct Case {
        int16_t type;
        uint32_t colour, value1, value2;
        int32_t fire;
    };
    // A type reads the table entry one below its number. Row order matters: type 9 has no entry,
    // so its expected colours are those the type 8 row left behind.
    const Case cases[] = {
        {6, BLADE_OBJECT_COLOUR[5], BLADE_OBJECT_ARC1[5], BLADE_OBJECT_ARC2[5], 1},
        {3, BLADE_OBJECT_COLOUR[2], BLADE_OBJECT_ARC1[2], BLADE_OBJECT_ARC2[2], 0},
        {8, BLADE_OBJECT_COLOUR[7], BLADE_OBJECT_ARC1[7], BLADE_OBJECT_ARC2[7], 0},
        // Past the table: the colours stay as they were, and the ring is black.
        {9, BLADE_OBJECT_COLOUR[7], BLADE_OBJECT_ARC1[7], BLADE_OBJECT_ARC2[7], 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Old rings are removed so that the count of one below belongs to this message.
        Fx_RemoveInstanceEffects(blade);
        Blade_Message(blade, MSG_BLADE_TYPE, uint32_t(c.type));
        EXPECT_EQ(Blade_IsType6(), c.fire);
        const std::vector<FxFlashRing*> rings = RingsOf(blade);
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(rings[0]->colour, c.type <= 8 ? c.colour : 0u);
        EXPECT_EQ(rings[0]->startRadius, 320 << 12);
        EXPECT_EQ(rings[0]->changeRadius, 240 << 12);
        EXPECT_EQ(rings[0]->header.time, 20);
        EXPECT_EQ(rings[0]->drawSegment, 0);
        // The record's colours are checked after a step, while the ring is expected straight after
        // the message.
        Steps(1);
        EXPECT_EQ(record->colour, c.colour);
        EXPECT_EQ(record->value1, c.value1);
        EXPECT_EQ(record->value2, c.value2);
        const uint32_t* entry = Blade_Data(blade);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry[0], c.colour);
        EXPECT_EQ(entry[1], c.value1);
        EXPECT_EQ(entry[2], c.value2);
    }
    // A blade object without variant words draws with no colour.
    BladeObjectOptions bare;
    bare.variantWords = 0;
    // Replaces the fixture's blade, so record must be read again or the checks would look at the
    // old one.
    blade = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description(bare))), 0, 0, 0);
    record = reinterpret_cast<BladeState*>(blade->familyRecord.get());
    Steps(1);
    EXPECT_EQ(record->colour, 0u);
    ASSERT_NE(Blade_Data(blade), nullptr);
    EXPECT_EQ(Blade_Data(blade)[0], 0u);
}

TEST_F(BladeTest, AChargeRaisesThePadStrengthToItsHoldAndRingsEachPeriod)
{
    // Kind 0x20 receives the charge message; kind 0x8, further down, does not.
    s_targetKind = 0x20;
    Blade_Message(blade, MSG_BLADE_CHARGE, 0);
    const std::vector<PostedMessage> felt = Posted_To(target, MSG_BLADE_CHARGING);
    ASSERT_EQ(felt.size(), 1u);
    const auto* pair = HostPointerOf<const uint32_t>(felt[0].data);
    EXPECT_EQ(pair[0], ConsoleAddressOf(blade));
    EXPECT_EQ(pair[1], 60u << 16); // {instance, s16 0, s16 60}
    EXPECT_EQ(record->chargeTimer, BLADE_CHARGE_PERIOD);

    Steps(1);
    // The strength is 50 plus the steps taken: 51 after one, 65 after fifteen and 110 after sixty,
    // where it holds.
    EXPECT_EQ(Gamepad_Motors()[1], 51);
    Steps(13);
    EXPECT_TRUE(RingsOf(blade).empty());
    Steps(1); // the fifteenth step ends the first period
    std::vector<FxFlashRing*> rings = RingsOf(blade);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->startRadius, 360 << 12);
    EXPECT_EQ(rings[0]->changeRadius, 0);
    EXPECT_EQ(rings[0]->z0, 320);
    EXPECT_EQ(rings[0]->z2, 224);
    EXPECT_EQ(rings[0]->header.time, -1);
    EXPECT_EQ(record->chargeTimer, BLADE_CHARGE_PERIOD);
    EXPECT_EQ(Gamepad_Motors()[1], 65);
    // Fifteen steps and 45 more make 60, or four periods of 15, with one ring for each.
    Steps(45);
    EXPECT_EQ(Gamepad_Motors()[1], 110);
    EXPECT_EQ(RingsOf(blade).size(), 4u);
    const int32_t total = record->chargeTotal;
    Steps(30);
    EXPECT_EQ(Gamepad_Motors()[1], 110);
    EXPECT_EQ(record->chargeTotal, total);

    // Others that do not take the charge's message hear nothing.
    g_posted.all.clear();
    s_targetKind = 0x8;
    Blade_Message(blade, MSG_BLADE_CHARGE, 0);
    EXPECT_TRUE(Posted_To(target, MSG_BLADE_CHARGING).empty());

    Blade_Message(blade, MSG_BLADE_RESET, 0);
    EXPECT_EQ(record->chargeTimer, 0);
    EXPECT_EQ(record->chargeTotal, 0);
    EXPECT_EQ(Gamepad_Motors()[1], 0);
    EXPECT_TRUE(RingsOf(blade).empty());
}

TEST_F(BladeTest, AStrikeOnABodyHitsThroughTheHolderWithTheStrengthOfItsType)
{
    Blade_Message(blade, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(holder));
    EXPECT_EQ(blade->parent.get(), holder);
    EXPECT_EQ(blade->parentSegment, BLADE_HOLD_SEGMENT);
    EXPECT_EQ(record->held, 1);
    // Carried once: a second holder does not take it.
    Blade_Message(blade, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(target));
    EXPECT_EQ(blade->parent.get(), holder);

    // Pairs of type and strength. Types 9 and 10 still post an impact and a hit, with strength 0.
    const int32_t strengths[][2] = {{1, 4096}, {2, 4096}, {3, 64},  {4, 16}, {5, 1024},
                                    {6, 32},   {7, 2048}, {8, 512}, {9, 0},  {10, 0}};
    for (const auto& [type, strength] : strengths) {
        SCOPED_TRACE(type);
        g_posted.all.clear();
        // Cleared for each row, so that the check at its end proves this strike set the bit.
        target->flags &= ~0x4u;
        // Set in the record directly rather than by MSG_BLADE_TYPE, which would add a flash ring
        // each time.
        record->type = int16_t(type);
        // A strike turns the spheres off, so they have to be switched on again for each type.
        Blade_Message(blade, MSG_HIT_SPHERES_ON, 0);
        Contact(blade, 8);
        Blade_Collide(blade, scene.tracker);
        EXPECT_FALSE(SpheresOn());
        const std::vector<PostedMessage> impacts = Posted_To(holder, MSG_BLADE_IMPACT);
        ASSERT_EQ(impacts.size(), 1u);
        const auto* impact = HostPointerOf<const ImpactRecord>(impacts[0].data);
        // The holder, not the blade, is named as the source.
        EXPECT_EQ(impact->source.get(), holder);
        EXPECT_EQ(impact->other.get(), target);
        EXPECT_EQ(impact->strength, strength);
        const std::vector<PostedMessage> hits = Posted_To(target, MSG_HIT);
        ASSERT_EQ(hits.size(), 1u);
        const auto* hit = HostPointerOf<const HitRecord>(hits[0].data);
        EXPECT_EQ(hit->a, 50);
        EXPECT_EQ(hit->b, strength);
        EXPECT_NE(target->flags & 0x4, 0u);
    }

    // Another kind of sphere is only marked struck.
    g_posted.all.clear();
    target->flags &= ~0x4u;
    Blade_Message(blade, MSG_HIT_SPHERES_ON, 0);
    Contact(blade, 7);
    Blade_Collide(blade, scene.tracker);
    EXPECT_TRUE(g_posted.all.empty());
    EXPECT_TRUE(SpheresOn());
    EXPECT_NE(target->flags & 0x4, 0u);

    // A terrain contact marks its tree.
    Level* level = InstanceWorld_PlaceScene();
    Contact(blade, 8);
    // Contact has just reset the record, so the terrain fields are set after it; this kind of
    // contact has no hitter instance.
    s_info.code = PAIR_SPHERE_BY_TERRAIN;
    s_info.level = level;
    s_info.treeIndex = 0;
    s_info.hitter = nullptr;
    Blade_Collide(blade, scene.tracker);
    EXPECT_NE(level->terrain->bsps.get()[0].drawFlags & 2048, 0);
}

TEST_F(BladeTest, AThrowLaunchesAProjectileThatStrikesByItsOwnTable)
{
    ObjectDescription force;
    force.name = "force___";
    force.flags = 0x1;
    force.models = {{std::vector<ObjectHitSegment>(3)}};
    ObjectWriter_AddPhysObjData(force, {.type = PHYSOBJ_BREAKABLE, .variants = 11});
    // The object must be in the world before the launch, since the projectile is an instance of it
    // and is found by its name below.
    InstanceWorld_PlaceObject(ObjectWriter_Build(force));
    Level* level = InstanceWorld_PlaceScene();
    level->waterLevel = 500;

    Blade_Message(blade, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(holder));
    Blade_Message(blade, MSG_BLADE_TYPE, 7);
    // Charged first, so that the zero timer after the launch shows that a throw ends the charge.
    Blade_Message(blade, MSG_BLADE_CHARGE, 0);
    // Static because its address travels as a console word, like the contact records.
    static LaunchRecord launch{};
    Blade_Message(blade, MSG_LAUNCH, ConsoleAddressOf(&launch));
    EXPECT_EQ(record->chargeTimer, 0);
    Instance* projectile = nullptr;
    for (Instance* i = scene.tracker->instanceList->first; i; i = i->next.get())
        if (Object_NameIs(i->object, "force___"))
            projectile = i;
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->collideHook, FunctionWordOf(Blade_ProjectileCollide));
    // The blade has type 7 and the projectile carries 9, two higher. The table below pairs the
    // same way: variant 9 strikes with 2048, as type 7 does.
    EXPECT_EQ(PhysObj_State(projectile)->word4, 9);
    // 400 along the blade's own z.
    EXPECT_EQ(projectile->position.x, 0);
    EXPECT_EQ(projectile->position.z, 400);

    struct Case {
        int16_t variant;
        int16_t z;
        int32_t strength; // -1: no strike
    };
    // The water level is 500. Variant 8 strikes with 32 at z 900 and not at all at z 100, while
    // variants 2 and 11 do not strike even above the water.
    const Case cases[] = {
        {3, 900, 4096}, {4, 900, 4096}, {5, 900, 64}, {9, 900, 2048}, {10, 900, 512},
        {8, 900, 32},   {8, 100, -1},   {2, 900, -1}, {11, 900, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        g_posted.all.clear();
        PhysObj_State(projectile)->word4 = c.variant;
        projectile->position.z = c.z;
        projectile->currentUnit = 1;
        Contact(projectile, 8);
        Blade_ProjectileCollide(projectile, scene.tracker);
        const std::vector<PostedMessage> impacts = Posted_To(target, MSG_THROWN_IMPACT);
        const std::vector<PostedMessage> hits = Posted_To(target, MSG_HIT);
        if (c.strength < 0) {
            // Hits are not checked here, because the physical object's own hook may post one
            // without the blade's.
            EXPECT_TRUE(impacts.empty());
            continue;
        }
        // The physical object's own collide hook may strike as well, after the blade's.
        ASSERT_EQ(impacts.size(), 1u);
        ASSERT_GE(hits.size(), 1u);
        const auto* impact = HostPointerOf<const ImpactRecord>(impacts[0].data);
        EXPECT_EQ(impact->source.get(), projectile);
        EXPECT_EQ(impact->other.get(), nullptr);
        EXPECT_EQ(impact->strength, c.strength);
        const auto* hit = HostPointerOf<const HitRecord>(hits[0].data);
        EXPECT_EQ(hit->b, c.strength);
    }
}

TEST_F(BladeTest, TheImbueWordIsTheBladeTypeRequest)
{
    // The function gives a reference, so setting a bit through it must change the field itself;
    // SetUp has reset the words, hence the exact value.
    Blade_ImbueWord() |= 0x8000;
    EXPECT_EQ(g_playerWords.bladeTypeRequest, 0x8000u);
}

} // namespace
