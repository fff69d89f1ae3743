// The combat decisions and the movement helpers on born monsters: the chance tables, the attack
// fitting distance and height, the melee test over range, the jump's guards, the wander point
// without a radius and the walk's turn rate from data.
#include "characters/monsters/behaviour/monster_combat.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "tests/support/level_writer.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class MonsterCombatTest : public testing::Test {
protected:
    void Open(const MonsterAttributesDescription& attributes = {})
    {
        MonsterObjectOptions options;
        options.attributes = attributes;
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{MonsterObject_Description(options)},
                                               std::vector<MonsterIntro>{{"brute"}, {"brute", {}, 300, 0, 0}});
        monster = world->Birth(0);
        other = world->Birth(1);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(monster, nullptr);
        ASSERT_NE(other, nullptr);
        data = Monster_Data(monster);
        // In console memory, where the monster's record pointers can name it.
        record = static_cast<SenseRecord*>(Mem_Alloc(sizeof(SenseRecord), MEM_TYPE_GAME_LOOP));
        *record = SenseRecord{};
        record->instance = other;
    }
    // The monster at the origin and the other 800 ahead (-y) on a floor all round, its matrices
    // built by a frame, and the record of the other as its target's.
    void OpenOnFloor()
    {
        LevelDescription unit;
        LevelWriter_AddFloor(unit, 0, 4000);
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{MonsterObject_Description()},
                                               std::vector<MonsterIntro>{{"brute"}, {"brute", {}, 0, -800, 0}},
                                               "monsters", unit);
        monster = world->Birth(0);
        other = world->Birth(1);
        world->Step(33);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(monster, nullptr);
        ASSERT_NE(other, nullptr);
        data = Monster_Data(monster);
        record = static_cast<SenseRecord*>(Mem_Alloc(sizeof(SenseRecord), MEM_TYPE_GAME_LOOP));
        *record = SenseRecord{};
        record->instance = other;
        record->distance = 800;
        record->local[1] = -800; // ahead, beyond the band where it steps back or forth
        data->target = record;
        data->leader = nullptr;
        data->freeDistance = {1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280};
    }
    void TearDown() override { world.reset(); }

    std::unique_ptr<MonsterWorld> world;
    Instance* monster = nullptr;
    Instance* other = nullptr;
    MonsterData* data = nullptr;
    SenseRecord* record = nullptr;
};

TEST_F(MonsterCombatTest, TheChanceTestWeighsEachOtherStateBit)
{
    Open();
    struct Case {
        const char* what;
        uint16_t otherState;
        std::vector<std::pair<int, int8_t>> table; // bit, percent
        uint8_t chance;
        int32_t passes;
    };
    const Case cases[] = {
        {"+100 passes always", 0x1, {{0, 100}}, 99, 1},
        {"-100 fails always", 0x1, {{0, -100}}, 0, 0},
        {"no bit set fails always", 0, {{0, 100}}, 0, 0},
        {"+50 below", 0x4, {{2, 50}}, 49, 1},
        {"+50 at", 0x4, {{2, 50}}, 50, 0},
        {"+50 and -50: a quarter", 0x801, {{0, 50}, {11, -50}}, 24, 1},
        {"+50 and -50 at a quarter", 0x801, {{0, 50}, {11, -50}}, 25, 0},
        {"a bit whose entry is 0 adds nothing", 0x3, {{0, 60}, {1, 0}}, 59, 1},
    };
    for (const Case& c : cases) {
        int8_t table[CHANCE_BITS] = {};
        for (const auto& [bit, percent] : c.table)
            table[bit] = percent;
        record->otherState = c.otherState;
        data->chance = c.chance;
        EXPECT_EQ(Monster_ChanceTest(monster, record, table), c.passes) << c.what;
    }
}

