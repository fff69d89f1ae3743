/*
 * Finds the terrain faces that a line segment crosses, by walking the terrain's BSP trees, and
 * provides the normal, triangle and record checks this needs. For each tree the segment is shifted
 * into tree coordinates, then Collide_WalkTree is given one function that picks a node's children
 * and one that tests a leaf's faces. A solid probe cuts the segment short at each hit, so whatever
 * is found later lies nearer to the start. The signal search leaves its segment whole and collects
 * records until the caller's array is full. The plane mode chooses the node limits and, for solid
 * probes, the normals. The only state kept between calls is the last tree reported as malformed.
 */
#include "world/collision_terrain.h"
#include "engine/core/engine_log.h"

#include "engine/level/level.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct TerrainState {
    uint32_t reportedTree; // the last tree whose walk was said to end
};
TerrainState s_terrain;

// Normals count 4096 as one, so the shift brings the product back to position units: y 100 along a
// normal of (0, 4096, 0) gives 100.
int32_t Dot12(const MathVector& p, const MathVector& n)
{
    return (p.x * n.x + p.y * n.y + p.z * n.z) >> 12;
}

// Sign -1 goes from world to tree coordinates and 1 goes back. Results wrap to 16 bits.
MathVector Offset(const MathVector& p, const MathVector& origin, int32_t sign)
{
    return {int16_t(p.x + sign * origin.x), int16_t(p.y + sign * origin.y), int16_t(p.z + sign * origin.z)};
}

int32_t Component(const MathVector& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Returns a reference into the terrain's vertex array. The index in the face is used unchecked.
const MathVector& VertexOf(const Terrain* terrain, const TerrainFace* face, int32_t corner)
{
    return terrain->vertices.get()[face->vertices[corner]].position;
}

// The nodes' limits of the plane mode.
void Limits(const BspNode* node, PlaneMode mode, int32_t* back, int32_t* front)
{
    // Only PLANE_MODE_MATERIAL uses the material pair; all other modes, the shifting one included,
    // use the spectral pair.
    if (mode == PLANE_MODE_MATERIAL) {
        *back = node->materialBack;
        *front = node->materialFront;
    } else {
        *back = node->spectralBack;
        *front = node->spectralFront;
    }
}

// The children of a node for a segment from s to e (signed distances), nearer side taken first.
} // namespace

// The margin widens the band around the plane in which both children are kept. When both are
// returned, the side of the start is the second member. With limits 0 and margin 5, going from 20
// to 30 gives the front child alone, from -20 to -30 the back child alone, and from 20 to -20 the
// pair back, front.
BspChildren Collide_SegmentChildren(const BspNode* node, PlaneMode mode, int32_t margin, int32_t s, int32_t e)
{
    int32_t back, front;
    Limits(node, mode, &back, &front);
    const int32_t b = back + margin, f = front - margin;
    const BspRecord* frontChild = node->front;
    const BspRecord* backChild = node->back;
    if (s >= b)
        return e > b ? BspChildren{frontChild, nullptr} : BspChildren{backChild, frontChild};
    if (s > f)
        return e < s ? BspChildren{backChild, frontChild} : BspChildren{frontChild, backChild};
    return e < f ? BspChildren{backChild, nullptr} : BspChildren{frontChild, backChild};
}

