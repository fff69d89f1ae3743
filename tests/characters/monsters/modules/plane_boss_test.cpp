#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/plane_boss.h"
#include "characters/player/character_state.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/overlay_modules.h"
#include "tests/support/level_writer.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"
#include "tests/support/ronin_skinner_area.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_shapes.h"
#include "world/collision_terrain.h"

#include "engine/level/query_ids.h"
#include "tests/characters/monsters/modules/boss_world_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int16_t GATE_X = 1000, GATE_WIDTH = 400, INNER = 1500, OUTER = 3000;

class PlaneBoss : public BossWorldTest {
protected:
    void Open(const SkinnerTuningRecord& tuning = {}, std::vector<LevelPlannerMarker> markers = {})
    {
        if (markers.empty())
            markers = SkinnerBoss_Markers(tuning, GATE_X, GATE_WIDTH, INNER, OUTER);
        OpenWorld(SkinnerBossObject_Description(tuning), {"skinbos", {}, 0, 0, 0}, {"brute", {}, 0, 600, 0}, markers);
    }
    PlaneBossState& State() { return *SkinnerBoss_State(boss); }
    // The boss's collide hook with its body sphere touching a shape of the other (a terrain face
    // of the level, or another instance's sphere), pushed out by push.
    void Touch(uint16_t pair, const void* shape, Instance* other, Level* level, MathVector push)
    {
        // Console words point at them: statics, not the stack.
        static HitSphere body;
        static CollisionInfo info;
        body = {};
        body.id = MONSTER_SPHERE_BODY;
        info = {};
        info.code = pair;
        info.segment = 1;
        info.receiverShape = &body;
        info.hitterShape = const_cast<void*>(shape);
        info.receiver = boss;
        info.hitter = other;
        info.level = level;
        info.push = push;
        boss->collision = &info;
        testing::internal::CaptureStdout();
        SkinnerBoss_Collide(boss, Game_GetTracker());
        testing::internal::GetCapturedStdout();
        boss->collision = nullptr;
    }
};

TEST_F(PlaneBoss, TheOverlayRowBindsItAndItTellsThePlannerToPassPhasingFaces)
{
    Game_GetTracker()->gameFlags &= ~GAME_FLAG_PHASING_PATHS;
    Open();
    EXPECT_EQ(Monster_KindTable(boss->object.get())->init, FunctionWordOf(SkinnerBoss_Init));
    EXPECT_TRUE(Game_GetTracker()->gameFlags & GAME_FLAG_PHASING_PATHS);
    EXPECT_EQ(State().randomHeading, PLANE_BOSS_NO_HEADING);
    EXPECT_EQ(Instance_Query(boss, QUERY_STATUS), 0u);
}

