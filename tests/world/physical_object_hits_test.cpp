/*
 * Sets up contacts by hand and checks what a physical object does about them: which messages the
 * other instance gets and how the object's flags, position and velocity change. In the hit tests
 * an object and a recording victim are spawned, the object's flags are written, Meet joins the two
 * and PhysObj_HitInstance is called. The victim's hooks are plain functions without a context, so
 * what they record and answer lives in s_messages and s_victimType, which SetUp resets. The last
 * two tests check motion, against a scene's wall and a ground contact.
 */
#include "world/character_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "tests/world/physical_object_fixture.h"
#include "world/collision.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// One message as the hook got it. For some ids data is the console address of a record, which
// tests read after the call has returned, so that record must outlive the call.
struct Recorded {
    const Instance* to;
    uint32_t id;
    uint32_t data;
};
std::vector<Recorded> s_messages;
// The victim's answer to query 0; the other codes are answered with 0.
uint32_t s_victimType = 0;

uint32_t RecordMessage(Instance* instance, uint32_t id, uint32_t data)
{
    s_messages.push_back({instance, id, data});
    return 0;
}

uint32_t VictimQuery(Instance*, uint32_t code)
{
    return code == 0 ? s_victimType : 0;
}

class PhysicalObjectHits : public PhysicalObjects {
protected:
    void SetUp() override
    {
        PhysicalObjects::SetUp();
        s_messages.clear();
        s_victimType = 0;
    }
    void TearDown() override
    {
        s_messages.clear();
        PhysicalObjects::TearDown();
    }

    // A recording instance that the object's sphere 9 meets with its sphere 8.
    Instance* Victim()
    {
        Instance* victim = Spawn(Crate({}), 500, 0, 0);
        // The hooks go in after Spawn, so messages sent while the victim is being placed are not
        // recorded.
        victim->messageHook = FunctionWordOf(RecordMessage);
        victim->queryHook = FunctionWordOf(VictimQuery);
        return victim;
    }
    static void Meet(Instance* object, Instance* victim, uint8_t ownId, uint8_t otherId)
    {
        // The object keeps a pointer to the contact after Meet returns, so the contact and its
        // shapes are static. There is one set of them: a second call overwrites the contact of the
        // first.
        static HitSphere s_own, s_other;
        static CollisionInfo s_info;
        s_own = {};
        s_other = {};
        s_own.id = ownId;
        s_other.id = otherId;
        s_info = {};
        s_info.code = PAIR_SPHERE_SPHERE;
        s_info.segment = 1;
        s_info.receiverShape = &s_own;
        s_info.hitterShape = &s_other;
        s_info.receiver = object;
        s_info.hitter = victim;
        object->collision = &s_info;
    }
    // Keeps the order of sending, so comparing the list also checks which message came first.
    static std::vector<uint32_t> IdsTo(const Instance* instance)
    {
        std::vector<uint32_t> ids;
        for (const Recorded& message : s_messages)
            if (message.to == instance)
                ids.push_back(message.id);
        return ids;
    }
};

TEST_F(PhysicalObjectHits, AFlyingObjectImpactsAndHitsItsVictim)
{
    Instance* rock = Spawn(Crate({.strength = 1280, .impactA = 3, .impactB = 4}), 0, 0, 0);
    Instance* victim = Victim();
    PhysObj_State(rock)->flags = PHYSOBJ_FLYING;
    Meet(rock, victim, 9, 8);
    EXPECT_EQ(PhysObj_HitInstance(rock), 1);
    // Must hold before the two messages are read by index below.
    ASSERT_EQ(IdsTo(victim), (std::vector<uint32_t>{MSG_IMPACT, MSG_HIT}));
    const auto* impact = HostPointerOf<const ImpactRecord>(s_messages[0].data);
    EXPECT_EQ(impact->strength, 1280);
    EXPECT_EQ(impact->a, 3);
    EXPECT_EQ(impact->b, 4);
    const auto* hit = HostPointerOf<const HitRecord>(s_messages[1].data);
    EXPECT_EQ(hit->a, 10); // the strength / 128
    EXPECT_EQ(hit->b, 256);
}

