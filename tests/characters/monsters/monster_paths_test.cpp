// The path planner and path following on a floor with a wall between two markers: the pair tests
// link round the wall and never through it, A* takes the shortest way, searches of two monsters
// keep to their own nodes, nodes go with their unit and move with the world, a full pool, the
// jump toward water, and a monster walking round the wall to the player.
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/planning.h"

#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t UNIT = 1;
constexpr int32_t PLAYER_UNIT = 7;
constexpr MathVector WEST{-2000, 0, 10}; // marker 1, on the floor
constexpr MathVector EAST{2000, 0, 10};  // marker 2

// A floor of 8000 square and a wall across x = 0 for |y| <= 1000, solid from both sides.
LevelDescription WalledFloor()
{
    LevelDescription level;
    level.name = "walled1";
    level.unitId = UNIT;
    LevelWriter_AddFloor(level, 0, 4000);
    const int32_t first = int32_t(level.faces.size());
    const int16_t l = -1000, h = 1000, low = -600, high = 1200;
    LevelWriter_AddFace(level, {{{0, l, low}, {0, l, high}, {0, h, high}}});
    LevelWriter_AddFace(level, {{{0, l, low}, {0, h, high}, {0, h, low}}});
    LevelWriter_AddFace(level, {{{0, l, low}, {0, h, high}, {0, l, high}}});
    LevelWriter_AddFace(level, {{{0, l, low}, {0, h, low}, {0, h, high}}});
    LevelWriter_AddLeafTree(level, first, int16_t(level.trees.size()));
    // Markers a little above the floor, snapped onto it at load: 3 past the wall's end, 4 the
    // longer way round.
    level.plannerMarkers = {
        {-2000, 0, 60, 1}, {2000, 0, 60, 2}, {0, 1600, 60, 3}, {0, -3000, 60, 4}, {500, 500, 60, 0x1005}};
    return level;
}

bool CrossesWall(const MathVector& a, const MathVector& b)
{
    if ((a.x < 0) == (b.x < 0) || a.x == b.x)
        return false;
    const int32_t y = a.y + (b.y - a.y) * (0 - a.x) / (b.x - a.x);
    return std::abs(y) <= 1000;
}

class Planner : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Stream_ClearUnits();
        GameTracker* tracker = Game_GetTracker();
        tracker->gameFlags = 0;
        tracker->plannerBlock = Mem_Alloc(PLAN_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
        tracker->pathBlock = Mem_Alloc(PATH_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
        Plan_Init(tracker->plannerBlock);
        Path_ClearSlots();
        Random_Seed(5);
        row = InstanceWorld_PlaceUnit(WalledFloor(), 0);
        Plan_SnapMarkers(row->level);
        player = std::make_unique<Instance>();
        player->position = {-2500, 500, 0};
        player->currentUnit = PLAYER_UNIT;
    }

    // The planner lets go of the blocks, which the next test's pool reuses.
    void TearDown() override
    {
        Stream_ClearUnits();
        Plan_Init(nullptr);
        Game_GetTracker()->plannerBlock = nullptr;
        Game_GetTracker()->pathBlock = nullptr;
    }

    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Plan_Process(Game_GetTracker(), player.get());
    }

    // Every pair tested (bounded).
    void FillGraph()
    {
        for (int32_t i = 0; i < 3000; ++i) {
            Frames(1);
            bool done = Plan_NodeCount() > 0;
            for (int32_t n = 0; n < Plan_NodeCount(); ++n)
                done = done && Plan_Pool()->nodes[n].tested ==
                                   (Plan_NodeCount() == 32 ? PLAN_ALL_NODES : (1u << Plan_NodeCount()) - 1);
            if (done)
                return;
        }
        FAIL() << "the graph never filled";
    }

    int32_t Marker(int16_t id) const
    {
        for (int32_t n = 0; n < Plan_NodeCount(); ++n)
            if ((Plan_Pool()->nodes[n].kind & PLAN_TYPE_MASK) == PLAN_MARKER && Plan_Pool()->nodes[n].value == id)
                return n;
        return -1;
    }

    bool Linked(int32_t a, int32_t b) const { return (Plan_Pool()->nodes[a].connected >> b) & 1; }

    StreamUnit* row = nullptr;
    std::unique_ptr<Instance> player;
};

