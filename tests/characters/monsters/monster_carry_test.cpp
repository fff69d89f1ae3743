// Carried and thrown objects on born monsters: a knife held at a segment and thrown at a target
// along its launch record, its end at a contact or after its life, the spawned projectile of a row that names no
// carried object, the wait for an object not loaded, the linked soul and letting go of the children.
#include "characters/monsters/body/monster_carry.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/monster_object.h"
#include "world/character_calls.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr int32_t HAND = 1;           // the knife's segment
constexpr int16_t THROW_SPEED = 120;  // the missile row's s16 at 0
constexpr int16_t TARGET_AWAY = 2400; // the target stands this far ahead (-y)

ObjectDescription Brute(int32_t segments = 2)
{
    MonsterObjectOptions options;
    options.segments = segments;
    return MonsterObject_Description(options);
}

// A physical object of the registry row's name, built as the knife is.
ObjectDescription Physical(const std::string& name)
{
    ObjectDescription object = KnifeObject_Description();
    object.name = name;
    return object;
}

MonsterMissile Row(uint8_t kind, uint8_t index)
{
    MonsterMissile row = {};
    row.bytes[0] = uint8_t(THROW_SPEED & 0xFF);
    row.bytes[1] = uint8_t(THROW_SPEED >> 8);
    row.bytes[6] = HAND;
    row.bytes[8] = kind;
    row.bytes[9] = index;
    return row;
}

Object* Named(const char* stored)
{
    return Tracker_FindObjectByName(stored);
}

int32_t ChildCount(const Instance* instance)
{
    int32_t count = 0;
    for (const Instance* child = instance->firstChild; child; child = child->nextSibling)
        ++count;
    return count;
}

// A kind whose init carries the row this test names: a missing object first, then the knife.
int32_t s_carryRow = REGISTRY_STICK;
int32_t s_inits = 0;
void CarryingInit(Instance* instance)
{
    ++s_inits;
    if (Monster_CarryObject(instance, s_carryRow, HAND))
        MonKind_DefaultInit(instance);
}
const MonsterKindTable CARRYING_KIND = [] {
    MonsterKindTable table = *MonKind_DefaultTable();
    table.init = FunctionWordOf(CarryingInit);
    return table;
}();

class MonsterCarry : public MonsterWorldTest {
protected:
    // A brute at the origin and another (the target) ahead, with the objects given.
    void OpenWith(std::vector<ObjectDescription> objects, int32_t segments = 2)
    {
        objects.insert(objects.begin(), Brute(segments));
        Open(objects, {{"brute"}, {"brute", {}, 0, -TARGET_AWAY, 0}});
        monster = born[0];
        target = born[1];
        Monster_Data(monster)->spawnValue = 0;
        Monster_Data(target)->spawnValue = 0;
        Steps(1); // segment matrices
    }

    Instance* monster = nullptr;
    Instance* target = nullptr;
};

TEST_F(MonsterCarry, ACarriedKnifeIsHeldAtItsSegmentAndNeverSaved)
{
    OpenWith({KnifeObject_Description()});
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->parent.get(), monster);
    EXPECT_EQ(knife->parentSegment, HAND);
    EXPECT_TRUE(PhysObj_State(knife)->flags & PHYSOBJ_ATTACHED);
    EXPECT_TRUE(knife->flags2 & INSTANCE2_SAVED);
    EXPECT_EQ(monster->processHook, FunctionWordOf(Monster_Process));
    EXPECT_FALSE(monster->flags & INSTANCE_MONSTER_HIDDEN);
}

