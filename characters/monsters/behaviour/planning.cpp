/*
 * Keeps a small graph of points on floors, walls, ceilings and in water around the player, and
 * finds routes through it. Each call of Plan_Process does one step of a cycle: place the player's
 * node, refresh markers and exploration nodes, test one pair in one direction, then test it the
 * other way. The results sit as bit masks and costs in a pool that Plan_Init receives and the
 * tracker must still hold. Callers add start and goal nodes under a slot number, and Plan_Search
 * later links them through whatever pairs have been tested by then, so a route may only appear
 * after many calls.
 */
#include "characters/monsters/behaviour/planning.h"

#include "characters/monsters/behaviour/monster_paths.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t PAIR_LIMIT = 5999;     // pairs farther apart are never linked
constexpr int32_t PLAYER_MOVE = 500;     // the player's node follows after this much
constexpr int32_t FAR_NODES = 12000;     // exploration, start and goal nodes beyond are dropped
constexpr int32_t MARKER_NEAR_XY = 8000; // markers within become nodes
constexpr int32_t MARKER_NEAR_Z = 4000;
constexpr int32_t MARKER_FAR_XY = 10000; // marker nodes beyond are dropped
constexpr int32_t MARKER_FAR_Z = 5000;
constexpr int32_t EXPLORE_BELOW = 16; // exploration runs while fewer nodes exist
constexpr int32_t EXPLORE_TRIES = 5;
constexpr int32_t EXPLORE_SPACING = 1000;
constexpr int32_t LINE_HEIGHT = 256; // a walkable line is clear this far above and below
// A jump peaks this far above the node it starts from, so a target higher than that is out of
// reach.
constexpr int32_t JUMP_RISE = 640;
// Normals have length 4096, so 2048 is a slope of 60 degrees; only flatter faces take an
// exploration node.
constexpr int32_t WALKABLE_NORMAL_Z = 2048;
constexpr int32_t NODE_LIFT = 10; // probed nodes sit this far off their face
constexpr int32_t ON_POINT = 10;  // a node this near a point horizontally lies at it
constexpr uint32_t LINE_PROBE_FLAGS =
    PROBE_TERRAIN | PROBE_SET_B | PROBE_SET_A_OR_C | PROBE_NO_SPHERES | PROBE_ADMIT_SECOND; // 295
static_assert(LINE_PROBE_FLAGS == 295);
constexpr uint16_t ATTRIBUTE_PHASING = 0x1000;

// Probe directions: {dx, dy, dz, the class of a surface met along it}.
struct ProbeRow {
    int8_t dx, dy, dz;
    uint8_t surface;
};
// Each vector points away from its surface. A positive near and a negative far thus start on the
// open side and run into it: the first row with 256 and -1024 goes from z + 256 down to z - 1024.
// The row order is also the order of preference.
constexpr ProbeRow PROBE_ROWS[] = {
    {0, 0, 1, PLAN_FLOOR}, {1, 0, 0, PLAN_WALL},  {0, 1, 0, PLAN_WALL},
    {-1, 0, 0, PLAN_WALL}, {0, -1, 0, PLAN_WALL}, {0, 0, -1, PLAN_CEILING},
};
constexpr int32_t ROW_DOWN = 0, ROW_FIRST_WALL = 1, ROW_LAST_WALL = 4, ROW_UP = 5;

PlanState s_plan;
// Borrowed from the caller of Plan_Init and not freed here. Entry points check Attached() before
// use, except Plan_AStar and Plan_TestPair, whose callers must have done so.
PlanPool* s_pool;

uint16_t TypeOf(const PlanNode& node)
{
    return node.kind & PLAN_TYPE_MASK;
}

uint16_t ClassOf(const PlanNode& node)
{
    return uint16_t((node.kind & PLAN_CLASS_BITS) >> PLAN_CLASS_SHIFT);
}

uint32_t Bit(int32_t index)
{
    return 1u << index;
}

int32_t Distance3D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance3D(b.x - a.x, b.y - a.y, b.z - a.z);
}

int32_t Distance2D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance2D(b.x - a.x, b.y - a.y);
}

MathVector Offset(const MathVector& p, int32_t dx, int32_t dy, int32_t dz)
{
    return {int16_t(p.x + dx), int16_t(p.y + dy), int16_t(p.z + dz)};
}

uint16_t MarkerKind(uint16_t flags)
{
    if (flags & PLAN_MARKER_WALL)
        return PLAN_WALL << PLAN_CLASS_SHIFT | PLAN_MARKER;
    if (flags & PLAN_MARKER_WATER)
        return PLAN_WATER << PLAN_CLASS_SHIFT | PLAN_MARKER;
    if (flags & PLAN_MARKER_CEILING)
        return PLAN_CEILING << PLAN_CLASS_SHIFT | PLAN_MARKER;
    return PLAN_MARKER;
}