TEST_F(PlaneBoss, StatesAsATable)
{
    struct Row {
        const char* what;
        int32_t from, enter, expected;
        bool shifting;
    };
    const Row rows[] = {
        {"the stun is refused", MONSTER_STATE_PURSUE, MONSTER_STATE_STUNNED, MONSTER_STATE_PURSUE, false},
        {"the fall's landing is refused", MONSTER_STATE_CHOOSE_ATTACK, MONSTER_STATE_LAND, MONSTER_STATE_CHOOSE_ATTACK,
         false},
        {"no attack while the planes shift", MONSTER_STATE_PURSUE, MONSTER_STATE_ATTACK, MONSTER_STATE_CHOOSE_ATTACK,
         true},
        {"an attack in a settled plane", MONSTER_STATE_PURSUE, MONSTER_STATE_ATTACK, MONSTER_STATE_ATTACK, false},
        {"outside the arena", MONSTER_STATE_PURSUE, MONSTER_STATE_KEEP_AWAY, MONSTER_STATE_KEEP_AWAY, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open();
        Enter(row.from);
        boss->physics.velocity = {10, 10, 10};
        boss->proximityMask |= 0x20; // sensing hazards, as a hit or a throw leaves it
        Game_GetTracker()->shiftProgress = int16_t(row.shifting ? 400 : SHIFT_PROGRESS_IDLE);
        Enter(row.enter);
        EXPECT_EQ(Data().state, row.expected);
        if (row.enter == MONSTER_STATE_LAND) {
            EXPECT_EQ(boss->physics.velocity.z, 0);
            EXPECT_EQ(boss->proximityMask & 0x20, 0u);
        }
        if (row.enter == MONSTER_STATE_KEEP_AWAY) {
            EXPECT_EQ(State().randomHeading, PLANE_BOSS_NO_HEADING);
            EXPECT_TRUE(Data().flags & MON_WALK_STARTED);
        }
    }
}

// A player standing still at the edge of its combat range (600: its attack's 400 and the reach
// beyond) is closed in on from any side: the boss walks until the player is within the range by
// the exact distance its senses give, and then stays closing in, never sent back to the pursuit
// (where the approximate ground distance fell below the range before the sensed one did, it went
// back and forth between the two states without a step).
TEST_F(PlaneBoss, APlayerStandingAtTheEdgeOfItsRangeIsClosedInOn)
{
    constexpr int32_t RANGE = 600;
    struct Case {
        const char* what;
        int16_t x, y;
    };
    const Case cases[] = {
        {"ahead, 620 off (580 by the approximate length)", 0, -620},
        {"on a diagonal, 620 off (580 by the approximate length)", 430, -447},
        {"well beyond the range", -600, -700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        OpenBoss(SkinnerBossObject_Description(), StandIn(0x1),
                 SkinnerBoss_Markers({}, GATE_X, GATE_WIDTH, INNER, OUTER), c.x, c.y);
        ASSERT_FALSE(HasFatalFailure());
        Enter(MONSTER_STATE_PURSUE);
        int32_t closing = 0; // frames in a row
        for (int32_t frame = 0; frame < 400 && closing < 30; ++frame) {
            Steps(1);
            closing = Data().state == MONSTER_STATE_CHOOSE_ATTACK ? closing + 1 : 0;
        }
        EXPECT_EQ(closing, 30) << "at " << boss->position.x << "," << boss->position.y;
        EXPECT_LT(Data().target->distance, RANGE);
    }
}

// Pursuing a player far ahead, the boss walks as far as its walk's root motion carries it and no
// further: a walk without root motion leaves it where it stands, whatever its speed word says.
TEST_F(PlaneBoss, ItsPursuitWalksByTheRootMotionOfItsWalkOnly)
{
    struct Case {
        const char* what;
        bool rootMotion;
    };
    for (const Case& c : {Case{"the walk carries its root", true}, Case{"the walk stays on the spot", false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        ObjectDescription object = SkinnerBossObject_Description();
        if (!c.rootMotion)
            for (int8_t entry : {MONSTER_ENTRY_WALK, MONSTER_ENTRY_RUN})
                object.animations[size_t(entry)].keylist = MonsterObject_Keylist(entry, BOSS_OBJECT_SEGMENTS);
        OpenBoss(object, StandIn(0x1), SkinnerBoss_Markers({}, GATE_X, GATE_WIDTH, INNER, OUTER), 0, -2000);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(Sense_Force(boss, player), nullptr);
        Enter(MONSTER_STATE_PURSUE);
        Data().speed = 40; // a word no step of the pursuit reads
        int32_t walking = 0;
        int32_t frame = 0;
        for (; frame < 300 && walking < 20 && Data().state == MONSTER_STATE_PURSUE; ++frame) {
            Steps(1);
            walking = Data().flags & MON_WALK_STARTED ? walking + 1 : 0;
        }
        ASSERT_EQ(walking, 20) << "it never walked, in state " << Data().state << " after " << frame << " frames";
        const MonsterAnimEntry* entry = Data().anim.get();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->rootDistance != 0, c.rootMotion);
        const MathVector from = boss->position;
        Steps(10);
        ASSERT_EQ(Data().state, MONSTER_STATE_PURSUE);
        const int32_t moved = from.y - boss->position.y; // toward the player
        if (c.rootMotion) {
            // Ten keys of the walk (20 a key) or of the run (50 a key).
            EXPECT_GE(moved, 10 * MONSTER_OBJECT_WALK_STEP - 20);
            EXPECT_LE(moved, 10 * MONSTER_OBJECT_RUN_STEP + 20);
        } else {
            EXPECT_EQ(boss->position.x, from.x);
            EXPECT_EQ(moved, 0);
        }
    }
}

TEST_F(PlaneBoss, TheGateTestByWhereTheBossStands)
{
    struct Row {
        const char* what;
        int16_t x, y;
        bool setOne;
        int32_t level;
        int32_t expected;
    };
    const Row rows[] = {
        {"in the gate", GATE_X, 0, false, 0, PLANE_GATE_IN},
        {"before it", GATE_X - 250, 0, false, 0, PLANE_GATE_BEFORE},
        {"after it", GATE_X + 250, 100, false, 0, PLANE_GATE_AFTER},
        {"beyond the zone before", GATE_X - 450, 0, false, 0, PLANE_GATE_NONE},
        {"past the gate's far side", GATE_X, GATE_WIDTH + 100, false, 0, PLANE_GATE_NONE},
        {"before the gate's near side", GATE_X, -GATE_WIDTH - 100, false, 0, PLANE_GATE_NONE},
        {"phased", GATE_X, 0, false, 3, PLANE_GATE_NONE},
        {"the second set", -GATE_X, 0, true, 0, PLANE_GATE_IN},
        {"the second set away from it", GATE_X, 0, true, 0, PLANE_GATE_NONE},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        boss->position = {row.x, row.y, 0};
        State().level = row.level;
        Data().flags2 = row.setOne ? Data().flags2 | PLANE_GATE_SET_1 : Data().flags2 & ~PLANE_GATE_SET_1;
        EXPECT_EQ(SkinnerBoss_GateTest(boss), row.expected);
    }
}

TEST_F(PlaneBoss, CoincidingGateMarkersMakeNoGate)
{
    SkinnerTuningRecord tuning;
    std::vector<LevelPlannerMarker> markers = SkinnerBoss_Markers(tuning, GATE_X, GATE_WIDTH, INNER, OUTER);
    for (LevelPlannerMarker& marker : markers)
        if (marker.flags == (0x1000 | tuning.gates[0].b))
            marker.x = GATE_X; // onto GA
    Open(tuning, markers);
    boss->position = {GATE_X, 0, 0};
    EXPECT_EQ(SkinnerBoss_GateTest(boss), PLANE_GATE_NONE);
    Post(MSG_BOSS_ORDER, 3);
    EXPECT_EQ(State().lastGate, PLANE_GATE_NONE);
    EXPECT_TRUE(Data().flags2 & PLANE_GATE_ORDER);
}

TEST_F(PlaneBoss, TheLevelStepsByChanceTowardItsTargetOnly)
{
    struct Row {
        int32_t gates, target;
        int32_t lowUp, highUp, lowDown, highDown; // per mille of 2000 steps
    };
    // Gate count 0: 15291 / 32768 up toward 7, never down; toward 0 the same mirrored. Gate count
    // 1 with noise 3: up below 10922, down above 32767 - 3276.
    const Row rows[] = {
        {0, PLANE_BOSS_LEVELS, 430, 505, 0, 0},
        {0, 0, 0, 0, 430, 505},
        {1, PLANE_BOSS_LEVELS, 300, 370, 75, 125},
    };
    Open();
    Random_Seed(7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gates * 10 + row.target);
        State().gateCount = row.gates;
        int32_t up = 0, down = 0;
        for (int32_t i = 0; i < 2000; ++i) {
            State().level = 3;
            State().action = PLANE_PHASE_IN;
            SkinnerBoss_LevelStep(boss, row.target);
            up += State().level == 4;
            down += State().level == 2;
        }
        EXPECT_GE(up / 2, row.lowUp);
        EXPECT_LE(up / 2, row.highUp);
        EXPECT_GE(down / 2, row.lowDown);
        EXPECT_LE(down / 2, row.highDown);
    }
    // Reaching wholly spectral starts the phase-out time; the weight is the plane's.
    State().level = PLANE_BOSS_LEVELS - 1;
    State().gateCount = 0;
    while (State().level != PLANE_BOSS_LEVELS)
        SkinnerBoss_LevelStep(boss, PLANE_BOSS_LEVELS);
    EXPECT_EQ(State().action, PLANE_FREE);
    EXPECT_EQ(Data().fadeTarget, 4096);
}

TEST_F(PlaneBoss, BlowsCountOnlyWhollyInThePlayersPlaneAndOncePerCooldown)
{
    Open();
    MonsterWorld::SetClocks(10000, 0);
    const auto impact = [&] { return State_MakeImpact(player, boss, 0x1000, 0, 0); };
    State().level = 3;
    Post(MSG_HIT, State_MakeHitRecord(player, 0, 1, 256));
    Post(MSG_IMPACT, impact());
    EXPECT_EQ(QueueCount(Data().queue, MSG_HIT) + QueueCount(Data().queue, MSG_IMPACT), 0) << "half phased";
    State().level = PLANE_BOSS_LEVELS;
    Game_GetTracker()->plane = 1;
    Post(MSG_HIT, State_MakeHitRecord(player, 0, 1, 256));
    Post(MSG_IMPACT, impact());
    Post(MSG_BLADE_IMPACT, impact());
    EXPECT_EQ(QueueCount(Data().queue, MSG_HIT), 1) << "wholly spectral with a spectral player";
    EXPECT_EQ(QueueCount(Data().queue, MSG_IMPACT) + QueueCount(Data().queue, MSG_BLADE_IMPACT), 1);
    MonsterWorld::SetClocks(10000 + 6930, 0);
    Post(MSG_THROWN_IMPACT, impact());
    EXPECT_EQ(QueueCount(Data().queue, MSG_THROWN_IMPACT), 1) << "the cooldown is over";
}

// The blade's blow as the boss's data carries its health: a blow costs 0x3000 in the material
// plane and 0x2000 in the spectral one, so several land before its health is gone; each that
// leaves it health makes it flinch, and the one that empties it asks the stun, which it refuses:
// it goes on closing in, where the gates alone can end it.
TEST_F(PlaneBoss, EachBladeBlowCostsItHealthAndFlinchesItUntilNoneIsLeft)
{
    constexpr int32_t FULL = SKINNER_BOSS_HEALTH * 256;
    struct Case {
        const char* what;
        int32_t plane, health, left, state;
    };
    const Case cases[] = {
        {"a material blow at full health", 0, FULL, FULL - 0x3000, MONSTER_STATE_HIT},
        {"a spectral blow at full health", 1, FULL, FULL - 0x2000, MONSTER_STATE_HIT},
        {"a blow that leaves it nothing", 0, 0x3000, 0, MONSTER_STATE_CHOOSE_ATTACK},
        {"a blow with nothing left", 1, 0, 0, MONSTER_STATE_CHOOSE_ATTACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        MonsterWorld::SetClocks(10000, 10000);
        EXPECT_EQ(Data().maxHealth, FULL);
        Game_GetTracker()->plane = int16_t(c.plane);
        State().level = c.plane ? PLANE_BOSS_LEVELS : 0;
        Enter(MONSTER_STATE_CHOOSE_ATTACK);
        Data().health = int16_t(c.health);
        Post(MSG_BLADE_IMPACT, State_MakeImpact(player, boss, 0x1000, 0, 0));
        Steps(1);
        EXPECT_EQ(Data().health, c.left);
        EXPECT_EQ(Data().state, c.state);
        EXPECT_NE(Data().state, MONSTER_STATE_STUNNED);
    }
}

TEST_F(PlaneBoss, AGateSequenceRaisesTheCountAndWaitsForItsRelease)
{
    Open();
    boss->position = {GATE_X, 0, 0};
    Post(MSG_BOSS_ORDER, 3);
    EXPECT_EQ(State().lastGate, PLANE_GATE_IN);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS) & 0x2, 0x2u);
    Enter(MONSTER_STATE_PURSUE);
    Data().flags |= MON_WALK_STARTED; // walking into the gate
    testing::internal::CaptureStdout();
    Monster_RunProcess(boss);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(State().action, PLANE_GATE_SEQUENCE);
    EXPECT_FALSE(Data().flags & MON_WALK_STARTED) << "the sequence plays over the walk, started anew once free";
    EXPECT_EQ(State().gateCount, 1);
    EXPECT_NE(boss->vertexColours.get(), nullptr) << "the glow";
    EXPECT_FALSE(Data().flags2 & PLANE_GATE_ORDER);
    for (int32_t i = 0; i < 100 && State().action != PLANE_GATE_WAIT_RELEASE; ++i)
        Steps(1);
    ASSERT_EQ(State().action, PLANE_GATE_WAIT_RELEASE);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS) & 0x8, 0x8u);
    // Blows do not count during the sequence.
    Post(MSG_IMPACT, State_MakeImpact(player, boss, 0x1000, 0, 0));
    EXPECT_EQ(QueueCount(Data().queue, MSG_IMPACT), 0);
    Post(MSG_BOSS_ORDER, 4);
    for (int32_t i = 0; i < 100 && State().action != PLANE_FREE; ++i)
        Steps(1);
    EXPECT_EQ(State().action, PLANE_FREE);
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS) & 0x8, 0u);

    // At the needed count, in the arena and wholly material, query 30 reports the final stage.
    State().gateCount = SkinnerTuningRecord{}.gatesNeeded;
    Data().flags2 |= PLANE_IN_ARENA;
    EXPECT_EQ(Instance_Query(boss, QUERY_BOSS_PROGRESS) & 0x1, 0x1u);
    Post(MSG_BOSS_ORDER, 0);
    EXPECT_EQ(Data().state, MONSTER_STATE_FATAL_HIT);
}