// The carried knife goes with the hand that holds it: walked on and turned, the holder's hand
// segment carries it, and its blade's sphere with it, frame by frame.
TEST_F(MonsterCarry, ACarriedKnifeMovesAndTurnsWithTheHandThatHoldsIt)
{
    OpenWith({KnifeObject_Description()});
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    ASSERT_NE(knife, nullptr);
    for (const auto& [dx, heading] : {std::pair{0, 0}, {700, 1024}, {-300, 2048}}) {
        SCOPED_TRACE(heading);
        monster->position.x = int16_t(monster->position.x + dx);
        monster->rotation.z = int16_t(heading);
        Steps(1);
        ASSERT_TRUE(monster->matrices && knife->matrices);
        const MathMatrix& hand = static_cast<const MathMatrix*>(monster->matrices.get())[HAND];
        const MathMatrix& blade = *static_cast<const MathMatrix*>(knife->matrices.get());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(blade.t[size_t(k)], hand.t[size_t(k)]) << "axis " << k;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(blade.m[k][j], hand.m[k][j], 2) << k << "," << j;
        }
        EXPECT_EQ(knife->position.x, hand.t[0]);
        EXPECT_EQ(knife->position.y, hand.t[1]);
    }
}

TEST_F(MonsterCarry, AKnifeThrownAtTheTargetFliesTheLaunchRecordsLineAndSpins)
{
    OpenWith({KnifeObject_Description()});
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    ASSERT_NE(knife, nullptr);
    target->position.z = 600; // above the hand: the flight climbs to it
    Steps(1);
    const MonsterMissile row = Row(MISSILE_KIND_CARRIED, 2);
    ASSERT_EQ(Monster_LaunchAtTarget(monster, &row, target), knife);
    EXPECT_EQ(knife->parent.get(), nullptr);
    EXPECT_EQ(knife->processHook, FunctionWordOf(Missile_Process));
    EXPECT_EQ(knife->collideHook, FunctionWordOf(Missile_Collide));
    const PhysObjState* state = PhysObj_State(knife);
    EXPECT_TRUE(state->flags & PHYSOBJ_FLYING);
    // Spun end over end at the carried rate; a life of five seconds of its clock.
    EXPECT_EQ(state->spinMode, 2);
    EXPECT_EQ(state->spin.x, 273);
    EXPECT_EQ(state->expiry, Monster_Clock(knife) + uint32_t(MISSILE_LIFE_MS));
    // Toward the target's sensing segment at the row's speed, climbing by the height over the distance.
    EXPECT_EQ(knife->physics.velocity.x, 0);
    EXPECT_EQ(knife->physics.velocity.y, -THROW_SPEED);
    // (The launch has moved it once already: it left from one velocity back.)
    const int32_t fromY = knife->position.y - knife->physics.velocity.y;
    const int32_t fromZ = knife->position.z - knife->physics.velocity.z;
    const int32_t dz = 600 + MONSTER_OBJECT_HEIGHT / 2 - fromZ, d = TARGET_AWAY + fromY;
    EXPECT_NEAR(knife->physics.velocity.z, dz * THROW_SPEED / d, 1);
    const int16_t pitch = knife->rotation.x;
    const int16_t y = knife->position.y;
    Steps(5);
    ASSERT_FALSE(knife->flags & INSTANCE_DEAD);
    EXPECT_NEAR(knife->position.y, y - 5 * THROW_SPEED, 2);
    EXPECT_EQ(int16_t(knife->rotation.x - pitch), int16_t(5 * 273));
}

TEST_F(MonsterCarry, AThrownKnifeEndsAtItsFirstContactOrWhenItsLifeIsOver)
{
    OpenWith({KnifeObject_Description()});
    const MonsterMissile row = Row(MISSILE_KIND_CARRIED, 2);
    // A contact while it is still held keeps it; once let go the first contact ends it.
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    Steps(1);
    ASSERT_EQ(Monster_LaunchAtTarget(monster, &row, target), knife);
    Instance* held = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    held->collideHook = FunctionWordOf(Missile_Collide);
    FunctionFromWord<void(Instance*, GameTracker*)>(held->collideHook)(held, Game_GetTracker());
    EXPECT_FALSE(held->flags & INSTANCE_DEAD);
    FunctionFromWord<void(Instance*, GameTracker*)>(knife->collideHook)(knife, Game_GetTracker());
    EXPECT_TRUE(knife->flags & INSTANCE_DEAD);
    // Thrown with no target into the open: it flies on until its five seconds are over.
    Steps(1);
    ASSERT_EQ(Monster_LaunchObject(monster, &row, nullptr, LAUNCH_AT_INSTANCE), held);
    const uint32_t expiry = PhysObj_State(held)->expiry;
    MonsterWorld::SetClocks(expiry - 40, 0);
    world->Step(33);
    EXPECT_FALSE(held->flags & INSTANCE_DEAD);
    world->Step(33);
    EXPECT_TRUE(held->flags & INSTANCE_DEAD);
}