// The attack whose scaled range lies nearest the distance among those within 100 of the target's
// height; for prey the height does not count and the distance is 0.
TEST_F(MonsterCombatTest, TheAttackFitsTheTargetsDistanceAndHeight)
{
    MonsterAttributesDescription attributes;
    attributes.attacks = {MonsterAttackRow{}, MonsterAttackRow{}, MonsterAttackRow{}};
    attributes.attacks[0].range = 300;
    attributes.attacks[0].height = 256;
    attributes.attacks[1].range = 1000;
    attributes.attacks[1].height = 300; // within 100
    attributes.attacks[2].range = 100;
    attributes.attacks[2].height = 0; // too low
    attributes.combats[0].attacks = {0, 1, 2};
    Open(attributes);
    other->matrices = nullptr; // no matrices: the target's height is 256
    const MonsterAttack* rows = Monster_Attributes(monster)->attacks.get();
    struct Case {
        int16_t distance;
        uint16_t flags;
        const MonsterAttack* wanted;
    };
    const Case cases[] = {
        {400, 0, &rows[0]}, {900, 0, &rows[1]},           {650, 0, &rows[0]}, // a tie keeps the first
        {100, 0, &rows[0]}, {5000, SENSE_PREY, &rows[2]},
    };
    for (const Case& c : cases) {
        record->distance = c.distance;
        record->flags = c.flags;
        data->attackStep = 3;
        EXPECT_EQ(Monster_PickAttack(monster, record), c.wanted) << c.distance;
        EXPECT_EQ(data->attack.get(), c.wanted);
        EXPECT_EQ(data->attackStep, 0);
    }
}

TEST_F(MonsterCombatTest, TheMeleeTestOverRangeFacingAndSight)
{
    Open();
    MonsterAttack* attack = &Monster_Attributes(monster)->attacks.get()[0]; // range 400
    data->flags2 |= 0x20000000;                                             // no free-distance check
    struct Case {
        int16_t distance;
        int16_t x, y;
        uint16_t flags;
        int32_t result;
    };
    const Case cases[] = {
        {551, 0, -100, SENSE_SEEN, MELEE_TOO_FAR}, // 151 beyond the range
        {550, 0, -100, SENSE_SEEN, MELEE_ATTACK},  // 150 beyond still goes on
        {249, 0, -100, SENSE_SEEN, MELEE_TOO_NEAR},       {400, 0, 10, SENSE_SEEN, MELEE_NOT_IN_FRONT}, // behind
        {400, 120, -100, SENSE_SEEN, MELEE_NOT_IN_FRONT}, {400, 0, -100, 0, MELEE_NOT_SEEN},
        {1399, 0, 10, SENSE_PREY, MELEE_ATTACK}, // prey: only within 1000 of the range
        {1400, 0, 10, SENSE_PREY, MELEE_TOO_FAR},
    };
    for (const Case& c : cases) {
        record->distance = c.distance;
        record->local[0] = c.x;
        record->local[1] = c.y;
        record->flags = c.flags;
        record->otherState = 0x5;
        EXPECT_EQ(Monster_MeleeTest(monster, record, attack), c.result) << c.distance << " " << c.x << "," << c.y;
        EXPECT_EQ(record->otherState, c.result == MELEE_ATTACK ? 0 : 0x5);
    }
    EXPECT_EQ(Monster_MeleeTest(monster, record, nullptr), MELEE_REFUSED);
}

// A shortest jump of 0 admits a zero distance and a speed of 0 may come from data: neither
// divides; a jump far and high enough to overflow 32 bits in d squared x g keeps its sign.
TEST_F(MonsterCombatTest, TheJumpTestRefusesAZeroDistanceOrSpeedAndSetsUpAJump)
{
    MonsterAttributesDescription attributes;
    attributes.behaviours[0].shortestJump = 0;
    attributes.behaviours[0].longestJump = 30000;
    attributes.behaviours[0].jumpSpeeds[0] = 200;
    attributes.behaviours[0].jumpError = 30000;
    Open(attributes);
    monster->physics.acceleration.z = -2000;
    const MathVector from{0, 0, 0};
    EXPECT_EQ(Monster_JumpTest(monster, &from, &from, nullptr, 0), 0);

    const MathVector up{1500, 0, 400};
    ASSERT_EQ(Monster_JumpTest(monster, &from, &up, nullptr, 0), 1);
    EXPECT_GT(monster->physics.velocity.x, 0);
    EXPECT_GT(monster->physics.velocity.z, 0); // an upward jump rises

    const MathVector far{20000, 0, 1};
    monster->physics.velocity = {};
    Monster_JumpTest(monster, &from, &far, nullptr, 0);
    EXPECT_GE(monster->physics.velocity.x, 0);

    data->behaviour->jump[3] = 0; // no speed
    EXPECT_EQ(Monster_JumpTest(monster, &from, &up, nullptr, 0), 0);
}

