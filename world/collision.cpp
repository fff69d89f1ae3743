// Instance pairs, the hit normal of a contact, and the switches and moves of hit primitives.
#include "world/collision.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/model.h"
#include "world/collision_local.h"
#include "world/collision_probe.h"

namespace {

struct PairState {
    CollisionInfo info; // what the hooks' collision pointer shows
};
// One record serves all pair contacts. The receiver's collision pointer still points here after
// its hook returns, so a hook must copy what it wants to keep before the next contact overwrites
// it.
PairState s_pairs;

MathVector Negated(const MathVector& v)
{
    return {int16_t(-v.x), int16_t(-v.y), int16_t(-v.z)};
}

// One hook call of a pair contact.
void Report(GameTracker* tracker, uint16_t code, uint8_t side, Instance* receiver, const HitPrim& own, Instance* hitter,
            const HitPrim& other, const MathVector& point, const MathVector& push)
{
    CollisionInfo& info = s_pairs.info;
    // Clearing first leaves level null for instance pairs, which is how Collide_SetTreeFlags knows
    // that there is no terrain tree to mark.
    info = {};
    info.code = code;
    info.side = side;
    info.segment = own.segment;
    info.receiverShape = own.shape.get();
    info.hitterShape = other.shape.get();
    info.receiver = receiver;
    info.hitter = hitter;
    info.point = point;
    info.push = push;
    Collide_CallHook(receiver, receiver->collideHook, &info, tracker);
}

// A sphere of the first instance, placed in the world once and then tested against all primitives
// of the second.
struct PairSphere {
    const HitPrim* prim;
    const HitSphere* shape;
    MathVector now, before; // world centres
};

// Tests current centres only; the previous centre plays no part between two spheres.
void SphereWithSphere(GameTracker* tracker, Instance* a, const PairSphere& p, Instance* b, const HitPrim& q)
{
    const auto* other = reinterpret_cast<const HitSphere*>(q.shape.get());
    const MathMatrix* matrix = Collide_SegmentMatrix(b, q.segment);
    if (!matrix)
        return;
    const MathVector centre = Collide_ToWorld(matrix, other->centre);
    const MathVector d{int16_t(p.now.x - centre.x), int16_t(p.now.y - centre.y), int16_t(p.now.z - centre.z)};
    const int32_t reach = p.shape->radius + other->radius;
    // Each difference is 16 bits, so a square reaches at most 2^30 and the sum of three fits
    // unsigned 32 bits but not signed.
    const uint32_t distance = uint32_t(d.x * d.x) + uint32_t(d.y * d.y) + uint32_t(d.z * d.z);
    if (distance >= uint32_t(reach * reach))
        return;
    const int32_t length32 = Collide_ApproxLength32(d.x, d.y, d.z);
    // Coinciding centres give no direction to push in, and the length is the divisor below.
    if (length32 == 0)
        return;
    // Overlap and length are both in 32nds of a unit. With reach 100 and distance 80 they are 640
    // and 2560, so a is pushed a quarter of d, 20 units, away from b.
    const MathVector push = Collide_Along({0, 0, 0}, d, (reach - length32 / 32) * 32, length32);
    // Both owners are told the full overlap, in opposite directions; a's hook runs before b's.
    Report(tracker, PAIR_SPHERE_SPHERE, 0, a, *p.prim, b, q, {}, push);
    Report(tracker, PAIR_SPHERE_SPHERE, 0, b, q, a, *p.prim, {}, Negated(push));
}

// Runs test(sphere, previous centre, point) with the sphere in the space of b's segment (its
// current and previous matrices); the test's result, and the centre's move in world units.
template <typename Test>
int32_t InSegment(const PairSphere& p, const Instance* b, int32_t segment, MathVector* point, MathVector* move,
                  Test test)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(b, segment);
    // The previous centre goes through the previous matrix, so the segment's own motion counts
    // too: a segment that moves onto a resting sphere sees the sphere approach.
    const MathMatrix* old = Collide_SegmentMatrix(b, segment, true);
    if (!matrix || !old)
        return 0;
    CollideSphere sphere{Collide_ToSegment(matrix, p.now), p.shape->radius, p.shape->radiusSquared};
    // The test pushes sphere.centre out of the shape; this copy lets the push be measured
    // afterwards.
    const MathVector from = sphere.centre;
    const MathVector before = Collide_ToSegment(old, p.before);
    const int32_t result = test(&sphere, &before, point);
    // The push is a difference of two points, so it is rotated but not translated. On a result of
    // 0 the move stays unset, and callers must not read it.
    if (result != 0)
        *move = Collide_RotateToWorld(matrix, {int16_t(sphere.centre.x - from.x), int16_t(sphere.centre.y - from.y),
                                               int16_t(sphere.centre.z - from.z)});
    return result;
}

