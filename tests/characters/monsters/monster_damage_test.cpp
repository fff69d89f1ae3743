/*
 * Checks how born monsters answer blows, glyphs, hazards, terrain and script commands, by reading
 * their health, state and flags and the messages they post. Many tests walk a table of cases: a
 * case opens a fresh world, sets fields on the monster's data, feeds one input and closes the
 * world. The second brute of a pair serves as striker, as sensed enemy or as the player. A posted
 * message waits in its receiver's queue until a drain runs, so tests clear the queue before the
 * act they measure and read it afterwards without draining.
 */
#include "characters/monsters/behaviour/monster_damage.h"

#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/fx_records.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/level_writer.h"
#include "tests/support/monster_object.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t GLYPH_FREEZE = MsgGlyphCast(2), GLYPH_STUN = MsgGlyphCast(3), GLYPH_SUN = MsgGlyphCast(4),
                   GLYPH_FORCE = MsgGlyphCast(5), GLYPH_WATER = MsgGlyphCast(6);
// The word is 0x1000, and what it means depends on the message that carries it. Sent with
// MSG_IMPACT it is the strength itself and costs 0x1000 of health; sent with MSG_BLADE_IMPACT it
// names the plain blade, whose own strength for the current plane is taken instead.
constexpr int32_t BLADE_KIND = 4096; // the hit kind of the plain blade

// What a test may vary in the monster's data; everything else comes from the default object. The
// tests fill it with designated initialisers, which must follow the order of the fields, so a new
// field belongs where no existing initialiser is broken.
struct Brute {
    // In whole points, of which the monster's data holds 256ths: 100 becomes 25600, and the
    // default 16 becomes 4096. One blade blow of 0x3000 (12288) is more than the default monster
    // has, so tests that count blows ask for 100.
    int8_t health = 16;
    uint32_t typeWord = 0x2;
    // Reactions by kind of hazard: byte 0 is for water, byte 1 for spikes and the force glyph,
    // byte 2 for burning and the sun glyph. The value picks the reaction, for example 1 for
    // burning leaves the monster inert and 2 for spikes is fatal.
    std::array<uint8_t, 3> hazards = {0, 0, 0};
    // Byte 1 decides the stun glyph: with {0, 1} it stuns, with the default {0, 0} it passes
    // without effect.
    std::array<uint8_t, 2> avoidance = {0, 0};
    bool shatter = true;
    int32_t vertexSegment = 0; // 1: its vertices take hit colours
};

ObjectDescription BruteObject(const Brute& brute)
{
    MonsterObjectOptions options;
    MonsterAttributesDescription& a = options.attributes;
    a.typeWord = brute.typeWord;
    options.vertexSegment = brute.vertexSegment;
    a.combats[0].health = brute.health;
    a.behaviours[0].hazards = brute.hazards;
    a.behaviours[0].avoidance = brute.avoidance;
    // Without a value the object is written with no shatter settings at all, which is what the
    // shattering death that has to end without them needs.
    if (!brute.shatter)
        a.shatter = std::nullopt;
    return MonsterObject_Description(options);
}

