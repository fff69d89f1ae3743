#include "characters/monsters/modules/wall_boss/wall_boss.h"
#include "characters/monsters/modules/wall_boss/wall_boss_shared.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/player.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/monster_object.h"
#include "tests/support/posted_messages.h"
#include "tests/support/wall_boss_area.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int32_t MUSIC_STATUS_BOSS = 15;
constexpr uint32_t PROJECTILE_LIT = 0x10000;

class MonsterWallBoss : public MonsterWorldTest {
protected:
    // The boss at the origin, heads beside it 300 apart, and a stand-in player (its messages
    // recorded) 300 in front of the first head.
    void OpenFight(const WallBossTuningRecord& boss = {}, const ObjectDescription& head = WallHead_Object(),
                   int32_t heads = 1, const LevelDescription& unit = {})
    {
        std::vector<MonsterIntro> intros = {{"walboss"}, {"brute", {}, 300, 300, 0}};
        for (int32_t i = 0; i < heads; ++i)
            intros.push_back({"walbosb", {}, int16_t(300 * (i + 1)), 0, 0});
        Open({WallBoss_Object(boss), head, MonsterObject_Description(), WallProjectile_Object(), WallFire_Object(),
              WallFloorPart_Object()},
             intros, unit);
        player = born[1];
        player->messageHook = FunctionWordOf(Posted_Record);
        Game_GetTracker()->player = player;
        Settle(0);
    }
    Instance* Boss() { return born[0]; }
    Instance* Head(int32_t i = 0) { return born[size_t(2 + i)]; }
    static void Settle(int16_t plane)
    {
        Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
        Game_GetTracker()->plane = plane;
    }
    bool StepUntil(const std::function<bool()>& done, int32_t frames = 300)
    {
        for (int32_t i = 0; i < frames; ++i) {
            if (done())
                return true;
            Steps(1);
        }
        return done();
    }
    static Instance* Projectile()
    {
        for (Instance* i = Game_GetTracker()->instanceList->first; i; i = i->next)
            if (WallBoss_ObjectNamed(i, WALL_BOSS_PROJECTILE_OBJECT) && !(i->flags & 0x20))
                return i;
        return nullptr;
    }
    // A contact of the projectile with the boss's body sphere, as the collision pass makes it.
    void StrikeBoss(Instance* projectile)
    {
        sphere.id = WALL_BOSS_BODY_SPHERE;
        contact = {};
        contact.code = uint16_t(COLLIDE_SPHERE << 8 | COLLIDE_SPHERE);
        contact.hitter = static_cast<void*>(Boss());
        contact.hitterShape = static_cast<void*>(&sphere);
        contact.receiver = projectile;
        projectile->collision = static_cast<void*>(&contact);
        WallBoss_ProjectileArmedCollide(projectile, Game_GetTracker());
        projectile->collision = nullptr;
    }
    void TearDown() override
    {
        g_posted = {};
        Settle(0);
        MonsterWorldTest::TearDown();
    }

    Instance* player = nullptr;
    HitSphere sphere{};
    CollisionInfo contact{};
};

TEST_F(MonsterWallBoss, BothModulesBindTheirRowsAndStartOnGuard)
{
    OpenFight();
    EXPECT_EQ(Monster_KindTable(Boss()->object.get())->init, FunctionWordOf(WallBoss_Init));
    EXPECT_EQ(Monster_KindTable(Head()->object.get())->init, FunctionWordOf(WallBossB_Init));
    EXPECT_EQ(Instance_Query(Boss(), QUERY_TYPE), WALL_BOSS_TYPE_WORD);
    EXPECT_EQ(Instance_Query(Head(), QUERY_TYPE), WALL_HEAD_TYPE_WORD);
    EXPECT_EQ(Instance_Query(Boss(), QUERY_STATUS), 0u); // no class bits for the senses of others
    EXPECT_EQ(Instance_Query(Head(), QUERY_STATUS), 0u);
    EXPECT_EQ(Monster_Data(Boss())->state, MONSTER_STATE_WATCH);
    EXPECT_EQ(WallBoss_State(Boss())->hitsLeft, 3);
    EXPECT_EQ(Instance_Query(Boss(), QUERY_BOSS_PROGRESS), 0u);
    EXPECT_TRUE(g_player.statusBits & (1u << MUSIC_STATUS_BOSS));
    // The refused generic reactions go back at once.
    for (Instance* monster : {Boss(), Head()}) {
        Monster_SwitchStateNow(monster, MONSTER_STATE_FALL);
        EXPECT_EQ(Monster_Data(monster)->state, MONSTER_STATE_WATCH);
    }
}