TEST_F(MonsterCombatTest, WithoutAWanderRadiusThePointIsTheCentre)
{
    Open();
    // Segment matrices at the monster, its body 120 above it.
    auto* matrices = static_cast<MathMatrix*>(Mem_Alloc(2 * sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
    const MathVector& at = monster->position;
    for (int32_t i = 0; i < 2; ++i)
        matrices[i] = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {at.x, at.y, at.z + 120 * i}};
    monster->matrices = matrices;
    const MathVector centre{250, -100, 0};
    MathVector lifted{250, -100, 120}; // the body's height above the centre
    testing::internal::CaptureStdout();
    // The point is taken as the ground test takes the centre itself.
    const int32_t ground = Monster_GroundAt(monster, &lifted);
    for (const int32_t radius : {0, -5}) {
        data->goal = {};
        data->flags &= ~MON_HAS_GOAL;
        EXPECT_EQ(Monster_PickRandomPoint(monster, &centre, radius), ground) << radius;
        if (ground) {
            EXPECT_EQ(data->goal.x, 250);
            EXPECT_EQ(data->goal.y, -100);
            EXPECT_EQ(data->goal.z, 0); // lifted by the body, then set down on the scene's floor
            EXPECT_TRUE(data->flags & MON_HAS_GOAL);
        } else {
            EXPECT_EQ(data->goal.x, 0);
        }
    }
    testing::internal::GetCapturedStdout();
}

// Away from the target's facing the side is chosen by where the monster stands, else by the
// free distances the senses give to its two sides.
TEST_F(MonsterCombatTest, TheSideStepLeavesTheTargetsFacing)
{
    Open();
    monster->rotation.z = 0;
    data->target = record;
    const int32_t toMonster = Math_HeadingTo(&other->position, &monster->position);
    testing::internal::CaptureStdout();
    // Its left (facing + 1024) is octant 2, its right (facing - 1024) octant 6; octants 1, 3, 5
    // and 7 beside them are open, so that a side read from a neighbouring octant shows.
    data->freeDistance = {1280, 1280, 1000, 1280, 1280, 1280, 500, 1280};
    struct Case {
        int32_t facingOffset;
        int32_t choice;
    };
    const Case cases[] = {{100, -1}, {65, -1}, {-100, 1}, {-65, 1}, {64, -1}, {0, -1}, {-64, -1}};
    for (const Case& c : cases) {
        other->rotation.z = int16_t((toMonster + c.facingOffset) & 0xFFF);
        EXPECT_EQ(Monster_SideChoice(monster, record), c.choice) << c.facingOffset;
        const int32_t step = Monster_SideStep(monster);
        if (c.choice != 0)
            EXPECT_EQ(step, c.choice > 0 ? SIDE_STEP_RIGHT : SIDE_STEP_LEFT) << c.facingOffset;
        else
            EXPECT_TRUE(step == SIDE_STEP_LEFT || step == SIDE_STEP_RIGHT);
    }
    // Facing the target's way: the side with less room goes.
    other->rotation.z = int16_t(toMonster & 0xFFF);
    struct Room {
        int16_t left, right;
        int32_t choice;
    };
    for (const Room r : {Room{1000, 500, -1}, Room{500, 1000, 1}, Room{700, 700, 0}}) {
        data->freeDistance = {1280, 1280, r.left, 1280, 1280, 1280, r.right, 1280};
        EXPECT_EQ(Monster_SideChoice(monster, record), r.choice) << r.left << " " << r.right;
    }
    testing::internal::GetCapturedStdout();
    data->target = nullptr;
}

// A leader near by sends the monster aside, the melee test's too near and too far back and
// forth; the side moves are remembered. On a floor open all round each move is taken as wanted.
TEST_F(MonsterCombatTest, TheMoveFollowsTheLeaderAndTheMeleeAnswer)
{
    OpenOnFloor();
    ASSERT_FALSE(HasFatalFailure());
    SenseRecord* leader = static_cast<SenseRecord*>(Mem_Alloc(sizeof(SenseRecord), MEM_TYPE_GAME_LOOP));
    *leader = SenseRecord{};
    leader->instance = other;
    leader->distance = 600;
    testing::internal::CaptureStdout();
    struct Case {
        const char* what;
        int16_t facing;
        bool leader;
        int16_t leaderX;
        int32_t code;
        int32_t move;
    };
    const Case cases[] = {
        {"a leader 600 off with local x 0", 0, true, 0, MELEE_REFUSED, MOVE_LEFT},
        {"a leader 600 off with local x 5", 0, true, 5, MELEE_REFUSED, MOVE_RIGHT},
        {"the leader before the melee answer", 2000, true, 5, MELEE_TOO_NEAR, MOVE_RIGHT},
        {"too near", 0, false, 0, MELEE_TOO_NEAR, MOVE_BACK},
        {"too far", 0, false, 0, MELEE_TOO_FAR, MOVE_FORWARD},
        {"too near, facing elsewhere", 3000, false, 0, MELEE_TOO_NEAR, MOVE_BACK},
        {"too far, facing elsewhere", 700, false, 0, MELEE_TOO_FAR, MOVE_FORWARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        monster->rotation.z = c.facing;
        leader->local[0] = c.leaderX;
        data->leader = c.leader ? leader : nullptr;
        data->lastDodge = 0;
        EXPECT_EQ(Monster_ChooseMove(monster, c.code), c.move);
        EXPECT_EQ(data->lastDodge, c.move == MOVE_LEFT || c.move == MOVE_RIGHT ? c.move : 0);
    }
    testing::internal::GetCapturedStdout();
    data->leader = nullptr;
    data->target = nullptr;
}

// Refused with the target facing it from one side, the monster steps aside to its own left or
// right on a floor that is open all round, whatever its own facing: right for a target turned
// past it one way, left the other way (a facing below 1024 once gave no step for the right).
TEST_F(MonsterCombatTest, TheSideChoiceStepsAsideAtEveryFacing)
{
    OpenOnFloor();
    ASSERT_FALSE(HasFatalFailure());
    const int32_t toMonster = Math_HeadingTo(&other->position, &monster->position);
    struct Case {
        int16_t facing;
        int32_t turned; // the target's facing past the heading to the monster
        int32_t move;
    };
    const Case cases[] = {
        {0, -100, MOVE_RIGHT},    {200, -100, MOVE_RIGHT},  {900, -100, MOVE_RIGHT},  {1023, -100, MOVE_RIGHT},
        {1024, -100, MOVE_RIGHT}, {1100, -100, MOVE_RIGHT}, {2000, -100, MOVE_RIGHT}, {3000, -100, MOVE_RIGHT},
        {4095, -100, MOVE_RIGHT}, {0, 100, MOVE_LEFT},      {900, 100, MOVE_LEFT},    {3000, 100, MOVE_LEFT},
        {3500, 100, MOVE_LEFT},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        monster->rotation.z = c.facing;
        other->rotation.z = int16_t((toMonster + c.turned) & 0xFFF);
        data->freeDistance = {1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280};
        EXPECT_EQ(Monster_ChooseMove(monster, MELEE_REFUSED), c.move) << c.facing << " " << c.turned;
        EXPECT_EQ(data->lastDodge, c.move) << c.facing;
    }
    testing::internal::GetCapturedStdout();
    data->target = nullptr;
}

// Too near for its attack (150 off, where the attack's range of 400 wants 250 to 550), the monster
// steps back on a floor: the step carries it away from its target until the attack fits, and it
// attacks.
TEST_F(MonsterCombatTest, TooNearItStepsBackUntilItsAttackFits)
{
    LevelDescription unit;
    LevelWriter_AddFloor(unit, 0, 4000);
    testing::internal::CaptureStdout();
    world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{MonsterObject_Description()},
                                           std::vector<MonsterIntro>{{"brute"}, {"brute", {}, 0, -150, 0}}, "monsters",
                                           unit);
    monster = world->Birth(0);
    other = world->Birth(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(Monster_Data(monster), nullptr);
    ASSERT_NE(other, nullptr);
    data = Monster_Data(monster);
    SenseRecord* target = Sense_Force(monster, other);
    ASSERT_NE(target, nullptr);
    target->flags &= uint16_t(~SENSE_NEW); // noticed already: it goes straight to the fight
    ASSERT_EQ(data->target, target);
    testing::internal::CaptureStdout();
    Monster_SwitchStateNow(monster, MONSTER_STATE_CHOOSE_ATTACK);
    const MathVector start = monster->position;
    bool steppedBack = false;
    for (int32_t frame = 0; frame < 150 && data->state != MONSTER_STATE_ATTACK; ++frame) {
        world->Step(33);
        steppedBack = steppedBack || Monster_SlotIsCurrent(monster, MOVE_BACK);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(steppedBack);
    EXPECT_EQ(data->state, MONSTER_STATE_ATTACK);
    EXPECT_GT(monster->position.y - start.y, 80) << "it moved away from the target";
    EXPECT_GE(Math_Distance(&monster->position, &other->position), 250);
}

// A monster keeping a marker reaches a target near that marker; a target away from it is still
// reached by the monster's own reach.
TEST_F(MonsterCombatTest, NearItsMarkerOrWithinItsOwnReach)
{
    LevelDescription unit;
    unit.plannerMarkers = {{3000, 0, 0, 7}};
    testing::internal::CaptureStdout();
    world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{MonsterObject_Description()},
                                           std::vector<MonsterIntro>{{"brute"}, {"brute", {}, 300, 0, 0}}, "monsters",
                                           unit);
    monster = world->Birth(0);
    other = world->Birth(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(Monster_Data(monster), nullptr);
    ASSERT_NE(other, nullptr);
    data = Monster_Data(monster);
    record = static_cast<SenseRecord*>(Mem_Alloc(sizeof(SenseRecord), MEM_TYPE_GAME_LOOP));
    *record = SenseRecord{};
    record->instance = other;
    record->flags = SENSE_SEEN;
    data->target = record;
    data->markerId = 7;
    data->attackReach = 400;
    struct Case {
        int16_t otherX;   // the target's spot
        int16_t distance; // as the monster's senses hold it
        int32_t inReach;
    };
    const Case cases[] = {
        {3100, 3100, 1}, // beside the marker, far from the monster
        {300, 300, 1},   // far from the marker, within the monster's reach
        {1500, 1500, 0}, // far from both
    };
    for (const Case& c : cases) {
        other->position.x = c.otherX;
        record->distance = c.distance;
        EXPECT_EQ(Monster_InReach(monster), c.inReach) << c.otherX;
    }
}

TEST_F(MonsterCombatTest, TheTargetIsInReachWithinTheAttackReach)
{
    Open();
    data->markerId = 0;
    data->visionYaw = 2048;
    data->visionPitch = 1024;
    data->attackReach = 400;
    data->target = record;
    record->flags = SENSE_SEEN;
    record->distance = 399;
    EXPECT_EQ(Monster_InReach(monster), 1);
    record->distance = 400;
    EXPECT_EQ(Monster_InReach(monster), 0);
    record->distance = 100;
    data->state = MONSTER_STATE_LURK; // lurking hears, it does not look
    EXPECT_EQ(Monster_InReach(monster), 0);
    record->flags |= SENSE_HEARD;
    EXPECT_EQ(Monster_InReach(monster), 1);
    data->target = nullptr;
    EXPECT_EQ(Monster_InReach(monster), 0);
}

TEST_F(MonsterCombatTest, KeepingDistanceByTypeFollowingAndHealth)
{
    Open();
    data->target = record;
    struct Case {
        const char* what;
        uint8_t type;
        uint32_t flags;
        int16_t health;
        int16_t distance;
        uint16_t targetFlags;
        int32_t keeps;
    };
    const Case cases[] = {
        {"type 9 near its target", 9, 0, 20000, 1000, 0, 1},
        {"type 9 beyond the pursuit range", 9, 0, 20000, 8000, 0, 0},
        {"type 9 after prey", 9, 0, 20000, 1000, SENSE_PREY, 0},
        {"a weak follower without a leader", 0, 0x2000000, 8191, 1000, 0, 1},
        {"a strong follower", 0, 0x2000000, 8192, 1000, 0, 0},
        {"fragile without health", 0, 0x2000, 0, 1000, 0, 1},
        {"fragile with health", 0, 0x2000, 10, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        data->behaviourType = c.type;
        data->flags = c.flags;
        data->health = c.health;
        record->distance = c.distance;
        record->flags = c.targetFlags;
        testing::internal::CaptureStdout();
        // Only within its territory does a monster keep its distance.
        EXPECT_EQ(Monster_KeepDistance(monster), c.keeps && Monster_InTerritory(monster)) << c.what;
        testing::internal::GetCapturedStdout();
    }
    data->target = nullptr;
}

TEST(MonsterWalk, TheTurnRateDoublesInsideTheTurningCircleAndAZeroRateDividesNothing)
{
    struct Case {
        int32_t rate, distance, framesDistance, wanted;
    };
    const Case cases[] = {
        {128, 100, 40, 256}, // 300 < 40 x 4096 / 128 = 1280
        {128, 500, 40, 128}, // 1500 is not
        {0, 100, 40, 0},     // no turn rate in the data
        {-8, 100, 40, -8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Monster_WalkTurnRate(c.rate, c.distance, c.framesDistance), c.wanted) << c.rate;
}

} // namespace
