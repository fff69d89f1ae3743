/*
 * Cuts a segment short at what it hits, first in terrain, then among instances. Collide_Probe
 * tries the given level, then the other loaded units, and after that the instance lists its flags
 * select. An instance must pass a rough sphere test before its primitives are tried, each in the
 * space of its own segment. An instance hit overwrites the result fields and moves the caller's
 * end point, so later tests work on the changed segment and the last hit is the one reported.
 */
#include "world/collision_probe.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/model.h"
#include "world/collision_local.h"

#include <cstdlib>

namespace {

TreeGates GatesOf(const GameTracker* tracker, uint32_t probeFlags)
{
    return {probeFlags, tracker->blockPushing, tracker->playerPushing, tracker->pathProbing,
            tracker->monsterTerrainPass};
}

// A sign of -1 takes a point into a tree's own space, 1 brings it back.
MathVector Shifted(const MathVector& p, const MathVector& origin, int32_t sign)
{
    return {int16_t(p.x + sign * origin.x), int16_t(p.y + sign * origin.y), int16_t(p.z + sign * origin.z)};
}

// The terrain part of a probe against one unit; true on a hit.
bool ProbeUnit(CollideProbe* probe, Level* level, PlaneMode mode)
{
    const Terrain* terrain = level->terrain;
    if (!terrain)
        return false;
    TerrainHit hit;
    const TerrainFace* face = Collide_SegmentTerrain(terrain, probe, 0, nullptr, 0, 0, &hit);
    if (!face)
        return false;
    probe->kind = COLLIDE_TERRAIN_FACE;
    probe->index = hit.treeIndex;
    probe->what = const_cast<TerrainFace*>(face);
    probe->where = level;
    Collide_GetFaceNormal(face->normal, terrain->normals, &probe->normal);
    // The table's normal is written first, so in shifting mode the call that works from the
    // vertices has the last word.
    if (mode == PLANE_MODE_SHIFTING)
        Collide_FaceNormalFromVertices(terrain, face, &probe->normal);
    return true;
}

// The first unit with a hit ends the search, even if a later one would be hit nearer to the start,
// so the order, own level first, decides between overlapping units.
void ProbeTerrain(CollideProbe* probe, Level* level)
{
    const PlaneMode mode = Collide_PlaneMode(Game_GetTracker());
    if (level && Mem_IsValidBlock(level) && ProbeUnit(probe, level, mode))
        return;
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i)
        if (Collide_IsOtherUnit(rows[i], level) && ProbeUnit(probe, rows[i].level, mode))
            return;
    probe->kind = COLLIDE_NONE;
    probe->what = nullptr;
    probe->where = nullptr;
    probe->normal = {0, 0, 0};
}

void ProbeList(CollideProbe* probe, int32_t category)
{
    InstanceList* list = Game_GetTracker()->instanceList;
    for (ListNode* node = list->categories[category].next; node; node = node->next) {
        // The cast relies on the list links being the first thing in an Instance.
        Instance* instance = reinterpret_cast<Instance*>(node);
        // The mask has two bits, 0x20000000 and 0x04000000, and either one alone keeps the
        // instance out.
        if (!(instance->flags2 & INSTANCE2_NOT_COLLIDING))
            Collide_ProbeInstanceBounds(probe, instance);
    }
}

void ProbeSet(CollideProbe* probe, const CategorySet& set)
{
    for (const int32_t category : set)
        ProbeList(probe, category);
}

// The player lists exclude the sets. PROBE_SET_A_OR_C changes meaning with PROBE_FIXED_SETS: flags
// 0x16 run sets B and A, 0x04 alone runs set C, and 0x02 alone runs nothing. Sets A and C share
// lists 14, 15, 30 and 31 but are never run together, so no list is tried twice.
void ProbeInstances(CollideProbe* probe)
{
    if (probe->flags & PROBE_PLAYER_LISTS) {
        for (int32_t category = CATEGORY_PLAYER_FIRST; category < INSTANCE_CATEGORY_COUNT; ++category)
            ProbeList(probe, category);
        return;
    }
    if (probe->flags & PROBE_FIXED_SETS) {
        if (probe->flags & PROBE_SET_B)
            ProbeSet(probe, CATEGORY_SET_B);
        if (probe->flags & PROBE_SET_A_OR_C)
            ProbeSet(probe, CATEGORY_SET_A);
    } else if (probe->flags & PROBE_SET_A_OR_C) {
        ProbeSet(probe, CATEGORY_SET_C);
    }
}

