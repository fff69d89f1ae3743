#include "characters/monsters/modules/skinner.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/movement_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/level_writer.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The burrower's ground, the terrain of the intros' unit: soft floor over y < 0, hard floor over
// y > 0, both at height 0 over x and y -4000..4000, the water far below.
constexpr int16_t EDGE = 4000;

// Covers the strip from y0 to y1 with two triangles that share a diagonal and wind the same way,
// so both face up. The attribute is an index into d.attributes, not the flags themselves.
void AddFloor(LevelDescription& d, int16_t y0, int16_t y1, int32_t attribute)
{
    for (const auto& corners : {std::array<std::array<int16_t, 3>, 3>{{{-EDGE, y0, 0}, {EDGE, y0, 0}, {EDGE, y1, 0}}},
                                std::array<std::array<int16_t, 3>, 3>{{{-EDGE, y0, 0}, {EDGE, y1, 0}, {-EDGE, y1, 0}}}})
        d.faces[size_t(LevelWriter_AddFace(d, corners))].attribute = attribute;
}

LevelDescription Ground()
{
    LevelDescription d;
    // Index 0 is the soft attribute and index 1 a plain one; the two AddFloor calls refer to them
    // by these positions, so the order matters.
    d.attributes = {FACE_ATTRIBUTE_SOFT, 0};
    AddFloor(d, -EDGE, 0, 0);
    AddFloor(d, 0, EDGE, 1);
    d.waterLevel = -1000;
    LevelWriter_AddLeafTree(d, 0);
    return d;
}

// Holds one world at a time. Tests that loop over cases call Open and TearDown themselves for each
// case, so no flag, timer or position leaks from one case into the next.
class MonsterSkinnerStates : public testing::Test {
protected:
    // The burrower at (0, -1000) and its target, a brute standing in for the player, at (x, y).
    void Open(uint8_t behaviourIndex, int16_t x = 0, int16_t y = -3500)
    {
        // Only one stdout capture can be active at a time, so this one has to end before Step
        // below starts its own. The captured lines are kept to explain a failed birth.
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{SkinnerObject_Description(behaviourIndex),
                                                                              MonsterObject_Description()},
                                               std::vector<MonsterIntro>{{"skinner", {}, 0, -1000, 0},
                                                                         {"brute", {}, x, y, 0}},
                                               "monsters", Ground());
        skinner = world->Birth(0);
        target = world->Birth(1);
        const std::string lines = testing::internal::GetCapturedStdout();
        ASSERT_NE(Monster_Data(skinner), nullptr) << lines;
        ASSERT_NE(Monster_Data(target), nullptr) << lines;
        Game_GetTracker()->player = target;
        // One frame has to run before the monster has a floor face; the assertion after it stops
        // the set-up if it found none.
        Step(); // on the ground
        ASSERT_GE(skinner->floorFace, 0);
        data = Monster_Data(skinner);
    }
    void Step(int32_t frames = 1)
    {
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < frames; ++i)
            world->Step(33);
        testing::internal::GetCapturedStdout();
    }
    void Enter(int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(skinner, state);
        testing::internal::GetCapturedStdout();
    }
    // Overwrites the sensed distance without moving anyone, so a case can claim 10240 while the
    // target really stands 2500 away. The target's true position still decides whether there is
    // soft ground beside it.
    void Aim(int16_t distance)
    {
        SenseRecord* record = Sense_Force(skinner, target);
        ASSERT_NE(record, nullptr);
        record->distance = distance;
        data->target = record;
    }
    Level* GroundLevel() { return world->UnitLevel(); }
    void TearDown() override
    {
        // The tracker's pointer leads into the world, so it is cleared before the world goes.
        // After a looping test this runs a second time, finds both already null and changes
        // nothing.
        Game_GetTracker()->player = nullptr;
        world.reset();
    }

    // Owns both instances; the raw pointers below are valid only until TearDown and are set anew
    // by the next Open.
    std::unique_ptr<MonsterWorld> world;
    Instance* skinner = nullptr;
    Instance* target = nullptr;
    MonsterData* data = nullptr;
};

