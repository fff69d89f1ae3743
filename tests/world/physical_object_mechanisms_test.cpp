#include "world/character_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "render/effects/fx_records.h"
#include "tests/world/physical_object_fixture.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PhysicalObjectMechanisms : public PhysicalObjects {
protected:
    void SetUp() override
    {
        PhysicalObjects::SetUp();
        Game_GetHandOff()->vblankCounter = 0;
    }
    void TearDown() override
    {
        Game_GetHandOff()->vblankCounter = 0;
        PhysicalObjects::TearDown();
    }
};

// Two keys: the first at the origin at full scale, the second away at half scale.
const std::vector<std::array<int16_t, 4>> KEYS = {{0, 0, 0, 4096}, {4096, -2048, 100, 2048}};

TEST_F(PhysicalObjectMechanisms, TheOscillationInterpolatesTheKeysAndWrapsToTheFirst)
{
    Instance* light = Spawn(Crate({.oscillation = true, .oscillationKeys = KEYS, .oscillationSegment = 2}), 0, 0, 0);
    const PhysObjOscillation* table = PhysObj_GetOscillationData(light);
    ASSERT_NE(table, nullptr);
    struct Case {
        uint32_t vblank;
        int32_t scale;
        std::array<int32_t, 4> record; // x, y, z, the divisor
    };
    // Halfway between the keys the divisor is 4096 x (4096 + (2048 - 4096) / 2) / 4096 = 3072, so
    // x = 4096 x 2048 / 3072; past the last key it runs back to the first; a half scale halves the
    // divisor; the counter's low 16 bits count (65536 + 2048 is 2048).
    const Case cases[] = {
        {0, 4096, {0, 0, 0, 4096}},
        {2048, 4096, {2730, -1365, 66, 3072}},
        {6144, 4096, {2730, -1365, 66, 3072}},
        {2048, 2048, {5461, -2730, 133, 1536}},
        {65536 + 2048, 4096, {2730, -1365, 66, 3072}},
    };
    for (const Case& c : cases) {
        Game_GetHandOff()->vblankCounter = c.vblank;
        std::array<uint32_t, 4> record{};
        PhysObj_Oscillate(table, record.data(), c.scale);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(int32_t(record[size_t(axis)]), c.record[size_t(axis)]) << c.vblank << " " << axis;
        EXPECT_EQ(int32_t(record[3] & 0xFFFF), c.record[3]) << c.vblank;
        EXPECT_EQ(record[3] >> 16, 2u);
    }
}

TEST_F(PhysicalObjectMechanisms, AnOscillationStartsFillsTheTrackerAndStops)
{
    Instance* light =
        Spawn(Crate({.properties = PHYSOBJ_PROP_OSCILLATES, .oscillation = true, .oscillationKeys = KEYS}), 0, 0, 600);
    PhysObjState* state = PhysObj_State(light);
    GameTracker* tracker = Game_GetTracker();
    // At creation it runs at scale 0 without naming itself in the tracker.
    EXPECT_TRUE(state->flags & PHYSOBJ_OSC_RUNNING);
    EXPECT_EQ(state->oscillationScale, 0);
    EXPECT_EQ(tracker->physicsInstance, nullptr);
    PhysObj_Message(light, MSG_PHYSOBJ_OSCILLATION, 1);
    EXPECT_EQ(tracker->physicsInstance, light);
    EXPECT_EQ(tracker->physicsRecord[3] & 0xFFFF, 4096u);
    // Each frame evaluates the table at the counter.
    Game_GetHandOff()->vblankCounter = 2048;
    state->flags &= ~PHYSOBJ_OSC_FADING;
    Frames(light, 1);
    EXPECT_EQ(tracker->physicsRecord[0], 2730u);
    PhysObj_Message(light, MSG_PHYSOBJ_OSCILLATION, 2);
    EXPECT_EQ(tracker->physicsInstance, nullptr);
    EXPECT_FALSE(state->flags & PHYSOBJ_OSC_RUNNING);
    // Without a table the oscillation starts stopped.
    Instance* none = Spawn(Crate({.properties = PHYSOBJ_PROP_OSCILLATES}), 0, 0, 0);
    EXPECT_FALSE(PhysObj_State(none)->flags & PHYSOBJ_OSC_RUNNING);
}