// The marker kinds the lookups name (node kinds) and the marker flag each stands for.
struct MarkerKindMask {
    int32_t kind;
    uint16_t mask;
};
constexpr MarkerKindMask MARKER_MASKS[] = {
    {5, PLAN_MARKER_SKIPPED}, {12, PLAN_MARKER_WALL}, {20, PLAN_MARKER_CEILING}, {28, PLAN_MARKER_WATER}};

// An unknown kind gives 0. Plan_FindMarker then matches nothing, while Plan_ExactMarker looks for
// a marker whose flags are the bare id.
uint16_t MarkerMask(int32_t markerKind)
{
    for (const MarkerKindMask& row : MARKER_MASKS)
        if (row.kind == markerKind)
            return row.mask;
    return 0;
}

// The block check comes last because it needs the level pointer; a unit still marked loaded is
// skipped when its memory is no longer a valid block.
template <typename Fn> void ForEachLoadedLevel(Fn&& fn)
{
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i)
        if (rows[i].state == STREAM_LOADED && rows[i].level && Mem_IsValidBlock(rows[i].level.get()))
            fn(rows[i].level.get());
}

// What a surface probe found: the unit and the face's normal.
struct SurfaceHit {
    int32_t unitId = -1;
    MathVector normal{};
    uint16_t surface = PLAN_FLOOR;
};

// The terrain face of the loaded units nearest start on the way to end (end moves onto it): its
// level, or null.
const Level* ProbeTerrain(MathVector start, MathVector* end, uint32_t flags, CollideProbe* probe)
{
    *probe = CollideProbe{};
    // This points at the call's own copy of start, so callers may read only the results in probe
    // after the return, not its start.
    probe->start = &start;
    probe->end = end;
    probe->flags = flags;
    Collide_Probe(probe, nullptr);
    return probe->kind == COLLIDE_TERRAIN_FACE ? static_cast<const Level*>(probe->where) : nullptr;
}

// The first surface met along the rows from point + near x direction to point + far x direction;
// the point moves onto it, lifted off the face.
bool ProbeRows(MathVector* point, SurfaceHit* hit, int32_t near, int32_t far, int32_t first, int32_t last)
{
    for (int32_t r = first; r <= last; ++r) {
        const ProbeRow& row = PROBE_ROWS[r];
        MathVector end = Offset(*point, row.dx * far, row.dy * far, row.dz * far);
        CollideProbe probe;
        const Level* level =
            ProbeTerrain(Offset(*point, row.dx * near, row.dy * near, row.dz * near), &end, PROBE_TERRAIN, &probe);
        if (!level)
            continue;
        hit->surface = row.surface;
        hit->unitId = level->unitId;
        hit->normal = probe.normal;
        *point = Offset(end, probe.normal.x * NODE_LIFT / 4096, probe.normal.y * NODE_LIFT / 4096,
                        probe.normal.z * NODE_LIFT / 4096);
        return true;
    }
    return false;
}

// A dropped or moved node's pair kept from phase 2 may now name other nodes.
void DropKeptPair()
{
    s_plan.pair[0] = s_plan.pair[1] = -1;
    if (s_plan.phase == 3)
        s_plan.phase = 1;
}

int32_t AddNodeAt(const MathVector& point, uint16_t kind, int16_t value, int32_t owner)
{
    const int32_t n = s_plan.count;
    if (n >= PLAN_MAX_NODES)
        return -1;
    // A node counts as tested against itself, so a node is finished when its number of tested bits
    // equals the node count. Bits at or above the count stay clear in all masks, so the new index
    // starts out untested everywhere.
    s_pool->nodes[n] = PlanNode{point, 0, Bit(n), 0, 0, 0, kind, value, owner};
    for (int32_t i = 0; i < PLAN_MAX_NODES; ++i)
        s_pool->cost[n][i] = s_pool->cost[i][n] = 0;
    s_plan.count = uint8_t(n + 1);
    return n;
}

// The last node fills the gap, so indices stay dense but are not stable. Removing node 2 of 5 puts
// node 4 in slot 2, moves bit 4 to bit 2 in every mask, copies its cost row and column, and leaves
// 4 nodes. Indices held across this call may name another node.
void RemoveNode(int32_t index)
{
    const int32_t last = s_plan.count - 1;
    PlanNode* nodes = s_pool->nodes;
    nodes[index] = nodes[last];
    const auto moveBit = [&](uint32_t mask) {
        mask = (mask & Bit(last)) ? mask | Bit(index) : mask & ~Bit(index);
        return mask & ~Bit(last);
    };
    for (int32_t i = 0; i < last; ++i) {
        nodes[i].tested = moveBit(nodes[i].tested);
        nodes[i].connected = moveBit(nodes[i].connected);
    }
    for (int32_t i = 0; i < PLAN_MAX_NODES; ++i) {
        s_pool->cost[index][i] = s_pool->cost[last][i];
        s_pool->cost[i][index] = s_pool->cost[i][last];
    }
    s_plan.count = uint8_t(last);
    DropKeptPair();
}