// Walls by their face flags: the phased boss walks through a phasing face but is held by a plain
// one (a face without an attribute is plain); wholly material, touching a phasing face starts the
// phasing at that face's plane, and a plain wall only holds it.
TEST_F(PlaneBoss, APhasingFaceLetsThePhasedBossThroughAndStartsThePhaseAtItsPlane)
{
    constexpr int16_t WALL_X = 300, HALF = 500;
    constexpr uint16_t PHASING = 0x1000;
    struct Case {
        const char* what;
        bool phasingFace;
        int32_t level;
        bool held;       // pushed off the wall
        bool touching;   // the phased boss told it touches a gate face
        bool phaseStart; // the phasing begins at the face
    };
    const Case cases[] = {
        {"phased, a plain wall", false, PLANE_BOSS_LEVELS, true, false, false},
        {"phased, a phasing face", true, PLANE_BOSS_LEVELS, false, true, false},
        {"material, a plain wall", false, 0, true, false, false},
        {"material, a phasing face", true, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelDescription unit;
        unit.plannerMarkers = SkinnerBoss_Markers({}, GATE_X, GATE_WIDTH, INNER, OUTER);
        LevelWriter_AddWall(unit, WALL_X, HALF);
        const int32_t phasing =
            LevelWriter_AddFace(unit, {{{WALL_X, -HALF, -HALF}, {WALL_X, -HALF, HALF}, {WALL_X, HALF, HALF}}});
        unit.faces[size_t(phasing)].attribute = 0;
        unit.attributes = {PHASING};
        LevelWriter_AddLeafTree(unit, phasing, 1);
        TearDown();
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(
            std::vector<ObjectDescription>{SkinnerBossObject_Description(), MonsterObject_Description()},
            std::vector<MonsterIntro>{{"skinbos", {}, 0, 0, 0}, {"brute", {}, 0, 600, 0}}, "monsters", unit);
        boss = world->Birth(0);
        player = world->Birth(1);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(SkinnerBoss_State(boss), nullptr);
        Game_GetTracker()->player = player;
        Enter(MONSTER_STATE_WATCH);
        State().level = c.level;
        State().action = PLANE_FREE;
        Level* level = world->UnitLevel();
        const TerrainFace* face = &level->terrain->faces.get()[c.phasingFace ? phasing : 0];
        ASSERT_EQ((Collide_FaceAttributeFlags(level->terrain.get(), face) & PHASING) != 0, c.phasingFace);
        boss->position = {WALL_X - 40, 0, 0};
        boss->oldPosition = boss->position;
        Touch(PAIR_SPHERE_BY_TERRAIN, face, nullptr, level, {-20, 0, 0});
        // Held: pushed out, and a 1024th of the wall's normal further.
        EXPECT_EQ(boss->position.x, WALL_X - 40 - (c.held ? 20 + 4096 / 1024 : 0));
        EXPECT_EQ((Data().flags2 & PLANE_TOUCHING_GATE) != 0, c.touching);
        EXPECT_EQ(State().action == PLANE_PHASE_IN, c.phaseStart);
        if (c.phaseStart) {
            EXPECT_EQ(State().normal.x, -4096);
            EXPECT_EQ(State().point.x, WALL_X) << "the face's first vertex";
            EXPECT_EQ(State().point.y, -HALF);
        }
    }
}

// A gate's contact starts the phasing in every state the boss is free in, not only while an
// action drains its queue: here it stands guard and the generic guard drains.
TEST_F(PlaneBoss, AGateTouchedOnGuardStartsThePhasing)
{
    ObjectDescription gate = StandIn();
    gate.name = "skgate__";
    static HitSphere gateSphere;
    gateSphere = {};
    for (const bool isGate : {true, false}) {
        SCOPED_TRACE(isGate ? "a gate" : "another instance");
        TearDown();
        OpenBoss(SkinnerBossObject_Description(), isGate ? gate : StandIn(),
                 SkinnerBoss_Markers({}, GATE_X, GATE_WIDTH, INNER, OUTER), GATE_X - 200, 0);
        ASSERT_FALSE(HasFatalFailure());
        Enter(MONSTER_STATE_WATCH);
        boss->position = {GATE_X - 150, 0, 0};
        Touch(PAIR_SPHERE_SPHERE, &gateSphere, player, nullptr, {});
        Steps(1);
        EXPECT_EQ(State().action == PLANE_PHASE_IN, isGate);
        if (isGate) {
            EXPECT_GT(State().normal.x, 3500) << "from GA toward GB of the nearer set";
            EXPECT_EQ(State().normal.y, 0);
            EXPECT_EQ(State().point.x, GATE_X);
        }
    }
}

// The arena skinb1's planner markers, as its unit carries them.
std::vector<LevelPlannerMarker> ArenaMarkers()
{
    for (const LevelDescription& unit : RoninSkinnerArea_Units())
        if (unit.name == SKINNER_AREA_UNIT)
            return unit.plannerMarkers;
    return {};
}

// The arena's gates as the boss meets them on its way from its intro to the player and on up the
// floor: each gate's test finds it before the gate where it comes from, in the gate at its wall
// (or round the wall's end, within the gate's width) and after it where it goes on, where a test
// starts nothing (were the zone beyond the one before, each test there held it waiting again).
TEST_F(PlaneBoss, TheArenasGatesFindItBeforeEachGateOnItsWayInAndAfterItBeyond)
{
    struct Row {
        const char* what;
        int16_t x, y;
        bool setOne;
        int32_t expected;
    };
    const Row rows[] = {
        {"coming to gate 0 from its intro", 1000, -1000, false, PLANE_GATE_BEFORE},
        {"in gate 0's wall", 500, -1000, false, PLANE_GATE_IN},
        {"beyond gate 0", 0, -1000, false, PLANE_GATE_AFTER},
        {"coming up the floor to gate 1", 0, -800, true, PLANE_GATE_BEFORE},
        {"round gate 1's wall end", 0, -300, true, PLANE_GATE_IN},
        {"beyond gate 1, round its wall", 0, 300, true, PLANE_GATE_AFTER},
    };
    const std::vector<LevelPlannerMarker> markers = ArenaMarkers();
    ASSERT_FALSE(markers.empty());
    Open(SkinnerArena_Tuning(), markers);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        boss->position = {row.x, row.y, 0};
        Data().flags2 = row.setOne ? Data().flags2 | PLANE_GATE_SET_1 : Data().flags2 & ~PLANE_GATE_SET_1;
        EXPECT_EQ(SkinnerBoss_GateTest(boss), row.expected);
    }
}