TEST_F(MonsterSkinnerStates, TheOverridesBindTheirStatesAndLeaveTheRestGeneric)
{
    Open(1);
    struct Row {
        int32_t state;
        MonsterStateFn* entry;
        MonsterStateFn* process;
    };
    // Pursue is the mixed row, with the generic entry but its own process, while watch stands for
    // the states left wholly generic.
    for (const Row r : {Row{MONSTER_STATE_WAIT, MonKind_SkinnerEntry20, MonKind_SkinnerProcess20},
                        Row{MONSTER_STATE_PURSUE, MonState_PursueEntry, MonKind_SkinnerProcess1},
                        Row{MONSTER_STATE_SPECIAL_ATTACK, MonKind_SkinnerEntry21, MonKind_SkinnerProcess21},
                        Row{MONSTER_STATE_LURK, MonKind_SkinnerEntry26, MonKind_SkinnerProcess26},
                        Row{MONSTER_STATE_WATCH, MonState_WatchEntry, MonState_WatchProcess}}) {
        const MonsterStateRow* row = MonKind_FindState(skinner, r.state);
        EXPECT_EQ(row->entry, FunctionWordOf(r.entry)) << r.state;
        EXPECT_EQ(row->process, FunctionWordOf(r.process)) << r.state;
    }
}