template <typename Pred> void RemoveWhere(Pred&& pred)
{
    // The index stays put after a removal, since the former last node now sits there and has not
    // been checked yet.
    for (int32_t i = 0; i < s_plan.count;)
        if (pred(s_pool->nodes[i]))
            RemoveNode(i);
        else
            ++i;
}

// The node moves and every pair with it is tested again.
void MoveNode(int32_t index, const MathVector& point, uint16_t kind, int32_t owner)
{
    PlanNode& node = s_pool->nodes[index];
    node.position = point;
    node.kind = kind;
    node.owner = owner;
    node.tested = Bit(index);
    node.connected = 0;
    for (int32_t i = 0; i < s_plan.count; ++i)
        if (i != index) {
            s_pool->nodes[i].tested &= ~Bit(index);
            s_pool->nodes[i].connected &= ~Bit(index);
        }
    DropKeptPair();
}

// Links are one-way: the reverse direction has its own bits and its own cost. PAIR_LIMIT was
// applied before, which keeps the distance within the 16-bit cost.
void Link(int32_t a, int32_t b)
{
    PlanNode& from = s_pool->nodes[a];
    const int32_t distance = Math_Distance(&from.position, &s_pool->nodes[b].position);
    s_pool->cost[a][b] = int16_t(distance < 0 || distance > 65536 ? 0 : distance);
    from.tested |= Bit(b);
    from.connected |= Bit(b);
}

// The tested bit is set on failure too, so a blocked pair is not probed again until one of its
// nodes moves or is replaced.
void Unlink(int32_t a, int32_t b)
{
    s_pool->nodes[a].tested |= Bit(b);
    s_pool->nodes[a].connected &= ~Bit(b);
}

// Height shifts both ends alike. With flag set, a terrain face with the phasing attribute counts
// as open; a hit on anything other than terrain still blocks.
bool LineTest(const MathVector& a, const MathVector& b, int32_t flag, int32_t height)
{
    GameTracker* tracker = Game_GetTracker();
    // The old value is put back after the probe, so a caller that had already set it does not lose
    // it.
    const uint8_t probing = tracker->pathProbing;
    tracker->pathProbing = 1;
    MathVector end = Offset(b, 0, 0, height);
    CollideProbe probe;
    const Level* level = ProbeTerrain(Offset(a, 0, 0, height), &end, LINE_PROBE_FLAGS, &probe);
    tracker->pathProbing = probing;
    if (probe.kind == COLLIDE_NONE)
        return true;
    if (!flag || !level)
        return false;
    return Collide_FaceAttributeFlags(level->terrain, static_cast<const TerrainFace*>(probe.what)) & ATTRIBUTE_PHASING;
}

bool PairLines(const MathVector& a, const MathVector& b, int32_t flag)
{
    return LineTest(a, b, flag, LINE_HEIGHT) && LineTest(a, b, flag, -LINE_HEIGHT);
}

// Phasing faces count as open only between a marker and a player, start or goal node, and only
// while the game flag is on; two markers never get the exception.
int32_t MarkerPairOverride(int32_t r, int32_t s)
{
    if (!(Game_GetTracker()->gameFlags & GAME_FLAG_PHASING_PATHS))
        return 0;
    const uint16_t a = TypeOf(s_pool->nodes[r]), b = TypeOf(s_pool->nodes[s]);
    const auto paired = [](uint16_t marker, uint16_t other) {
        return marker == PLAN_MARKER && (other == PLAN_PLAYER || other == PLAN_START || other == PLAN_GOAL);
    };
    return paired(a, b) || paired(b, a);
}

// The smaller class goes in the high byte, so the order of the nodes does not matter: floor with
// water gives 0x003 either way round.
int32_t ClassPair(int32_t r, int32_t s)
{
    const uint16_t a = ClassOf(s_pool->nodes[r]), b = ClassOf(s_pool->nodes[s]);
    return std::min(a, b) * 256 + std::max(a, b);
}

// One direction of the kept pair: from -> to, with the floor node first for floor-water pairs.
bool DirectionClear(int32_t from, int32_t to, int32_t p)
{
    const int32_t flag = MarkerPairOverride(from, to);
    const MathVector& a = s_pool->nodes[from].position;
    const MathVector& b = s_pool->nodes[to].position;
    if (p == 0x000 || p == 0x202)
        return PairLines(a, b, flag);
    // The jump is two straight lines. Plan_JumpTest checks the rise to the apex and writes it, so
    // it must run before the second line from the landing point is tested.
    if (p == 0x003)
        return Plan_JumpTest(from, to, &s_plan.apex, flag) && LineTest(b, s_plan.apex, flag, 0);
    return LineTest(a, b, flag, 0);
}