// The presence cycle by phase: {phase, timer - clock, plane, settled} -> {phase, busy, fade}.
TEST_F(MonsterWallBoss, ThePresenceCycleEndsWithTheTimerBehindTheClock)
{
    OpenFight();
    struct Case {
        int32_t phase;
        int32_t timerAhead;
        int16_t plane;
        bool settled;
        int32_t phaseAfter;
        int32_t busy;
        int16_t fadeAfter; // -1: not looked at
    };
    const Case cases[] = {
        {0, 0, 0, true, 0, 0, -1},       // material and settled: free at once
        {0, 0, 1, false, 0, 1, -1},      // a shift running keeps it passive
        {0, 0, 1, true, 1, 1, -1},       // settled in the spectral plane: the wait starts
        {1, 100, 1, true, 1, 1, -1},     //
        {1, -1, 1, true, 2, 1, -1},      //
        {2, -495, 1, true, 2, 1, 2048},  // half way into the spectral plane
        {2, 5000, 1, true, 2, 1, 0},     // a timer ahead fades nothing (no negative weight)
        {4, 0, 1, true, 4, 1, 4096},     //
        {4, -495, 1, true, 4, 1, 2048},  //
        {4, -5000, 1, true, 5, 1, 0},    // long past: the weight is 0 and the rest begins
        {5, 100, 1, true, 5, 1, -1},     //
        {5, 100, 0, true, 0, 1, -1},     // settled back in the material plane ends the rest
        {5, -1, 1, true, 0, 1, -1},      //
    };
    for (const uint32_t clock : {100000u, 0xFFFFFF00u}) { // and across the clock's wrap
        MonsterWorld::SetClocks(clock, clock);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "phase " << c.phase << " ahead " << c.timerAhead << " clock " << clock);
            Game_GetTracker()->plane = c.plane;
            Game_GetTracker()->shiftProgress = c.settled ? SHIFT_PROGRESS_IDLE : 500;
            Monster_Data(Boss())->fadeTarget = 0;
            const uint32_t now = Monster_Clock(Boss());
            uint32_t timer = now + uint32_t(c.timerAhead);
            int32_t phase = c.phase;
            EXPECT_EQ(WallBoss_Presence(Boss(), &timer, &phase), c.busy);
            EXPECT_EQ(phase, c.phaseAfter);
            if (c.fadeAfter >= 0) {
                EXPECT_EQ(Monster_Data(Boss())->fadeTarget, c.fadeAfter);
            }
        }
    }
}

TEST_F(MonsterWallBoss, TheWholeCycleInTheSpectralPlaneFreesTheBossAgain)
{
    OpenFight();
    Settle(1);
    WalbossState* state = WallBoss_State(Boss());
    bool sawFull = false;
    ASSERT_TRUE(StepUntil(
        [&] {
            sawFull = sawFull || Monster_Data(Boss())->fadeTarget == 4096;
            return state->presencePhase == 5;
        },
        400));
    EXPECT_TRUE(sawFull);
    EXPECT_EQ(Monster_Data(Boss())->fadeTarget, 0);
    Settle(0);
    Steps(1);
    EXPECT_EQ(state->presencePhase, 0u);
}