TEST_F(Planner, MarkersSnapAndPairTestsLinkRoundTheWallButNotThroughIt)
{
    EXPECT_NEAR(row->level->markers.get()[0].z, 10, 1); // 60 above the floor, down onto it and lifted 10
    EXPECT_EQ(row->level->markers.get()[4].z, 60);      // boss markers stay
    FillGraph();
    const int32_t west = Marker(1), east = Marker(2), north = Marker(3), south = Marker(4);
    ASSERT_GE(west, 0);
    ASSERT_GE(east, 0);
    ASSERT_GE(north, 0);
    ASSERT_GE(south, 0);
    EXPECT_LT(Marker(5), 0); // a skipped marker is never a node
    EXPECT_FALSE(Linked(west, east));
    EXPECT_FALSE(Linked(east, west));
    for (const auto& [a, b] : {std::pair{west, north}, {north, east}, {east, north}, {west, south}, {south, east}})
        EXPECT_TRUE(Linked(a, b)) << a << " to " << b;
    EXPECT_NEAR(Plan_Pool()->cost[west][north], 2561, 4);
    // No link of the graph runs through the wall.
    for (int32_t a = 0; a < Plan_NodeCount(); ++a)
        for (int32_t b = 0; b < Plan_NodeCount(); ++b)
            if (a != b && Linked(a, b)) {
                EXPECT_FALSE(CrossesWall(Plan_Pool()->nodes[a].position, Plan_Pool()->nodes[b].position))
                    << a << " to " << b;
            }
}