// No answer of query 30 shows the arena's event a wait, so its gate watch asks at a pace the wait
// leaves room for: a boss pursuing the player up the floor, answered "before" by each test on its
// way to gate 1, walks on between two tests and is found in the gate (asked every second, it
// stood waiting before the gate for good).
TEST_F(PlaneBoss, AnsweredBeforeByEachOfTheArenasTestsItWalksOnIntoTheGate)
{
    TearDown();
    OpenBoss(SkinnerBossObject_Description(SkinnerArena_Tuning()), StandIn(0x1), ArenaMarkers(), 0, 700);
    ASSERT_FALSE(HasFatalFailure());
    boss->position = {0, -800, 0};
    boss->rotation.z = 2048; // facing up the floor, the player ahead
    Data().flags2 |= PLANE_GATE_SET_1;
    Enter(MONSTER_STATE_PURSUE);
    int32_t waited = 0, free = 0;
    for (int32_t frame = 0; frame < 20 * SKINNER_AREA_GATE_WATCH && State().action != PLANE_GATE_SEQUENCE; ++frame) {
        if (frame % SKINNER_AREA_GATE_WATCH == 0)
            Post(MSG_BOSS_ORDER, 3);
        Steps(1);
        waited += State().action == PLANE_WAIT;
        free += waited > 0 && State().action != PLANE_WAIT;
    }
    EXPECT_GT(waited, 0) << "held before the gate";
    EXPECT_GT(free, 0) << "and on its way again";
    EXPECT_EQ(State().action, PLANE_GATE_SEQUENCE) << "at " << boss->position.x << "," << boss->position.y;
    EXPECT_EQ(State().gateCount, 1);
}

} // namespace