TEST_F(PhysicalObjectHits, OnlyTheHeldSphereOnATargetSphereHitsAndNotAtRest)
{
    Instance* rock = Spawn(Crate({.strength = 1280}), 0, 0, 0);
    Instance* victim = Victim();
    // The first row is the one that hits. The others change the sphere ids or the flags, and the
    // at-rest row shows that resting wins over flying.
    const struct {
        uint32_t flags;
        uint8_t own, other;
        int32_t hit;
    } cases[] = {
        {PHYSOBJ_FLYING, 9, 8, 1},    {PHYSOBJ_FLYING, 9, 7, 0},
        {PHYSOBJ_FLYING, 8, 8, 0},    {PHYSOBJ_AT_REST | PHYSOBJ_FLYING, 9, 8, 0},
        {PHYSOBJ_SETTLING, 9, 8, 0},  {PHYSOBJ_RELEASED, 9, 8, 0},
        {PHYSOBJ_PRIMS_OFF, 9, 8, 0},
    };
    for (const auto& c : cases) {
        s_messages.clear();
        // Written anew for each case, since a hit may change the flags.
        PhysObj_State(rock)->flags = c.flags;
        Meet(rock, victim, c.own, c.other);
        EXPECT_EQ(PhysObj_HitInstance(rock), c.hit) << std::hex << c.flags << " " << int(c.own) << int(c.other);
        EXPECT_EQ(IdsTo(victim).size(), c.hit ? 2u : 0u);
    }
}

TEST_F(PhysicalObjectHits, AVictimThatTakesKindsCatchesOrFeelsTheOscillation)
{
    // This answer to query 0 makes the object send a message of its kind in place of MSG_IMPACT.
    // With hitKind 1 the victim is handed the object itself, which then stops flying.
    s_victimType = 0x10000000;
    Instance* catchable = Spawn(Crate({.strength = 256, .hitKind = 1}), 0, 0, 0);
    Instance* victim = Victim();
    PhysObj_State(catchable)->flags = PHYSOBJ_FLYING;
    Meet(catchable, victim, 9, 8);
    PhysObj_HitInstance(catchable);
    EXPECT_EQ(IdsTo(victim), (std::vector<uint32_t>{0x1000019, MSG_HIT}));
    EXPECT_EQ(s_messages[0].data, ConsoleAddressOf(catchable));
    EXPECT_FALSE(PhysObj_State(catchable)->flags & PHYSOBJ_FLYING);
    // A running oscillation hits with kind 32 and starts its own fade.
    s_messages.clear();
    Instance* glow =
        Spawn(Crate({.properties = PHYSOBJ_PROP_OSCILLATES, .strength = 256, .oscillation = true}), 0, 0, 0);
    PhysObjState* state = PhysObj_State(glow);
    ASSERT_TRUE(state->flags & PHYSOBJ_OSC_RUNNING);
    state->flags = PHYSOBJ_FLYING | PHYSOBJ_OSC_RUNNING;
    Meet(glow, victim, 9, 8);
    PhysObj_HitInstance(glow);
    EXPECT_EQ(IdsTo(victim), (std::vector<uint32_t>{0x100000C, MSG_HIT}));
    EXPECT_EQ(s_messages[0].data, 32u);
    EXPECT_EQ(HostPointerOf<const HitRecord>(s_messages[1].data)->b, 32);
    // The fade starts at -4096 and climbs towards 0 as frames pass.
    EXPECT_EQ(state->oscillationScale, -4096);
}

TEST_F(PhysicalObjectHits, AnAttachedObjectImpactsItsParentInstead)
{
    Instance* rock = Spawn(Crate({.strength = 640}), 0, 0, 0);
    Instance* victim = Victim();
    // The parent is a recording instance too, so it shows which of the two got which message.
    Instance* parent = Victim();
    Instance_AttachToParent(rock, parent, 1);
    // Drops whatever attaching sent, so that only the messages of the hit are compared.
    s_messages.clear();
    // The assignment replaces all flags, so the attached one has to be given again here.
    PhysObj_State(rock)->flags = PHYSOBJ_FLYING | PHYSOBJ_ATTACHED;
    Meet(rock, victim, 9, 8);
    PhysObj_HitInstance(rock);
    EXPECT_EQ(IdsTo(parent), (std::vector<uint32_t>{MSG_STRUCK}));
    EXPECT_EQ(IdsTo(victim), (std::vector<uint32_t>{MSG_HIT}));
}