// Gives the first message with the id, or null. The result points into the vector passed in, so a
// caller that goes on to read the message keeps the vector in a variable; a temporary will do only
// where the pointer is compared with null in the same expression.
const Message* Find(const std::vector<Message>& messages, uint32_t id)
{
    for (const Message& m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

class MonsterDamage : public MonsterWorldTest {
protected:
    // A monster and a second brute that strikes it (and stands in for the player where one is
    // asked for).
    void OpenPair(const Brute& brute = {})
    {
        // The born order follows the list of intros, so index 0 is the monster under test and
        // index 1 the striker. Forward is -y, which puts the second brute 600 ahead of the first.
        Open({BruteObject(brute)}, {{"brute", {}, 0, 0, 0}, {"brute", {}, 0, -600, 0}});
        monster = born[0];
        data = Monster_Data(monster);
        other = born[1];
    }
    // Posts and drains in one go, so the effect can be checked without running a frame. A monster
    // takes damage once a frame, so a test that delivers several blows puts Steps(1) between them.
    // States with a drain of their own, such as alert and lurk, are tested by posting and calling
    // that drain instead.
    void Deliver(uint32_t id, uint32_t value)
    {
        Monster_Message(monster, id, value);
        Monster_DrainQueue(monster);
    }
    // Returns the console address of a new impact record, which is the value MSG_BLADE_IMPACT
    // carries. The handler writes the blow's strength into that same record, so a test can keep
    // the address and look at the strength after delivery.
    uint32_t BladeHit() { return State_MakeImpact(other, monster, BLADE_KIND, 0, 0); }
    // The collide hook of a body sphere touching the face of the level, pushed out by push.
    static void TouchFace(Instance* touching, Level* level, TerrainFace* face, MathVector push)
    {
        // Console words point at them: statics, not the stack.
        static HitSphere body;
        static CollisionInfo info;
        // Both records are static and would carry the last touch's values into this one, so they
        // are emptied before the fields are set.
        body = {};
        body.id = MONSTER_SPHERE_BODY;
        info = {};
        info.code = PAIR_SPHERE_BY_TERRAIN;
        info.segment = 1;
        info.receiverShape = &body;
        info.hitterShape = face;
        info.receiver = touching;
        info.level = level;
        info.push = push;
        // The monster holds the record for the length of the hook only. It is taken away
        // afterwards because the next touch overwrites the same static, and a frame run in between
        // must not find a stale contact.
        touching->collision = &info;
        Monster_Collide(touching, Game_GetTracker());
        touching->collision = nullptr;
    }

    // Filled by OpenPair and valid until its world is closed. Tests that build a world in another
    // way use born or locals of the same names, or set these themselves.
    Instance* monster = nullptr;
    Instance* other = nullptr;
    MonsterData* data = nullptr;
};

TEST_F(MonsterDamage, TheBladeStrikesUntilTheMonsterGoesDown)
{
    struct Hit {
        int16_t health;
        int32_t state;
    };
    struct Case {
        const char* name;
        int16_t plane;
        bool fragile;
        std::vector<Hit> hits;
    };
    // 100 points of health (25600); a blade blow takes 0x3000, in the spectral plane 0x2000.
    const Case cases[] = {
        {"material, sturdy: stunned at the end",
         0,
         false,
         {{13312, MONSTER_STATE_HIT}, {1024, MONSTER_STATE_HIT}, {0, MONSTER_STATE_STUNNED}}},
        {"spectral, fragile: the last blow is fatal",
         1,
         true,
         {{17408, MONSTER_STATE_HIT},
          {9216, MONSTER_STATE_HIT},
          {1024, MONSTER_STATE_HIT},
          {0, MONSTER_STATE_FATAL_HIT}}},
    };
    // The health in the table is what is left after each blow. Material: 25600 - 12288 = 13312,
    // then 1024, then the third blow stops at 0 instead of going negative. Spectral: 25600 - 8192
    // = 17408, 9216, 1024, 0, one blow more. At 0 the fragile flag decides between a fatal hit and
    // a stun.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair({.health = 100, .vertexSegment = 1});
        Game_GetTracker()->plane = c.plane;
        if (c.fragile)
            data->flags |= MON_FRAGILE;
        Steps(1); // a frame builds its segment matrices, where its vertices lie
        // One above the largest byte, so the first blow's green passes whatever it is and the
        // later ones have to fall below it.
        int32_t lastGreen = 256;
        for (const Hit& hit : c.hits) {
            const uint32_t record = BladeHit();
            Deliver(MSG_BLADE_IMPACT, record);
            // The blade's hit record, as the blade sends it with each blow: the vertex nearest the
            // blow takes the hit colour (red), the more the more the monster is hurt, wholly once
            // half its health is gone.
            Deliver(MSG_HIT, State_MakeHitRecord(other, 1, 50, BLADE_STRENGTH_MATERIAL));
            ASSERT_TRUE(monster->vertexColours);
            // The index of the vertex that took the colour. It has to be checked before the next
            // line adds it to the colour array, since a negative index would read in front of the
            // array.
            ASSERT_GE(data->fadeVertex, 0);
            const auto* colour = reinterpret_cast<const uint8_t*>(monster->vertexColours.get() + data->fadeVertex);
            EXPECT_EQ(colour[0], 255);
            EXPECT_LT(colour[1], lastGreen);
            // Half of the full 25600 is the point of full red. In the material plane the first
            // blow leaves 13312, and 26624 is still above 25600, so some green may remain; the
            // second leaves 1024 and green and blue must be 0. In the spectral plane 17408 is
            // above the half and 9216 below it.
            if (2 * hit.health <= 25600) {
                EXPECT_EQ(colour[1], 0);
                EXPECT_EQ(colour[2], 0);
            }
            // Once green has reached 0 it cannot fall further. Keeping the bound at 1 or more lets
            // the next blow's 0 pass the strict comparison.
            lastGreen = std::max<int32_t>(colour[1], 1);
            EXPECT_EQ(data->health, hit.health);
            EXPECT_EQ(data->state, hit.state);
            EXPECT_EQ(data->damageKind, DAMAGE_IMPACT);
            EXPECT_EQ(HostPointerOf<ImpactRecord>(record)->strength,
                      c.plane ? BLADE_STRENGTH_SPECTRAL : BLADE_STRENGTH_MATERIAL);
            // A blow makes its striker the monster's target, even though the monster had not been
            // told of it through its senses.
            ASSERT_NE(data->target.get(), nullptr);
            EXPECT_EQ(data->target->instance.get(), other);
            Steps(1);
        }
        // The plane is set on the tracker and not on the monster, so it is put back to keep the
        // spectral blade strength out of whatever runs next.
        Game_GetTracker()->plane = 0;
        Close();
    }
}

TEST_F(MonsterDamage, TwoBlowsInOneFrameDamageOnce)
{
    OpenPair({.health = 100});
    Monster_Message(monster, MSG_BLADE_IMPACT, BladeHit());
    // The second blow is of another message kind and waits in the same queue, so the limit of one
    // damage a frame must hold across kinds and not for the blade alone. After the drain 25600 -
    // 12288 = 13312 is left; once a frame has passed, the same impact counts and leaves 9216.
    Monster_Message(monster, MSG_IMPACT, State_MakeImpact(other, monster, 0x1000, 0, 0));
    Monster_DrainQueue(monster);
    EXPECT_EQ(data->health, 25600 - BLADE_STRENGTH_MATERIAL);
    Steps(1);
    Deliver(MSG_IMPACT, State_MakeImpact(other, monster, 0x1000, 0, 0));
    EXPECT_EQ(data->health, 25600 - BLADE_STRENGTH_MATERIAL - 0x1000);
}

TEST_F(MonsterDamage, AMonsterThatCannotBeDamagedIsOnlyKnockedBack)
{
    // A health of 0 in the data gives a maximum of 0, which here means that damage does not apply,
    // not that the monster is dead. A blow must therefore lead to the ordinary hit state, although
    // the health reads 0 just as it does for a monster that was beaten down.
    OpenPair({.health = 0});
    EXPECT_EQ(data->maxHealth, 0);
    Deliver(MSG_BLADE_IMPACT, BladeHit());
    EXPECT_EQ(data->health, 0);
    EXPECT_EQ(data->state, MONSTER_STATE_HIT);
    EXPECT_EQ(Monster_TakeDamage(monster, 0x3000, DAMAGE_IMPACT), 0);
    // The upkeep's colour fade divides by the maximum health: none here.
    Monster_Upkeep(monster);
    Steps(3);
    EXPECT_EQ(data->health, 0);
}

TEST_F(MonsterDamage, EachGlyphAgainstAnImmuneAndAPlainMonster)
{
    struct Case {
        const char* name;
        uint32_t glyph;
        Brute brute;
        int32_t state; // MONSTER_STATE_NONE: unchanged, the player noticed instead
        int16_t damageKind;
    };
    // Immunity by type is one bit added to the default type word 0x2: 0xA adds 0x8 and stops the
    // sun glyph although byte 2 has a reaction, 0x10002 adds 0x10000 and stops water. The plain
    // monster shows that water needs no reaction byte to kill here, and that force falls back to
    // water when byte 1 is 0.
    const Case cases[] = {
        {"sun", GLYPH_SUN, {.hazards = {0, 0, 1}}, MONSTER_STATE_STUNNED, DAMAGE_BURN},
        {"sun, immune by type", GLYPH_SUN, {.typeWord = 0xA, .hazards = {0, 0, 1}}, MONSTER_STATE_NONE, 0},
        {"sun, no reaction", GLYPH_SUN, {}, MONSTER_STATE_NONE, 0},
        {"force", GLYPH_FORCE, {.hazards = {0, 1, 0}}, MONSTER_STATE_FATAL_HIT, DAMAGE_SUN},
        {"force without its reaction acts as water", GLYPH_FORCE, {}, MONSTER_STATE_FATAL_HIT, DAMAGE_WATER},
        {"water", GLYPH_WATER, {}, MONSTER_STATE_FATAL_HIT, DAMAGE_WATER},
        {"water, immune by type", GLYPH_WATER, {.typeWord = 0x10002}, MONSTER_STATE_NONE, 0},
        {"stun", GLYPH_STUN, {.avoidance = {0, 1}}, MONSTER_STATE_STUNNED, DAMAGE_STUN},
        {"stun, immune", GLYPH_STUN, {}, MONSTER_STATE_NONE, 0},
        {"freeze", GLYPH_FREEZE, {}, MONSTER_STATE_FROZEN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair(c.brute);
        // A glyph that has no effect still makes the monster notice the player, so there has to be
        // one. The notice is read from the target and from the behaviour changing to the notice
        // behaviour.
        Game_GetTracker()->player = other;
        const int32_t before = data->state;
        Deliver(c.glyph, 0);
        if (c.state == MONSTER_STATE_NONE) {
            EXPECT_EQ(data->state, before);
            ASSERT_NE(data->target.get(), nullptr);
            EXPECT_EQ(data->target->instance.get(), other);
            EXPECT_EQ(data->behaviourType, data->noticeBehaviour);
        } else {
            EXPECT_EQ(data->state, c.state);
            EXPECT_EQ(data->damageKind, c.damageKind);
        }
        // The stun glyph empties the health as well, and the flag tells this stun from one that
        // blows brought about.
        if (c.glyph == GLYPH_STUN && c.state != MONSTER_STATE_NONE) {
            EXPECT_EQ(data->health, 0);
            EXPECT_TRUE(data->flags & MON_GLYPH_STUNNED);
        }
        Close();
    }
}

// The restored blade variants' kinds; none of the released game's blades sends one.
TEST_F(MonsterDamage, TheHitFilterDecidesTheRestoredBladesKinds)
{
    // The values index the array of expected states further down, so the two must keep the same
    // order.
    enum Outcome { NOTHING, BLOW, FATAL, FROZEN };
    struct Case {
        const char* name;
        int16_t kind;
        Brute brute;
        uint32_t flags;
        Outcome outcome;
    };
    const Case cases[] = {
        {"burning on one that does not burn", DAMAGE_BURN, {}, 0, NOTHING},
        {"burning on one that burns: as water", DAMAGE_BURN, {.hazards = {0, 0, 1}}, 0, BLOW},
        {"water", DAMAGE_WATER, {}, 0, BLOW},
        {"water while the stun effect runs", DAMAGE_WATER, {}, MON_STUN_EFFECT, FATAL},
        {"stun on one that can be stunned", DAMAGE_STUN, {.typeWord = 0x2}, 0, FATAL},
        {"stun on one that cannot", DAMAGE_STUN, {.typeWord = 0x8}, 0, NOTHING},
        {"shatter freezes", DAMAGE_SHATTER, {}, 0, FROZEN},
        {"shatter while the stun effect runs", DAMAGE_SHATTER, {}, MON_STUN_EFFECT, FATAL},
        {"feed", DAMAGE_FEED, {}, 0, FATAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the type word and the hazards are taken from the case. The health is 100 for every
        // case, because the default of 4096 would be used up by one blow of 0x3000 and the monster
        // would go down where a plain hit is expected.
        OpenPair({.health = 100, .typeWord = c.brute.typeWord, .hazards = c.brute.hazards});
        Game_GetTracker()->player = other;
        // The plain blade would take only 0x2000 here and leave 17408; the 13312 expected of a
        // blow shows that these kinds do not use the blade's strength by plane.
        Game_GetTracker()->plane = 1; // the filter's blow is 0x3000 in either plane
        data->flags |= c.flags;
        // A value that is easy to recognise in the heal message. Feeding hands it to the player
        // and sets it to 0, so it cannot be given twice; every other kind must leave it alone.
        data->spawnValue = 1234;
        // Drops what birth may have queued for the player, so that a heal found later comes from
        // this hit.
        State_QueueClear(&Monster_Data(other)->queue);
        const int32_t before = data->state;
        const int16_t health = data->health;
        const uint32_t record = State_MakeImpact(other, monster, c.kind, 0, 0);
        Deliver(MSG_BLADE_IMPACT, record);
        const int32_t states[] = {before, MONSTER_STATE_HIT, MONSTER_STATE_FATAL_HIT, MONSTER_STATE_FROZEN};
        EXPECT_EQ(data->state, states[c.outcome]);
        // Only a plain blow is paid for in health. The fatal kinds and the freeze change the state
        // and leave the number as it was.
        EXPECT_EQ(data->health, c.outcome == BLOW ? health - 0x3000 : health);
        // Holds for the ignored kinds too: a hit that the filter turns down still marks the
        // monster as hit in this frame.
        EXPECT_TRUE(data->flags & MON_HIT_THIS_FRAME);
        if (c.outcome == FATAL) {
            EXPECT_EQ(data->impact.address, record);
            EXPECT_EQ(data->damageKind, c.kind);
        }
        const std::vector<Message> toPlayer = Queued(other);
        const Message* heal = Find(toPlayer, MSG_HEAL);
        if (c.kind == DAMAGE_FEED) {
            ASSERT_NE(heal, nullptr);
            EXPECT_EQ(heal->data, 1234u);
            EXPECT_EQ(data->spawnValue, 0);
        } else {
            EXPECT_EQ(heal, nullptr);
            EXPECT_EQ(data->spawnValue, 1234);
        }
        Game_GetTracker()->plane = 0;
        Close();
    }
}

TEST_F(MonsterDamage, TheEighthGlyphFellsTheMonsterForThePlayerToFeed)
{
    OpenPair();
    Game_GetTracker()->player = other;
    Deliver(MsgGlyphCast(8), 0);
    EXPECT_EQ(data->state, MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(data->damageKind, DAMAGE_FEED);
    ASSERT_TRUE(data->impact);
    // The glyph message carries no record (its value is 0), so the handler has to make an impact
    // record itself and name the player as its source.
    EXPECT_EQ(HostPointerOf<ImpactRecord>(data->impact.address)->source.get(), other);
    // A monster already dying or dead must not be felled again. The damage kind is set to 0 before
    // the second cast because the DAMAGE_FEED left by the first would hide a repeat.
    for (const int32_t state : {MONSTER_STATE_FATAL_HIT, MONSTER_STATE_DEAD}) {
        Monster_SwitchState(monster, state);
        data->damageKind = 0;
        Deliver(MsgGlyphCast(8), 0);
        EXPECT_EQ(data->state, state);
        EXPECT_EQ(data->damageKind, 0);
    }
}

TEST_F(MonsterDamage, HazardsByTheirReactionsAndTheScriptTableBounded)
{
    struct Case {
        const char* name;
        uint32_t id, value;
        std::array<uint8_t, 3> hazards;
        bool inWater;
        int32_t state; // MONSTER_STATE_NONE: unchanged
        int16_t damageKind;
    };
    // MSG_HAZARD carries the kind itself (16 burning, 32 spikes, 64 water) and is answered by the
    // reaction bytes; MSG_HAZARD_KIND carries an index into a table and works with all reactions
    // at 0. The value -256 arrives as 0xFFFFFF00: read as a signed index it lies below the table,
    // so a check of the upper bound alone would let it through.
    const Case cases[] = {
        {"burning face, goes inert", MSG_HAZARD, 16, {0, 0, 1}, false, MONSTER_STATE_INERT, DAMAGE_BURN},
        {"spikes, fatal", MSG_HAZARD, 32, {0, 2, 0}, false, MONSTER_STATE_FATAL_HIT, DAMAGE_SUN},
        {"spikes in water: nothing", MSG_HAZARD, 32, {0, 2, 0}, true, MONSTER_STATE_NONE, 0},
        {"water without a reaction", MSG_HAZARD, 64, {0, 0, 0}, false, MONSTER_STATE_NONE, 0},
        {"water, reaction 4: marked only", MSG_HAZARD, 64, {4, 0, 0}, false, MONSTER_STATE_NONE, DAMAGE_WATER},
        {"script table entry 6", MSG_HAZARD_KIND, 6, {}, false, MONSTER_STATE_FATAL_HIT, DAMAGE_IMPACT},
        {"script table entry 0", MSG_HAZARD_KIND, 0, {}, false, MONSTER_STATE_FATAL_HIT, DAMAGE_SUN},
        {"script value past the table", MSG_HAZARD_KIND, 9, {}, false, MONSTER_STATE_NONE, 0},
        {"script value below it", MSG_HAZARD_KIND, uint32_t(-256), {}, false, MONSTER_STATE_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair({.hazards = c.hazards});
        if (c.inWater)
            data->flags |= MON_IN_WATER;
        const int32_t before = data->state;
        Deliver(c.id, c.value);
        EXPECT_EQ(data->state, c.state == MONSTER_STATE_NONE ? before : c.state);
        EXPECT_EQ(data->damageKind, c.damageKind);
        // The dying flag belongs to a fatal hazard met through MSG_HAZARD; the script's fatal
        // entries reach the same state without it.
        EXPECT_EQ((data->flags & MON_DYING) != 0, c.state == MONSTER_STATE_FATAL_HIT && c.id == MSG_HAZARD);
        Close();
    }
}

// An attachable hazard object under a monster that senses physical objects (as a hit, stunned,
// grabbed or thrown one does) posts the hazard of each of its properties.
TEST_F(MonsterDamage, AHazardObjectUnderfootHurtsAMonsterThatSensesIt)
{
    struct Case {
        const char* name;
        uint16_t properties;
        int16_t x, z;      // the object's spot; the monster stands at the origin
        bool sensing;      // the monster's sense mask takes physical objects
        int16_t damageKind; // 0: no hazard reached it
    };
    // The object's radius is 400: half of it across, and within it in height.
    const Case cases[] = {
        {"spikes", 0x40, 0, 0, true, DAMAGE_SUN},
        {"water", 0x8, 150, 0, true, DAMAGE_WATER},
        {"fire", 0x10, 0, -300, true, DAMAGE_BURN},
        {"no hazard property", 0x1, 0, 0, true, 0},
        {"half the radius away (approximately)", 0x40, 220, 0, true, 0},
        {"above its height limit", 0x40, 0, 450, true, 0},
        {"not sensing objects", 0x40, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDescription hazard;
        hazard.name = "hazard";
        hazard.models = {ObjectModelEntry{}};
        hazard.models[0].segments = {ObjectHitSegment{}};
        hazard.models[0].boundingRadius = 400;
        hazard.animations = {ObjectAnimationEntry{}};
        ObjectWriter_AddPhysObjData(hazard, {.type = 3, .properties = c.properties});
        testing::internal::CaptureStdout();
        // All three reactions are 1, so whichever hazard arrives leaves the monster inert. That
        // lets the test below compare the inert state with whether a hazard was expected, without
        // a state for each case.
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{BruteObject({.hazards = {1, 1, 1}}), hazard},
                                               std::vector<MonsterIntro>{{"brute", {}, 0, 0, 0}, {"hazard", {}, c.x, 0, c.z}});
        monster = world->Birth(0);
        const Instance* object = world->Birth(1);
        testing::internal::GetCapturedStdout();
        data = Monster_Data(monster);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(object, nullptr);
        world->UnitLevel()->waterLevel = WATER_NONE; // only the object burns or drowns it
        data->flags |= MON_ON_GROUND;
        // The bit of the mask that takes in physical objects. Without it the spikes right under
        // the monster go unnoticed, as the last case shows.
        if (c.sensing)
            monster->proximityMask |= 0x20;
        Steps(3); // the sight pass measures from the segments the first frame builds
        EXPECT_EQ(data->damageKind, c.damageKind);
        EXPECT_EQ(data->state == MONSTER_STATE_INERT, c.damageKind != 0);
        Close();
    }
}

// The alert drain notices every new enemy (near: state 24, else 25); the player also brings on
// the notice behaviour; a scripted monster notices nothing.
TEST_F(MonsterDamage, TheAlertDrainNoticesEveryNewEnemy)
{
    struct Case {
        const char* name;
        uint32_t id;
        bool player, scripted;
        int32_t state; // MONSTER_STATE_NONE: unchanged
    };
    const Case cases[] = {
        {"a near enemy", MSG_ENEMY_NEAR, false, false, MONSTER_STATE_NOTICE_CLOSE},
        {"a far enemy", MSG_ENEMY_SENSED, false, false, MONSTER_STATE_CALL},
        {"the player near", MSG_ENEMY_NEAR, true, false, MONSTER_STATE_NOTICE_CLOSE},
        {"the player far", MSG_ENEMY_SENSED, true, false, MONSTER_STATE_CALL},
        {"scripted", MSG_ENEMY_SENSED, true, true, MONSTER_STATE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair();
        if (c.player)
            Game_GetTracker()->player = other;
        // Two different values, neither left to the data, so that a switch to the notice behaviour
        // is visible and so is its absence for an enemy that is not the player.
        data->noticeBehaviour = 7;
        data->behaviourType = 2;
        if (c.scripted)
            data->flags |= MON_SCRIPTED;
        const int32_t before = data->state;
        // The message carries the address of a sense record, so the enemy is first forced into the
        // monster's senses and that record is sent.
        Monster_Message(monster, c.id, ConsoleAddressOf(Sense_Force(monster, other)));
        Monster_AlertDrain(monster);
        EXPECT_EQ(data->state, c.state == MONSTER_STATE_NONE ? before : c.state);
        EXPECT_EQ(data->behaviourType, c.player && !c.scripted ? 7 : 2);
        Close();
    }
}

// A lurking monster's glyph reactions: the force glyph without its own reaction (or in water) acts
// as the water glyph does on a lurker, which stuns rather than kills.
TEST_F(MonsterDamage, TheLurksGlyphReactions)
{
    struct Case {
        const char* name;
        uint32_t glyph;
        std::array<uint8_t, 3> hazards;
        int32_t state; // MONSTER_STATE_NONE: unchanged
        int16_t damageKind;
    };
    // Here the water glyph goes by reaction byte 0, unlike in the ordinary drain, where a monster
    // with no reactions dies of it. The force glyph looks at byte 1 first and then at byte 0; with
    // both at 0 nothing happens.
    const Case cases[] = {
        {"force with its reaction", GLYPH_FORCE, {0, 2, 0}, MONSTER_STATE_FATAL_HIT, DAMAGE_SUN},
        {"force without it: as water", GLYPH_FORCE, {1, 0, 0}, MONSTER_STATE_STUNNED, DAMAGE_WATER},
        {"force with neither", GLYPH_FORCE, {0, 0, 0}, MONSTER_STATE_NONE, 0},
        {"water", GLYPH_WATER, {1, 0, 0}, MONSTER_STATE_STUNNED, DAMAGE_WATER},
        {"sun", GLYPH_SUN, {0, 0, 1}, MONSTER_STATE_STUNNED, DAMAGE_BURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair({.hazards = c.hazards});
        const int32_t before = data->state;
        data->damageKind = 0;
        Monster_Message(monster, c.glyph, 0);
        Monster_LurkDrain(monster);
        EXPECT_EQ(data->state, c.state == MONSTER_STATE_NONE ? before : c.state);
        EXPECT_EQ(data->damageKind, c.damageKind);
        Close();
    }
}

TEST_F(MonsterDamage, DoubleHealthAndHealingStayInRange)
{
    struct Case {
        uint32_t id, value;
        bool doubled;
        int16_t before, after;
    };
    // Halving rounds up, so 601 becomes 301. Doubling a monster that is already doubled changes
    // nothing, and 20000 doubled would be 40000, more than 16 bits hold, so it stops at 32767.
    // Healing 0x5F00 by 0x200 would give 0x6100 and is capped at 0x6000.
    const Case cases[] = {
        {MSG_DOUBLE_HEALTH, 1, false, 300, 600},      {MSG_DOUBLE_HEALTH, 0, true, 601, 301},
        {MSG_DOUBLE_HEALTH, 1, true, 300, 300},       {MSG_DOUBLE_HEALTH, 1, false, 20000, 32767},
        {MSG_HEAL, 0x200, false, 0x5F00, 0x6000},     {MSG_HEAL, 0x100, false, 0x100, 0x200},
    };
    // One monster serves all cases, since the loop sets both things they depend on, the doubled
    // flag and the health, before each delivery.
    OpenPair();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.before);
        data->flags = c.doubled ? (data->flags | MON_DOUBLE_DAMAGE) : (data->flags & ~MON_DOUBLE_DAMAGE);
        data->health = c.before;
        Deliver(c.id, c.value);
        EXPECT_EQ(data->health, c.after);
    }
}

TEST_F(MonsterDamage, AnAttackSphereStrikesOnlyABodySphere)
{
    struct Case {
        uint8_t otherId;
        bool attacking, doubled;
        int32_t strength; // 0: nothing sent
    };
    // A blow is sent only for sphere 8 of the other monster and only while an attack is set. Its
    // strength is 4096, or 8192 when the monster deals double damage.
    const Case cases[] = {{8, true, false, 16 * 256}, {8, true, true, 16 * 512}, {7, true, false, 0}, {8, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.otherId) << c.attacking << c.doubled);
        OpenPair();
        MonsterAttack* attack = Monster_Attributes(monster)->attacks.get();
        attack->impact = 300;
        attack->impactByte = 7;
        data->attack = c.attacking ? attack : nullptr;
        if (c.doubled)
            data->flags |= MON_DOUBLE_DAMAGE;
        // Makes the other the monster's target, whose record is read at the end for the mark that
        // it was hit by this monster.
        Sense_Force(monster, other);
        // Console words point at them: statics, not the stack.
        static HitSphere own, body;
        static CollisionInfo info;
        own = {};
        body = {};
        own.id = 9;
        body.id = c.otherId;
        info = {};
        info.code = PAIR_SPHERE_SPHERE;
        info.segment = 1;
        info.receiverShape = &own;
        info.hitterShape = &body;
        info.receiver = monster;
        info.hitter = other;
        monster->collision = &info;
        Monster_Collide(monster, Game_GetTracker());
        monster->collision = nullptr;
        const std::vector<Message> got = Queued(other);
        const Message* impact = Find(got, MSG_IMPACT);
        if (!c.strength) {
            EXPECT_EQ(impact, nullptr);
            EXPECT_EQ(Find(got, MSG_HIT), nullptr);
        } else {
            ASSERT_NE(impact, nullptr);
            // The attack's two impact values travel in the record as a and b, so the values 300
            // and 7 set above have to come out unchanged.
            const auto* record = HostPointerOf<const ImpactRecord>(impact->data);
            EXPECT_EQ(record->strength, c.strength);
            EXPECT_EQ(record->a, 300);
            EXPECT_EQ(record->b, 7);
            ASSERT_NE(Find(got, MSG_HIT), nullptr);
            EXPECT_EQ(HostPointerOf<const HitRecord>(Find(got, MSG_HIT)->data)->a, 32);
            EXPECT_TRUE(data->target->otherState & OTHER_HIT_BY_US);
        }
        Close();
    }
}

// The body sphere against terrain faces: a plain wall pushes the monster out and hurts nothing
// however often it is touched; a face of a hazard kind posts its hazards, with the burn of a
// contact already made this frame. The contact lasts its frame only: the floor under a monster
// that touched a wall a frame ago does not burn (its burn reaction would leave it inert).
TEST_F(MonsterDamage, ATerrainFacePushesOutAndPostsOnlyItsOwnHazards)
{
    struct Case {
        const char* name;
        uint8_t faceFlags;
        std::vector<uint32_t> hazards; // posted by the two touches, in order
    };
    // The first touch posts the face's own hazard only. The second finds a contact already made in
    // this frame: the spikes then post the burn 16 before their own 32, which gives 32, 16, 32.
    // The burning face still posts a single 16 a touch, and the plain wall none.
    const Case cases[] = {
        {"plain wall", 0x00, {}},
        {"burning face", 0x80, {16, 16}},
        {"spikes", 0x20, {32, 16, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPair({.hazards = {0, 0, 1}});
        world->UnitLevel()->waterLevel = WATER_NONE; // a dry unit: the terrain step reaches the floor
        static TerrainFace face; // a console word points at it
        face = {};
        face.flags = c.faceFlags;
        face.attribute = FACE_NO_ATTRIBUTE;
        const int16_t y = monster->position.y;
        for (int32_t touch = 0; touch < 2; ++touch)
            TouchFace(monster, world->UnitLevel(), &face, {0, 7, 0});
        // The push is applied at each touch, so two touches of 7 move the monster by 14.
        EXPECT_EQ(monster->position.y, y + 14);
        std::vector<uint32_t> hazards;
        for (const Message& m : Queued(monster))
            if (m.id == MSG_HAZARD)
                hazards.push_back(m.data);
        EXPECT_EQ(hazards, c.hazards);
        Close();
    }

    OpenPair({.hazards = {0, 0, 1}});
    world->UnitLevel()->waterLevel = WATER_NONE;
    static TerrainFace wall; // a console word points at it
    wall = {};
    wall.attribute = FACE_NO_ATTRIBUTE;
    // No push and no level are needed: only the fact of the contact matters for the frame that
    // follows.
    TouchFace(monster, nullptr, &wall, {});
    Steps(1);
    // Removes what the frame itself posted, so that a hazard found below can only come from the
    // terrain step.
    State_QueueClear(&data->queue);
    Monster_TerrainStep(monster);
    EXPECT_EQ(Find(Queued(monster), MSG_HAZARD), nullptr) << "the floor a frame after the wall";
}

// A unit of two walls across x = 100 facing -x: a plain one and one whose attribute lets a
// clinging monster hold on; a monster touching them from lower x.
TEST_F(MonsterDamage, AWallPushesAMonsterOffAlongItsNormalAndTellsItUnlessItClings)
{
    constexpr uint32_t CLINGS = 0x4;
    constexpr uint16_t CLING_ATTRIBUTE = 0x1000;
    constexpr int16_t WALL_X = 100, HALF = 500;
    // Works out to -4, so a pushed monster moves by -20 - 4 = -24 in x: the collision's push and a
    // little more along the wall's normal. The normal has no part in z, where the push of 5 stands
    // alone.
    constexpr int16_t NORMAL_SHARE = -4096 / 1024; // a 4096 normal facing -x, a 1024th of it
    struct Case {
        const char* name;
        uint32_t typeWord;
        bool clingFace;
        bool pushed; // and told of the wall
    };
    const Case cases[] = {
        {"a plain wall", 0x2, false, true},
        {"a plain wall, a clinging monster", 0x2 | CLINGS, false, true},
        {"a cling face, a monster that does not cling", 0x2, true, true},
        {"a cling face, a clinging monster", 0x2 | CLINGS, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelDescription unit;
        LevelWriter_AddWall(unit, WALL_X, HALF);
        const int32_t cling =
            LevelWriter_AddFace(unit, {{{WALL_X, -HALF, -HALF}, {WALL_X, -HALF, HALF}, {WALL_X, HALF, HALF}}});
        // An index into the unit's attribute list, whose only entry is the cling attribute. Face
        // 0, from the wall added first, serves as the plain one and reports attribute flags of 0.
        unit.faces[size_t(cling)].attribute = 0;
        unit.attributes = {CLING_ATTRIBUTE};
        LevelWriter_AddLeafTree(unit, cling, 1);
        born.clear();
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{BruteObject({.typeWord = c.typeWord})},
                                               std::vector<MonsterIntro>{{"brute", {}, 0, 0, 0}}, "monsters", unit);
        Instance* monster = world->Birth(0);
        ASSERT_NE(monster, nullptr);
        State_QueueClear(&Monster_Data(monster)->queue);
        Level* level = world->UnitLevel();
        TerrainFace* face = &level->terrain->faces.get()[c.clingFace ? cling : 0];
        const MathVector before = monster->position;
        TouchFace(monster, level, face, {-20, 0, 5});
        EXPECT_EQ(monster->position.x, before.x + (c.pushed ? -20 + NORMAL_SHARE : 0));
        EXPECT_EQ(monster->position.z, before.z + (c.pushed ? 5 : 0));
        const std::vector<Message> got = Queued(monster);
        const Message* wall = Find(got, MSG_HIT_WALL);
        // Push and message go together: the clinging monster on the cling face stays where it is
        // and is told nothing, while the other three cases get both.
        ASSERT_EQ(wall != nullptr, c.pushed);
        if (wall) {
            const auto* record = HostPointerOf<const MonsterWallContact>(wall->data);
            EXPECT_EQ(record->normal.x, -4096);
            EXPECT_EQ(record->normal.y, 0);
            EXPECT_EQ(record->face.get(), face);
            EXPECT_EQ(record->attributeFlags, c.clingFace ? CLING_ATTRIBUTE : 0);
        }
        world.reset();
    }
}

TEST_F(MonsterDamage, AHeldWeaponStrikesOutsideAnAttackWithoutImpactValues)
{
    OpenPair();
    data->attack = nullptr;
    // The record names the monster as source and the other as the one struck, and goes to the
    // monster, which passes the blow on. With no attack set there are no impact values to add, so
    // a and b stay 0 while the strength 0x1800 is kept.
    Deliver(MSG_STRUCK, State_MakeImpact(monster, other, 0x1800, 0, 0));
    const std::vector<Message> got = Queued(other);
    const Message* impact = Find(got, MSG_IMPACT);
    ASSERT_NE(impact, nullptr);
    const auto* record = HostPointerOf<const ImpactRecord>(impact->data);
    EXPECT_EQ(record->source.get(), monster);
    EXPECT_EQ(record->strength, 0x1800);
    EXPECT_EQ(record->a, 0);
    EXPECT_EQ(record->b, 0);
}

TEST_F(MonsterDamage, AShatteringDeathWithoutItsSettingsStillEnds)
{
    OpenPair({.shatter = false});
    // The death mode that shatters. Its settings are absent from this object, and the monster must
    // still end up marked dead instead of staying in the world.
    data->deathMode = 6;
    Monster_Finish(monster);
    EXPECT_TRUE(monster->flags & INSTANCE_DEAD);
}

TEST_F(MonsterDamage, TheKillMarksOnceAndDropsTheHazardSense)
{
    OpenPair();
    // The kill's glow: the colour cycles over the body's five segment pairs.
    const auto glows = [this] {
        int32_t count = 0;
        for (FxRecord* r = Fx_FirstRecord(); r; r = r->next)
            if (r->instance == monster && r->type == FX_RECORD_COLOUR_CYCLE &&
                reinterpret_cast<const FxColourCycle*>(r)->colour == 0x4960)
                ++count;
        return count;
    };
    ASSERT_EQ(glows(), 0);
    monster->proximityMask |= SENSE_MASK_HAZARDS;
    Monster_Kill(monster, MONSTER_STATE_THROWN);
    EXPECT_EQ(glows(), 5);
    const uint32_t glow = data->glowEnd;
    EXPECT_TRUE(data->flags & MON_KILLED);
    EXPECT_EQ(data->state, MONSTER_STATE_THROWN);
    EXPECT_FALSE(data->flags & MON_ENTERING);
    EXPECT_FALSE(monster->proximityMask & SENSE_MASK_HAZARDS);
    // Time moves on, so a second kill that set the glow again would give a later end, and the
    // comparison with the saved one would show it.
    Steps(2);
    Monster_Kill(monster, MONSTER_STATE_FATAL_HIT);
    EXPECT_EQ(data->glowEnd, glow);
    EXPECT_EQ(glows(), 5) << "only the first kill glows";
    // Frees from the head until the list is empty, so that no record is left pointing at a monster
    // whose world is gone. The loop ends only because freeing a record takes it off the list.
    while (FxRecord* r = Fx_FirstRecord())
        Fx_FreeRecord(r);
}

// A held monster skips the ground check: the face it stood on before it was taken up is no
// longer under it, and it does not burn it.
TEST_F(MonsterDamage, AHeldMonsterStandsOnNoFaceOfBefore)
{
    OpenPair();
    world->UnitLevel()->waterLevel = WATER_NONE;
    Level* scene = Stream_GetLevelOfUnit(1);
    ASSERT_NE(scene, nullptr);
    ASSERT_GT(scene->terrain->faceCount, 0);
    TerrainFace& face = scene->terrain->faces.get()[0];
    // The face belongs to the loaded scene, so its flags are kept and put back right after the
    // step, before any check.
    const uint8_t flags = face.flags;
    face.flags |= 0x80; // a burning face
    // The state of a monster that stood on the burning face in this frame and the last. The step
    // must replace both indices with -1, no face, because the held monster skips the ground check
    // that would renew them.
    monster->floorFace = 0;
    monster->previousFloorFace = 0;
    monster->floorUnit = 1;
    data->flags |= MON_ON_GROUND;
    data->held = other;
    Monster_TerrainStep(monster);
    face.flags = flags;
    data->held = nullptr;
    EXPECT_EQ(monster->floorFace, -1);
    EXPECT_EQ(monster->previousFloorFace, -1);
    EXPECT_EQ(Find(Queued(monster), MSG_HAZARD), nullptr);
}

TEST_F(MonsterDamage, TheGroundUnderfootAndAhead)
{
    // On the floor, at its edge facing the gap between the two walls (forward is -y), and high
    // above it: born there it falls, and a falling monster's mode already knows it is off the
    // ground; out of that mode the loss is told.
    Open({BruteObject({})}, {{"brute", {}, 0, 0, 0}, {"brute", {}, -100, -1950, 0}, {"brute", {}, 0, 0, 3000}});
    world->UnitLevel()->waterLevel = WATER_NONE; // a dry unit: no water check ends the step
    // KEEP_MODE leaves the mode the monster was born with. Cases three and four use the same
    // airborne monster, and only the mode differs, so it alone decides whether the lost ground is
    // told.
    constexpr int32_t AIRBORNE_MODE = 0x100000, KEEP_MODE = -1;
    struct Case {
        const char* name;
        size_t monster;
        int32_t apiMode;
        bool dropAhead, onGround, lostGround;
    };
    const Case cases[] = {
        {"floor all round", 0, KEEP_MODE, false, true, false},
        {"at the edge", 1, KEEP_MODE, true, true, false},
        {"in the air, falling", 2, AIRBORNE_MODE, false, false, false},
        {"in the air, not falling", 2, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance* monster = born[c.monster];
        MonsterData* data = Monster_Data(monster);
        State_QueueClear(&data->queue);
        data->flags |= MON_MOVING;
        data->anim = nullptr; // no entry played yet: the short probe ahead
        if (c.apiMode != KEEP_MODE)
            data->apiMode = c.apiMode;
        Monster_TerrainStep(monster);
        const std::vector<Message> got = Queued(monster);
        EXPECT_EQ(Find(got, MSG_DROP_AHEAD) != nullptr, c.dropAhead);
        EXPECT_EQ(Find(got, MSG_LOST_GROUND) != nullptr, c.lostGround);
        EXPECT_EQ((data->flags & MON_ON_GROUND) != 0, c.onGround);
    }
    // The ground test writes the floor's height into the point it is given: z goes from 120 to 0
    // where there is floor. The second point lies past the floor's edge, and the test finds
    // nothing there.
    MathVector onFloor = {300, 300, 120}, pastIt = {500, 5000, 120};
    EXPECT_EQ(Monster_GroundAt(born[0], &onFloor), 1);
    EXPECT_EQ(onFloor.z, 0);
    EXPECT_EQ(Monster_GroundAt(born[0], &pastIt), 0);
}

TEST_F(MonsterDamage, InWaterTheGroundIsLeftAloneUntilTheMonsterComesOut)
{
    // Hazard byte 2 set: water burns it (its avoidance mask gets the burn bit).
    Open({BruteObject({.hazards = {0, 0, 1}})}, {{"brute", {}, 0, 0, 0}});
    Instance* monster = born[0];
    MonsterData* data = Monster_Data(monster);
    Level* level = world->UnitLevel();
    level->waterLevel = 1000; // the whole body under the surface
    // Water stops the movement across and keeps the sinking: x and y go to 0, and z stays at -5.
    // It also lowers the greatest speed to 20, which returns to 400 on land.
    monster->physics.velocity = {30, -40, -5};
    monster->flags2 |= INSTANCE2_MONSTER_CARRIED;
    data->flags &= ~MON_ON_GROUND;
    data->apiMode = 1; // out of the falling mode: on land this would tell of the lost ground
    State_QueueClear(&data->queue);
    Monster_TerrainStep(monster);
    std::vector<Message> got = Queued(monster);
    EXPECT_NE(data->flags & MON_IN_WATER, 0u);
    EXPECT_EQ(monster->physics.maxSpeed.x, 20);
    EXPECT_EQ(monster->physics.maxSpeed.z, 20);
    EXPECT_EQ(monster->physics.velocity.x, 0);
    EXPECT_EQ(monster->physics.velocity.y, 0);
    EXPECT_EQ(monster->physics.velocity.z, -5);
    EXPECT_EQ(monster->flags2 & INSTANCE2_MONSTER_CARRIED, 0u);
    EXPECT_EQ(Find(got, MSG_LOST_GROUND), nullptr);
    ASSERT_NE(Find(got, MSG_HAZARD), nullptr);
    EXPECT_EQ(Find(got, MSG_HAZARD)->data, uint32_t(DAMAGE_BURN));
    EXPECT_EQ(data->flags & MON_ON_GROUND, 0u); // no ground check in water

    // The monster has not moved, only the water is gone. One step must then clear the water flag,
    // restore the speed and find the floor again, without another burn.
    level->waterLevel = WATER_NONE;
    State_QueueClear(&data->queue);
    Monster_TerrainStep(monster);
    EXPECT_EQ(data->flags & MON_IN_WATER, 0u);
    EXPECT_EQ(monster->physics.maxSpeed.y, 400);
    EXPECT_NE(data->flags & MON_ON_GROUND, 0u);
    EXPECT_EQ(Find(Queued(monster), MSG_HAZARD), nullptr);
}

TEST_F(MonsterDamage, TheScriptsCommandsOfPointsAndHeadings)
{
    OpenPair();
    Deliver(MSG_SCRIPT_WALK_TO, State_MakePosition(400, -300, 20));
    EXPECT_EQ(data->state, MONSTER_STATE_WANDER);
    EXPECT_TRUE(data->flags & MON_HAS_GOAL);
    EXPECT_EQ(data->goal.x, 400);
    EXPECT_EQ(data->goal.y, -300);
    Deliver(MSG_SCRIPT_HEADING, State_MakePosition(0, 0, 1024));
    // The heading is stored in the goal's z, so this command overwrites the height that the walk
    // command put there.
    EXPECT_EQ(data->goal.z, 1024);
    Deliver(MSG_LOOK_AT_POINT, State_MakePosition(10, 20, 30));
    EXPECT_TRUE(data->flags & 0x80000000u);
    EXPECT_EQ(data->lookPoint.z, 30);
    Deliver(MSG_LOOK_AT_END, 0);
    EXPECT_FALSE(data->flags & 0x80000000u);
}

TEST_F(MonsterDamage, TheRealmShiftsBroadcastReachesTheMonster)
{
    OpenPair();
    SenseRecord* target = Sense_Force(monster, other);
    ASSERT_NE(target, nullptr);
    target->flags |= SENSE_STRUCK_FEEDING;
    State_QueueClear(&data->queue);
    // The shift's broadcast: the current plane to every instance whose type meets 10.
    Instance_Broadcast(nullptr, 10, MSG_REALM_SHIFT_START, 0);
    // No drain runs in this test. The flag is already gone when the broadcast returns, and the
    // message also stays in the queue for the monster's state to handle.
    EXPECT_FALSE(target->flags & SENSE_STRUCK_FEEDING);
    EXPECT_NE(Find(Queued(monster), MSG_REALM_SHIFT_START), nullptr);
}

} // namespace