void TestDirection(int32_t from, int32_t to, int32_t p)
{
    if (DirectionClear(from, to, p))
        Link(from, to);
    else
        Unlink(from, to);
}

// The unfinished node with the fewest links goes first, so isolated nodes get connected early; the
// lowest index wins a tie. The start value 33 is above what a 32-bit mask can count. A result of
// -1 means every pair is settled.
int32_t PickNode()
{
    int32_t best = -1, fewest = 33;
    for (int32_t i = 0; i < s_plan.count; ++i) {
        const PlanNode& node = s_pool->nodes[i];
        const int32_t links = std::popcount(node.connected);
        if (std::popcount(node.tested) != s_plan.count && links < fewest) {
            best = i;
            fewest = links;
        }
    }
    return best;
}

// Whether the pair of r and j may connect at all; the pairs that may not are unlinked here.
bool Candidate(int32_t r, int32_t j)
{
    const PlanNode& a = s_pool->nodes[r];
    const PlanNode& b = s_pool->nodes[j];
    const bool markers = TypeOf(a) == PLAN_MARKER && TypeOf(b) == PLAN_MARKER;
    switch (ClassPair(r, j)) {
    case 0x000:
    case 0x101:
    case 0x202:
    case 0x303:
        return true;
    case 0x001:
    case 0x102: {
        // The node of the higher class must be the upper one. A wall marker 300 above a floor
        // marker and 500 to the side qualifies; at a rise of 0 or 800 it does not.
        const PlanNode& high = ClassOf(a) > ClassOf(b) ? a : b;
        const PlanNode& low = ClassOf(a) > ClassOf(b) ? b : a;
        const int32_t rise = high.position.z - low.position.z;
        return markers && rise > 0 && rise < 800 && Distance2D(a.position, b.position) <= 800;
    }
    case 0x003:
        return markers;
    default:
        return false;
    }
}

// Takes the nearest untested partner. Pairs that may never connect are settled in both directions
// on the way, without a probe, so a node left with only such partners is finished by this one call
// even though it returns -1.
int32_t PickPartner(int32_t r)
{
    int32_t best = -1, nearest = INT32_MAX;
    for (int32_t j = 0; j < s_plan.count; ++j) {
        if (j == r || (s_pool->nodes[r].tested & Bit(j)))
            continue;
        if (!Candidate(r, j)) {
            Unlink(r, j);
            Unlink(j, r);
            continue;
        }
        const int32_t d = Distance3D(s_pool->nodes[r].position, s_pool->nodes[j].position);
        if (d < nearest) {
            best = j;
            nearest = d;
        }
    }
    return best;
}

int32_t FirstOfType(uint16_t type, int32_t slot = -1)
{
    for (int32_t i = 0; i < s_plan.count; ++i)
        if (TypeOf(s_pool->nodes[i]) == type && (slot < 0 || s_pool->nodes[i].value == slot))
            return i;
    return -1;
}

void AddMarkers(const MathVector& player)
{
    ForEachLoadedLevel([&](const Level* level) {
        for (int32_t m = 0; m < level->markerCount; ++m) {
            const PlanMarker& marker = level->markers.get()[m];
            const MathVector at{marker.x, marker.y, marker.z};
            // Nodes are added within 8000 and 4000 but dropped only beyond 10000 and 5000. The gap
            // keeps a marker near the edge from being added and removed, and its pairs retested,
            // each time the player moves a little.
            if ((marker.flags & PLAN_MARKER_SKIPPED) || Distance2D(at, player) > MARKER_NEAR_XY ||
                std::abs(at.z - player.z) > MARKER_NEAR_Z)
                continue;
            const uint16_t kind = MarkerKind(marker.flags);
            const int16_t id = int16_t(marker.flags & PLAN_MARKER_ID_MASK);
            bool known = false;
            for (int32_t i = 0; i < s_plan.count && !known; ++i) {
                const PlanNode& node = s_pool->nodes[i];
                // Position is not compared, so a node added before its marker was moved keeps the
                // old place.
                known = node.kind == kind && node.value == id && node.owner == level->unitId;
            }
            if (!known)
                AddNodeAt(at, kind, id, level->unitId);
        }
    });
    RemoveWhere([&](const PlanNode& node) {
        return TypeOf(node) == PLAN_MARKER && (Distance2D(node.position, player) > MARKER_FAR_XY ||
                                               std::abs(node.position.z - player.z) > MARKER_FAR_Z);
    });
}