namespace {

// True only if both ends lie beyond the same side of the box. A segment that passes a corner
// diagonally may still get through, which costs some face tests but loses no hit.
bool OutsideOnAxis(int32_t s, int32_t e, int32_t min, int32_t max, int32_t margin)
{
    return (s > max + margin && e > max + margin) || (s < min - margin && e < min - margin);
}

// State of one probe over all trees. The result, the hit and backHit carry on from tree to tree,
// while tree, treeIndex, start and end are set anew for each.
struct SegmentWalk {
    const Terrain* terrain;
    TerrainSegment* request;
    const BspTree* tree;
    int16_t treeIndex;
    MathVector start, end; // tree coordinates
    const TerrainFace* result;
    bool backHit;
    TerrainHit hit;
};

void TestFace(SegmentWalk& walk, const TerrainFace* face)
{
    const TerrainSegment& request = *walk.request;
    // A bit in acceptMask overrides ignoreMask, and further down it also lets a non-solid face
    // count.
    if ((face->flags & request.ignoreMask) != 0 && (face->flags & request.acceptMask) == 0)
        return;
    MathVector n;
    Collide_TerrainFaceNormal(walk.terrain, face, request.mode, &n);
    const MathVector* corners[3];
    Collide_FaceCorners(walk.terrain, face, corners);
    MathVector c;
    const int32_t crossing = Collide_CrossTriangle(corners, n, walk.start, walk.end, request.sides, &c);
    if (crossing == 0)
        return;
    // Noted before the water and solidity tests, so a face that cannot become the result still
    // sets it. A later front hit does not clear it.
    if (request.backHit && crossing < 0)
        walk.backHit = true;
    // Water is reported on the side and never ends the segment. If several water faces are
    // crossed, the last one tested remains in the record.
    if (face->flags & FACE_FLAG_WATER) {
        if (request.water) {
            request.water->face = const_cast<TerrainFace*>(face);
            request.water->terrain = const_cast<Terrain*>(walk.terrain);
            request.water->point = Offset(c, walk.tree->offset, 1);
        }
        return;
    }
    if ((Collide_FaceAttributeFlags(walk.terrain, face) & ATTRIBUTE_NOT_SOLID) && !(face->flags & request.acceptMask))
        return;
    walk.result = face;
    // Shortening the segment is what makes the nearest face win: a later face must be crossed
    // before this point to replace the result.
    walk.end = c;
    walk.hit = {face, walk.terrain, walk.treeIndex};
}

} // namespace

// A negative index means the same row with the normal reversed: -7 reads row 7 and negates x, y
// and z. Row 0 therefore has no reversed form. The return value is the top three bits of the
// stored x, sign-extended to -4 to 3.
int32_t Collide_GetFaceNormal(int32_t index, const TerrainNormal* table, MathVector* out)
{
    const TerrainNormal& row = table[std::abs(index)];
    const int32_t sign = index < 0 ? -1 : 1;
    out->x = int16_t(sign * (row.x & NORMAL_X_MASK));
    out->y = int16_t(sign * row.y);
    out->z = int16_t(sign * row.z);
    return int16_t(row.x) >> 13;
}

// Builds the normal from the cross product of two edges. It is scaled so that its largest
// component is 4096, not to unit length: a product of (0, 50, 25) becomes (0, 4096, 2048).
void Collide_FaceNormalFromVertices(const Terrain* terrain, const TerrainFace* face, MathVector* out)
{
    const MathVector& a = VertexOf(terrain, face, 0);
    const MathVector& b = VertexOf(terrain, face, 1);
    const MathVector& c = VertexOf(terrain, face, 2);
    const int64_t u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const int64_t v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // Each product is shifted before the difference, as the console's fixed-point multiply did.
    const int64_t cross[3] = {((u[1] * v[2]) >> 12) - ((u[2] * v[1]) >> 12),
                              ((u[2] * v[0]) >> 12) - ((u[0] * v[2]) >> 12),
                              ((u[0] * v[1]) >> 12) - ((u[1] * v[0]) >> 12)};
    const int64_t largest = std::max({std::llabs(cross[0]), std::llabs(cross[1]), std::llabs(cross[2])});
    // A triangle without usable area leaves out untouched, so the caller must have put a normal
    // there beforehand.
    if (largest == 0)
        return;
    out->x = int16_t(cross[0] * 4096 / largest);
    out->y = int16_t(cross[1] * 4096 / largest);
    out->z = int16_t(cross[2] * 4096 / largest);
}