// The sphere's answer to a probe in segment space: true when the local end moved onto it.
bool ProbeSphere(const CollideProbe* probe, const HitSphere* sphere, const MathVector& start, MathVector* end,
                 MathVector* normal)
{
    if (!(sphere->flags & SHAPE_FLAG_PROBED) || (probe->flags & PROBE_NO_SPHERES))
        return false;
    const MathVector nearest = Collide_NearestOnSegment(start, *end, sphere->centre);
    const int64_t dx = nearest.x - sphere->centre.x, dy = nearest.y - sphere->centre.y,
                  dz = nearest.z - sphere->centre.z;
    if (dx * dx + dy * dy + dz * dz >= sphere->radiusSquared)
        return false;
    // The direction is from the centre to the segment's end, not to the nearest point, so the end
    // moves along its own radius and may leave the line. With radius 100 and the end at (0, 0, 64)
    // from the centre, length32 is 1920 and length 60, so z grows by 64 * 1280 / 1920 = 42 to 106;
    // the length is an estimate.
    const MathVector d{int16_t(end->x - sphere->centre.x), int16_t(end->y - sphere->centre.y),
                       int16_t(end->z - sphere->centre.z)};
    const int32_t length32 = Collide_ApproxLength32(d.x, d.y, d.z);
    const int32_t length = length32 / 32;
    // An end at or next to the centre has no usable direction: (1, 0, 0) gives 30 / 32 = 0, which
    // can't be divided by.
    if (length == 0)
        return false;
    *normal = {int16_t(d.x * 4096 / length), int16_t(d.y * 4096 / length), int16_t(d.z * 4096 / length)};
    *end = Collide_Along(*end, d, (sphere->radius - length) * 32, length32);
    return true;
}

bool ProbeFace(const Instance* instance, const HitFace* face, const MathVector& start, MathVector* end,
               MathVector* normal)
{
    const MathVector* corners[3];
    if (!Collide_ModelFace(instance->object, Collide_CurrentModel(instance), face, corners, normal))
        return false;
    MathVector crossing;
    if (Collide_CrossTriangle(corners, *normal, start, *end, 0, &crossing) != 1)
        return false;
    *end = crossing;
    return true;
}

bool ProbeBox(const Instance* instance, HitBox* box, const MathVector& start, MathVector* end, MathVector* normal)
{
    if (!(box->flags & SHAPE_FLAG_PROBED))
        return false;
    // The scaled bounds live in the box itself, so they are this instance's just until the box is
    // scaled for another one.
    Collide_ScaleBox(box, instance);
    BoxCrossing crossing;
    if (!Collide_SegmentBoxFaces(&box->scaled, &start, end, &crossing, nullptr))
        return false;
    *end = crossing.point;
    *normal = crossing.normal;
    return true;
}

} // namespace

PlaneMode Collide_PlaneMode(const GameTracker* tracker)
{
    if (tracker->shiftProgress != SHIFT_PROGRESS_IDLE)
        return PLANE_MODE_SHIFTING;
    return tracker->plane == 0 ? PLANE_MODE_MATERIAL : PLANE_MODE_SPECTRAL;
}

const TerrainFace* Collide_SegmentTerrain(const Terrain* terrain, CollideProbe* probe, int32_t sides, int16_t* backHit,
                                          uint32_t ignoreMask, uint32_t acceptMask, TerrainHit* out)
{
    GameTracker* tracker = Game_GetTracker();
    const bool recordWater = (tracker->gameFlags & GAME_FLAG_PROBE_WATER) && probe->instance;
    // The segment holds the probe's own pointers, so a change to its end point reaches the caller.
    // The water pointer stays null unless the game flag is set and there is a prober to receive
    // it.
    TerrainSegment segment{probe->start,
                           probe->end,
                           sides,
                           backHit,
                           ignoreMask,
                           acceptMask,
                           Collide_PlaneMode(tracker),
                           GatesOf(tracker, probe->flags),
                           recordWater ? &probe->instance->waterCrossing : nullptr,
                           out};
    return Collide_TerrainSegment(terrain, &segment);
}