// The shortest route round the wall, and two monsters' searches each to their own goal; freeing
// one slot leaves the other's nodes.
TEST_F(Planner, SearchesTakeTheShortestWayEachToItsOwnGoal)
{
    const int32_t first = Path_TakeSlot(), second = Path_TakeSlot();
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    const MathVector secondGoal{0, -2000, 10};
    ASSERT_TRUE(Plan_AddNode(&EAST, PLAN_GOAL, first));
    ASSERT_TRUE(Plan_AddNode(&WEST, PLAN_START, first));
    ASSERT_TRUE(Plan_AddNode(&secondGoal, PLAN_GOAL, second));
    ASSERT_TRUE(Plan_AddNode(&WEST, PLAN_START, second));
    FillGraph();
    PathSlot* slots = Path_Slots();
    ASSERT_TRUE(Plan_Search(&WEST, &slots[first], first, PATH_FILTER_FLOOR));
    ASSERT_TRUE(Plan_Search(&WEST, &slots[second], second, PATH_FILTER_FLOOR));

    const PathSlot& east = slots[first];
    ASSERT_GE(east.count, 3);
    EXPECT_EQ(east.waypoints[0].x, WEST.x);
    EXPECT_EQ(east.waypoints[east.count - 1].x, EAST.x);
    int32_t length = 0;
    for (int32_t i = 0; i + 1 < east.count; ++i) {
        EXPECT_FALSE(CrossesWall(east.waypoints[i], east.waypoints[i + 1])) << i;
        length += Math_Distance(&east.waypoints[i], &east.waypoints[i + 1]);
        EXPECT_EQ(east.flags[i], east.flags[i] & 0x7) << "floor nodes only";
    }
    EXPECT_LE(length, 2 * 2561 + 8); // no longer than by the wall's north end
    EXPECT_LT(length, 2 * 3606);     // shorter than by the south marker

    const PathSlot& other = slots[second];
    EXPECT_EQ(other.waypoints[other.count - 1].y, secondGoal.y);

    Path_FreeSlot(second);
    int32_t starts = 0, goals = 0;
    for (int32_t n = 0; n < Plan_NodeCount(); ++n) {
        const PlanNode& node = Plan_Pool()->nodes[n];
        starts += (node.kind & PLAN_TYPE_MASK) == PLAN_START;
        goals += (node.kind & PLAN_TYPE_MASK) == PLAN_GOAL;
        if ((node.kind & PLAN_TYPE_MASK) == PLAN_START || (node.kind & PLAN_TYPE_MASK) == PLAN_GOAL) {
            EXPECT_EQ(node.value, first);
        }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(goals, 1);
    EXPECT_TRUE(Plan_Search(&WEST, &slots[first], first, PATH_FILTER_FLOOR));
}

// A route kept to units goes only through nodes of those units: the way round the wall runs over
// the floor unit's markers, so a monster kept to another unit finds none, one kept to the floor's
// (or to no unit) finds it.
TEST_F(Planner, ARouteKeptToUnitsUsesOnlyTheirNodes)
{
    struct Case {
        const char* what;
        std::array<int16_t, 3> units;
        bool found;
    };
    const Case cases[] = {
        {"no unit list", {0, 0, 0}, true},
        {"the floor's unit", {int16_t(UNIT), 0, 0}, true},
        {"another unit, then the floor's", {int16_t(UNIT + 1), int16_t(UNIT), 0}, true},
        {"another unit only", {int16_t(UNIT + 1), 0, 0}, false},
    };
    const int32_t slot = Path_TakeSlot();
    ASSERT_TRUE(Plan_AddNode(&EAST, PLAN_GOAL, slot));
    ASSERT_TRUE(Plan_AddNode(&WEST, PLAN_START, slot));
    FillGraph();
    PathSlot* slots = Path_Slots();
    for (const Case& c : cases) {
        EXPECT_EQ(bool(Plan_Search(&WEST, &slots[slot], slot, PATH_FILTER_FLOOR, c.units)), c.found) << c.what;
        if (c.found) {
            for (int32_t i = 0; i + 1 < slots[slot].count; ++i)
                EXPECT_FALSE(CrossesWall(slots[slot].waypoints[i], slots[slot].waypoints[i + 1])) << c.what;
        }
    }
}

// A goal in the unit's water stays where it is as a water node; all water is water over every
// point, no water none, as a real surface above or below the point is.
TEST_F(Planner, TheWaterSentinelsPlaceAGoalInWaterOrOnTheFloor)
{
    struct Case {
        int32_t water;
        bool inWater;
    };
    const MathVector point{-2000, 500, 300};
    for (const Case c : {Case{WATER_ALL, true}, Case{2000, true}, Case{WATER_NONE, false}, Case{0, false}}) {
        SCOPED_TRACE(c.water);
        Plan_Init(Game_GetTracker()->plannerBlock);
        row->level->waterLevel = c.water;
        ASSERT_TRUE(Plan_AddNode(&point, PLAN_GOAL, 0));
        const PlanNode* goal = nullptr;
        for (int32_t n = 0; n < Plan_NodeCount(); ++n)
            if ((Plan_Pool()->nodes[n].kind & PLAN_TYPE_MASK) == PLAN_GOAL)
                goal = &Plan_Pool()->nodes[n];
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->kind & PLAN_CLASS_BITS, c.inWater ? PLAN_WATER << PLAN_CLASS_SHIFT : PLAN_FLOOR);
        EXPECT_EQ(goal->owner, UNIT);
        if (c.inWater)
            EXPECT_EQ(goal->position.z, point.z);
        else
            EXPECT_LT(goal->position.z, point.z) << "probed down onto the floor";
    }
}