// The table normal is written first and stands unless the mode is shifting and the face's entry in
// alternateNormals differs. It also remains when the vertices give no normal. The face must lie in
// terrain->faces, because its position there is the index into alternateNormals.
void Collide_TerrainFaceNormal(const Terrain* terrain, const TerrainFace* face, PlaneMode mode, MathVector* out)
{
    Collide_GetFaceNormal(face->normal, terrain->normals, out);
    if (mode == PLANE_MODE_SHIFTING && terrain->alternateNormals &&
        face->normal != terrain->alternateNormals.get()[face - terrain->faces.get()])
        Collide_FaceNormalFromVertices(terrain, face, out);
}

// For such a face the attribute is an offset into the terrain's signals, not into its attributes.
bool Collide_IsSignalFace(const TerrainFace* face)
{
    return face->flags >= FACE_FLAG_SIGNALS && face->attribute != FACE_NO_ATTRIBUTE;
}

uint16_t Collide_FaceAttributeFlags(const Terrain* terrain, const TerrainFace* face)
{
    // Signal faces must be excluded here, or their signal offset would be used to read the
    // attribute table.
    if (face->attribute == FACE_NO_ATTRIBUTE || Collide_IsSignalFace(face) || !terrain->attributes)
        return 0;
    return reinterpret_cast<const TerrainAttribute*>(terrain->attributes.get() + face->attribute)->flags;
}

// Drops one axis and counts the edges that pass the point on the side of greater u; an odd count
// means inside. Points on a corner or an edge count as inside.
int32_t Collide_PointInTriangle(const MathVector* a, const MathVector* b, const MathVector* c, const MathVector* point,
                                const MathVector* normal)
{
    const int32_t nx = std::abs(normal->x), ny = std::abs(normal->y), nz = std::abs(normal->z);
    int32_t dropped;
    // Dropping the axis where the normal is largest keeps the flattened triangle from collapsing
    // to a line. A normal of (0, 4096, 0) drops y, so u is x and v is z. A tie with z for the
    // largest drops z.
    if (ny >= nx)
        dropped = ny > nz ? 1 : 2;
    else
        dropped = nx > nz ? 0 : 2;
    const int32_t uAxis = dropped == 0 ? 1 : 0;
    const int32_t vAxis = dropped == 2 ? 1 : 2;
    const int32_t pu = Component(*point, uAxis), pv = Component(*point, vAxis);
    const MathVector* edges[3][2] = {{c, a}, {a, b}, {b, c}};
    bool inside = false;
    int32_t straddling = 0;
    for (const auto& edge : edges) {
        const int32_t u0 = Component(*edge[0], uAxis), v0 = Component(*edge[0], vAxis);
        const int32_t u1 = Component(*edge[1], uAxis), v1 = Component(*edge[1], vAxis);
        if ((u0 == pu && v0 == pv) || (u1 == pu && v1 == pv))
            return 1;
        // An end exactly at the point's level counts as above it, so a corner shared by two edges
        // is not counted wrongly. An edge lying along that level is tested by its u range instead.
        if ((v0 < pv) == (v1 < pv)) {
            if (v0 == pv && v1 == pv && pu >= std::min(u0, u1) && pu <= std::max(u0, u1))
                return 1;
            continue;
        }
        if (u0 >= pu && u1 >= pu) {
            inside = !inside;
        } else if (u0 >= pu || u1 >= pu) {
            // Positive w: the edge passes the point's v level at a greater u.
            const int64_t cross = int64_t(u0 - pu) * (v1 - pv) - int64_t(u1 - pu) * (v0 - pv);
            // w is the edge's u distance from the point at that level, times the height of the
            // edge. Comparing it with half the height accepts points within half a unit. For the
            // point (0, 0) and an edge from (-3, -10) to (5, 10), w is 20 and h is 10: the edge
            // passes at u = 1, and inside flips.
            const int64_t w = v1 > v0 ? cross : -cross;
            const int64_t h = std::abs(v1 - v0) / 2;
            if (w >= -h && w <= h)
                return 1;
            if (w > h)
                inside = !inside;
        }
        // At most two edges of a triangle can straddle one level, so the third can no longer
        // change the count.
        if (++straddling == 2)
            break;
    }
    return inside ? 1 : 0;
}

