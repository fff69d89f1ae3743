// Instance spheres against the terrain of the loaded units.
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "world/collision.h"
#include "world/collision_local.h"
#include "world/collision_probe.h"

#include <algorithm>

namespace {

struct SpheresState {
    CollisionInfo info; // what the hooks' collision pointer shows
};
// One record serves all contacts. TestFace overwrites it for the next one, so a hook must copy
// what it wants to keep after returning.
SpheresState s_spheres;

// Sign -1 takes a world point into the coordinates of a tree with this offset, and 1 takes it
// back.
MathVector Shifted(const MathVector& p, const MathVector& origin, int32_t sign)
{
    return {int16_t(p.x + sign * origin.x), int16_t(p.y + sign * origin.y), int16_t(p.z + sign * origin.z)};
}

int32_t Get(const MathVector& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Returns true for a tree the sphere must not touch. Besides the tree's flags it depends on
// tracker state, including monsterTerrainPass, which Collide_InstancesWithTerrain sets around each
// instance.
bool SphereSkipsTree(const BspTree* tree, Instance* instance, const GameTracker* tracker)
{
    const uint16_t flags = tree->drawFlags;
    if (tree->kind < 0 || ((flags & TREE_FLAG_PATH_PROBING) == TREE_FLAG_PLAYER_PUSHING && !tracker->playerPushing) ||
        ((flags & TREE_FLAG_MONSTER_PASS) && !tracker->monsterTerrainPass))
        return true;
    // Trees with neither flag are open to all spheres that got this far. The others need
    // TREE_FLAG_SPHERE_CLASSES and a grabbable instance.
    if (!(flags & (TREE_FLAG_ADMITTED | TREE_FLAG_BLOCK_PUSHING)))
        return false;
    return !(flags & TREE_FLAG_SPHERE_CLASSES) || !(Instance_Query(instance, QUERY_TYPE) & TYPE_GRABBABLE);
}

// State of one sphere in one tree. The sphere is a copy that contacts may move during the walk,
// while previous, middle and reach stay fixed.
struct SphereWalk {
    SphereTerrainRequest* request;
    Level* level;
    const Terrain* terrain;
    const BspTree* tree;
    PlaneMode mode;
    CollideSphere sphere; // tree coordinates
    MathVector previous;
    MathVector middle;
    int32_t reach;
    int32_t touched;
};

void TestFace(SphereWalk& walk, const TerrainFace* face)
{
    if ((Collide_FaceAttributeFlags(walk.terrain, face) & ATTRIBUTE_NOT_SOLID) || (face->flags & FACE_FLAG_WATER))
        return;
    CollideFace record{face, face->flags, {}, {}};
    Collide_TerrainFaceNormal(walk.terrain, face, walk.mode, &record.normal);
    Collide_FaceCorners(walk.terrain, face, record.corners);
    // Kept because Collide_SphereFace may move the centre; the push given to the hook is the
    // difference between the two.
    const MathVector before = walk.sphere.centre;
    MathVector contact;
    int32_t side;
    const int32_t result = Collide_SphereFace(&walk.sphere, &walk.previous, &record, &contact, &side);
    if (result == 0)
        return;
    const SphereTerrainRequest& request = *walk.request;
    CollisionInfo& info = s_spheres.info;
    // Cleared first so that nothing from the previous contact reaches this hook.
    info = {};
    info.level = walk.level;
    info.side = result < 0 ? SIDE_FACE_INTERIOR : SIDE_FACE_EDGE;
    info.segment = uint8_t(request.segment);
    info.code = PAIR_SPHERE_BY_TERRAIN;
    info.receiverShape = request.shape;
    info.hitterShape = const_cast<TerrainFace*>(face);
    info.receiver = request.instance;
    info.hitter = const_cast<BspTree*>(walk.tree);
    // Stored as Collide_SphereFace gave it, with no tree offset added. The push is a difference,
    // so the offset cancels out of it.
    info.terrainContact = contact;
    info.push = {int16_t(walk.sphere.centre.x - before.x), int16_t(walk.sphere.centre.y - before.y),
                 int16_t(walk.sphere.centre.z - before.z)};
    info.treeIndex = walk.tree->kind;
    // The hook runs in the middle of the walk. The request's own sphere still has the centre from
    // before this tree, as it is written back only when the walk is over.
    Collide_CallHook(request.instance, request.hook, &info, Game_GetTracker());
    walk.touched = 1;
}

// Compares the leaf's box with a cube around the middle of the move. With middle 100 and reach 80,
// the box must start below 180 and end above 20 on all three axes; merely touching does not count.
bool LeafOverlaps(const SphereWalk& walk, const BspLeaf* leaf)
{
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t middle = Get(walk.middle, axis);
        if (!(Get(leaf->min, axis) < middle + walk.reach && Get(leaf->max, axis) > middle - walk.reach))
            return false;
    }
    return true;
}

// Runs the instance's spheres through its own level first and then through the other units. The
// same request is used throughout, so a push in one level is the starting point for the next.
void SpheresOfInstance(Instance* instance, Level* own)
{
    int32_t count;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    for (int32_t i = 0; prims && i < count; ++i) {
        const HitPrim& prim = prims[i];
        // The cast is made for all prims, but the fields are read only after Collide_WorldSphere
        // has accepted this one.
        auto* shape = reinterpret_cast<HitSphere*>(prim.shape.get());
        CollideSphere sphere{{}, 0, 0};
        MathVector previous;
        if (!Collide_WorldSphere(instance, prim, PRIM_MASK_TERRAIN, &sphere.centre, &previous))
            continue;
        sphere.radius = shape->radius;
        sphere.radiusSquared = shape->radiusSquared;
        // Borrows the two locals above, so the request is valid for this pass of the loop only.
        SphereTerrainRequest request{&sphere, &previous, instance->collideHook, prim.segment, instance, shape};
        Collide_SphereTerrain(&request, own);
        StreamUnit* rows = Stream_Units();
        for (int32_t r = 0; r < STREAM_UNIT_COUNT; ++r)
            if (Collide_IsOtherUnit(rows[r], own))
                Collide_SphereTerrain(&request, rows[r].level);
    }
}

} // namespace