// Water is told by the unit's bounds, not by a floor under the point: deep water far above the
// floor (the unit's terrain sphere, radius about 5660 round the floor's middle, holds it) is
// water, and a point over the floor's corner but outside the sphere is in no unit's water.
TEST_F(Planner, WaterIsWhereTheUnitsBoundingSphereHoldsThePointBelowItsSurface)
{
    struct Case {
        MathVector point;
        int32_t water;
        int32_t unit;
    };
    for (const Case c :
         {Case{{-2000, 500, 300}, 2000, UNIT}, Case{{-2000, 500, 300}, 0, -1}, Case{{-2000, 500, 5000}, 6000, UNIT},
          Case{{3900, 3900, 3000}, 6000, -1}, Case{{0, 0, 5000}, WATER_NONE, -1}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z << " water " << c.water);
        row->level->waterLevel = c.water;
        EXPECT_EQ(Plan_WaterUnit(&c.point), c.unit);
    }
    // A goal in the deep water is a water node where it was asked.
    row->level->waterLevel = 6000;
    const MathVector deep{-2000, 500, 5000};
    ASSERT_TRUE(Plan_AddNode(&deep, PLAN_GOAL, 0));
    const PlanNode& goal = Plan_Pool()->nodes[Plan_NodeCount() - 1];
    EXPECT_EQ(goal.kind & PLAN_CLASS_BITS, PLAN_WATER << PLAN_CLASS_SHIFT);
    EXPECT_EQ(goal.position.z, deep.z);
}

TEST_F(Planner, AGoalWithoutLinksGivesNoPathAtOnce)
{
    const MathVector away{3500, 3500, 10};
    PathSlot* slots = Path_Slots();
    Frames(1);
    ASSERT_TRUE(Plan_AddNode(&away, PLAN_GOAL, 0));
    ASSERT_TRUE(Plan_AddNode(&WEST, PLAN_START, 0));
    EXPECT_FALSE(Plan_Search(&WEST, &slots[0], 0, PATH_FILTER_FLOOR));
}

// A unit's nodes go with it and the kept pair is dropped; the player's node gone with its unit,
// the graph starts again; a world shift moves every node and the remembered player position.
TEST_F(Planner, NodesGoWithTheirUnitAndMoveWithTheWorld)
{
    Frames(1); // the player's node and the markers
    ASSERT_EQ(Plan_NodeCount(), 5);
    for (int32_t i = 0; i < 20 && Plan_State()->phase != 3; ++i)
        Frames(1);
    ASSERT_EQ(Plan_State()->phase, 3);
    Plan_RemoveUnitNodes(UNIT);
    EXPECT_EQ(Plan_State()->phase, 1);
    EXPECT_EQ(Plan_State()->pair[0], -1);
    ASSERT_EQ(Plan_NodeCount(), 1); // the player's node, owned by the player's unit
    for (int32_t n = 0; n < Plan_NodeCount(); ++n) {
        const PlanNode& node = Plan_Pool()->nodes[n];
        EXPECT_NE(node.owner, UNIT);
        EXPECT_EQ(node.tested >> Plan_NodeCount(), 0u) << "no bit beyond the count";
        EXPECT_EQ(node.connected >> Plan_NodeCount(), 0u);
    }

    const MathVector by{100, -200, 30};
    const PlanNode before = Plan_Pool()->nodes[0];
    const MathVector playerAt = Plan_State()->playerAt;
    Plan_ShiftNodes(&by);
    EXPECT_EQ(Plan_Pool()->nodes[0].position.x, before.position.x + 100);
    EXPECT_EQ(Plan_Pool()->nodes[0].position.y, before.position.y - 200);
    EXPECT_EQ(Plan_Pool()->nodes[0].position.z, before.position.z + 30);
    EXPECT_EQ(Plan_State()->playerAt.x, playerAt.x + 100);

    Plan_RemoveUnitNodes(PLAYER_UNIT);
    Plan_RemoveNodesOfKind(PLAN_EXPLORE);
    ASSERT_EQ(Plan_NodeCount(), 0);
    player->position.x = short(player->position.x + 1000);
    Plan_State()->phase = 1;
    Frames(2); // no player node to move: back to the start, which makes one
    ASSERT_GE(Plan_NodeCount(), 1);
    EXPECT_EQ(Plan_Pool()->nodes[0].kind, PLAN_PLAYER);
    EXPECT_EQ(Plan_Pool()->nodes[0].position.x, player->position.x);
}