TEST_F(PhysicalObjectMechanisms, AFadeOfTheOscillationEndsAtZeroAndStopsIt)
{
    Instance* light =
        Spawn(Crate({.properties = PHYSOBJ_PROP_OSCILLATES, .oscillation = true, .oscillationKeys = KEYS}), 0, 0, 0);
    PhysObjState* state = PhysObj_State(light);
    state->flags |= PHYSOBJ_RESTING;
    PhysObj_Message(light, MSG_PHYSOBJ_OSCILLATION, 0);
    EXPECT_EQ(state->oscillationScale, -4096);
    // 136 a frame: -4096 + 30 x 136 = -16, then 0 and the end of the oscillation.
    Frames(light, 30);
    EXPECT_EQ(state->oscillationScale, -16);
    EXPECT_TRUE(state->flags & PHYSOBJ_OSC_RUNNING);
    Frames(light, 1);
    EXPECT_EQ(state->oscillationScale, 0);
    EXPECT_FALSE(state->flags & (PHYSOBJ_OSC_FADING | PHYSOBJ_OSC_RUNNING));
}

TEST_F(PhysicalObjectMechanisms, ASwitchTurnsOnWhenEnabledAndTurnsOffAgain)
{
    Instance* lever = Spawn(Crate({.type = PHYSOBJ_SWITCH, .word10 = 7}), 0, 0, 0);
    PhysObjState* state = PhysObj_State(lever);
    struct Step {
        uint32_t message;
        int16_t word;    // the switch word after it
        int16_t heading; // the turn kept in the heading word
        uint32_t on;     // query 26
    };
    // Disabled it only plays its locked animation; enabled it turns on by a quarter (word 5, and it is
    // no longer enabled); operated while on and disabled it becomes enabled; then it turns off (8).
    const Step steps[] = {
        {MSG_PHYSOBJ_OPERATE, 0, 0, 0},    {MSG_PHYSOBJ_ENABLE, 2, 0, 1},    {MSG_PHYSOBJ_OPERATE, 5, 1024, 0},
        {MSG_PHYSOBJ_OPERATE, 7, 1024, 1}, {MSG_PHYSOBJ_OPERATE, 0xE, 0, 1}, {MSG_PHYSOBJ_DISABLE, 0xC, 0, 0},
    };
    for (const Step& step : steps) {
        PhysObj_Message(lever, step.message, 0);
        EXPECT_EQ(state->word4, step.word) << std::hex << step.message;
        EXPECT_EQ(state->word6, step.heading) << step.word;
        EXPECT_EQ(PhysObj_Query(lever, 26), step.on) << step.word;
        EXPECT_EQ(PhysObj_Query(lever, 27), uint32_t(!step.on)) << step.word;
    }
    EXPECT_TRUE(state->flags & PHYSOBJ_SWITCH_OPERATED);
    EXPECT_TRUE(lever->flags & 0x8);
    // Other types are switched off by the same messages when their word at 10 is 0.
    Instance* block = Spawn(Crate({.type = PHYSOBJ_COLLECTABLE}), 0, 0, 0);
    PhysObj_Message(block, MSG_PHYSOBJ_DISABLE, 0);
    EXPECT_TRUE(PhysObj_State(block)->flags & PHYSOBJ_SWITCHED_OFF);
    EXPECT_EQ(PhysObj_Query(block, 26), 0u);
    PhysObj_Message(block, MSG_PHYSOBJ_ENABLE, 0);
    EXPECT_EQ(PhysObj_Query(block, 26), 1u);
}