// The pointers lead into the terrain's vertex array and are valid only as long as it is.
void Collide_FaceCorners(const Terrain* terrain, const TerrainFace* face, const MathVector* corners[3])
{
    for (int32_t corner = 0; corner < 3; ++corner)
        corners[corner] = &VertexOf(terrain, face, corner);
}

// Returns 1 for a crossing from front to back, -1 for one from behind, which needs bit 0 of sides,
// and 0 for none. The crossing point may be written even when 0 is returned, so use it only after
// a hit.
int32_t Collide_CrossTriangle(const MathVector* const corners[3], const MathVector& n, const MathVector& start,
                              const MathVector& end, int32_t sides, MathVector* crossing)
{
    const MathVector& a = *corners[0];
    const int32_t at = Dot12(a, n);
    const int32_t e = Dot12(end, n) - at;
    const int32_t s = Dot12(start, n) - at;
    const bool fromBehind = (sides & 1) && e > 0 && s <= 0;
    // A start on the plane counts as crossing, an end on it does not. A segment cut to end at a
    // face thus does not hit the same plane again.
    if (!(e < 0 && s >= 0) && !fromBehind)
        return 0;
    // t is zero or negative, which is why it multiplies start minus end. With s = 30 and e = -10
    // it is 30 * 4096 / -40 = -3072, and the point lies three quarters of the way along.
    const int32_t t = e == s ? 0 : s * 4096 / (e - s);
    *crossing = {int16_t(start.x + t * (start.x - end.x) / 4096), int16_t(start.y + t * (start.y - end.y) / 4096),
                 int16_t(start.z + t * (start.z - end.z) / 4096)};
    if (!Collide_PointInTriangle(corners[0], corners[1], corners[2], crossing, &n))
        return 0;
    return fromBehind ? -1 : 1;
}

int32_t Collide_PointInTriangleUp(const MathVector* a, const MathVector* b, const MathVector* c,
                                  const MathVector* point)
{
    // With this normal the test drops y, so the heights of the point and the corners do not
    // matter.
    const MathVector up{0, 4096, 0};
    return Collide_PointInTriangle(a, b, c, point, &up);
}

// Returns null unless the leaf's whole run of faces lies inside the terrain's face array and
// starts on a face boundary. The count is written even then, so callers must test the pointer as
// well.
const TerrainFace* Collide_LeafFaces(const Terrain* terrain, const BspLeaf* leaf, int32_t* count)
{
    const uint32_t first = terrain->faces.address;
    const uint32_t at = leaf->faces.address;
    *count = leaf->faceCount;
    if (*count <= 0)
        return nullptr;
    if (at < first || (at - first) % sizeof(TerrainFace) != 0 ||
        (at - first) / sizeof(TerrainFace) + uint32_t(*count) > uint32_t(terrain->faceCount))
        return nullptr;
    return leaf->faces;
}

// Nodes fill the range from root to leaves, and leaves the range up to leavesEnd. An address is
// accepted only at the start of a record, never in the middle of one.
bool Collide_IsTreeRecord(const BspTree* tree, uint32_t address)
{
    const uint32_t root = tree->root.address, leaves = tree->leaves.address, end = tree->leavesEnd.address;
    if (address >= root && address < leaves)
        return (address - root) % BSP_NODE_SIZE == 0;
    if (address >= leaves && address < end)
        return (address - leaves) % BSP_LEAF_SIZE == 0;
    return false;
}

// Counts nodes and leaves together. A missing root or bounds in the wrong order give 0, which also
// keeps the unsigned subtractions from wrapping.
uint32_t Collide_TreeRecordCount(const BspTree* tree)
{
    const uint32_t root = tree->root.address, leaves = tree->leaves.address, end = tree->leavesEnd.address;
    if (!tree->root || leaves < root || end < leaves)
        return 0;
    return (leaves - root) / BSP_NODE_SIZE + (end - leaves) / BSP_LEAF_SIZE;
}