// With 32 nodes no start or goal is added; the path step counts its tries and gives up.
TEST_F(Planner, AFullPoolMakesThePathStepGiveUp)
{
    Frames(1);
    const MathVector spot{-3000, -3000, 10};
    while (Plan_NodeCount() < PLAN_MAX_NODES)
        ASSERT_TRUE(Plan_AddNode(&spot, PLAN_EXPLORE, 0));
    EXPECT_FALSE(Plan_AddNode(&EAST, PLAN_GOAL, 0));
    for (int32_t n = 0; n < PLAN_MAX_NODES; ++n)
        EXPECT_EQ(std::popcount(Plan_Pool()->nodes[n].tested), 1);
    Instance monster{};
    monster.position = WEST;
    const int32_t slot = Path_TakeSlot();
    MathVector out;
    int32_t result = PATH_RESULT_WAITING;
    int32_t steps = 0;
    while (result == PATH_RESULT_WAITING && steps < 1000) {
        result = Path_Step(&monster, &out, slot, &EAST, PATH_FILTER_FLOOR);
        ++steps;
    }
    EXPECT_EQ(result, PATH_RESULT_FAILED);
    EXPECT_EQ(steps, PATH_MAX_WAITS + 1);
}

// The floor-to-water jump's apex lies 640 above the floor node, between the two; a water node
// above the floor gives no jump.
TEST_F(Planner, TheJumpTowardWaterRisesAboveTheFloorNode)
{
    PlanPool* pool = Plan_Pool();
    Plan_RemoveNodesOfKind(PLAN_MARKER);
    Plan_State()->count = 2;
    pool->nodes[0] = PlanNode{{-1500, 2000, 300}, 0, 1, 0, 0, 0, PLAN_MARKER, 1, UNIT};
    pool->nodes[1] = PlanNode{{-500, 2000, -200}, 0, 2, 0, 0, 0, PLAN_WATER << PLAN_CLASS_SHIFT | PLAN_MARKER, 2, UNIT};
    MathVector apex{};
    EXPECT_TRUE(Plan_JumpTest(0, 1, &apex, 0));
    EXPECT_EQ(apex.z, 300 + 640);
    EXPECT_GT(apex.x, -1500);
    EXPECT_LT(apex.x, -500);
    EXPECT_EQ(apex.y, 2000);
    Plan_TestPair(1, 0); // the floor node goes first whichever is picked
    EXPECT_TRUE(Linked(0, 1));
    EXPECT_EQ(Plan_State()->pair[0], 0);

    pool->nodes[1].position.z = 1000; // 700 above the floor node
    EXPECT_FALSE(Plan_JumpTest(0, 1, &apex, 0));
}

