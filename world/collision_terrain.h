// Terrain as collision reads it: the normal table, face attributes, the BSP trees' nodes and
// leaves, the walk that every terrain test shares, the segment test against the faces of one
// terrain, triangle containment, and the check of a unit's terrain before it is used.
//
// Nothing here reads the game tracker: callers pass the plane mode and the tree gates, so the
// fuzz target runs these on their own. Main thread only.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/level/level.h"
#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Which of the node limits and leaf widths hold: the realm shift's plane, or a shift running.
enum PlaneMode : int32_t {
    PLANE_MODE_MATERIAL = 0,
    PLANE_MODE_SPECTRAL = 1,
    PLANE_MODE_SHIFTING = 2,
};

constexpr int32_t PLANE_SHIFT_WIDENING = 2048; // leaves and reaches grow by this while shifting

// Face flags and attribute flags.
constexpr uint8_t FACE_FLAG_SIGNALS = 64; // 64 or more, with an attribute: a signal face
constexpr uint8_t FACE_FLAG_NO_SPHERES = 0x40;
constexpr uint16_t ATTRIBUTE_NOT_SOLID = 0x2000;

// Tree flags (BspTree::drawFlags as collision reads them).
constexpr uint16_t TREE_FLAG_ADMITTED = 0x0002; // only for probes that ask for it
constexpr uint16_t TREE_FLAG_ADMIT_SECOND = 0x0040;
constexpr uint16_t TREE_FLAG_SPHERE_CLASSES = 0x00E0;
constexpr uint16_t TREE_FLAG_BLOCK_PUSHING = 0x0100;
constexpr uint16_t TREE_FLAG_IGNORABLE = 0x1000;
constexpr uint16_t TREE_FLAG_MONSTER_PASS = 0x2000;
constexpr uint16_t TREE_FLAG_PLAYER_PUSHING = 0x4000;
constexpr uint16_t TREE_FLAG_PATH_PROBING = TREE_FLAG_BLOCK_PUSHING | TREE_FLAG_PLAYER_PUSHING;
constexpr int16_t TREE_INDEX_SIGNALS = -1;

// Node flags: bit 0 marks a split node; a leaf has bit 0 clear (bit 1 then says it has faces to draw).
constexpr uint8_t BSP_FLAG_SPLIT = 0x01;

// A node's and a leaf's walk is bounded: a tree whose walk needs more is refused.
constexpr int32_t BSP_STACK_LIMIT = 64;

struct TerrainNormal {
    uint16_t x; // low 13 bits the component (0..4096), top 3 a tag
    int16_t y, z;
};
static_assert(sizeof(TerrainNormal) == 6);
constexpr uint16_t NORMAL_X_MASK = 0x1FFF;

struct TerrainAttribute {
    uint8_t unused0[10];
    uint16_t flags; // ATTRIBUTE_*
};
static_assert(sizeof(TerrainAttribute) == 12 && offsetof(TerrainAttribute, flags) == 10);

// The 16 bytes a node and a leaf share.
struct BspRecord {
    uint8_t unused0[14];
    uint8_t flags; // BSP_FLAG_*
    uint8_t unused15;
};
static_assert(sizeof(BspRecord) == 16);

struct BspNode {
    uint8_t unused0[8];
    MathVector normal; // 4.12
    uint8_t flags;
    uint8_t unused15;
    int32_t distance; // a point p lies at p.n / 4096 - distance
    ConsolePtr<BspRecord> front, back;
    uint8_t unused28[8];
    // The highest distance the back child's content reaches and the lowest the front child's.
    int16_t spectralBack, spectralFront; // also while shifting
    int16_t materialBack, materialFront;
};
static_assert(sizeof(BspNode) == BSP_NODE_SIZE && offsetof(BspNode, flags) == 14 && offsetof(BspNode, front) == 20 &&
              offsetof(BspNode, spectralBack) == 36 && offsetof(BspNode, materialBack) == 40);

struct BspLeaf {
    uint8_t unused0[8];
    ConsolePtr<TerrainFace> faces;
    int16_t faceCount;
    uint8_t flags;
    uint8_t unused15;
    MathVector min, max; // tree coordinates
    uint8_t unused28[20];
};
static_assert(sizeof(BspLeaf) == BSP_LEAF_SIZE && offsetof(BspLeaf, faces) == 8 && offsetof(BspLeaf, flags) == 14 &&
              offsetof(BspLeaf, min) == 16 && offsetof(BspLeaf, max) == 22);

// The probe's gates of the tree flags: its flags and the tracker's four bytes.
struct TreeGates {
    uint32_t probeFlags;
    uint8_t blockPushing, playerPushing, pathProbing, monsterPass;
};

// The nearest accepted face of a segment test.
struct TerrainHit {
    const TerrainFace* face;
    const Terrain* terrain;
    int16_t treeIndex;
};

// One segment test: the caller's points (world units; the end moves onto each accepted face).
struct TerrainSegment {
    MathVector* start;
    MathVector* end;
    int32_t sides;       // bit 0: faces crossed from behind count too
    int16_t* backHit;    // optional: 1 when the accepted crossing came from behind
    uint32_t ignoreMask; // face flags that make a face not considered...
    uint32_t acceptMask; // ...unless it has one of these
    PlaneMode mode;
    TreeGates gates;
    WaterCrossing* water; // optional: receives the water faces crossed
    TerrainHit* out;      // optional
};