// Index 4 lies past the four carried missiles: it spawns as a non-carried row does, and so does a
// carried row whose object the monster does not hold.
TEST_F(MonsterCarry, ARowThatNamesNoHeldObjectSpawnsItsProjectile)
{
    OpenWith({KnifeObject_Description(), Physical("force")});
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    ASSERT_NE(knife, nullptr);
    // A carried row's projectile spins at the carried rate; a spawned row's turns with its velocity.
    struct Case {
        const char* what;
        uint8_t kind, index;
        int16_t spinMode, spinX;
    };
    const Case cases[] = {
        {"carried index past the table", MISSILE_KIND_CARRIED, 4, 2, 273},
        {"carried crossbow not held", MISSILE_KIND_CARRIED, 0, 2, 273},
        {"spawned row", 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        const MonsterMissile row = Row(c.kind, c.index);
        Instance* projectile = Monster_LaunchAtTarget(monster, &row, target);
        ASSERT_NE(projectile, nullptr) << c.what;
        EXPECT_NE(projectile, knife) << c.what;
        EXPECT_EQ(projectile->object.get(), Named("force___")) << c.what;
        EXPECT_EQ(PhysObj_State(projectile)->word4, c.index) << c.what;
        EXPECT_EQ(projectile->processHook, FunctionWordOf(Missile_Process)) << c.what;
        EXPECT_EQ(PhysObj_State(projectile)->spinMode, c.spinMode) << c.what;
        EXPECT_EQ(PhysObj_State(projectile)->spin.x, c.spinX) << c.what;
        EXPECT_EQ(PhysObj_State(projectile)->spinOffset, 0) << c.what;
    }
    EXPECT_EQ(knife->parent.get(), monster);
}

TEST_F(MonsterCarry, WithoutAProjectileObjectNothingIsLaunched)
{
    OpenWith({KnifeObject_Description()});
    const MonsterMissile row = Row(MISSILE_KIND_CARRIED, 4);
    EXPECT_EQ(Monster_LaunchAtTarget(monster, &row, target), nullptr);
}

TEST_F(MonsterCarry, AMonsterWhoseObjectIsNotLoadedWaitsAndResumesOnceItIsMade)
{
    OpenWith({KnifeObject_Description()});
    Named("brute___")->moduleHead.address = ConsoleAddressOf(&CARRYING_KIND);
    s_carryRow = REGISTRY_STICK; // no stick in this world
    s_inits = 0;
    EXPECT_EQ(Monster_CarryObject(monster, REGISTRY_STICK, HAND), nullptr);
    EXPECT_EQ(monster->processHook, FunctionWordOf(Monster_WaitObjectProcess));
    EXPECT_TRUE(monster->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_EQ(monster->flags2 & (INSTANCE2_HIDDEN | INSTANCE2_WATCHED), INSTANCE2_HIDDEN | INSTANCE2_WATCHED);
    Steps(3);
    EXPECT_EQ(s_inits, 3); // its kind init tried every frame
    EXPECT_EQ(monster->processHook, FunctionWordOf(Monster_WaitObjectProcess));
    s_carryRow = REGISTRY_KNIFE;
    Steps(1);
    EXPECT_EQ(s_inits, 4);
    EXPECT_EQ(monster->processHook, FunctionWordOf(Monster_Process));
    EXPECT_FALSE(monster->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_FALSE(monster->flags2 & (INSTANCE2_HIDDEN | INSTANCE2_WATCHED));
    EXPECT_EQ(ChildCount(monster), 1);
    Steps(1);
    EXPECT_EQ(s_inits, 4);
    Named("brute___")->moduleHead = nullptr;
}

TEST_F(MonsterCarry, LettingGoKeepsTheChildAtSegmentThreeAndDropsTheOthers)
{
    OpenWith({KnifeObject_Description()}, 4);
    Instance* stays = Monster_CarryObject(monster, REGISTRY_KNIFE, 3);
    Instance* falls = Monster_CarryObject(monster, REGISTRY_KNIFE, HAND);
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(falls, nullptr);
    Steps(1);
    Monster_ReleaseChildren(monster);
    EXPECT_TRUE(PhysObj_State(stays)->flags & PHYSOBJ_RESTING);
    EXPECT_FALSE(PhysObj_State(stays)->flags & PHYSOBJ_FADING_OUT);
    EXPECT_TRUE(PhysObj_State(falls)->flags & PHYSOBJ_FADING_OUT);
    EXPECT_TRUE(PhysObj_State(falls)->flags & PHYSOBJ_FALLING);
}

// The test disc's soul is a prop (no attribute data): it is born, but has no spawn value to take.
TEST_F(MonsterCarry, TheLinkedSoulIsBornOnlyWithASpawnValueAndAnObject)
{
    OpenWith({Physical("soul")});
    MonsterData* data = Monster_Data(monster);
    Monster_SpawnLinked(monster, 1);
    EXPECT_EQ(data->linkedId, 0) << "spawn value 0: no soul";
    data->spawnValue = 0x4000;
    Monster_SpawnLinked(monster, 1);
    Instance* soul = Instance_FindById(data->linkedId);
    ASSERT_NE(soul, nullptr);
    EXPECT_EQ(soul->object.get(), Named("soul____"));
    EXPECT_EQ(soul->creator.get(), monster);
    EXPECT_EQ(Monster_Data(soul), nullptr);
    EXPECT_FALSE(soul->flags2 & INSTANCE2_SPECTRAL);
    // A link of a run-time id: the next soul lives in the spectral plane; without keep it has no source.
    Monster_SpawnLinked(monster, 0);
    EXPECT_EQ(data->linkedId, soul->id);
    Instance* second = nullptr;
    for (Instance* i = Game_GetTracker()->instanceList->first; i; i = i->next)
        if (i->object.get() == Named("soul____") && i != soul)
            second = i;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->flags2 & INSTANCE2_SPECTRAL);
    EXPECT_EQ(second->creator.get(), nullptr);
}

TEST_F(MonsterCarry, WithoutASoulObjectTheBirthFailsQuietly)
{
    OpenWith({});
    MonsterData* data = Monster_Data(monster);
    data->spawnValue = 0x4000;
    Monster_SpawnLinked(monster, 1);
    EXPECT_EQ(data->linkedId, 0);
}

TEST_F(MonsterCarry, AnIntroLinkRunsTheMonstersAnimationsWhileItLives)
{
    OpenWith({});
    MonsterData* data = Monster_Data(monster);
    data->spawnValue = 0x4000;
    data->linkedId = target->id;
    Monster_HoldAnimations(monster, true);
    Monster_SpawnLinked(monster, 1);
    EXPECT_FALSE(data->flags & MON_ANIMS_HELD);
    EXPECT_FALSE(monster->flags2 & INSTANCE2_WATCHED);
    EXPECT_EQ(Monster_Data(target)->linkedId, monster->id);
    target->flags |= INSTANCE_DEAD;
    Monster_SpawnLinked(monster, 1);
    EXPECT_TRUE(data->flags & MON_ANIMS_HELD);
    EXPECT_TRUE(monster->flags2 & INSTANCE2_WATCHED);
}

} // namespace