int32_t Timer(const PhysObjState* state)
{
    int32_t timer = 0;
    std::memcpy(&timer, &state->word4, sizeof(timer));
    return timer;
}

void SetTimer(PhysObjState* state, int32_t timer)
{
    std::memcpy(&state->word4, &timer, sizeof(timer));
}

TEST_F(PhysicalObjectMechanisms, ATimedObjectFadesInLivesAndFadesOut)
{
    Instance* egg = Spawn(Crate({.type = PHYSOBJ_TIMED, .word8 = 3}), 0, 0, 0);
    PhysObjState* state = PhysObj_State(egg);
    state->flags |= PHYSOBJ_RESTING;
    egg->fade = 4096;
    SetTimer(state, 3 * 0x1E000);
    Frames(egg, 2);
    EXPECT_EQ(Timer(state), 3 * 0x1E000 - 2 * 4096);
    EXPECT_EQ(egg->fade, 4096 - 2 * 64);
    // In its last second the fade follows the timer: 61440 left is half faded.
    SetTimer(state, 61440 + 4096);
    Frames(egg, 1);
    EXPECT_EQ(egg->fade, 2048);
    EXPECT_FALSE(egg->flags & INSTANCE_DEAD);
    SetTimer(state, 100);
    Frames(egg, 1);
    EXPECT_TRUE(egg->flags & INSTANCE_DEAD);
}

// The pick-up record the player's senses read (query 29) is a timed object's type data, whose
// kind its birth reads too: a glyph's (3, its ability bit with the mana it adds) and a mana
// pick-up's; no other type is picked up.
TEST_F(PhysicalObjectMechanisms, ATimedObjectsPickUpRecordIsItsTypeData)
{
    const struct {
        int16_t kind, amount;
        int32_t radius;
    } cases[] = {{3, 8 | 40 << 8, 300}, {2, 25, 70000}};
    for (const auto& c : cases) {
        Instance* item =
            Spawn(Crate({.type = PHYSOBJ_TIMED, .word8 = c.kind, .word10 = c.amount, .pickupRadius = c.radius}), 0, 0, 0);
        const uint8_t* record = HostPointerOf<const uint8_t>(PhysObj_Query(item, 29));
        ASSERT_NE(record, nullptr);
        int16_t kind = 0, amount = 0;
        int32_t radius = 0;
        std::memcpy(&kind, record, 2);
        std::memcpy(&amount, record + 2, 2);
        std::memcpy(&radius, record + 4, 4);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(amount, c.amount);
        EXPECT_EQ(radius, c.radius);
    }
    EXPECT_EQ(PhysObj_Query(Spawn(Crate({.type = PHYSOBJ_COLLECTABLE, .word8 = 3}), 0, 0, 0), 29), 0u);
}

uint32_t PlayerQuery(Instance*, uint32_t code)
{
    return code == 36 ? 0x10 : 0;
}

TEST_F(PhysicalObjectMechanisms, AnObjectShownByThePlayersStateFollowsIt)
{
    Instance* player = Spawn(Crate({}), 0, 0, 0);
    Game_GetTracker()->player = player;
    Instance* shown = Spawn(Crate({.type = PHYSOBJ_SHOWN_BY_PLAYER, .word8 = 1}), 0, 0, 0);
    PhysObj_State(shown)->flags |= PHYSOBJ_RESTING;
    Frames(shown, 1);
    EXPECT_TRUE(shown->flags & PHYSOBJ_INSTANCE_UNSEEN);
    EXPECT_EQ(PhysObj_Query(shown, 1), 0u);
    player->queryHook = FunctionWordOf(PlayerQuery);
    Frames(shown, 1);
    EXPECT_FALSE(shown->flags & PHYSOBJ_INSTANCE_UNSEEN);
    EXPECT_EQ(PhysObj_Query(shown, 1), 0x20u);
}