void Collide_ReportMalformedTree(const BspTree* tree)
{
    // Keeps a tree that is walked again and again from filling the log. Only the last one is
    // remembered, so two malformed trees taken in turn are both logged each time.
    if (s_terrain.reportedTree == ConsoleAddressOf(tree))
        return;
    s_terrain.reportedTree = ConsoleAddressOf(tree);
    EngineLog_Print(
        LOG_COLLISION,
        "the BSP tree at 0x%08X is too deep, cyclic or points outside its records; its walk ends without a hit",
        ConsoleAddressOf(tree));
}

bool Collide_ProbeSkipsTree(const BspTree* tree, const TreeGates& gates, uint32_t ignoreMask)
{
    const uint16_t flags = tree->drawFlags;
    // An admitted tree needs probe flag 0x80, or 0x100 if it also has TREE_FLAG_ADMIT_SECOND. A
    // probe with 0x100 alone skips the trees that lack that flag.
    if ((flags & TREE_FLAG_ADMITTED) && !(gates.probeFlags & 0x80) &&
        !((flags & TREE_FLAG_ADMIT_SECOND) && (gates.probeFlags & 0x100)))
        return true;
    const uint16_t pushing = flags & TREE_FLAG_PATH_PROBING;
    // The masked bits are compared as a whole, so each tree answers to one of the three gates at
    // most.
    if ((pushing == TREE_FLAG_PATH_PROBING && !gates.pathProbing) ||
        (pushing == TREE_FLAG_BLOCK_PUSHING && !gates.blockPushing) ||
        (pushing == TREE_FLAG_PLAYER_PUSHING && !gates.playerPushing))
        return true;
    if ((flags & TREE_FLAG_IGNORABLE) && (ignoreMask & 0x10))
        return true;
    return (flags & TREE_FLAG_MONSTER_PASS) && !gates.monsterPass;
}

// Returns the nearest accepted face or null. On a hit segment->end is moved to the hit point, so a
// caller that needs the original end must keep a copy.
const TerrainFace* Collide_TerrainSegment(const Terrain* terrain, TerrainSegment* segment)
{
    SegmentWalk walk{terrain, segment, nullptr, 0, {}, {}, nullptr, false, {}};
    const int32_t leafMargin = segment->mode == PLANE_MODE_SHIFTING ? PLANE_SHIFT_WIDENING : 0;
    for (int32_t b = 0; terrain->bsps && b < terrain->bspCount; ++b) {
        const BspTree* tree = &terrain->bsps.get()[b];
        if (tree->kind < 0 || Collide_ProbeSkipsTree(tree, segment->gates, segment->ignoreMask))
            continue;
        // Saved so that a malformed tree can be undone: a result, shortened end or back hit it
        // produced is dropped, and the probe goes on from the trees before it.
        const SegmentWalk before = walk;
        walk.tree = tree;
        walk.treeIndex = tree->kind;
        walk.start = Offset(*segment->start, tree->offset, -1);
        // Reads the end as left by the earlier trees, so a hit in one tree limits the search in
        // the next.
        walk.end = Offset(*segment->end, tree->offset, -1);
        const auto split = [&](const BspNode* node) {
            // The distances are taken from walk.end at the time of the call, so a hit in one leaf
            // narrows the choice of children at later nodes.
            return Collide_SegmentChildren(node, segment->mode, 5,
                                           Collide_PlaneDistance(walk.start, node->normal, node->distance),
                                           Collide_PlaneDistance(walk.end, node->normal, node->distance));
        };
        const auto leaf = [&](const BspLeaf* leaf) {
            for (int32_t axis = 0; axis < 3; ++axis)
                if (OutsideOnAxis(Component(walk.start, axis), Component(walk.end, axis), Component(leaf->min, axis),
                                  Component(leaf->max, axis), leafMargin))
                    return false;
            int32_t count;
            const TerrainFace* faces = Collide_LeafFaces(terrain, leaf, &count);
            for (int32_t f = 0; faces && f < count; ++f)
                TestFace(walk, &faces[f]);
            // In material mode the walk stops at the first leaf that leaves a result. The other
            // modes go on, and further hits must lie before the shortened end.
            return segment->mode == PLANE_MODE_MATERIAL && walk.result != nullptr;
        };
        if (Collide_WalkTree(tree, split, leaf) == BSP_WALK_MALFORMED) {
            Collide_ReportMalformedTree(tree);
            walk = before;
            continue;
        }
        *segment->end = Offset(walk.end, tree->offset, 1);
    }
    // Written as 0 or 1 whether or not there was a hit, whereas out below is left alone when
    // nothing was found.
    if (segment->backHit)
        *segment->backHit = walk.backHit ? 1 : 0;
    if (segment->out && walk.result)
        *segment->out = walk.hit;
    return walk.result;
}

