/*
 * Walks a monster along a planned route, one Path_Step call per step, with the slot's state
 * deciding what that call does. An asking slot gives its goal and start to the planner, a waiting
 * one polls the search, a following one moves through the waypoints, and a straight one heads for
 * the goal until the line is blocked or the goal has moved. Slots live in the tracker's path block
 * and are named by index, so one must be taken before stepping. Freeing it also removes its
 * planner nodes.
 */
#include "characters/monsters/behaviour/monster_paths.h"

#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t LINE_REACH = 1280; // a line test looks this far ahead
constexpr int32_t PASSED_NEAR = 400; // moving away from a waypoint this near has passed it
constexpr int32_t ARRIVED = 50;
constexpr int32_t GOAL_MOVED = 1024; // the straight walk's goal moved this far: ask again
constexpr int32_t CORNER_COS = 724;  // cos 45 degrees x 1024

// Also false while the tracker has no path block, so callers that pass this test may index
// Path_Slots without a null check.
bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < PATH_SLOT_COUNT && Game_GetTracker()->pathBlock;
}

int32_t Distance3D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance3D(b.x - a.x, b.y - a.y, b.z - a.z);
}

// The slot's planner nodes removed; the next step asks again.
void AskAgain(PathSlot& path, int32_t slot)
{
    path.state = PATH_ASK;
    Plan_RemoveNodesOfKind(PLAN_START, slot);
    Plan_RemoveNodesOfKind(PLAN_GOAL, slot);
}

void WalkStraight(PathSlot& path, int32_t slot)
{
    path.state = PATH_STRAIGHT;
    Plan_RemoveNodesOfKind(PLAN_START, slot);
    Plan_RemoveNodesOfKind(PLAN_GOAL, slot);
}

// Skips waypoints that the corner toward the next one lets the monster cut.
void CutCorners(PathSlot& path, const MathVector& at)
{
    // Starts at the current waypoint and stops at the first one that has class bits, is already
    // marked current, or bends too little to be worth skipping.
    int32_t i = path.index;
    while (i + 1 < path.count && (path.flags[i] & PLAN_CLASS_BITS) == 0 && (path.flags[i + 1] & PLAN_CLASS_BITS) == 0 &&
           path.status[i] != WAYPOINT_CURRENT) {
        const MathVector& w = path.waypoints[i];
        const MathVector& next = path.waypoints[i + 1];
        const int64_t ax = w.x - at.x, ay = w.y - at.y, az = w.z - at.z;
        const int64_t bx = next.x - w.x, by = next.y - w.y, bz = next.z - w.z;
        const int32_t la = Math_ApproxDistance3D(int32_t(ax), int32_t(ay), int32_t(az));
        const int32_t lb = Math_ApproxDistance3D(int32_t(bx), int32_t(by), int32_t(bz));
        const int64_t dot = ax * bx + ay * by + az * bz;
        // The dot product is compared with both lengths times cos 45, so no square root or
        // division by length is needed. With legs of 100 the limit is 100 * 70 = 7000: a
        // right-angle turn gives 0 and the waypoint is skipped, while going straight on gives
        // 10000 and it is kept. The last two waypoints are not skipped whatever the angle.
        const int64_t limit = int64_t(std::min(la, lb)) * (int64_t(std::max(la, lb)) * CORNER_COS / 1024);
        if (dot > limit || i >= path.count - 2)
            break;
        path.status[i] = WAYPOINT_PASSED;
        ++i;
    }
    path.index = uint8_t(i);
    // The mark makes the next Follow test the line to this waypoint instead of cutting corners
    // again.
    path.status[i] = WAYPOINT_CURRENT;
}