// Reports a contact twice, first to the face's owner with the push reversed, then to the sphere's
// owner with the push itself.
void SphereWithFace(GameTracker* tracker, Instance* a, const PairSphere& p, Instance* b, const HitPrim& q)
{
    const auto* face = reinterpret_cast<const HitFace*>(q.shape.get());
    CollideFace record{face, face->flags, {}, {}};
    if (!Collide_ModelFace(b->object, Collide_CurrentModel(b), face, record.corners, &record.normal))
        return;
    MathVector contact, move;
    const int32_t result = InSegment(p, b, q.segment, &contact, &move,
                                     [&](CollideSphere* sphere, const MathVector* before, MathVector* at) {
                                         int32_t side;
                                         return Collide_SphereFace(sphere, before, &record, at, &side);
                                     });
    if (result == 0)
        return;
    // The sign of the result tells the contacts apart: negative is the inside of the face,
    // positive its edge. Each receiver has its own side value for the two.
    const bool interior = result < 0;
    Report(tracker, PAIR_FACE_BY_SPHERE, interior ? SIDE_FACE_INTERIOR : SIDE_FACE_EDGE, b, q, a, *p.prim, contact,
           Negated(move));
    Report(tracker, PAIR_SPHERE_BY_FACE, interior ? SIDE_SPHERE_INTERIOR : SIDE_SPHERE_EDGE, a, *p.prim, b, q, contact,
           move);
}

void SphereWithBox(GameTracker* tracker, Instance* a, const PairSphere& p, Instance* b, const HitPrim& q)
{
    auto* box = reinterpret_cast<HitBox*>(q.shape.get());
    // Must come before the test, which reads box->scaled and not the unscaled box.
    Collide_ScaleBox(box, b);
    MathVector normal, move;
    const auto test = [&](CollideSphere* sphere, const MathVector* before, MathVector* out) {
        return Collide_SphereBox(&box->scaled, sphere, before, out);
    };
    if (!InSegment(p, b, q.segment, &normal, &move, test))
        return;
    // The box normal travels in the record's point field, still in box space; Collide_GetHitNormal
    // turns it to the world for the sphere's side.
    Report(tracker, PAIR_BOX_BY_SPHERE, SIDE_BOX_OWNER, b, q, a, *p.prim, normal, Negated(move));
    Report(tracker, PAIR_SPHERE_BY_BOX, SIDE_BOX_SPHERE, a, *p.prim, b, q, normal, move);
}

