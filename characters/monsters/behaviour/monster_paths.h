// Path following: ten path slots in the tracker's path block, each walking monster's route of up
// to 8 waypoints from the planner, corner cutting, the straight walk near the goal and giving up.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct MonsterData;

constexpr int32_t PATH_SLOT_COUNT = 10;
constexpr int32_t PATH_WAYPOINTS = 8;

enum PathState : uint8_t {
    PATH_ASK = 0,
    PATH_WAIT = 1,
    PATH_FOLLOW = 2,
    PATH_STRAIGHT = 3,
    PATH_FAILED = 4,
};
enum PathWaypointStatus : uint8_t {
    WAYPOINT_AHEAD = 0,
    WAYPOINT_PASSED = 1,
    WAYPOINT_CURRENT = 2,
};
// Path_Step's results.
enum PathResult : int32_t {
    PATH_RESULT_WAITING = 0,
    PATH_RESULT_FOLLOWING = 1,
    PATH_RESULT_STRAIGHT = 2,
    PATH_RESULT_FAILED = 3,
};
constexpr int32_t PATH_MAX_WAITS = 100;
constexpr int32_t PATH_FILTER_FLOOR = 31; // floor-class nodes of types 0-4
constexpr int32_t PATH_NO_FLAG = 64;

struct PathSlot {
    uint8_t inUse;
    uint8_t state; // PathState
    uint8_t index; // the current waypoint
    uint8_t unused3;
    MathVector start;
    MathVector goal;
    MathVector last; // the monster at the last step
    uint8_t status[PATH_WAYPOINTS];
    uint8_t flags[PATH_WAYPOINTS]; // the planner nodes' kind bytes
    MathVector waypoints[PATH_WAYPOINTS];
    int16_t goalOwner;
    uint8_t count;
    uint8_t unused89;
    int16_t waits;
};
static_assert(sizeof(PathSlot) == 92);
constexpr uint32_t PATH_BLOCK_SIZE = 1000; // the tracker's path block
static_assert(sizeof(PathSlot) * PATH_SLOT_COUNT <= PATH_BLOCK_SIZE);

PathSlot* Path_Slots();
int32_t Path_TakeSlot();
// The slot freed with its own start and goal nodes: its offset in the path block, -1 for none.
int32_t Path_FreeSlot(int32_t slot);
void Path_ShiftSlot(int32_t slot, const MathVector* by);
// One step toward the goal: PathResult, out the point to walk to.
int32_t Path_Step(Instance* instance, MathVector* out, int32_t slot, const MathVector* goal, int32_t filter);
// Whether a monster can walk from a to b, tested up to 1280 along it.
int32_t Path_LineClear(const MathVector* a, const MathVector* b);
int32_t Path_Waypoint(int32_t slot, MathVector* out);
int32_t Path_WaypointFlag(int32_t slot);

void Monster_NewPathSlot(MonsterData* data);