// The normal of row index (negative: row -index negated); gives the row's tag.
int32_t Collide_GetFaceNormal(int32_t index, const TerrainNormal* table, MathVector* out);
// The face's normal from its vertices, its largest component +-4096; a zero product leaves out as it is.
void Collide_FaceNormalFromVertices(const Terrain* terrain, const TerrainFace* face, MathVector* out);
// The face's normal for the plane mode: while shifting, a face whose two normal indices differ
// takes it from its vertices.
void Collide_TerrainFaceNormal(const Terrain* terrain, const TerrainFace* face, PlaneMode mode, MathVector* out);
// The face's attribute flags; 0 without an attribute (and for a signal face, whose offset is no attribute).
uint16_t Collide_FaceAttributeFlags(const Terrain* terrain, const TerrainFace* face);
bool Collide_IsSignalFace(const TerrainFace* face);

// Whether start->end crosses the triangle (normal n; sides bit 0: from behind too) inside it:
// 1 from the front, -1 from behind, 0 not; crossing receives the point.
int32_t Collide_CrossTriangle(const MathVector* const corners[3], const MathVector& n, const MathVector& start,
                              const MathVector& end, int32_t sides, MathVector* crossing);
void Collide_FaceCorners(const Terrain* terrain, const TerrainFace* face, const MathVector* corners[3]);

int32_t Collide_PointInTriangle(const MathVector* a, const MathVector* b, const MathVector* c, const MathVector* point,
                                const MathVector* normal);
// The same test with the normal (0, 4096, 0): containment seen along y, in x and z.
int32_t Collide_PointInTriangleUp(const MathVector* a, const MathVector* b, const MathVector* c,
                                  const MathVector* point);

// Signed distance of p from the plane n.p = d (4.12 normal).
inline int32_t Collide_PlaneDistance(const MathVector& p, const MathVector& n, int32_t d)
{
    return ((p.x * n.x + p.y * n.y + p.z * n.z) >> 12) - d;
}

// The faces of the leaf when they lie in the terrain's face array; null otherwise.
const TerrainFace* Collide_LeafFaces(const Terrain* terrain, const BspLeaf* leaf, int32_t* count);

bool Collide_ProbeSkipsTree(const BspTree* tree, const TreeGates& gates, uint32_t ignoreMask);

// The segment test over every tree of the terrain: the nearest accepted face, or null.
const TerrainFace* Collide_TerrainSegment(const Terrain* terrain, TerrainSegment* segment);

// Signal faces of the terrain's signal trees crossed from the front by start->end (tree-free
// world points): their records, at most max.
int32_t Collide_TerrainSignalFaces(const Terrain* terrain, const MathVector* start, const MathVector* end,
                                   uint8_t** out, int32_t max, PlaneMode mode);

// The walk of one tree. split(node) gives the children to push, the one to take first last
// (either may be null); leaf(leaf) gives true to end the walk. Every record reached must be one
// of the tree's nodes or leaves, the stack stays within BSP_STACK_LIMIT and the walk reaches
// no more records than the tree holds; otherwise the walk ends as malformed.
enum BspWalkResult : int32_t {
    BSP_WALK_DONE = 0,
    BSP_WALK_ENDED = 1,
    BSP_WALK_MALFORMED = 2,
};

struct BspChildren {
    const BspRecord* first; // pushed first, taken last
    const BspRecord* second;
};

// The children of a node for a segment whose ends lie at signed distances s and e: the node's
// limits widened by margin decide, the start's side is taken first.
BspChildren Collide_SegmentChildren(const BspNode* node, PlaneMode mode, int32_t margin, int32_t s, int32_t e);

bool Collide_IsTreeRecord(const BspTree* tree, uint32_t address);
// The records of the tree's node and leaf runs.
uint32_t Collide_TreeRecordCount(const BspTree* tree);
// Says once per tree that its walk was ended.
void Collide_ReportMalformedTree(const BspTree* tree);

template <typename Split, typename Leaf> BspWalkResult Collide_WalkTree(const BspTree* tree, Split split, Leaf leaf)
{
    uint32_t budget = Collide_TreeRecordCount(tree);
    if (budget == 0)
        return BSP_WALK_DONE;
    std::array<const BspRecord*, BSP_STACK_LIMIT> stack;
    int32_t top = 0;
    stack[top++] = reinterpret_cast<const BspRecord*>(tree->root.get());
    while (top > 0) {
        const BspRecord* record = stack[--top];
        if (budget-- == 0 || !Collide_IsTreeRecord(tree, ConsoleAddressOf(record)))
            return BSP_WALK_MALFORMED;
        if (!(record->flags & BSP_FLAG_SPLIT)) {
            if (leaf(reinterpret_cast<const BspLeaf*>(record)))
                return BSP_WALK_ENDED;
            continue;
        }
        const BspChildren children = split(reinterpret_cast<const BspNode*>(record));
        for (const BspRecord* child : {children.first, children.second}) {
            if (!child)
                continue;
            if (top == BSP_STACK_LIMIT)
                return BSP_WALK_MALFORMED;
            stack[top++] = child;
        }
    }
    return BSP_WALK_DONE;
}