void Follow(PathSlot& path, int32_t slot, const MathVector& at)
{
    int32_t i = path.index;
    if (path.status[i] == WAYPOINT_CURRENT) {
        if (!Path_LineClear(&at, &path.waypoints[i])) {
            if (i == 0 || path.status[i - 1] != WAYPOINT_PASSED) {
                AskAgain(path, slot);
                return;
            }
            // Back over the waypoints that corner cutting skipped.
            int32_t k = i - 1;
            // A waypoint that was reached keeps its current mark, so this stops at the last one
            // really walked to. With index 4 and waypoints 2 and 3 passed, k ends at 1 and the
            // walk resumes at 2.
            while (k > 0 && path.status[k] == WAYPOINT_PASSED)
                --k;
            path.index = uint8_t(k + 1);
            path.status[k + 1] = WAYPOINT_CURRENT;
        }
    } else {
        CutCorners(path, at);
    }
    i = path.index;
    const int32_t d = Distance3D(at, path.waypoints[i]);
    // The distance from the previous step's position: when the new one is greater, the monster is
    // moving away from the waypoint.
    const int32_t e = Distance3D(path.last, path.waypoints[i]);
    if ((d > e && d < PASSED_NEAR) || d < ARRIVED)
        path.index = uint8_t(i + 1);
    // The last waypoint is not walked to as such; from here the monster heads for the live goal,
    // which may have moved since the search.
    if (path.index >= path.count - 1)
        WalkStraight(path, slot);
}

} // namespace

PathSlot* Path_Slots()
{
    return static_cast<PathSlot*>(Game_GetTracker()->pathBlock);
}

void Path_ClearSlots()
{
    if (PathSlot* slots = Path_Slots())
        std::memset(slots, 0, sizeof(PathSlot) * PATH_SLOT_COUNT);
}

int32_t Path_TakeSlot()
{
    PathSlot* slots = Path_Slots();
    for (int32_t i = 0; slots && i < PATH_SLOT_COUNT; ++i)
        if (!slots[i].inUse) {
            // A zeroed slot is in PATH_ASK, so the first Path_Step starts a new search. This is
            // also how a failed slot recovers, since Path_Step has no way out of PATH_FAILED.
            std::memset(&slots[i], 0, sizeof(PathSlot));
            slots[i].inUse = 1;
            return i;
        }
    return -1;
}

int32_t Path_FreeSlot(int32_t slot)
{
    if (!ValidSlot(slot))
        return -1;
    // Only this slot's own search nodes: another monster's search goes on.
    Plan_RemoveNodesOfKind(PLAN_START, slot);
    Plan_RemoveNodesOfKind(PLAN_GOAL, slot);
    Path_Slots()[slot].inUse = 0;
    return slot * int32_t(sizeof(PathSlot));
}

void Path_ShiftSlot(int32_t slot, const MathVector* by)
{
    if (!ValidSlot(slot))
        return;
    PathSlot& path = Path_Slots()[slot];
    // The last position moves with the waypoints, or the next Follow would take the offset for the
    // monster's own movement and could count a waypoint as passed.
    const auto shift = [by](MathVector& p) { p = {int16_t(p.x + by->x), int16_t(p.y + by->y), int16_t(p.z + by->z)}; };
    for (int32_t i = 0; i < std::min<int32_t>(path.count, PATH_WAYPOINTS); ++i)
        shift(path.waypoints[i]);
    shift(path.start);
    shift(path.goal);
    shift(path.last);
}

int32_t Path_LineClear(const MathVector* a, const MathVector* b)
{
    MathVector to = *b;
    const int32_t length = Distance3D(*a, *b);
    if (length > LINE_REACH) {
        // A 4096-based fraction that shortens the line to the reach: a length of 2560 gives 2048,
        // so each axis is halved.
        const int32_t scale = 4096 * LINE_REACH / length;
        to = {int16_t(a->x + (b->x - a->x) * scale / 4096), int16_t(a->y + (b->y - a->y) * scale / 4096),
              int16_t(a->z + (b->z - a->z) * scale / 4096)};
    }
    return Plan_PairClear(a, &to); // its probes set the planner-probe flag
}