TEST_F(PhysicalObjectHits, ABreakableWithoutAHitAnimationIsRemovedAndAShatteringObjectBreaks)
{
    Instance* crate = Spawn(Crate({}), 0, 0, 0);
    // Without the breakable type the object declines with a result of its own. The pot below is
    // breakable but has no hit animation and dies at once, while the vase has one and lives on to
    // play it.
    EXPECT_EQ(PhysObj_HitReact(crate, nullptr, nullptr, nullptr, nullptr, 0), PHYSOBJ_NOT_BREAKABLE);
    Instance* pot = Spawn(Crate({.type = PHYSOBJ_BREAKABLE, .variants = 2}), 0, 0, 0);
    PhysObj_HitReact(pot, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(pot->flags & INSTANCE_DEAD);
    Instance* vase = Spawn(Crate({.type = PHYSOBJ_BREAKABLE, .variants = 2, .hitAnimation = 3}), 0, 0, 0);
    PhysObj_HitReact(vase, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(vase->flags & INSTANCE_DEAD);
    EXPECT_TRUE(PhysObj_State(vase)->flags & PHYSOBJ_HIT_ANIMATION);
    // A shattering object breaks on a touch in the material plane, not in the spectral one.
    Instance* victim = Victim();
    for (int16_t plane : {int16_t(1), int16_t(0)}) {
        Game_GetTracker()->plane = plane;
        // A new object for each plane, as the one that breaks is dead afterwards.
        Instance* glass = Spawn(Crate({.properties = PHYSOBJ_PROP_SHATTERS, .shatter = true}), 0, 0, 0);
        PhysObj_State(glass)->flags = PHYSOBJ_RESTING;
        // Ids 1 and 1 are not the pair that PhysObj_HitInstance asks for; shattering does not
        // depend on it.
        Meet(glass, victim, 1, 1);
        PhysObj_Collide(glass, Game_GetTracker());
        EXPECT_EQ(bool(glass->flags & INSTANCE_DEAD), plane == 0);
    }
}

TEST_F(PhysicalObjectHits, AThrowIntoAWallStopsAtOnceWithoutAStep)
{
    InstanceWorld_PlaceScene();
    Instance* holder = Spawn(Crate({}), -1800, 0, 100);
    Instance* item = Spawn(Crate({.properties = PHYSOBJ_PROP_CARRIABLE}), -1800, 0, 100);
    Instance_AttachToParent(item, holder, 1);
    // Last frame the hand was at the holder, now 150 nearer the ledge's wall at -2000: twice that
    // again crosses it.
    for (int s = 0; s < 3; ++s)
        static_cast<MathMatrix*>(item->matrices.get())[s].t[0] = -1950;
    // Static because the message carries its address as a console word.
    static LaunchRecord s_launch = {0, 0, nullptr, 0, 0, {}, 0, 40, 64, -4, 0};
    // The segment starts at -1950 and stops at the wall at -2000, a move of -50. The position
    // makes the same move, from -1800 to -1850.
    PhysObj_Message(item, MSG_LAUNCH, ConsoleAddressOf(&s_launch));
    EXPECT_EQ(item->physics.velocity.x, 0);
    EXPECT_EQ(item->physics.velocity.y, 0);
    EXPECT_EQ(item->physics.velocity.z, 0);
    // Moved so that its segment sits at the wall (the contact lies just before it), and not integrated.
    EXPECT_NEAR(item->position.x, -1850, 1);
    EXPECT_EQ(item->position.y, 0);
    EXPECT_EQ(item->position.z, 100);
    EXPECT_FALSE(PhysObj_State(item)->flags & PHYSOBJ_RESTING);
}

TEST_F(PhysicalObjectHits, AFlyingObjectThatMeetsTheGroundBouncesBackAndFalls)
{
    Instance* rock = Spawn(Crate({}), 1000, 0, 200);
    PhysObjState* state = PhysObj_State(rock);
    state->flags = PHYSOBJ_FLYING | PHYSOBJ_RESTING;
    rock->physics.velocity = {40, -20, -60};
    static CollisionInfo s_ground;
    s_ground = {};
    s_ground.code = PAIR_SPHERE_BY_TERRAIN;
    s_ground.receiver = rock;
    // Only x and y are moved back by the velocity: 1000 - 40 = 960 and 0 + 20 = 20. The height
    // takes the push alone, 200 + 30 = 230; taking back the -60 as well would give 290.
    s_ground.push = {0, 0, 30};
    rock->collision = &s_ground;
    PhysObj_Collide(rock, Game_GetTracker());
    // Pushed out 30 up, moved back by its velocity, and let go to fall.
    EXPECT_EQ(rock->position.x, 1000 - 40);
    EXPECT_EQ(rock->position.y, 20);
    EXPECT_EQ(rock->position.z, 230);
    // The matrices are moved along with the position inside the call, as no frame is run here that
    // would make them follow.
    EXPECT_EQ(static_cast<MathMatrix*>(rock->matrices.get())[0].t[2], 230);
    EXPECT_TRUE(state->flags & PHYSOBJ_RELEASED);
    EXPECT_TRUE(state->flags & PHYSOBJ_FALLING);
    EXPECT_FALSE(state->flags & PHYSOBJ_RESTING);
    EXPECT_EQ(rock->physics.velocity.x, 0);
    EXPECT_EQ(rock->physics.velocity.z, 0);
    EXPECT_EQ(rock->physics.acceleration.z, PHYSOBJ_GRAVITY);
}

} // namespace