// Works one way: spheres of a against spheres, faces and boxes of b. Collide_BoundingPair calls it
// again with the two swapped, so that b's spheres also meet a's faces and boxes.
void SpherePair(GameTracker* tracker, Instance* a, Instance* b)
{
    int32_t countA, countB;
    const HitPrim* primsA = Collide_CurrentPrims(a, &countA);
    const HitPrim* primsB = Collide_CurrentPrims(b, &countB);
    if (!primsA || !primsB)
        return;
    for (int32_t i = 0; i < countA; ++i) {
        const HitPrim& p = primsA[i];
        PairSphere sphere{&p, reinterpret_cast<const HitSphere*>(p.shape.get()), {}, {}};
        // Passes over primitives that are off, masked or not spheres. The centres are fixed for
        // the whole inner loop, so a hook that moves a does not change the tests of this sphere
        // against the rest of b.
        if (!Collide_WorldSphere(a, p, PRIM_MASK_INSTANCES, &sphere.now, &sphere.before))
            continue;
        for (int32_t j = 0; j < countB; ++j) {
            const HitPrim& q = primsB[j];
            constexpr uint8_t hittable = PRIM_STATE_ON | PRIM_STATE_HITTABLE;
            // Consent is mutual: q must be on, hittable and accept spheres, and below p must
            // accept q's kind.
            if ((PrimState(q) & hittable) != hittable || !(PrimMask(q) & PRIM_MASK_SPHERES))
                continue;
            if (q.kind == HIT_KIND_SPHERE && (PrimMask(p) & PRIM_MASK_SPHERES))
                SphereWithSphere(tracker, a, sphere, b, q);
            else if (q.kind == HIT_KIND_FACE && (PrimMask(p) & PRIM_MASK_FACES))
                SphereWithFace(tracker, a, sphere, b, q);
            else if (q.kind == HIT_KIND_BOX && (PrimMask(p) & PRIM_MASK_BOXES))
                SphereWithBox(tracker, a, sphere, b, q);
        }
    }
}

// The next link is read after the body has run, so the body, and any hook it reaches, must leave
// the current node in its list.
template <typename Body> void ForEachInList(InstanceList* list, int32_t category, Body body)
{
    for (ListNode* node = list->categories[category].next; node; node = node->next)
        body(reinterpret_cast<Instance*>(node));
}

// Shifts the translations of one matrix set and leaves rotations and the instance's position
// alone.
void OffsetSet(Instance* instance, ConsolePtr<void> matrices, const MathVector* offset)
{
    const Model* model = Collide_CurrentModel(instance);
    const Object* object = instance->object;
    if (!matrices || !model)
        return;
    // Such an animated object has one more matrix just before the address the instance holds. With
    // 5 segments, 6 matrices are moved, from index -1 to 4.
    const int32_t extra = object->animationCount > 0 && !(object->flags2 & OBJECT2_NO_SELF_ANIMATION) ? 1 : 0;
    MathMatrix* first = static_cast<MathMatrix*>(matrices.get()) - extra;
    for (int32_t s = 0; s < model->segmentCount + extra; ++s) {
        first[s].t[0] += offset->x;
        first[s].t[1] += offset->y;
        first[s].t[2] += offset->z;
    }
}

// Switches the segment's primitives, then keeps the instance's flag in step with the whole table.
// Switching off one of two active segments leaves the flag alone; switching off the second sets
// it.
void SwitchSegmentPrims(Instance* instance, int32_t segment, bool on)
{
    int32_t count;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    bool anyOn = false;
    for (int32_t i = 0; prims && i < count; ++i) {
        if (prims[i].segment == segment)
            prims[i].tag = on ? prims[i].tag | PRIM_STATE_ON : prims[i].tag & ~uint16_t(PRIM_STATE_ON);
        // Looks at the primitives of all segments, after the switch, since the flag speaks for the
        // instance and not for this segment.
        anyOn = anyOn || (PrimState(prims[i]) & PRIM_STATE_ON);
    }
    if (on)
        instance->flags2 &= ~INSTANCE2_NO_HIT_TABLE;
    else if (!anyOn)
        instance->flags2 |= INSTANCE2_NO_HIT_TABLE;
}

} // namespace