// A head at attack distance with attack rows of these step counts: only two and four steps are
// taken (a row of another count would have no way out of the attack).
TEST_F(MonsterWallBoss, AHeadTakesOnlyAttacksOfTwoOrFourSteps)
{
    struct Case {
        uint8_t steps;
        bool taken;
    };
    for (const Case c : {Case{2, true}, Case{4, true}, Case{1, false}, Case{3, false}, Case{5, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.steps) << " steps");
        MonsterAttributesDescription a = WallHead_Attributes();
        a.attacks.resize(1);
        a.attacks[0].steps = c.steps;
        a.attacks[0].stepSlots = {MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT,
                                  MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT};
        a.combats[0].attacks = {0};
        OpenFight({}, WallHead_Object(a));
        SenseRecord* target = Sense_Force(Head(), player);
        ASSERT_NE(target, nullptr);
        target->distance = 400;
        Monster_SwitchStateNow(Head(), MONSTER_STATE_CHOOSE_ATTACK);
        const bool attacked = StepUntil([&] { return Monster_Data(Head())->state == MONSTER_STATE_ATTACK; }, 60);
        EXPECT_EQ(attacked, c.taken);
        if (attacked) { // and the attack runs its steps to its end
            EXPECT_TRUE(StepUntil([&] { return Monster_Data(Head())->attackStep == c.steps; }, 200));
        }
        Close();
    }
}

TEST_F(MonsterWallBoss, TuningRowsOutsideTheObjectBlockAreRefused)
{
    // The boss's tuning at the very end of its block, without its 6-byte rows: the row of
    // attack index 1, the second group's, lies past the block (and past the few bytes the pool
    // may add to it), so no attack is chosen.
    WallBossTuningRecord boss;
    boss.rows = {};
    boss.groupAngle = -1;
    MonsterDataImage image = MonsterWriter_Build(WallBoss_Attributes(boss));
    const uint32_t tuningAt = uint32_t(image.bytes.size());
    for (const uint8_t byte : WallBoss_TuningBytes(boss))
        image.bytes.push_back(byte);
    image.SetPointer(MONSTER_ATTR_KIND_TUNING, tuningAt);
    ObjectDescription object = WallBoss_Object(boss);
    MonsterWriter_Apply(object, image);
    std::vector<MonsterIntro> intros = {{"walboss"}, {"brute", {}, 0, 300, 0}};
    Open({object, MonsterObject_Description()}, intros);
    Settle(0);
    SenseRecord* target = Sense_Force(Boss(), born[1]);
    ASSERT_NE(target, nullptr);
    target->distance = 400;
    Monster_SwitchStateNow(Boss(), MONSTER_STATE_CHOOSE_ATTACK);
    Steps(20);
    EXPECT_NE(Monster_Data(Boss())->state, MONSTER_STATE_ATTACK);
    EXPECT_EQ(WallBoss_State(Boss())->hitsLeft, 3); // the head of the record is read
    EXPECT_EQ(WallBoss_PickAttack(Boss(), 400), -1);
    Close();

    // With its row inside the block the same boss attacks.
    OpenFight();
    target = Sense_Force(Boss(), player);
    target->distance = 400;
    EXPECT_EQ(WallBoss_PickAttack(Boss(), 400), 0);
}