// Gives null both for a unit without a level and for a level whose memory block is not valid, so
// callers need a single test.
Level* Collide_UnitLevel(const Instance* instance)
{
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    return level && Mem_IsValidBlock(level) ? level : nullptr;
}

// Pushes the request's sphere out of one level's terrain, tree by tree, and returns 1 if a face
// was touched. The caller sees the result in request->sphere, whose centre is changed in place.
int32_t Collide_SphereTerrain(SphereTerrainRequest* request, Level* level)
{
    const Terrain* terrain = level->terrain;
    GameTracker* tracker = Game_GetTracker();
    const PlaneMode mode = Collide_PlaneMode(tracker);
    CollideSphere& sphere = *request->sphere;
    const MathVector& previous = *request->previous;
    const int32_t moved = Collide_ApproxLength32(sphere.centre.x - previous.x, sphere.centre.y - previous.y,
                                                 sphere.centre.z - previous.z);
    // A sphere that has not moved is not tested at all, even if it already overlaps a face.
    if (moved == 0 || !terrain || !terrain->bsps)
        return 0;
    const MathVector middle{int16_t((sphere.centre.x + previous.x) / 2), int16_t((sphere.centre.y + previous.y) / 2),
                            int16_t((sphere.centre.z + previous.z) / 2)};
    // Half the move plus the radius covers the whole sweep from its middle: a move of 100 with
    // radius 30 gives 80. Shifting planes need some more room.
    const int32_t reach = sphere.radius + moved / 2 + (mode == PLANE_MODE_SHIFTING ? PLANE_SHIFT_WIDENING : 0);
    int32_t touched = 0;
    for (int32_t b = 0; b < terrain->bspCount; ++b) {
        const BspTree* tree = &terrain->bsps.get()[b];
        if (SphereSkipsTree(tree, request->instance, tracker))
            continue;
        // Starts from the current centre, which includes pushes from earlier trees. Middle and
        // reach still describe the move as it was on entry.
        SphereWalk walk{request,
                        level,
                        terrain,
                        tree,
                        mode,
                        {Shifted(sphere.centre, tree->offset, -1), sphere.radius, sphere.radiusSquared},
                        Shifted(previous, tree->offset, -1),
                        Shifted(middle, tree->offset, -1),
                        reach,
                        0};
        // Reads walk by reference, so once a face has pushed the sphere, later nodes are split
        // with the new centre. The radius is the margin that keeps both sides of a near plane.
        const auto split = [&](const BspNode* node) {
            return Collide_SegmentChildren(node, mode, walk.sphere.radius,
                                           Collide_PlaneDistance(walk.previous, node->normal, node->distance),
                                           Collide_PlaneDistance(walk.sphere.centre, node->normal, node->distance));
        };
        // Returns false even after a contact, since one sphere may touch several faces.
        const auto leaf = [&](const BspLeaf* leaf) {
            if (!LeafOverlaps(walk, leaf))
                return false;
            int32_t count;
            const TerrainFace* faces = Collide_LeafFaces(terrain, leaf, &count);
            for (int32_t f = 0; faces && f < count; ++f)
                TestFace(walk, &faces[f]);
            return false;
        };
        // A malformed tree is only reported. Pushes and hook calls made before the walk broke off
        // stay in effect.
        if (Collide_WalkTree(tree, split, leaf) == BSP_WALK_MALFORMED)
            Collide_ReportMalformedTree(tree);
        sphere.centre = Shifted(walk.sphere.centre, tree->offset, 1);
        touched |= walk.touched;
    }
    return touched;
}

// Visits the odd categories, 1, 3, 5 and so on. The list heads are plain nodes, so each list
// starts at next, and the cast below needs the node to be at the start of Instance.
void Collide_InstancesWithTerrain(InstanceList* list)
{
    GameTracker* tracker = Game_GetTracker();
    for (int32_t category = 1; category < INSTANCE_CATEGORY_COUNT; category += 2) {
        for (ListNode* node = list->categories[category].next; node; node = node->next) {
            Instance* instance = reinterpret_cast<Instance*>(node);
            Level* level = Collide_UnitLevel(instance);
            if (!instance->hitTable || (instance->flags2 & INSTANCE2_NO_PAIRS) || !level || !instance->matrices ||
                !instance->oldMatrices)
                continue;
            const Object* object = instance->object;
            // SphereSkipsTree reads this flag to open the TREE_FLAG_MONSTER_PASS trees. It must be
            // cleared before the next instance, or a non-monster would collide with them too.
            if (object && (object->flags2 & OBJECT2_MONSTER))
                tracker->monsterTerrainPass = 1;
            if (instance->collideHook)
                SpheresOfInstance(instance, level);
            tracker->monsterTerrainPass = 0;
        }
    }
}