// Gives the sphere's world centre now and in the previous frame. On false neither output is
// written. The kind is checked before the shape is read as a sphere.
bool Collide_WorldSphere(const Instance* instance, const HitPrim& prim, uint8_t mask, MathVector* now,
                         MathVector* before)
{
    if (!(PrimState(prim) & PRIM_STATE_ON) || !(PrimMask(prim) & mask) || prim.kind != HIT_KIND_SPHERE)
        return false;
    const MathMatrix* current = Collide_SegmentMatrix(instance, prim.segment);
    const MathMatrix* previous = Collide_SegmentMatrix(instance, prim.segment, true);
    if (!current || !previous)
        return false;
    const MathVector& centre = reinterpret_cast<const HitSphere*>(prim.shape.get())->centre;
    *now = Collide_ToWorld(current, centre);
    *before = Collide_ToWorld(previous, centre);
    return true;
}

// True for a loaded unit with a valid level that is not the given one. Two units that both carry
// the warp gate flag do not count as other to each other; with a null own level that exception
// never applies.
bool Collide_IsOtherUnit(const StreamUnit& row, const Level* own)
{
    const StreamUnit* ownRow = own ? Stream_FindRowOfLevel(own) : nullptr;
    const bool ownFlagged = ownRow && (ownRow->flags & STREAM_FLAG_WARP_GATE);
    return row.state == STREAM_LOADED && row.level.get() != own && Mem_IsValidBlock(row.level) &&
           !(ownFlagged && (row.flags & STREAM_FLAG_WARP_GATE));
}

// The hook is passed only the receiver and the tracker, so the contact must be hung on the
// receiver before the call. Without a hook the receiver's old pointer stays.
void Collide_CallHook(Instance* receiver, uint32_t hook, CollisionInfo* info, GameTracker* tracker)
{
    if (!hook)
        return;
    receiver->collision = info;
    FunctionFromWord<ObjectCollideHook>(hook)(receiver, tracker);
}

// Rejects cheaply before any primitive is looked at: the same instance or root, the flags, then
// the bounding spheres. The order of a and b decides only whose spheres are tested first.
void Collide_BoundingPair(Instance* a, Instance* b)
{
    if (a == b || Instance_SameRoot(a, b) || (a->flags2 & INSTANCE2_NO_PAIRS) || (b->flags2 & INSTANCE2_NO_PAIRS))
        return;
    const Model* modelA = Collide_CurrentModel(a);
    const Model* modelB = Collide_CurrentModel(b);
    if (!modelA || !modelB)
        return;
    const int32_t dx = (a->position.x - b->position.x) >> 1, dy = (a->position.y - b->position.y) >> 1,
                  dz = (a->position.z - b->position.z) >> 1;
    // Halving both sides keeps the squares smaller without changing the comparison beyond
    // rounding. Centres 300 apart with radii 100 and 150 compare 150 squared with 125 squared: no
    // contact.
    const int32_t reach = (modelA->boundingRadius + modelB->boundingRadius) >> 1;
    // Both matrix sets are needed on both sides, as the tests compare this frame with the last.
    if (uint32_t(dx * dx) + uint32_t(dy * dy) + uint32_t(dz * dz) >= uint32_t(reach * reach) || !a->matrices ||
        !a->oldMatrices || !b->matrices || !b->oldMatrices)
        return;
    GameTracker* tracker = Game_GetTracker();
    SpherePair(tracker, a, b);
    SpherePair(tracker, b, a);
}

void Collide_AllInstances(InstanceList* list)
{
    GameTracker* tracker = Game_GetTracker();
    // The player may turn up in these lists as well; Collide_BoundingPair drops an instance paired
    // with itself.
    if (tracker->debugHeight != 1 && tracker->player)
        for (int32_t category = CATEGORY_PLAYER_FIRST; category < INSTANCE_CATEGORY_COUNT; ++category)
            ForEachInList(list, category, [&](Instance* q) { Collide_BoundingPair(q, tracker->player); });
    // Pairs an instance with those after it in its own category and with all of the later
    // categories, so that this pass does not meet a pair a second time in reverse.
    for (int32_t i = 0; i < CATEGORY_SET_SIZE; ++i) {
        ForEachInList(list, CATEGORY_SET_A[i], [&](Instance* q) {
            for (Instance* r = reinterpret_cast<Instance*>(q->category.next.get()); r;
                 r = reinterpret_cast<Instance*>(r->category.next.get()))
                Collide_BoundingPair(q, r);
            for (int32_t j = i + 1; j < CATEGORY_SET_SIZE; ++j)
                ForEachInList(list, CATEGORY_SET_A[j], [&](Instance* r) { Collide_BoundingPair(q, r); });
        });
    }
    // Pairs across the two sets, with no pass within either of them.
    for (const int32_t c : CATEGORY_SET_C)
        ForEachInList(list, c, [&](Instance* q) {
            for (const int32_t b : CATEGORY_SET_B)
                ForEachInList(list, b, [&](Instance* r) { Collide_BoundingPair(q, r); });
        });
}

