// The path planner: a graph of at most 32 nodes kept around the player (the player's node, the
// level markers near it, exploration nodes and each walking monster's start and goal), one node
// pair tested per two frames by line probes, and an A* search giving up to 8 waypoints.
// The node pool and the cost table fill the tracker's planner block; main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/level/character_calls.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct GameTracker;
struct Instance;
struct Level;
struct PathSlot;

constexpr int32_t PLAN_MAX_NODES = 32;
constexpr uint32_t PLAN_ALL_NODES = 0xFFFFFFFFu; // with 32 nodes; 1u << 32 is never computed

// Node kinds: bits 0-2 the type, bits 3-4 the surface class.
enum PlanNodeType : uint16_t {
    PLAN_EXPLORE = 0,
    PLAN_PLAYER = 1,
    PLAN_START = 2,
    PLAN_GOAL = 3,
    PLAN_MARKER = 4,
};
enum PlanSurface : uint16_t {
    PLAN_FLOOR = 0,
    PLAN_WALL = 1,
    PLAN_CEILING = 2,
    PLAN_WATER = 3,
};
constexpr uint16_t PLAN_TYPE_MASK = 0x7;
constexpr int32_t PLAN_CLASS_SHIFT = 3;
constexpr uint16_t PLAN_CLASS_BITS = 0x18;
constexpr uint16_t PLAN_WALL_CLASS = PLAN_WALL << PLAN_CLASS_SHIFT,
                   PLAN_CEILING_CLASS = PLAN_CEILING << PLAN_CLASS_SHIFT;

constexpr uint16_t PLAN_OPEN = 0x1;
constexpr uint16_t PLAN_CLOSED = 0x2;

struct PlanNode {
    MathVector position;
    uint16_t searchFlags;
    uint32_t tested;    // bit j: the pair with node j has been tested
    uint32_t connected; // bit j: node j can be reached from this one
    uint16_t cost;
    uint16_t parent;
    uint16_t kind;
    int16_t value; // a marker's id; a start or goal node's path slot
    int32_t owner; // the unit it is removed with
};
static_assert(sizeof(PlanNode) == 28);

// The planner block: the pool and the cost table (cost[i][j] from node i to node j).
struct PlanPool {
    PlanNode nodes[PLAN_MAX_NODES];
    int16_t cost[PLAN_MAX_NODES][PLAN_MAX_NODES];
};
static_assert(sizeof(PlanPool) == 2944);
constexpr uint32_t PLAN_BLOCK_SIZE = 3000;
static_assert(sizeof(PlanPool) <= PLAN_BLOCK_SIZE);

constexpr int32_t PLAN_TIMING_RING = 10;

// The planner's own record, kept beside its block.
struct PlanState {
    uint8_t phase; // 0 start the graph, 1 update, 2 and 3 the two directions of a pair
    uint8_t count;
    int16_t pair[2]; // the pair under test, -1 when none is kept
    int16_t classPair;
    MathVector apex;
    MathVector playerAt;                  // the player's position at the last graph update
    uint32_t stepTimes[PLAN_TIMING_RING]; // microseconds, for the debug display
    uint8_t timingAt;
};

// Empties the planner in its block at the start of a level (null: the planner holds no block).
void Plan_Init(void* plannerBlock);
// Empties the path-following slots at the start of a level.
void Path_ClearSlots();
// The graph's upkeep, once per frame.
void Plan_Process(GameTracker* tracker, Instance* player);

// The first loaded unit whose terrain's bounding sphere holds the point and whose water stands
// above it: its unit id, or -1.
int32_t Plan_WaterUnit(const MathVector* point);
// A start or goal node of the path slot at a point (probed onto a surface, or in water): 1, or 0
// when the pool is full or no surface lies below.
int32_t Plan_AddNode(const MathVector* point, uint16_t type, int32_t slot);
// The slot's route from its start node to its own goal node into its waypoints: 1, or 0. A
// non-empty unit list (0 ends it) keeps the route to nodes of those units.
int32_t Plan_Search(const MathVector* start, PathSlot* slot, int32_t slotIndex, uint32_t filter,
                    std::span<const int16_t> units = {});
// Every node of the type (start and goal: of that slot only; slot -1: every one).
void Plan_RemoveNodesOfKind(uint16_t type, int32_t slot = -1);
int32_t Plan_NodeCount();

// The marker of the kind's flags whose distance from the point is below far and nearest to near.
int32_t Plan_FindMarker(Level* level, const MathVector* point, MathVector* out, int32_t near, int32_t far,
                        int32_t markerKind, int32_t threeD);
// The first marker whose flags are the id with the kind's flag.
int32_t Plan_ExactMarker(Level* level, MathVector* out, int32_t id, int32_t markerKind);

// The two probes of a walkable line, 256 above and below.
int32_t Plan_PairClear(const MathVector* a, const MathVector* b);

// For tests and the debug display.
PlanPool* Plan_Pool();
PlanState* Plan_State();
// Links and unlinks the pair by the phase 2 and 3 tests, both directions at once.
void Plan_TestPair(int32_t r, int32_t s);
// The A* search from node start to node goal over the nodes the filter passes (and, with a
// non-empty unit list, over nodes of those units only): 1 when found.
int32_t Plan_AStar(int32_t start, int32_t goal, uint32_t filter, std::span<const int16_t> units = {});
// The floor-to-water jump: its apex and whether the line to it is clear.
int32_t Plan_JumpTest(int32_t a, int32_t b, MathVector* apex, int32_t flag);