// The pursuit's choices, one frame each from the bits and the target's distance.
TEST_F(MonsterSkinnerStates, PursueBurrowsTravelsOrComesOutByDistanceAndGround)
{
    struct Case {
        const char* name;
        uint8_t behaviourIndex;
        uint32_t flags2;
        int16_t distance;
        int16_t targetY; // below 0 soft ground
        bool timerPassed;
        int32_t state; // -1: the generic pursuit's choice
        uint32_t flags2After;
        bool moved; // on a journey to the goal
    };
    // The rows sit on both sides of each limit: above ground it burrows from 2049 to 10239, and
    // once burrowed it travels from 205 to 10239 and comes out at 204 or 10240.
    const Case cases[] = {
        {"burrows at 2049", 1, 0, 2049, -3500, true, MONSTER_STATE_PURSUE, SKINNER_BURROWING, false},
        {"walks at 2048", 1, 0, 2048, -3500, true, -1, 0, false},
        {"index 0 walks", 0, 0, 5000, -3500, true, -1, 0, false},
        {"no soft ground by the target", 1, 0, 5000, 3500, true, -1, 0, false},
        {"beyond 10239 walks", 1, 0, 10240, -3500, true, -1, 0, false},
        {"journey at 205", 1, SKINNER_BURROWED, 205, -3500, true, MONSTER_STATE_PURSUE, SKINNER_BURROWED, true},
        {"journey at 10239", 1, SKINNER_BURROWED, 10239, -3500, true, MONSTER_STATE_PURSUE, SKINNER_BURROWED, true},
        {"out at 204", 1, SKINNER_BURROWED, 204, -3500, true, MONSTER_STATE_SPECIAL_ATTACK, SKINNER_BURROWED, false},
        {"out at 10240", 1, SKINNER_BURROWED, 10240, -3500, true, MONSTER_STATE_SPECIAL_ATTACK, SKINNER_BURROWED,
         false},
        {"out beside hard ground", 1, SKINNER_BURROWED, 3000, 3500, true, MONSTER_STATE_SPECIAL_ATTACK,
         SKINNER_BURROWED, false},
        {"still travelling", 1, SKINNER_BURROWED, 3000, -3500, false, MONSTER_STATE_PURSUE, SKINNER_BURROWED, false},
        {"emerging waits", 1, SKINNER_EMERGING, 3000, -3500, true, MONSTER_STATE_PURSUE, SKINNER_EMERGING, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.behaviourIndex, 0, c.targetY);
        Enter(MONSTER_STATE_PURSUE);
        Aim(c.distance);
        data->flags2 |= c.flags2;
        // A timer equal to the clock already counts as passed, so the cases that need it passed
        // add 0.
        data->stateTimer = Monster_Clock(skinner) + (c.timerPassed ? 0 : 1000);
        const MathVector before = skinner->position;
        // Called directly instead of through Step, so no frame runs between the decision and the
        // checks, and the timer can be compared exactly.
        MonKind_SkinnerProcess1(skinner);
        // The generic pursuit may pick its own state, so for -1 the proof that no burrowing began
        // is that the cut plane stayed off.
        if (c.state >= 0)
            EXPECT_EQ(data->state, c.state);
        else
            EXPECT_EQ(skinner->cutPlane.flags, 0);
        EXPECT_EQ(data->flags2 & (SKINNER_BURROWING | SKINNER_EMERGING | SKINNER_BURROWED), c.flags2After);
        // Only for a burrow begun in this very call: the cut plane goes on, while the body spheres
        // and the 0x10 avoidance bit are taken away until it comes out.
        if (c.flags2After & SKINNER_BURROWING && !(c.flags2 & SKINNER_BURROWING)) {
            EXPECT_EQ(skinner->cutPlane.flags, INSTANCE_CUT_ON);
            EXPECT_EQ(skinner->cutPlane.normal.z, 4096); // the floor's plane, height 0
            EXPECT_EQ(skinner->cutPlane.distance, 0);
            EXPECT_FALSE(data->avoidMask & 0x10);
            EXPECT_FALSE(data->flags & MON_BODY_SPHERES);
        }
        if (c.moved) {
            EXPECT_EQ(skinner->position.x, data->goal.x);
            EXPECT_EQ(skinner->position.y, data->goal.y);
            const int32_t d = std::abs(skinner->position.x - target->position.x) +
                              std::abs(skinner->position.y - target->position.y);
            // A spot at most 204 away in a straight line is at most 288 away by this sum of both
            // axes, so 408 is a loose bound.
            EXPECT_LE(d, 2 * 204); // beside the target
            const int32_t manhattan = std::abs(skinner->position.x - before.x) + std::abs(skinner->position.y - before.y);
            // The time follows the sum of both axes, rounded down: 2500 units give 2500 * 1000 /
            // 2560 = 976.
            EXPECT_EQ(int32_t(data->stateTimer - Monster_Clock(skinner)), manhattan * 1000 / 2560);
        } else if (c.state == MONSTER_STATE_PURSUE && c.flags2 & SKINNER_BURROWED) {
            // The position jumps at the start of a journey and the timer then stands for the time
            // under way, so until it passes the monster must not move again.
            EXPECT_EQ(skinner->position.x, before.x);
            EXPECT_EQ(skinner->position.y, before.y);
        }
        TearDown();
    }
}

TEST_F(MonsterSkinnerStates, AJourneyTakesAMillisecondFor256UnitsAndArrivesAtOnce)
{
    Open(1);
    // The travel function takes its destination from the goal, so it is set by hand here; the
    // argument only gives the point to face.
    data->goal = {int16_t(skinner->position.x + 2560), skinner->position.y, 0};
    // Lies beyond the goal on the same line, so the heading is the same from the start and from
    // the arrival point, and the check below may use the new position.
    const MathVector face = {int16_t(skinner->position.x + 5000), skinner->position.y, 0};
    MonKind_SkinnerTravel(skinner, &face);
    EXPECT_EQ(int32_t(data->stateTimer - Monster_Clock(skinner)), 1000);
    EXPECT_EQ(skinner->position.x, data->goal.x);
    EXPECT_EQ(skinner->rotation.z, Math_HeadingTo(&skinner->position, &face) & 0xFFF);
}