// The hitter's kind, the high byte of the code, decides where the normal comes from. On 0 the
// output is left as it was, so callers must look at the result first.
int32_t Collide_GetHitNormal(const CollisionInfo* info, MathVector* out)
{
    const uint32_t hitterKind = info->code >> 8;
    // A sphere has no face to take a normal from.
    if (hitterKind == HIT_KIND_SPHERE)
        return 0;
    if (hitterKind == COLLIDE_TERRAIN_FACE) {
        const Terrain* terrain = info->level ? info->level->terrain.get() : nullptr;
        const auto* face = static_cast<const TerrainFace*>(info->hitterShape.get());
        if (!terrain || !face || (Collide_FaceAttributeFlags(terrain, face) & ATTRIBUTE_NOT_SOLID))
            return 0;
        // Terrain normals are used without a rotation, unlike those of instances below.
        Collide_GetFaceNormal(face->normal, terrain->normals, out);
        return 1;
    }
    // For terrain this pointer holds a tree, so it may be read as an instance only after the
    // terrain case has returned.
    const auto* hitter = static_cast<const Instance*>(info->hitter.get());
    const MathMatrix* matrix = hitter ? Collide_SegmentMatrix(hitter, 0) : nullptr;
    if (!matrix)
        return 0;
    if (hitterKind == HIT_KIND_FACE) {
        const MathVector* corners[3];
        MathVector normal;
        if (!Collide_ModelFace(hitter->object, Collide_CurrentModel(hitter),
                               static_cast<const HitFace*>(info->hitterShape.get()), corners, &normal))
            return 0;
        *out = Collide_RotateToWorld(matrix, normal);
        return 1;
    }
    // Only here does point hold a box normal, as SphereWithBox stored it for the sphere's owner.
    if (hitterKind == HIT_KIND_BOX && (info->code & 0xFF) == HIT_KIND_SPHERE) {
        *out = Collide_RotateToWorld(matrix, info->point);
        return 1;
    }
    return 0;
}

void Collide_DisableSegmentPrims(Instance* instance, int32_t segment)
{
    SwitchSegmentPrims(instance, segment, false);
}

void Collide_EnableSegmentPrims(Instance* instance, int32_t segment)
{
    SwitchSegmentPrims(instance, segment, true);
}

// Bits are only added. Instance contacts have no level and are ignored, as is an index outside the
// terrain's trees.
void Collide_SetTreeFlags(const CollisionInfo* info, uint16_t bits)
{
    const Terrain* terrain = info->level ? info->level->terrain.get() : nullptr;
    if (!terrain || info->treeIndex < 0 || info->treeIndex >= terrain->bspCount)
        return;
    terrain->bsps.get()[info->treeIndex].drawFlags |= bits;
}

// Moves the current set alone, so the offset counts as motion in tests against the previous
// matrices. To carry an instance along without that, offset the old set by the same amount: the
// difference between the two centres then stays unchanged.
void Collide_OffsetMatrices(Instance* instance, const MathVector* offset)
{
    OffsetSet(instance, instance->matrices, offset);
}

void Collide_OffsetOldMatrices(Instance* instance, const MathVector* offset)
{
    OffsetSet(instance, instance->oldMatrices, offset);
}