// Stores pointers to the signal records of the faces crossed from front to back, in the order of
// the walk and not by distance. Returns how many, at most max. A move of zero length crosses
// nothing.
int32_t Collide_TerrainSignalFaces(const Terrain* terrain, const MathVector* start, const MathVector* end,
                                   uint8_t** out, int32_t max, PlaneMode mode)
{
    if (start->x == end->x && start->y == end->y && start->z == end->z)
        return 0;
    int32_t found = 0;
    for (int32_t b = 0; terrain->bsps && terrain->signals && b < terrain->bspCount && found < max; ++b) {
        const BspTree* tree = &terrain->bsps.get()[b];
        if (tree->kind != TREE_INDEX_SIGNALS)
            continue;
        const MathVector s = Offset(*start, tree->offset, -1);
        const MathVector e = Offset(*end, tree->offset, -1);
        // No margin is used, and the order of the children does not matter because all crossings
        // are wanted. With both limits 0, distances 10 and -10 give both children, 10 and 20 only
        // the front one, and -5 and -5 only the back one.
        const auto split = [&](const BspNode* node) {
            int32_t back, front;
            Limits(node, mode, &back, &front);
            const int32_t ds = Collide_PlaneDistance(s, node->normal, node->distance);
            const int32_t de = Collide_PlaneDistance(e, node->normal, node->distance);
            if (ds < back || de < back)
                return BspChildren{ds > front || de > front ? node->front.get() : nullptr, node->back.get()};
            return BspChildren{node->front.get(), nullptr};
        };
        const auto leaf = [&](const BspLeaf* leaf) {
            for (int32_t axis = 0; axis < 3; ++axis) {
                const int32_t low = std::min(Component(s, axis), Component(e, axis));
                const int32_t high = std::max(Component(s, axis), Component(e, axis));
                // A leaf whose box just touches the segment's extent is still searched.
                if (Component(leaf->max, axis) < low || Component(leaf->min, axis) > high)
                    return false;
            }
            int32_t count;
            const TerrainFace* faces = Collide_LeafFaces(terrain, leaf, &count);
            for (int32_t f = 0; faces && f < count && found < max; ++f) {
                const TerrainFace* face = &faces[f];
                if (!Collide_IsSignalFace(face))
                    continue;
                MathVector n, c;
                // Signal faces take the table normal in all plane modes. The mode affects only the
                // node limits in the split above.
                Collide_GetFaceNormal(face->normal, terrain->normals, &n);
                const MathVector* corners[3];
                Collide_FaceCorners(terrain, face, corners);
                // Sides 0 rules out crossings from behind, so moving back through a face does not
                // fire it.
                if (Collide_CrossTriangle(corners, n, s, e, 0, &c) == 1)
                    out[found++] = terrain->signals.get() + face->attribute;
            }
            // Ends the walk once the array is full; crossings beyond max are dropped.
            return found >= max;
        };
        // Records found before the walk broke off are kept, unlike in Collide_TerrainSegment,
        // which undoes the tree.
        if (Collide_WalkTree(tree, split, leaf) == BSP_WALK_MALFORMED)
            Collide_ReportMalformedTree(tree);
    }
    return found;
}