TEST_F(MonsterSkinnerStates, ASoftSpotAtOrBelowTheWaterIsRefused)
{
    struct Case {
        int32_t water;
        int16_t y;
        bool found;
    };
    // The floor is at height 0, so water at 0 is the boundary and already refuses the spot. The
    // last row fails for its hard ground, although the water is far below.
    for (const Case c : {Case{-1000, -2000, true}, Case{0, -2000, false}, Case{100, -2000, false},
                         Case{WATER_NONE, -2000, true}, Case{-1000, 2000, false}}) {
        Open(1);
        GroundLevel()->waterLevel = c.water;
        // A failed search must leave the old goal alone, so it is saved for comparison.
        const MathVector goal = data->goal;
        const MathVector point = {0, c.y, 0};
        Random_Seed(7);
        EXPECT_EQ(MonKind_SkinnerSoftPoint(skinner, &point), c.found ? 1 : 0) << c.water << " " << c.y;
        if (c.found) {
            const int32_t dx = data->goal.x - point.x, dy = data->goal.y - point.y;
            // The spot lies in a ring around the point, neither on top of it nor beyond 204;
            // comparing squares avoids a root.
            EXPECT_GE(dx * dx + dy * dy, 127 * 127);
            EXPECT_LE(dx * dx + dy * dy, 204 * 204);
            EXPECT_EQ(data->goal.z, 0);
        } else {
            EXPECT_EQ(data->goal.x, goal.x);
            EXPECT_EQ(data->goal.y, goal.y);
        }
        TearDown();
    }
}

// The wait with a nonzero index: it sinks at once, then lies in wait by its behaviour type.
TEST_F(MonsterSkinnerStates, WaitSinksThenAmbushesWithinReach)
{
    struct Case {
        const char* name;
        bool hardGround;
        uint8_t type;
        int16_t distance; // -1: no target
        int32_t state;    // after the sinking and one more frame
    };
    // With a reach of 400, an ambusher attacks at 300 and keeps waiting at 3000. A waiter goes
    // over to its notice behaviour, pursue, at 3000 as well, so reach does not hold it back.
    const Case cases[] = {
        {"hard ground wanders", true, TYPE_AMBUSHES, 300, MONSTER_STATE_WANDER},
        {"ambush within reach", false, TYPE_AMBUSHES, 300, MONSTER_STATE_SPECIAL_ATTACK},
        {"ambush out of reach", false, TYPE_AMBUSHES, 3000, MONSTER_STATE_WAIT},
        {"ambush without a target", false, TYPE_AMBUSHES, -1, MONSTER_STATE_WAIT},
        {"waiter notices", false, TYPE_WAITS, 3000, MONSTER_STATE_PURSUE},
        // Noticed while sinking, its behaviour is already the notice behaviour (pursue).
        {"waiter noticed as it sank", false, 1, 3000, MONSTER_STATE_PURSUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1);
        // Both are moved onto the hard half, and the frame that follows lets the monster pick up
        // its new floor before the wait is entered.
        if (c.hardGround)
            skinner->position.y = target->position.y = 2000;
        Step();
        data->behaviourType = c.type;
        data->noticeBehaviour = 1; // pursue
        Enter(MONSTER_STATE_WAIT);
        if (c.hardGround) {
            // Comparing the word with itself less the bit holds exactly when the burrowing bit is
            // clear.
            EXPECT_EQ(data->flags2, data->flags2 & ~SKINNER_BURROWING);
        } else {
            EXPECT_TRUE(data->flags2 & SKINNER_BURROWING);
            // Marks the sinking animation as ended, so the next call completes the burrow without
            // playing it through.
            skinner->flags2 |= INSTANCE2_ANIM_ENDED;
            MonKind_SkinnerProcess20(skinner);
            EXPECT_TRUE(data->flags2 & SKINNER_BURROWED);
            EXPECT_FALSE(data->flags2 & SKINNER_BURROWING);
            EXPECT_TRUE(skinner->flags & INSTANCE_MONSTER_HIDDEN);
            EXPECT_EQ(skinner->cutPlane.flags, 0);
        }
        data->attackReach = 400;
        if (c.distance >= 0)
            Aim(c.distance);
        else
            data->target = nullptr;
        // On soft ground this is the second call, made once it is burrowed, and it makes the
        // choice; on hard ground it is the first, and leads straight to wandering.
        MonKind_SkinnerProcess20(skinner);
        EXPECT_EQ(data->state, c.state);
        TearDown();
    }
}