void StartGraph(const Instance* player)
{
    MathVector at = player->position;
    SurfaceHit hit;
    // A miss is accepted: the node then stays at the player's own position as a floor node.
    ProbeRows(&at, &hit, 256, -1024, ROW_DOWN, ROW_DOWN);
    AddNodeAt(at, PLAN_PLAYER, 0, player->currentUnit);
    AddMarkers(player->position);
    s_plan.playerAt = player->position;
    s_plan.phase = 1;
}

// Above 16 nodes one exploration node is given up per pass, which leaves room for other kinds; at
// exactly 16 nothing changes. Below that, at most one free spot is probed per pass, whether or not
// it yields a node.
void Explore(const MathVector& player)
{
    if (s_plan.count > EXPLORE_BELOW) {
        const int32_t first = FirstOfType(PLAN_EXPLORE);
        if (first >= 0)
            RemoveNode(first);
        return;
    }
    if (s_plan.count == EXPLORE_BELOW)
        return;
    for (int32_t t = 0; t < EXPLORE_TRIES; ++t) {
        // The spot is drawn from a square, so its corners lie beyond FAR_NODES and are thrown back
        // by the next test. The height is the player's.
        MathVector at = Offset(player, Random_Next() % 24000 - 12000, Random_Next() % 24000 - 12000, 0);
        if (Distance3D(at, player) >= FAR_NODES)
            continue;
        bool crowded = false;
        for (int32_t i = 0; i < s_plan.count && !crowded; ++i)
            crowded = Distance2D(s_pool->nodes[i].position, at) < EXPLORE_SPACING;
        if (crowded)
            continue;
        SurfaceHit hit;
        // The first probe looks from 256 above to 2000 below the player's height; only if it meets
        // nothing does the second search from 2000 above down to that height.
        if ((ProbeRows(&at, &hit, 256, -2000, ROW_DOWN, ROW_DOWN) ||
             ProbeRows(&at, &hit, 2000, 0, ROW_DOWN, ROW_DOWN)) &&
            hit.normal.z > WALKABLE_NORMAL_Z)
            AddNodeAt(at, PLAN_EXPLORE, 0, hit.unitId);
        return;
    }
}

void UpdatePlayerNode(const Instance* player)
{
    const MathVector& position = player->position;
    // Measured from where the player stood at the last update, not from the node, which may have
    // been snapped to a surface some way off.
    if (Distance3D(position, s_plan.playerAt) > PLAYER_MOVE) {
        const int32_t node = FirstOfType(PLAN_PLAYER);
        if (node < 0) {
            // The player's unit went and took the node with it: start again.
            s_plan.phase = 0;
            return;
        }
        MathVector at = position;
        SurfaceHit hit;
        const int32_t water = Plan_WaterUnit(&position);
        if (water >= 0)
            MoveNode(node, position, PLAN_WATER << PLAN_CLASS_SHIFT | PLAN_PLAYER, water);
        else if (ProbeRows(&at, &hit, 256, -640, ROW_DOWN, ROW_UP))
            MoveNode(node, at, uint16_t(hit.surface << PLAN_CLASS_SHIFT | PLAN_PLAYER), hit.unitId);
        else if (Distance3D(s_pool->nodes[node].position, position) > FAR_NODES)
            MoveNode(node, position, PLAN_PLAYER, player->currentUnit);
        AddMarkers(position);
        RemoveWhere([&](const PlanNode& n) {
            const uint16_t type = TypeOf(n);
            return (type == PLAN_EXPLORE || type == PLAN_START || type == PLAN_GOAL) &&
                   Distance3D(n.position, position) > FAR_NODES;
        });
        s_plan.playerAt = position;
    }
    Explore(position);
    s_plan.phase = 2;
}

void PairPhase()
{
    // Set first so that every early return goes back to phase 1; Plan_TestPair raises it to 3 when
    // a reverse test is due.
    s_plan.phase = 1;
    const int32_t r = PickNode();
    const int32_t s = r >= 0 ? PickPartner(r) : -1;
    if (s < 0)
        return;
    Plan_TestPair(r, s);
}

// The planner works only in the block the tracker holds now: a block given at an earlier start
// and since freed is never written.
bool Attached()
{
    return s_pool && s_pool == Game_GetTracker()->plannerBlock;
}

} // namespace

void Plan_Init(void* plannerBlock)
{
    s_pool = static_cast<PlanPool*>(plannerBlock);
    std::memset(&s_plan, 0, sizeof(s_plan));
    // Zero is a valid node index, so the cleared state needs -1 here to mean no pair. Phase 0 from
    // the clearing makes the next Plan_Process start the graph.
    s_plan.pair[0] = s_plan.pair[1] = -1;
    if (s_pool)
        std::memset(s_pool, 0, sizeof(*s_pool));
}

PlanPool* Plan_Pool()
{
    return s_pool;
}

PlanState* Plan_State()
{
    return &s_plan;
}

int32_t Plan_NodeCount()
{
    return Attached() ? s_plan.count : 0;
}