// The goal is written to out first and only a followed waypoint replaces it, so out holds a usable
// point for every result, waiting and failure included.
int32_t Path_Step(Instance* instance, MathVector* out, int32_t slot, const MathVector* goal, int32_t filter)
{
    *out = *goal;
    if (!ValidSlot(slot))
        return PATH_RESULT_STRAIGHT;
    PathSlot& path = Path_Slots()[slot];
    const MathVector at = instance->position;
    switch (path.state) {
    case PATH_ASK:
        path.start = at;
        path.goal = *goal;
        // Any nodes of an earlier try go first.
        Plan_RemoveNodesOfKind(PLAN_START, slot);
        Plan_RemoveNodesOfKind(PLAN_GOAL, slot);
        // The goal goes in before the start, so a refusal leaves no start node behind and the slot
        // simply asks again on the next step.
        if (!Plan_AddNode(goal, PLAN_GOAL, slot)) {
            // A full planner counts as a wait, so that the monster gives up in time.
            if (++path.waits > PATH_MAX_WAITS)
                path.state = PATH_FAILED;
            break;
        }
        Plan_AddNode(&at, PLAN_START, slot);
        // The search gets its own count of waits, apart from the refusals counted while asking.
        path.waits = 0;
        path.state = PATH_WAIT;
        break;
    case PATH_WAIT: {
        // A monster kept to its units plans only through them: waypoints in a neighbour's room
        // would walk it out of its own before its territory turns it home.
        const MonsterData* data = Monster_Data(instance);
        const std::span<const int16_t> units =
            data ? std::span<const int16_t>(data->units) : std::span<const int16_t>();
        if (Plan_Search(&path.start, &path, slot, uint32_t(filter), units)) {
            path.state = PATH_FOLLOW;
            // Following begins at the second waypoint. A route of two or fewer has nothing between
            // its ends and is walked straight at once.
            path.index = 1;
            if (path.index >= path.count - 1)
                WalkStraight(path, slot);
            else
                *out = path.waypoints[path.index];
        } else if (++path.waits > PATH_MAX_WAITS) {
            path.state = PATH_FAILED;
        }
        break;
    }
    case PATH_FOLLOW:
        Follow(path, slot, at);
        if (path.state == PATH_FOLLOW)
            *out = path.waypoints[path.index];
        break;
    case PATH_STRAIGHT:
        // Distance alone does not cause a new search: the goal must be over 1024 from both the
        // monster and the route's end, so a long last stretch toward an unmoved goal goes on.
        if (!Path_LineClear(&at, goal) || (Distance3D(at, *goal) > GOAL_MOVED &&
                                           Distance3D(path.waypoints[std::max(path.count - 1, 0)], *goal) > GOAL_MOVED))
            AskAgain(path, slot);
        break;
    default:
        break;
    }
    // Stored after the switch because Follow needs the previous step's position.
    path.last = at;
    switch (path.state) {
    case PATH_FOLLOW:
        return PATH_RESULT_FOLLOWING;
    case PATH_STRAIGHT:
        return PATH_RESULT_STRAIGHT;
    case PATH_ASK:
    case PATH_WAIT:
        return PATH_RESULT_WAITING;
    default:
        return PATH_RESULT_FAILED;
    }
}

int32_t Path_Waypoint(int32_t slot, MathVector* out)
{
    if (!ValidSlot(slot))
        return 0;
    const PathSlot& path = Path_Slots()[slot];
    if (path.state != PATH_FOLLOW && path.state != PATH_STRAIGHT)
        return 0;
    *out = path.waypoints[std::min<int32_t>(path.index, PATH_WAYPOINTS - 1)];
    return 1;
}

int32_t Path_WaypointFlag(int32_t slot)
{
    if (!ValidSlot(slot))
        return PATH_NO_FLAG;
    const PathSlot& path = Path_Slots()[slot];
    if (path.state != PATH_FOLLOW && path.state != PATH_STRAIGHT)
        return PATH_NO_FLAG;
    return path.flags[std::min<int32_t>(path.index, PATH_WAYPOINTS - 1)];
}

void Monster_NewPathSlot(MonsterData* data)
{
    // The old slot is given back first, so a monster can get one even when its own was the last of
    // the ten.
    if (data->pathSlot != MONSTER_NO_PATH_SLOT)
        Path_FreeSlot(data->pathSlot);
    const int32_t slot = Path_TakeSlot();
    data->pathSlot = slot < 0 ? MONSTER_NO_PATH_SLOT : uint8_t(slot);
}