TEST_F(PhysicalObjectMechanisms, CollectingRemovesOrPlaysOnceAndSavedDataComesBack)
{
    Instance* gem = Spawn(Crate({.type = PHYSOBJ_COLLECTABLE}), 0, 0, 0);
    PhysObj_Message(gem, MSG_PHYSOBJ_COLLECT, 0);
    EXPECT_TRUE(gem->flags & INSTANCE_DEAD);
    // A breakable without a collect animation stays.
    Instance* pot = Spawn(Crate({.type = PHYSOBJ_BREAKABLE, .variants = 2}), 0, 0, 0);
    PhysObj_Message(pot, MSG_PHYSOBJ_COLLECT, 0);
    EXPECT_FALSE(pot->flags & INSTANCE_DEAD);
    // The save record of query 24 restores the variant and the flags, less the transient ones.
    PhysObjState* state = PhysObj_State(pot);
    state->word4 = 1;
    state->flags = PHYSOBJ_RESTING | PHYSOBJ_ANIM_ENDED | PHYSOBJ_SWITCH_OPERATED;
    const auto* saved = HostPointerOf<const StateDataRef>(PhysObj_Query(pot, 24));
    ASSERT_EQ(saved->size, 8);
    static StateDataRef s_restore;
    s_restore = *saved;
    state->word4 = 0;
    state->flags = 0;
    PhysObj_Message(pot, MSG_RESTORE_DATA, ConsoleAddressOf(&s_restore));
    EXPECT_EQ(state->word4, 1);
    EXPECT_EQ(state->flags, uint32_t(PHYSOBJ_RESTING));
}

Object* NamedObject(const char* name, const PhysObjDataDescription& data)
{
    ObjectDescription description;
    description.name = name;
    description.flags = 0x1;
    description.models = {{std::vector<ObjectHitSegment>(3)}};
    ObjectWriter_AddPhysObjData(description, data);
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

TEST_F(PhysicalObjectMechanisms, EggsAndForceAreSpawnedFromTheRegistry)
{
    Instance* mother = Spawn(Crate({}), 0, 0, 0);
    EXPECT_EQ(PhysObj_SpawnEggs(mother, 100, 200, 300, 0, 2), nullptr);
    NamedObject("eaggot__", {.type = PHYSOBJ_TIMED, .word8 = 3});
    Instance* eggs = PhysObj_SpawnEggs(mother, 100, 200, 300, 0, 2);
    ASSERT_NE(eggs, nullptr);
    EXPECT_EQ(eggs->position.x, 100);
    EXPECT_EQ(eggs->position.z, 300);
    EXPECT_EQ(eggs->fade, 4096);
    EXPECT_EQ(Timer(PhysObj_State(eggs)), 2 * 0x1E000);
    EXPECT_EQ(eggs->creator.get(), mother);
    // The force hangs on the segment as the variant, its timer set unless it is carried.
    NamedObject("force___", {.type = PHYSOBJ_BREAKABLE, .variants = 2});
    const auto* quad = HostPointerOf<const QuadRecord>(PhysObj_SpawnForceHit(mother, 1, 0));
    Instance* force = quad->instance;
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(quad->a, 1);
    EXPECT_EQ(force->parent.get(), mother);
    EXPECT_EQ(force->parentSegment, 1);
    EXPECT_EQ(PhysObj_State(force)->word4, 0);
    EXPECT_EQ(PhysObj_State(force)->timer, PHYSOBJ_THROW_TIME);
    // Model 0 wears a pulsing halo.
    int32_t halos = 0;
    for (FxRecord* r = Fx_FirstRecord(); r; r = r->next)
        halos += r->type == FX_RECORD_HALO && r->instance == force;
    EXPECT_EQ(halos, 1);
    while (FxRecord* r = Fx_FirstRecord())
        Fx_FreeRecord(r);
}

} // namespace