// Tests only r to s and leaves s to r for the next Plan_Process call, which spreads the probes.
// Pairs that are too far apart are settled both ways at once and keep no pair.
void Plan_TestPair(int32_t r, int32_t s)
{
    const PlanNode& a = s_pool->nodes[r];
    const PlanNode& b = s_pool->nodes[s];
    if (Distance3D(a.position, b.position) > PAIR_LIMIT) {
        Unlink(r, s);
        Unlink(s, r);
        return;
    }
    const int32_t p = ClassPair(r, s);
    // Only the indices swap; a and b still name the original nodes, so they must not be used below
    // this line.
    if (p == 0x003 && ClassOf(a) != PLAN_FLOOR)
        std::swap(r, s);
    TestDirection(r, s, p);
    s_plan.pair[0] = int16_t(r);
    s_plan.pair[1] = int16_t(s);
    s_plan.classPair = int16_t(p);
    s_plan.phase = 3;
}

void Plan_Process(GameTracker*, Instance* player)
{
    if (!Attached() || !player)
        return;
    const auto began = std::chrono::steady_clock::now();
    switch (s_plan.phase) {
    case 0:
        StartGraph(player);
        break;
    case 1:
        UpdatePlayerNode(player);
        break;
    case 2:
        PairPhase();
        break;
    case 3:
        if (s_plan.pair[0] >= 0 && s_plan.pair[1] >= 0)
            TestDirection(s_plan.pair[1], s_plan.pair[0], s_plan.classPair);
        DropKeptPair();
        s_plan.phase = 1;
        break;
    default:
        s_plan.phase = 1;
        break;
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    // Step times in microseconds go into a ring, the newest overwriting the oldest.
    s_plan.stepTimes[s_plan.timingAt] = uint32_t(took.count());
    s_plan.timingAt = uint8_t((s_plan.timingAt + 1) % PLAN_TIMING_RING);
}

int32_t Plan_JumpTest(int32_t a, int32_t b, MathVector* apex, int32_t flag)
{
    const MathVector& from = s_pool->nodes[a].position;
    const MathVector& to = s_pool->nodes[b].position;
    // The height of the apex above the landing point. From z 1000 to z 200 it is 1440, so the apex
    // lies at 1640, which is 640 above the start. From 1000 to 1640 it is 0 and the apex is the
    // landing point itself.
    const int32_t h = from.z - to.z + JUMP_RISE;
    if (h < 0)
        return 0;
    const int32_t c = Math_SqrtFixed(0x50000);
    // The product passes 32 bits from h = 16384 on, hence the wide type and the cap before the
    // square root.
    const int64_t scaled = int64_t(h) * 0x20000 / 3;
    const int32_t e = Math_SqrtFixed(int32_t(std::min<int64_t>(scaled, INT32_MAX))) / 16;
    const int32_t across = c + e; // c alone is above 0
    apex->x = int16_t(to.x + e * (from.x - to.x) / across);
    apex->y = int16_t(to.y + e * (from.y - to.y) / across);
    apex->z = int16_t(to.z + h);
    return LineTest(from, *apex, flag, 0);
}

// The node test for two free points. They have no type, so the game flag alone decides whether
// phasing faces count as open.
int32_t Plan_PairClear(const MathVector* a, const MathVector* b)
{
    return PairLines(*a, *b, (Game_GetTracker()->gameFlags & GAME_FLAG_PHASING_PATHS) != 0);
}

int32_t Plan_WaterUnit(const MathVector* point)
{
    int32_t unit = -1;
    ForEachLoadedLevel([&](const Level* level) {
        const Terrain* terrain = level->terrain.get();
        // The walk over the levels cannot stop early, so the unit >= 0 test makes the first match
        // stand. The point must be strictly below the water level.
        if (unit >= 0 || !terrain || terrain->bspCount <= 0 || level->waterLevel == WATER_NONE ||
            level->waterLevel <= point->z)
            return;
        // The first tree's root sphere bounds the unit's terrain; its centre is in the tree's frame.
        const BspTree& tree = terrain->bsps.get()[0];
        BspNodeSphere sphere;
        std::memcpy(&sphere, tree.root.get(), sizeof sphere);
        // Wide integers, because the sum of three squared differences of map coordinates can
        // exceed 32 bits.
        const int64_t dx = int64_t(point->x) - (tree.offset.x + sphere.centre.x),
                      dy = int64_t(point->y) - (tree.offset.y + sphere.centre.y),
                      dz = int64_t(point->z) - (tree.offset.z + sphere.centre.z);
        if (dx * dx + dy * dy + dz * dz <= int64_t(sphere.radius) * sphere.radius)
            unit = level->unitId;
    });
    return unit;
}

// Water wins over surfaces and leaves the point where it is; otherwise the node moves onto the
// first surface found. Returns 0 when nothing is near or the pool is full. The slot is stored as
// the node's value, by which Plan_Search finds it.
int32_t Plan_AddNode(const MathVector* point, uint16_t type, int32_t slot)
{
    if (!Attached())
        return 0;
    const int32_t water = Plan_WaterUnit(point);
    if (water >= 0)
        return AddNodeAt(*point, uint16_t(type + (PLAN_WATER << PLAN_CLASS_SHIFT)), int16_t(slot), water) >= 0;
    MathVector at = *point;
    SurfaceHit hit;
    if (!ProbeRows(&at, &hit, 256, -640, ROW_DOWN, ROW_UP))
        return 0;
    const uint16_t kind = uint16_t((hit.surface << PLAN_CLASS_SHIFT | type) & 0x1f);
    return AddNodeAt(at, kind, int16_t(slot), hit.unitId) >= 0;
}

namespace {

// Whether a node may lie on a route kept to the units (an empty list or a 0 first keeps to none).
bool OwnedWithin(const PlanNode& node, std::span<const int16_t> units)
{
    if (units.empty() || units[0] == 0)
        return true;
    for (const int16_t unit : units) {
        if (unit == 0)
            break;
        if (unit == node.owner)
            return true;
    }
    return false;
}

} // namespace

// Follows only links already tested and found open. Returns 1 with the route in the parent fields,
// to be read from goal back to start, and 0 when none exists. The start is its own parent.
int32_t Plan_AStar(int32_t start, int32_t goal, uint32_t filter, std::span<const int16_t> units)
{
    PlanNode* nodes = s_pool->nodes;
    if ((nodes[goal].connected & ~Bit(goal)) == 0)
        return 0;
    for (int32_t i = 0; i < s_plan.count; ++i) {
        nodes[i].searchFlags = 0;
        nodes[i].cost = 0;
        nodes[i].parent = 0;
    }
    nodes[start].searchFlags = PLAN_OPEN;
    nodes[start].parent = uint16_t(start);
    // A direct link ends the search at once, before filter or units are looked at.
    if ((nodes[start].tested & nodes[start].connected & Bit(goal)) != 0) {
        nodes[goal].parent = uint16_t(start);
        return 1;
    }
    const MathVector& target = nodes[goal].position;
    for (;;) {
        int32_t current = -1;
        uint32_t best = UINT32_MAX;
        for (int32_t i = 0; i < s_plan.count; ++i) {
            const PlanNode& node = nodes[i];
            // The filter has one bit per node kind and applies when a node is chosen, so start and
            // goal must pass it too. A filtered node can be opened but never expanded.
            if ((node.searchFlags & (PLAN_OPEN | PLAN_CLOSED)) != PLAN_OPEN || !((filter >> (node.kind & 31)) & 1))
                continue;
            const uint32_t f = uint32_t(node.cost + Distance3D(node.position, target));
            if (f <= best) { // the later node wins a tie
                best = f;
                current = i;
            }
        }
        if (current < 0)
            return 0;
        if (current == goal)
            return 1;
        PlanNode& here = nodes[current];
        here.searchFlags |= PLAN_CLOSED;
        const uint32_t reach = here.tested & here.connected;
        for (int32_t j = 0; j < s_plan.count; ++j) {
            // The goal is exempt from the unit list, so a route may end in a unit it could not
            // pass through.
            if (j == current || !(reach & Bit(j)) || (j != goal && !OwnedWithin(nodes[j], units)))
                continue;
            const int32_t g = s_pool->cost[current][j] + here.cost;
            // A node reached at 1200 + 800 = 2000 replaces an earlier 2500 but not an earlier
            // 2000. Closed nodes keep the open flag, so they are compared as well, yet they are
            // never expanded twice, which bounds the loop.
            if ((nodes[j].searchFlags & PLAN_OPEN) && g >= nodes[j].cost)
                continue;
            nodes[j].parent = uint16_t(current);
            // Capped to fit 16 bits: six links of 5999 already add up to 35994.
            nodes[j].cost = uint16_t(std::clamp(g, -32767, 32767));
            nodes[j].searchFlags |= PLAN_OPEN;
        }
    }
}

int32_t Plan_Search(const MathVector* start, PathSlot* slot, int32_t slotIndex, uint32_t filter,
                    std::span<const int16_t> units)
{
    if (!Attached())
        return 0;
    // A start node of this slot is preferred; without one, a node within 10 horizontally of the
    // given point serves.
    int32_t from = FirstOfType(PLAN_START, slotIndex);
    for (int32_t i = 0; i < s_plan.count && from < 0; ++i)
        if (Distance2D(s_pool->nodes[i].position, *start) <= ON_POINT)
            from = i; // the last node at the point
    const int32_t goal = FirstOfType(PLAN_GOAL, slotIndex);
    if (from < 0 || goal < 0 || !Plan_AStar(from, goal, filter, units))
        return 0;
    int32_t route[PLAN_MAX_NODES];
    int32_t n = 0;
    for (int32_t at = goal;; at = s_pool->nodes[at].parent) {
        if (n == PLAN_MAX_NODES)
            return 0; // a parent loop
        route[n++] = at;
        if (at == from)
            break;
    }
    // A longer route keeps its first waypoints, counted from the start, so the slot can end short
    // of the goal. With route {7, 3, 1} node 1 becomes waypoint 0 and node 7 waypoint 2. The slot
    // is written only on success.
    slot->count = uint8_t(std::min(n, PATH_WAYPOINTS));
    for (int32_t i = 0; i < slot->count; ++i) {
        const PlanNode& node = s_pool->nodes[route[n - 1 - i]];
        slot->waypoints[i] = node.position;
        slot->flags[i] = uint8_t(node.kind);
        slot->status[i] = WAYPOINT_AHEAD;
    }
    slot->goalOwner = int16_t(s_pool->nodes[goal].owner);
    return 1;
}

void Plan_RemoveNodesOfKind(uint16_t type, int32_t slot)
{
    if (Attached())
        RemoveWhere([&](const PlanNode& node) { return TypeOf(node) == type && (slot < 0 || node.value == slot); });
}

// This can take the player's node as well; UpdatePlayerNode then finds none once the player has
// moved far enough and starts again from phase 0.
void Plan_RemoveUnitNodes(int32_t unitId)
{
    if (Attached())
        RemoveWhere([&](const PlanNode& node) { return node.owner == unitId; });
}

// All nodes move alike, so links and costs stay valid without new tests. The player's last
// position must move too, or the shift would look like the player walking.
void Plan_ShiftNodes(const MathVector* offset)
{
    if (!Attached())
        return;
    for (int32_t i = 0; i < s_plan.count; ++i)
        s_pool->nodes[i].position = Offset(s_pool->nodes[i].position, offset->x, offset->y, offset->z);
    s_plan.playerAt = Offset(s_plan.playerAt, offset->x, offset->y, offset->z);
    s_plan.apex = Offset(s_plan.apex, offset->x, offset->y, offset->z);
}

void Plan_SnapMarkers(Level* level)
{
    if (!level)
        return;
    for (int32_t m = 0; m < level->markerCount; ++m) {
        PlanMarker& marker = level->markers.get()[m];
        // Water markers hang free in the water and have no surface to snap to.
        if (marker.flags & (PLAN_MARKER_SKIPPED | PLAN_MARKER_WATER))
            continue;
        MathVector at{marker.x, marker.y, marker.z};
        SurfaceHit hit;
        const bool found =
            (marker.flags & PLAN_MARKER_WALL)      ? ProbeRows(&at, &hit, -256, 640, ROW_FIRST_WALL, ROW_LAST_WALL)
            : (marker.flags & PLAN_MARKER_CEILING) ? ProbeRows(&at, &hit, -256, 640, ROW_UP, ROW_UP)
                                                   : ProbeRows(&at, &hit, 128, -1024, ROW_DOWN, ROW_DOWN);
        if (found) {
            marker.x = at.x;
            marker.y = at.y;
            marker.z = at.z;
        }
    }
}

int32_t Plan_FindMarker(Level* level, const MathVector* point, MathVector* out, int32_t near, int32_t far,
                        int32_t markerKind, int32_t threeD)
{
    const uint16_t mask = MarkerMask(markerKind);
    int32_t closest = INT32_MAX;
    bool found = false;
    for (int32_t m = 0; level && m < level->markerCount; ++m) {
        const PlanMarker& marker = level->markers.get()[m];
        const MathVector at{marker.x, marker.y, marker.z};
        const int32_t d = threeD ? Distance3D(at, *point) : Distance2D(at, *point);
        // near is the wished distance, not a lower limit. With near 1000 and far 3000, markers at
        // 400 and 1300 miss it by 600 and 300, so the second wins. Nothing is written to out when
        // none fits.
        if (!(marker.flags & mask) || d >= far || std::abs(d - near) >= closest)
            continue;
        closest = std::abs(d - near);
        *out = at;
        found = true;
    }
    return found;
}

int32_t Plan_ExactMarker(Level* level, MathVector* out, int32_t id, int32_t markerKind)
{
    // The whole flag word must be equal, so a marker carrying any further flag does not match.
    const uint16_t wanted = uint16_t(id | MarkerMask(markerKind));
    for (int32_t m = 0; level && m < level->markerCount; ++m) {
        const PlanMarker& marker = level->markers.get()[m];
        if (marker.flags == wanted) {
            *out = {marker.x, marker.y, marker.z};
            return 1;
        }
    }
    return 0;
}