// A monster walks its waypoints round the wall to the player, then asks again when the player
// leaves the goal it walks straight at.
TEST_F(Planner, AMonsterFollowsItsWaypointsRoundTheWallAndGivesUpWhenThePlayerLeaves)
{
    player->position = EAST;
    FillGraph();
    Instance monster{};
    monster.position = WEST;
    const int32_t slot = Path_TakeSlot();
    MathVector out;
    int32_t result = PATH_RESULT_WAITING;
    bool followed = false;
    for (int32_t step = 0; step < 2000; ++step) {
        Frames(1);
        result = Path_Step(&monster, &out, slot, &player->position, PATH_FILTER_FLOOR);
        ASSERT_NE(result, PATH_RESULT_FAILED) << step;
        followed = followed || result == PATH_RESULT_FOLLOWING;
        if (result == PATH_RESULT_WAITING)
            continue;
        const MathVector from = monster.position;
        const int32_t d = Math_ApproxDistance3D(out.x - from.x, out.y - from.y, out.z - from.z);
        const int32_t pace = std::min(d, 60);
        if (d > 0)
            monster.position = {int16_t(from.x + (out.x - from.x) * pace / d),
                                int16_t(from.y + (out.y - from.y) * pace / d), from.z};
        ASSERT_FALSE(CrossesWall(from, monster.position)) << step;
        if (result == PATH_RESULT_STRAIGHT &&
            Math_ApproxDistance2D(out.x - monster.position.x, out.y - monster.position.y) < 60)
            break;
    }
    EXPECT_TRUE(followed);
    ASSERT_EQ(result, PATH_RESULT_STRAIGHT);
    EXPECT_GT(monster.position.x, 1800);

    const MathVector gone{-3500, 3500, 0};
    EXPECT_EQ(Path_Step(&monster, &out, slot, &gone, PATH_FILTER_FLOOR), PATH_RESULT_WAITING);
    EXPECT_EQ(Path_Slots()[slot].state, PATH_ASK);
}

// A direct start-goal link is a route of two waypoints: the walk goes straight at the goal.
TEST_F(Planner, ARouteOfTwoWaypointsWalksStraightAtTheGoal)
{
    const MathVector near{1000, -1500, 10};
    const MathVector goal{2500, -500, 10};
    const int32_t slot = Path_TakeSlot();
    ASSERT_TRUE(Plan_AddNode(&goal, PLAN_GOAL, slot));
    ASSERT_TRUE(Plan_AddNode(&near, PLAN_START, slot));
    FillGraph();
    PathSlot& path = Path_Slots()[slot];
    path.start = near;
    path.state = PATH_WAIT;
    Instance monster{};
    monster.position = near;
    MathVector out;
    EXPECT_EQ(Path_Step(&monster, &out, slot, &goal, PATH_FILTER_FLOOR), PATH_RESULT_STRAIGHT);
    EXPECT_EQ(path.count, 2);
    EXPECT_EQ(out.x, goal.x);
    EXPECT_EQ(Path_Step(&monster, &out, slot, &goal, PATH_FILTER_FLOOR), PATH_RESULT_STRAIGHT);
    EXPECT_EQ(out.x, goal.x);
}

// A world shift moves all of a full path's waypoints and its points.
TEST_F(Planner, AShiftMovesAFullPath)
{
    const int32_t slot = Path_TakeSlot();
    PathSlot& path = Path_Slots()[slot];
    path.count = PATH_WAYPOINTS;
    for (int32_t i = 0; i < PATH_WAYPOINTS; ++i)
        path.waypoints[i] = {int16_t(i * 100), 0, 0};
    path.goal = {900, 0, 0};
    const MathVector by{-50, 20, 5};
    Path_ShiftSlot(slot, &by);
    for (int32_t i = 0; i < PATH_WAYPOINTS; ++i) {
        EXPECT_EQ(path.waypoints[i].x, i * 100 - 50) << i;
        EXPECT_EQ(path.waypoints[i].y, 20) << i;
    }
    EXPECT_EQ(path.goal.x, 850);
    EXPECT_EQ(path.start.z, 5);
}

TEST_F(Planner, TheLineTestReachesOnly1280Ahead)
{
    const MathVector from{-2000, -1500, 10};
    const MathVector throughWall{2000, -1500 + 2500, 10}; // crosses the wall beyond 1280
    EXPECT_TRUE(Path_LineClear(&from, &throughWall));
    const MathVector atWall{-500, 0, 10};
    const MathVector past{1000, 0, 10};
    EXPECT_FALSE(Path_LineClear(&atWall, &past));
}

} // namespace