TEST_F(MonsterWallBoss, KindSlotsPastTheObjectBlockAreRefused)
{
    // The boss plays its kind slots through the shared bounded reader: a slot is read only while
    // its byte lies inside the object's block, counted from where the list starts.
    OpenFight();
    Instance* boss = Boss();
    const int8_t* list = Monster_Attributes(boss)->kindSlots.get();
    ASSERT_NE(list, nullptr);
    const uint64_t blockEnd = ConsoleAddressOf(boss->object.get()) + Mem_BlockSize(boss->object.get());
    const int32_t inside = int32_t(blockEnd - reinterpret_cast<uintptr_t>(list)); // slots 0..inside-1
    ASSERT_GT(inside, 6);
    EXPECT_EQ(Module_SlotEntry(boss, 5), MONSTER_ENTRY_REACT) << "the born slot of its own list";
    EXPECT_EQ(Module_SlotEntry(boss, inside - 1), list[inside - 1]) << "the block's last byte";
    const struct {
        int32_t slot;
        const char* where;
    } refused[] = {{inside, "the first byte past the block"}, {inside + 4096, "far past it"}, {-1, "before the list"}};
    for (const auto& c : refused) {
        MonsterData& data = *Monster_Data(boss);
        data.endPending = 0;
        const MonsterAnimEntry* before = data.anim.get();
        EXPECT_EQ(Module_SlotEntry(boss, c.slot), -1) << c.where;
        EXPECT_FALSE(Module_SlotIsCurrent(boss, c.slot)) << c.where;
        Module_PlaySlot(boss, c.slot, MONSTER_PLAY_ONCE);
        EXPECT_EQ(data.anim.get(), before) << c.where << ": nothing plays";
        EXPECT_EQ(data.endPending, 1) << c.where << ": and the state waiting on it hears its end";
    }

    // The boss's own plays take the same bound: its list moved onto the block's last byte, the
    // spawn (slot 0) plays the entry that byte names and the launch (slot 1) is refused.
    auto* last = reinterpret_cast<int8_t*>(uintptr_t(blockEnd - 1));
    *last = MONSTER_ENTRY_ATTACK;
    Monster_Attributes(boss)->kindSlots = last;
    MonsterData& data = *Monster_Data(boss);
    Instance_Post(boss, MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
    const MonsterAnimEntry* spawn = Monster_EntryOfList(boss, last, 0);
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(data.anim.get(), spawn);
    ASSERT_TRUE(StepUntil([&] { return WallBoss_State(boss)->projectilePhase == 1; }, 120));
    EXPECT_EQ(data.anim.get(), spawn) << "the launch past the block plays nothing";
    EXPECT_EQ(data.endPending, 1);
}

TEST_F(MonsterWallBoss, AnIndexBeyondTheCombatRecordIsNeverChosen)
{
    // Two tuning rows and two attack rows, but the combat record lists one index.
    WallBossTuningRecord boss;
    boss.rows = {{}, {}};
    boss.secondGroup = 1;
    boss.groupAngle = 0; // any turn off centre: the second group (indexes 1..) only
    OpenFight(boss);
    WallBoss_State(Boss())->turret = 100;
    EXPECT_EQ(WallBoss_PickAttack(Boss(), 400), -1);
    WallBoss_State(Boss())->turret = 0;
    EXPECT_EQ(WallBoss_PickAttack(Boss(), 400), 0);
}

TEST_F(MonsterWallBoss, AProjectileIsSpawnedLaunchedAndOnlyOneIsOut)
{
    OpenFight();
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
    EXPECT_TRUE(Monster_Data(Boss())->flags2 & BOSS_MODE_SPAWNING);
    ASSERT_TRUE(StepUntil([] { return Projectile() != nullptr; }, 60));
    Instance* projectile = Projectile();
    EXPECT_EQ(projectile->processHook, FunctionWordOf(WallBoss_ProjectileTick));
    EXPECT_EQ(projectile->parent.get(), Boss());
    ASSERT_TRUE(StepUntil([&] { return !(Monster_Data(Boss())->flags2 & BOSS_MODE_SPAWNING); }, 60));
    // A second request while it is out is ignored.
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
    EXPECT_FALSE(Monster_Data(Boss())->flags2 & (BOSS_MODE_SPAWN_REQUESTED | BOSS_MODE_SPAWNING));
}

TEST_F(MonsterWallBoss, AProjectileBurstingInThePlayersHandsStunsThePlayer)
{
    WallBossTuningRecord tuning;
    tuning.fuseWarning = 3;
    tuning.fuseBurst = 2;
    tuning.heldBurst = 20;
    OpenFight(tuning);
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
    ASSERT_TRUE(StepUntil([] { return Projectile() != nullptr; }, 60));
    Instance* projectile = Projectile();
    Instance_DetachFromParent(projectile);
    PhysObj_State(projectile)->holder = player;
    ASSERT_TRUE(StepUntil([&] { return !Posted_To(player, MSG_STUN).empty(); }, 100));
    EXPECT_EQ(Posted_To(player, MSG_STUN)[0].data, uint32_t(20 * 33));
    EXPECT_EQ(projectile->collideHook, FunctionWordOf(WallBoss_ProjectileArmedCollide)); // the player held it
    ASSERT_TRUE(StepUntil([&] { return !Posted_To(player, MSG_PLAY_SOURCE_ANIMATION).empty(); }, 5));
    PhysObj_State(projectile)->holder = nullptr;
    // It fades and removes itself.
    EXPECT_TRUE(StepUntil([] { return Projectile() == nullptr; }, 200));
}

TEST_F(MonsterWallBoss, OnlyALitProjectileThrownBackCostsTheBossAHit)
{
    OpenFight();
    for (const bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
        ASSERT_TRUE(StepUntil([] { return Projectile() != nullptr; }, 60));
        ASSERT_TRUE(StepUntil([&] { return !(Monster_Data(Boss())->flags2 & BOSS_MODE_SPAWNING); }, 60));
        Instance* projectile = Projectile();
        Instance_DetachFromParent(projectile);
        if (lit)
            PhysObj_State(projectile)->flags |= PROJECTILE_LIT;
        StrikeBoss(projectile);
        EXPECT_EQ(projectile->processHook,
                  FunctionWordOf(lit ? WallBoss_ProjectileBurstLit : WallBoss_ProjectileBurst));
        EXPECT_EQ(WallBoss_State(Boss())->hitsLeft, lit ? 2 : 3);
        EXPECT_EQ(bool(Monster_Data(Boss())->flags2 & BOSS_MODE_HURT_PAUSE), lit);
        if (lit) { // the heads are held back during the pause
            EXPECT_EQ(Monster_Data(Head())->state, MONSTER_STATE_HIT);
        }
        ASSERT_TRUE(StepUntil([] { return Projectile() == nullptr; }, 300));
        ASSERT_TRUE(StepUntil([&] { return !(Monster_Data(Boss())->flags2 & BOSS_MODE_HURT_PAUSE); }, 60));
    }
    EXPECT_NE(Monster_Data(Head())->state, MONSTER_STATE_HIT); // resumed
}

TEST_F(MonsterWallBoss, TheTurretNeverTurnsPastItsLimit)
{
    WallBossTuningRecord tuning;
    tuning.turretLimit = 256;
    OpenFight(tuning);
    SenseRecord* target = Sense_Force(Boss(), player); // well off to the side
    ASSERT_NE(target, nullptr);
    Steps(60);
    const int32_t turret = ((WallBoss_State(Boss())->turret + 2048) & 0xfff) - 2048;
    EXPECT_NE(turret, 0);
    EXPECT_LE(std::abs(turret), 256);
}

// Only the nearer head attacks; a farther one already attacking gives way, but only as many
// times in all as the tuning allows.
TEST_F(MonsterWallBoss, AFartherHeadYieldsUpToTheTeamLimit)
{
    WallHeadTuningRecord tuning;
    tuning.yieldLimit = 2;
    OpenFight({}, WallHead_Object(tuning), 2); // the player is nearer the first head
    Instance_Post(Head(0), MSG_BOSS_ORDER, HEAD_ORDER_TOGGLE_DORMANT); // it stays on guard
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_NE(Sense_Force(Head(i), player), nullptr);
    Steps(20);
    EXPECT_NE(Monster_Data(Head(1))->state, MONSTER_STATE_ATTACK); // never chosen while farther
    MonsterData* far = Monster_Data(Head(1));
    for (int32_t attempt = 0; attempt <= tuning.yieldLimit; ++attempt) {
        SCOPED_TRACE(attempt);
        far->attack = WallBoss_AttackOfIndex(Head(1), 0);
        Monster_SwitchStateNow(Head(1), MONSTER_STATE_ATTACK);
        Steps(1);
        EXPECT_EQ(far->state, attempt < tuning.yieldLimit ? MONSTER_STATE_WATCH : MONSTER_STATE_ATTACK);
    }
}

// The part takes over the face the player stands on, rises out of it drawn cut at its plane, and
// drops that plane as it hides again.
TEST_F(MonsterWallBoss, TheFloorPartRisesOutOfThePlayersFloorAndLeavesItsPlaneWhenDown)
{
    constexpr uint16_t PART_RISES = 0x100;
    LevelDescription unit;
    LevelWriter_AddFloor(unit, 0, 2000);
    unit.faces[0].attribute = unit.faces[1].attribute = 0;
    unit.attributes = {PART_RISES};
    OpenFight({}, WallHead_Object(), 1, unit);
    WalbossState* state = WallBoss_State(Boss());
    Instance* part = state->part.get();
    ASSERT_NE(part, nullptr);
    player->floorFace = 0;
    player->floorUnit = player->currentUnit;
    player->floorTree = 0;
    Settle(1);
    state->partPhase = PART_WAITING;
    state->partTimer = Monster_Clock(Boss());
    WallBoss_FloorPart(Boss());
    ASSERT_EQ(state->partPhase, PART_RISING) << "the player stands on a face it rises from";
    part->cutPlane.flags = 0;
    state->partTimer = Monster_Clock(Boss());
    WallBoss_FloorPart(Boss());
    ASSERT_EQ(state->partPhase, PART_UP);
    EXPECT_TRUE(part->cutPlane.flags & INSTANCE_CUT_ON);
    EXPECT_EQ(part->cutPlane.normal.z, 4096);
    EXPECT_EQ(part->cutPlane.distance, 0) << "the floor at height 0";
    WallBoss_PartAnimEvent(&part->anim, 0, 1, 0, 0, 0);
    EXPECT_TRUE(part->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_FALSE(part->cutPlane.flags & INSTANCE_CUT_ON);
}

// A projectile that meets anything but the boss goes on flying: the physical collide's bounce is
// cleared after it.
TEST_F(MonsterWallBoss, AThrownProjectileClearsItsBounceAfterAnyOtherContact)
{
    OpenFight();
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
    ASSERT_TRUE(StepUntil([] { return Projectile() != nullptr; }, 60));
    Instance* projectile = Projectile();
    PhysObjState* physical = PhysObj_State(projectile);
    physical->bounceFlags = 0x3;
    physical->bounceCounts = {2, 5};
    sphere.id = WALL_BOSS_BODY_SPHERE;
    contact = {};
    contact.code = uint16_t(COLLIDE_SPHERE << 8 | COLLIDE_SPHERE);
    contact.hitter = static_cast<void*>(player); // a body, but not the boss's
    contact.hitterShape = static_cast<void*>(&sphere);
    contact.receiver = projectile;
    projectile->collision = static_cast<void*>(&contact);
    WallBoss_ProjectileArmedCollide(projectile, Game_GetTracker());
    projectile->collision = nullptr;
    EXPECT_EQ(physical->bounceFlags, 0x2);
    EXPECT_EQ(physical->bounceCounts, (std::array<uint8_t, 2>{0, 0}));
}

TEST_F(MonsterWallBoss, TheFloorPartRisesAtTheRememberedPlaceAndStrikesOnce)
{
    OpenFight();
    WalbossState* state = WallBoss_State(Boss());
    Instance* part = state->part.get();
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_EQ(state->partPhase, PART_UP);
    Settle(1);
    Steps(1); // hidden while up: it waits, re-armed
    EXPECT_EQ(state->partPhase, PART_WAITING);
    // Risen after its delay at the place the player stood.
    state->playerPosition = {100, 200, 0};
    state->partPhase = PART_RISING;
    state->partTimer = Monster_Clock(Boss());
    WallBoss_FloorPart(Boss());
    EXPECT_EQ(state->partPhase, PART_UP);
    EXPECT_FALSE(part->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_EQ(part->position.x, 100);
    EXPECT_EQ(part->position.y, 200);
    // Its contact with the player's body: a hit and an impact of its data's strength.
    sphere.id = WALL_BOSS_BODY_SPHERE;
    contact = {};
    contact.code = uint16_t(COLLIDE_SPHERE << 8 | COLLIDE_SPHERE);
    contact.hitter = static_cast<void*>(player);
    contact.hitterShape = static_cast<void*>(&sphere);
    part->collision = static_cast<void*>(&contact);
    WallBoss_PartCollide(part, Game_GetTracker());
    part->collision = nullptr;
    ASSERT_EQ(Posted_To(player, MSG_HIT).size(), 1u);
    const std::vector<PostedMessage> impacts = Posted_To(player, MSG_IMPACT);
    ASSERT_EQ(impacts.size(), 1u);
    const auto* impact = HostPointerOf<ImpactRecord>(impacts[0].data);
    EXPECT_EQ(impact->strength, WALL_FLOOR_PART_STRENGTH);
    EXPECT_EQ(impact->a, WALL_FLOOR_PART_IMPACT_A);
    EXPECT_EQ(impact->b, WALL_FLOOR_PART_IMPACT_B);
    // Its animation's event 1 puts it down again.
    WallBoss_PartAnimEvent(&part->anim, 0, 1, 0, 0, 0);
    EXPECT_TRUE(part->flags & INSTANCE_MONSTER_HIDDEN);
}

TEST_F(MonsterWallBoss, GlyphsAndTheConstrictNeverReachTheQueues)
{
    OpenFight();
    for (Instance* monster : {Boss(), Head()}) {
        MessageQueue& queue = Monster_Data(monster)->queue;
        State_QueueClear(&queue);
        for (int32_t glyph = 1; glyph <= 6; ++glyph)
            Instance_Post(monster, MsgGlyphCast(glyph), 0);
        Instance_Post(monster, MSG_CONSTRICTED, 0);
        EXPECT_EQ(State_QueuePeek(&queue), nullptr);
    }
}

// The fight's order: hurts by lit projectiles, a head lost, the realm shift's reset, and the
// scripts' defeat order at the end.
TEST_F(MonsterWallBoss, TheFightRunsToTheScriptedDefeat)
{
    WallBossTuningRecord tuning;
    tuning.hits = 2;
    OpenFight(tuning, WallHead_Object(), 2);
    MonsterData* boss = Monster_Data(Boss());
    // A head destroyed: the boss pauses, the other head retracts, then all resume and a
    // projectile is asked for.
    Monster_SwitchStateNow(Head(0), MONSTER_STATE_FATAL_HIT);
    EXPECT_TRUE(boss->flags2 & BOSS_MODE_HEAD_PAUSE);
    EXPECT_EQ(Monster_Data(Head(1))->state, MONSTER_STATE_HIT);
    ASSERT_TRUE(StepUntil([&] { return Projectile() != nullptr; }, 100));
    EXPECT_EQ(Monster_Data(Head(0))->state, MONSTER_STATE_DEAD);
    // Hidden in both flag words, as the floor part is put away: the player's senses pass it by.
    EXPECT_TRUE(Head(0)->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_TRUE(Head(0)->flags2 & INSTANCE2_HIDDEN);
    EXPECT_NE(Monster_Data(Head(1))->state, MONSTER_STATE_HIT);
    // A head loss while a hurt is pending is ignored.
    boss->flags2 |= BOSS_MODE_HURT_REQUESTED;
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_HEAD_LOST);
    EXPECT_FALSE(boss->flags2 & (BOSS_MODE_HEAD_LOST | BOSS_MODE_HEAD_PAUSE));
    // The realm shift's broadcast clears what is pending and sends both back to guard.
    Instance_Broadcast(nullptr, 10, MSG_REALM_SHIFT_START, 0);
    EXPECT_FALSE(boss->flags2 & BOSS_MODE_PENDING);
    EXPECT_EQ(boss->state, MONSTER_STATE_WATCH);
    EXPECT_EQ(Monster_Data(Head(1))->state, MONSTER_STATE_WATCH);
    // Two lit hits spend the boss: the second plays nothing and query 30 turns true.
    for (int32_t hit = 0; hit < 2; ++hit) {
        ASSERT_TRUE(StepUntil([] { return Projectile() == nullptr; }, 400));
        Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_PROJECTILE);
        ASSERT_TRUE(StepUntil([] { return Projectile() != nullptr; }, 60));
        ASSERT_TRUE(StepUntil([&] { return !(boss->flags2 & BOSS_MODE_SPAWNING); }, 60));
        Instance* projectile = Projectile();
        Instance_DetachFromParent(projectile);
        PhysObj_State(projectile)->flags |= PROJECTILE_LIT;
        StrikeBoss(projectile);
    }
    EXPECT_EQ(WallBoss_State(Boss())->hitsLeft, 0);
    EXPECT_EQ(Instance_Query(Boss(), QUERY_BOSS_PROGRESS), 1u);
    // The scripts' order 0 ends it: the boss and the living head are dead, without a shatter.
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_DEFEAT);
    EXPECT_EQ(boss->state, MONSTER_STATE_DEAD);
    EXPECT_EQ(Monster_Data(Head(1))->state, MONSTER_STATE_DEAD);
    EXPECT_TRUE(Monster_Data(Head(1))->flags2 & 0x4);
    // A late lit projectile does not wake the defeated boss.
    Instance_Post(Boss(), MSG_BOSS_ORDER, BOSS_ORDER_HURT);
    EXPECT_EQ(boss->state, MONSTER_STATE_DEAD);
    Steps(5);
    EXPECT_EQ(boss->state, MONSTER_STATE_DEAD);
}

} // namespace