int32_t Collide_SegmentFaceTerrain(const Terrain* terrain, const BspTree* tree, MathVector* end,
                                   const MathVector* start, const TerrainFace* face, uint32_t ignoreBits, int32_t sides)
{
    // The low five bits of the face's flags pick one bit of ignoreBits: flags 35 give 35 % 32 = 3,
    // so a mask with 0x08 set skips the face.
    if (!face || (tree->drawFlags & TREE_FLAG_ADMITTED) || ((ignoreBits >> (face->flags % 32)) & 1))
        return 0;
    MathVector n;
    Collide_TerrainFaceNormal(terrain, face, Collide_PlaneMode(Game_GetTracker()), &n);
    const MathVector* corners[3];
    Collide_FaceCorners(terrain, face, corners);
    MathVector crossing;
    // The corners are relative to the tree's offset. With an offset of 1000 a start at 1200 is
    // tested as 200, and a crossing at 150 goes back as 1150.
    if (!Collide_CrossTriangle(corners, n, Shifted(*start, tree->offset, -1), Shifted(*end, tree->offset, -1), sides,
                               &crossing))
        return 0;
    *end = Shifted(crossing, tree->offset, 1);
    return 1;
}

void Collide_Probe(CollideProbe* probe, Level* level)
{
    // Reset here as well because without PROBE_TERRAIN nothing else clears it; what, where and
    // normal then keep the caller's values unless an instance is hit.
    probe->kind = COLLIDE_NONE;
    if (probe->flags & PROBE_TERRAIN)
        ProbeTerrain(probe, level);
    ProbeInstances(probe);
}

const Model* Collide_CurrentModel(const Instance* instance)
{
    const Object* object = instance->object;
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    return object->models.get()[instance->modelIndex];
}