// One whole ambush in frames: sink, travel hidden, come out beside the target with a rumble and
// the cut plane, and end the attack with spheres and avoidance restored.
TEST_F(MonsterSkinnerStates, AnAmbushSinksTravelsAndComesOutRestored)
{
    // The target stands 2800 from the monster's start, which agrees with the distance aimed below
    // and lies within the range that makes it burrow.
    Open(1, 0, -3800);
    const uint16_t avoid = data->avoidMask;
    Enter(MONSTER_STATE_PURSUE);
    bool sank = false, travelled = false, rose = false;
    // Ends once it has come out and left the attack; the cap of 300 frames keeps a stuck monster
    // from looping forever, and the checks below then fail.
    for (int32_t i = 0; i < 300 && !(rose && data->state != MONSTER_STATE_SPECIAL_ATTACK); ++i) {
        Aim(2800);
        Step();
        sank |= (data->flags2 & SKINNER_BURROWED) && (skinner->flags & INSTANCE_MONSTER_HIDDEN);
        // Counts only after it has sunk, so walking up to the target above ground would not pass
        // for a journey.
        travelled |= sank && std::abs(skinner->position.y - target->position.y) <= 204;
        if (data->state == MONSTER_STATE_SPECIAL_ATTACK && !rose) {
            rose = true;
            EXPECT_FALSE(skinner->flags & INSTANCE_MONSTER_HIDDEN);
            // An equality rather than a bit test: the burrowed and burrowing bits must be gone by
            // the first frame of the attack.
            EXPECT_EQ(data->flags2 & 0x7, SKINNER_EMERGING);
            EXPECT_EQ(skinner->cutPlane.flags, INSTANCE_CUT_ON);
        }
    }
    EXPECT_TRUE(sank);
    EXPECT_TRUE(travelled);
    EXPECT_TRUE(rose);
    EXPECT_NE(data->state, MONSTER_STATE_SPECIAL_ATTACK);
    EXPECT_EQ(data->flags2 & 0x7, 0u);
    EXPECT_EQ(skinner->cutPlane.flags, 0);
    EXPECT_TRUE(data->flags & MON_BODY_SPHERES);
    EXPECT_TRUE(data->avoidMask & 0x10);
    // The 0x10 bit is checked by itself above; the other avoidance bits must equal those saved
    // before the ambush.
    EXPECT_EQ(data->avoidMask & ~0x10, avoid & ~0x10);
}

// Unlike the wait, a lurk starts burrowed and hidden on entry, with no sinking first, yet it comes
// out through the same emerging attack.
TEST_F(MonsterSkinnerStates, ALurkerComesOutWithTheEmergingEntry)
{
    Open(1, 0, -1300);
    Enter(MONSTER_STATE_LURK);
    EXPECT_TRUE(data->flags2 & SKINNER_BURROWED);
    EXPECT_TRUE(skinner->flags & INSTANCE_MONSTER_HIDDEN);
    data->attackReach = 400;
    for (int32_t i = 0; i < 30 && data->state == MONSTER_STATE_LURK; ++i) {
        Aim(300);
        // Aim has to run first, since it sets the record this line writes to. The target is then
        // both heard and, at 300 against a reach of 400, close enough.
        data->target->flags |= SENSE_HEARD;
        Step();
    }
    EXPECT_EQ(data->state, MONSTER_STATE_SPECIAL_ATTACK);
    EXPECT_EQ(data->flags2 & 0x7, SKINNER_EMERGING);
    EXPECT_FALSE(skinner->flags & INSTANCE_MONSTER_HIDDEN);
}

} // namespace