HitPrim* Collide_CurrentPrims(const Instance* instance, int32_t* count)
{
    *count = 0;
    const Object* object = instance->object;
    // The hit table is indexed by model like the object's models, so modelCount bounds both. The
    // count is already 0 here, so a refused lookup gives the caller an empty loop.
    if (!instance->hitTable || !object || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    const HitTableModel& model = instance->hitTable.get()[instance->modelIndex];
    *count = model.count;
    return model.prims;
}

const MathMatrix* Collide_SegmentMatrix(const Instance* instance, int32_t segment, bool previous)
{
    const ConsolePtr<void> matrices = previous ? instance->oldMatrices : instance->matrices;
    const Model* model = Collide_CurrentModel(instance);
    if (!matrices || !model || segment < 0 || segment >= model->segmentCount)
        return nullptr;
    return static_cast<const MathMatrix*>(matrices.get()) + segment;
}

bool Collide_ModelFace(const Object* object, const Model* model, const HitFace* face, const MathVector* corners[3],
                       MathVector* normal)
{
    // The counts come from the model, so the tables they imply must also lie inside the object.
    // The sign of the normal index is dropped: with 10 normals, -9 to 9 pass.
    if (!model || !model->vertices || !model->normals || std::abs(face->normal) >= model->normalCount ||
        !Object_Contains(object, model->vertices, uint64_t(model->vertexCount) * sizeof(ModelVertex)) ||
        !Object_Contains(object, model->normals, uint64_t(model->normalCount) * sizeof(TerrainNormal)))
        return false;
    const auto* vertices = static_cast<const ModelVertex*>(model->vertices.get());
    for (int32_t corner = 0; corner < 3; ++corner) {
        // A refusal here can leave earlier corners already set, so callers must not use them after
        // false.
        if (face->vertices[corner] >= model->vertexCount)
            return false;
        // A vertex starts with its position, laid out as a vector.
        corners[corner] = reinterpret_cast<const MathVector*>(&vertices[face->vertices[corner]].x);
    }
    Collide_GetFaceNormal(face->normal, static_cast<const TerrainNormal*>(model->normals.get()), normal);
    return true;
}

void Collide_ScaleBox(HitBox* box, const Instance* instance)
{
    const int32_t scale[3] = {instance->scale.x, instance->scale.y, instance->scale.z};
    const auto scaled = [&](int16_t value, int32_t axis) {
        // 4096 is a scale of 1, so 100 at scale 6144 becomes 100 * 6144 / 4096 = 150.
        return scale[axis] == 4096 ? value : int16_t(value * scale[axis] / 4096);
    };
    box->scaled = {{scaled(box->modelled.min.x, 0), scaled(box->modelled.min.y, 1), scaled(box->modelled.min.z, 2)},
                   {scaled(box->modelled.max.x, 0), scaled(box->modelled.max.y, 1), scaled(box->modelled.max.z, 2)}};
}

void Collide_ProbeInstanceBounds(CollideProbe* probe, Instance* instance)
{
    const Object* object = instance->object;
    if (!object || !Mem_IsValidBlock(object) || (instance->flags & INSTANCE_PROBE_IGNORED) || !instance->hitTable ||
        ((probe->flags & PROBE_SKIP_FLAGGED) && (object->flags & OBJECT_PROBE_SKIPPED)))
        return;
    const Model* model = Collide_CurrentModel(instance);
    if (!model || !instance->matrices)
        return;
    const MathVector nearest = Collide_NearestOnSegment(*probe->start, *probe->end, instance->position);
    // Halving keeps the sum within 32 unsigned bits: a difference of up to 65535 shrinks to at
    // most 32768, and three such squares make 3221225472. The squared radius is quartered to
    // match, so radius 100 gives a reach of 2500: 98 away along an axis gives 2401 and passes, 100
    // away gives 2500 and does not.
    const int32_t dx = (nearest.x - instance->position.x) >> 1, dy = (nearest.y - instance->position.y) >> 1,
                  dz = (nearest.z - instance->position.z) >> 1;
    const uint32_t distance = uint32_t(dx * dx) + uint32_t(dy * dy) + uint32_t(dz * dz);
    const uint32_t reach = uint32_t(model->boundingRadius * model->boundingRadius) / 4;
    if (distance < reach)
        Collide_ProbeInstance(probe, instance);
}

void Collide_ProbeInstance(CollideProbe* probe, Instance* instance)
{
    int32_t count;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    constexpr uint8_t wanted = PRIM_STATE_ON | PRIM_STATE_PROBED;
    for (int32_t i = 0; prims && i < count; ++i) {
        const HitPrim& prim = prims[i];
        if ((prim.tag & wanted) != wanted)
            continue;
        const MathMatrix* matrix = Collide_SegmentMatrix(instance, prim.segment);
        if (!matrix)
            continue;
        const MathVector start = Collide_ToSegment(matrix, *probe->start);
        // The end is converted anew for each primitive because an earlier hit may have moved it.
        MathVector end = Collide_ToSegment(matrix, *probe->end);
        MathVector normal;
        bool hit = false;
        if (prim.kind == HIT_KIND_SPHERE)
            hit = ProbeSphere(probe, reinterpret_cast<const HitSphere*>(prim.shape.get()), start, &end, &normal);
        else if (prim.kind == HIT_KIND_FACE)
            hit = ProbeFace(instance, reinterpret_cast<const HitFace*>(prim.shape.get()), start, &end, &normal);
        else if (prim.kind == HIT_KIND_BOX)
            hit = ProbeBox(instance, reinterpret_cast<HitBox*>(prim.shape.get()), start, &end, &normal);
        if (!hit)
            continue;
        probe->kind = prim.kind;
        probe->index = prim.segment;
        probe->what = prim.shape;
        probe->where = instance;
        // A normal is a direction, so it is turned but not moved by the matrix's translation.
        probe->normal = Collide_RotateToWorld(matrix, normal);
        probe->contact = end;
        *probe->end = Collide_ToWorld(matrix, end);
    }
}
