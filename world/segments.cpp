/*
 * Turns poses and instance transforms into matrix sets, walking each instance tree from its parent
 * down. Segment_BuildAll picks the roots and decides whether a set is built, copied or dropped;
 * children are reached only through their parent, after its own set is settled. Rigid models are
 * filled from one instance transform, while animated ones get a base matrix that
 * Anim_BuildMatrices extends segment by segment, with or without controllers. An animated set has
 * one extra matrix in front, the base at index -1, and both instance->matrices and anim.matrices
 * point just past it. A segment reads its parent's finished matrix, so a parent must stand before
 * its children in the model.
 */
#include "world/segments.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/animation.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"
#include "world/spline_motion.h"

#include <cmath>
#include <cstring>

namespace {

// Tested on the segment's own flags word. When both facing bits are set, Segment_ComputeSegment
// takes the branch of this one.
constexpr uint32_t SEGMENT_FACES_CAMERA_UP = 0x1;
constexpr uint32_t SEGMENT_FACES_CAMERA = 0x2;
constexpr int16_t SEGMENT_NO_MATRIX = -1;
constexpr uint32_t OBJECT_FACES_CAMERA = 0x4;
constexpr uint32_t INSTANCE2_NOT_SHOWN = 0x10000000;
// Index within the attached model: after a build on a parent's grip, this segment ends up where
// segment 0 was built.
constexpr int32_t GRIP_SEGMENT = 3;

// A copy of a few fields packed in the segment's raw drawing bytes. Changes made to it don't reach
// the model.
struct SegmentRecordView {
    uint32_t flags;
    int16_t matrixWord;
    int16_t firstVertex;
    int16_t lastVertex;
};

SegmentRecordView ViewOf(const ModelSegment& segment)
{
    SegmentRecordView view{};
    // Copying by byte offset needs no alignment of the drawing bytes and breaks no aliasing rule.
    // The offsets must follow the layout of that block.
    std::memcpy(&view.flags, segment.drawing, sizeof(view.flags));
    std::memcpy(&view.matrixWord, segment.drawing + 6, sizeof(view.matrixWord));
    std::memcpy(&view.firstVertex, segment.drawing + 8, sizeof(view.firstVertex));
    std::memcpy(&view.lastVertex, segment.drawing + 10, sizeof(view.lastVertex));
    return view;
}

const Model* ModelOf(const Instance* instance)
{
    const Object* object = instance->object;
    // The index is checked against the count before the table is read, so a missing object, a
    // missing table or an index out of range gives null. The table's entry itself may still be
    // null, which callers test for as well.
    if (!object || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount || !object->models)
        return nullptr;
    return object->models.get()[instance->modelIndex];
}

// Reads the object without a null check, so callers first make sure of it, either directly or
// through a non-null ModelOf.
bool IsAnimated(const Instance* instance)
{
    const Object* object = instance->object;
    return object->animationCount > 0 && !(object->flags2 & OBJECT2_NO_SELF_ANIMATION);
}

bool IsHidden(const Instance* instance)
{
    const uint32_t f2 = instance->flags2;
    // NOT_SHOWN alone hides nothing: it needs NOT_DRAWN, or HIDDEN together with a bit of
    // INSTANCE_BOTH_PLANES in the other flags word.
    return (f2 & INSTANCE2_NOT_SHOWN) &&
           ((f2 & INSTANCE2_NOT_DRAWN) || ((f2 & INSTANCE2_HIDDEN) && (instance->flags & INSTANCE_BOTH_PLANES)));
}

MathMatrix* Current(const Instance* instance)
{
    return static_cast<MathMatrix*>(instance->matrices.get());
}

// 4096 is a scale of 1 on an axis, so one axis that differs is enough to need the scaling step.
bool IsScaled(const Instance* instance)
{
    return instance->scale.x != 4096 || instance->scale.y != 4096 || instance->scale.z != 4096;
}

void ScaleByInstance(const Instance* instance, MathMatrix* matrix)
{
    const MathLongVector scale = {instance->scale.x, instance->scale.y, instance->scale.z};
    Hasm_ScaleMatrix(matrix, &scale);
}

void InstanceRotation(const Instance* instance, MathMatrix* out)
{
    const MathVector& r = instance->rotation;
    // Zero on all three axes is the identity, so the rotation need not be worked out.
    if (r.x == 0 && r.y == 0 && r.z == 0) {
        Math_SetIdentity(out);
        return;
    }
    Hasm_RotationMatrixFromAnglesAlt(&r, out);
}

// The turn that a path played in its own positions keeps as its matrix (the instance's
// angles are not written then), for an instance born from an intro.
const MathMatrix* PathMatrix(Instance* instance)
{
    // Null sends the callers back to the instance's angles.
    if (!(instance->flags & INSTANCE_MATRIX_ROTATION) || !instance->intro)
        return nullptr;
    const MultiSpline* path = Spline_FindInstanceSpline(instance);
    return path ? &path->matrix : nullptr;
}

void BuildChildren(Instance* instance)
{
    for (Instance* child = instance->firstChild; child; child = child->nextSibling)
        Segment_BuildInstance(child);
}

// True when last frame's matrices still hold: neither position nor angles have changed, a set
// exists, and no animation step waits to be built. Reuse means copying the set through
// CopyLastSet, not keeping the pointer. An animated instance passes only after Anim_BuildMatrices
// has cleared ANIM_RECORD_ADVANCED.
bool CanReuse(const Instance* instance)
{
    const MathVector& p = instance->position;
    const MathVector& q = instance->oldPosition;
    const MathVector& r = instance->rotation;
    const MathVector& s = instance->oldRotation;
    return (instance->flags & INSTANCE_NO_SPLINE) && p.x == q.x && p.y == q.y && p.z == q.z && r.x == s.x &&
           r.y == s.y && r.z == s.z && instance->matrices &&
           !(IsAnimated(instance) && (instance->anim.flags & ANIM_RECORD_ADVANCED));
}

// A new set of count matrices from the frame's pool; the previous pointer takes the current set.
MathMatrix* TakeSet(Instance* instance, int32_t count)
{
    auto* set = reinterpret_cast<MathMatrix*>(Game_AllocPrims(count));
    // The current pointer is left null even when the allocation succeeds, so the caller must store
    // the new one, moved past the base matrix for an animated model. The count must include that
    // base.
    instance->oldMatrices = instance->matrices;
    instance->matrices = nullptr;
    return set;
}

void CopyLastSet(Instance* instance, const Model* model)
{
    const bool animated = IsAnimated(instance);
    // The base counts as one more matrix: an animated model of 20 segments copies 21, starting one
    // before the current pointer.
    const int32_t count = model->segmentCount + (animated ? 1 : 0);
    // Must be read before TakeSet, which clears the pointer it comes from.
    MathMatrix* old = Current(instance) - (animated ? 1 : 0);
    MathMatrix* set = TakeSet(instance, count);
    if (set) {
        std::memcpy(set, old, size_t(count) * sizeof(MathMatrix));
        instance->matrices = set + (animated ? 1 : 0);
    }
    // The animation record holds its own pointer to the set and has to follow every change of it,
    // also to null when no memory was left.
    if (animated)
        instance->anim.matrices = Current(instance);
    // The children are built rather than copied, as each may have moved or animated by itself.
    BuildChildren(instance);
}

// Writes into whatever set is current and does nothing without one, so a failed allocation needs
// no check in the callers.
void FillRigid(Instance* instance)
{
    const Model* model = ModelOf(instance);
    MathMatrix* set = Current(instance);
    if (!model || !set)
        return;
    const bool scaled = IsScaled(instance);
    const ModelSegment* segments = model->segments;
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const SegmentRecordView view = ViewOf(segments[i]);
        // The slot of such a segment is left unwritten but still takes its place, so that matrix i
        // belongs to segment i.
        if (view.matrixWord == SEGMENT_NO_MATRIX)
            continue;
        MathMatrix* out = &set[i];
        if (view.flags & (SEGMENT_FACES_CAMERA_UP | SEGMENT_FACES_CAMERA)) {
            // A camera-facing segment needs the instance's turn only to place its rest translation
            // and, in one mode, to find its axis; its final rotation comes from the camera.
            MathMatrix rotation{};
            Hasm_RotationMatrixFromAnglesAlt(&instance->rotation, &rotation);
            if (scaled)
                ScaleByInstance(instance, &rotation);
            Segment_ComputeSegment(instance, &segments[i], out, &rotation, scaled);
        } else {
            if (const MathMatrix* path = PathMatrix(instance))
                out->m = path->m;
            else
                InstanceRotation(instance, out);
            if (scaled)
                ScaleByInstance(instance, out);
            // Rest translations are not added here: every segment that doesn't face the camera
            // shares the instance's origin.
            out->t = {instance->position.x, instance->position.y, instance->position.z};
        }
        out->scaled = scaled ? 1 : 0;
    }
}

// Rz x Ry x Rx of a segment's final pose angles.
void PoseAngles(AnimRecord* record, int32_t segment, MathMatrix* out)
{
    int16_t angles[3];
    Anim_GetSegmentPose(record, segment, angles, 0x7);
    // Angles run 4096 to a turn, and the mask brings them into 0..4095: -1024 becomes 3072, the
    // same direction.
    const MathVector v = {int16_t(angles[0] & 0xFFF), int16_t(angles[1] & 0xFFF), int16_t(angles[2] & 0xFFF)};
    Hasm_RotationMatrixFromAngles(&v, out);
}

bool ControllerOfTypeActive(const AnimRecord* record, int32_t segment, int32_t type)
{
    // Controllers are linked by index, and index 0 ends the list.
    for (uint16_t i = record->activeControllers; i; i = Anim_ControllerAt(i)->next) {
        const AnimController* c = Anim_ControllerAt(i);
        if (c->segment == segment && c->type == type)
            return true;
    }
    return false;
}

void ApplyPoseRotation(MathMatrix* matrix, const SegmentPose* pose)
{
    // The rotation array holds either a quaternion or three angles, and this flag tells which.
    // Reading it the wrong way would give a meaningless turn.
    if (pose->quaternion) {
        Quaternion q;
        std::memcpy(&q, pose->rotation, sizeof(q));
        Hasm_QuaternionToMatrix(&q, matrix);
    } else {
        const MathVector angles = {int16_t(pose->rotation[0] & 0xFFF), int16_t(pose->rotation[1] & 0xFFF),
                                   int16_t(pose->rotation[2] & 0xFFF)};
        Hasm_RotationMatrixFromAngles(&angles, matrix);
    }
}

void ApplyPoseScale(MathMatrix* matrix, const SegmentPose* pose)
{
    // Cleared first, since the matrix may come from a fresh pool block and the flag is set again
    // only when a scale is applied.
    matrix->scaled = 0;
    if ((pose->scale[0] | pose->scale[1] | pose->scale[2]) != 4096) {
        const MathLongVector scale = {pose->scale[0], pose->scale[1], pose->scale[2]};
        Hasm_ScaleMatrix(matrix, &scale);
        matrix->scaled = 1;
    }
}

// The translation of a built segment: t (already rotated or not) moved onto the parent.
void PlaceTranslation(MathMatrix* matrix, MathMatrix* parent, int32_t root, const MathLongVector& t)
{
    MathLongVector own = t;
    // For the root the movement goes into the base, which Segment_BuildAnimated later reads back
    // as the instance's position. With the parent at x 100 and t.x 10, the root case leaves both
    // at 110; otherwise the parent stays at 100 and only the segment is at 110.
    if (root) {
        parent->t[0] += own.x;
        parent->t[1] += own.y;
        parent->t[2] += own.z;
        own = {0, 0, 0};
    }
    matrix->t = {own.x + parent->t[0], own.y + parent->t[1], own.z + parent->t[2]};
}

MathLongVector Rotated(const MathMatrix* by, const int16_t* translation)
{
    const MathVector v = {translation[0], translation[1], translation[2]};
    MathLongVector out{};
    Hasm_MatrixApply(by, &v, &out);
    return out;
}

// A segment's matrix without a controller: the pose's rotation and scale under the parent's
// rotation, its translation rotated by the parent's. Direct arithmetic, the same bits as the
// coprocessor's; the registers are left for LeaveLastSegmentLoaded.
void BuildSegment(MathMatrix* matrix, MathMatrix* parent, int32_t root, const SegmentPose* pose)
{
    ApplyPoseRotation(matrix, pose);
    ApplyPoseScale(matrix, pose);
    // The matrix is input and output at once. The parent's rotation must be complete by now, as
    // its scale and turn pass down through this product.
    Hasm_MatrixMultiplyDirect(parent, matrix, matrix);
    const MathVector v = {pose->translation[0], pose->translation[1], pose->translation[2]};
    MathLongVector t;
    Hasm_MatrixApplyDirect(parent, &v, &t);
    PlaceTranslation(matrix, parent, root, t);
}

// The coprocessor as building the last segment on it left it: its translation through its
// parent's rotation was the last command (it replaces everything the multiply before it wrote).
void LeaveLastSegmentLoaded(const MathMatrix* parent, const SegmentPose* pose)
{
    // The result is dropped on purpose: the call is made for the registers it leaves behind.
    Rotated(parent, pose->translation);
}

} // namespace

// Clears the whole subtree, as children can't be placed on a parent without matrices. A second
// drop in a row clears the previous pointer too.
void Segment_DropMatrices(Instance* instance)
{
    instance->oldMatrices = instance->matrices;
    instance->matrices = nullptr;
    if (instance->object && IsAnimated(instance))
        instance->anim.matrices = nullptr;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling)
        Segment_DropMatrices(child);
}

void Segment_BuildAll(Instance* first)
{
    for (Instance* instance = first; instance; instance = instance->next) {
        const Model* model = ModelOf(instance);
        // Attached instances are skipped here because their parent's build reaches them; building
        // them twice would take two sets and shift the previous pointer twice.
        if (instance->parent || !model)
            continue;
        const bool awake = !(instance->flags2 & INSTANCE2_ASLEEP);
        // Awake and changed instances are built. The rest, asleep or unchanged, are dropped when
        // hidden, copied when they have a set, and built when they have none.
        if (awake && !CanReuse(instance))
            Segment_BuildInstance(instance);
        else if (IsHidden(instance))
            Segment_DropMatrices(instance);
        else if (instance->matrices)
            CopyLastSet(instance, model);
        else
            Segment_BuildInstance(instance);
    }
}

void Segment_BuildInstance(Instance* instance)
{
    const Model* model = ModelOf(instance);
    if (!model)
        return;
    if (!IsAnimated(instance)) {
        Segment_BuildStatic(instance);
        return;
    }
    // Only animated instances are tested here; a rigid one has already gone to Segment_BuildStatic
    // and gets its set even when hidden.
    if (IsHidden(instance)) {
        Segment_DropMatrices(instance);
        return;
    }
    MathMatrix* set = TakeSet(instance, model->segmentCount + 1);
    // The pointer skips the base, so set[-1] is valid for an animated instance. The null test
    // keeps a failed allocation from becoming a non-null pointer.
    instance->matrices = set ? set + 1 : nullptr;
    instance->anim.matrices = Current(instance);
    if (set)
        Segment_BuildAnimated(instance);
}

void Segment_BuildStatic(Instance* instance)
{
    const Model* model = ModelOf(instance);
    if (!model)
        return;
    instance->matrices = TakeSet(instance, model->segmentCount);
    FillRigid(instance);
    BuildChildren(instance);
}

void Segment_BuildRigid(Instance* instance)
{
    // Like the rigid path below, the animated one refills the current set without taking a new
    // one, so the previous pointer stays as it was.
    if (instance->object && IsAnimated(instance)) {
        Segment_BuildAnimated(instance);
        return;
    }
    FillRigid(instance);
    BuildChildren(instance);
}

void Segment_RebuildStatic(Instance* instance)
{
    FillRigid(instance);
    BuildChildren(instance);
}

void Segment_ComputeSegment(Instance* instance, const ModelSegment* segment, MathMatrix* out,
                            const MathMatrix* rotation, int32_t scaled)
{
    MathLongVector position = {instance->position.x, instance->position.y, instance->position.z};
    const int16_t* rest = segment->restTranslation;
    // The rest translation is turned by the given rotation, which already carries the instance's
    // scale, so the offset is scaled with the model.
    if (rest[0] || rest[1] || rest[2]) {
        const MathLongVector moved = Rotated(rotation, rest);
        position = {position.x + moved.x, position.y + moved.y, position.z + moved.z};
    }
    const MathVector& camera = Camera_GetState()->position;
    Math_SetIdentity(out);
    if (scaled)
        ScaleByInstance(instance, out);
    const uint32_t flags = ViewOf(*segment).flags;
    if (flags & SEGMENT_FACES_CAMERA_UP) {
        // The third column is where the segment's own z axis points. The two angles below tilt z
        // onto it, and the segment may then turn only about that axis.
        const int32_t m02 = rotation->m[0][2], m12 = rotation->m[1][2], m22 = rotation->m[2][2];
        const int32_t ax = -Math_Atan2Fast(m12, m22);
        // 16777216 is 4096 squared, or 1 in this product's scale, so this is the cosine from the
        // sine. With m02 at 2048 the root is taken of 12582912, three quarters of it.
        const int32_t s = Math_SqrtFixed(16777216 - m02 * m02);
        const int32_t ay = Math_Atan2Fast(m02, s >> 12);
        const MathVector tiltAngles = {int16_t(ax), int16_t(ay), 0};
        MathMatrix tilt{}, untilt{};
        Hasm_RotationMatrixFromAnglesAlt(&tiltAngles, &tilt);
        // The transpose of a pure rotation is its inverse. It brings the camera's direction into
        // the untilted frame, where the turn about z is a plain angle in x and y.
        Hasm_TransposeMatrix(&tilt, &untilt);
        const int16_t toCamera[3] = {int16_t(camera.x - position.x), int16_t(camera.y - position.y),
                                     int16_t(camera.z - position.z)};
        const MathLongVector local = Rotated(&untilt, toCamera);
        const int32_t az = Math_Atan2Fast(local.y, local.x) + 1024;
        Hasm_RotateMatrixZ(az, out);
        Hasm_RotateMatrixY(ay, out);
        Hasm_RotateMatrixX(ax, out);
    } else {
        const int32_t dx = camera.x - position.x, dy = camera.y - position.y, dz = camera.z - position.z;
        // With the camera at the segment's height dz is 0 and the angle is 1024; adding 3072 gives
        // 4096, a full turn, so there is no tilt.
        const int32_t ax = Math_Atan2Fast(Math_ApproxDistance2D(dx, dy), dz) + 3072;
        const int32_t az = Math_Atan2Fast(dy, dx) + 1024;
        Hasm_RotateMatrixX(ax, out);
        Hasm_RotateMatrixZ(az, out);
    }
    out->t = {position.x, position.y, position.z};
}

void Segment_BuildAnimated(Instance* instance)
{
    MathMatrix* set = Current(instance);
    if (!set)
        return;
    MathMatrix* base = set - 1;
    // The turn towards the camera is put in the instance's angles only for this build, so that the
    // code below needs no case of its own. The saved angles return before the children are built.
    const MathVector savedRotation = instance->rotation;
    const bool facesCamera = instance->object->flags & OBJECT_FACES_CAMERA;
    if (facesCamera) {
        const MathVector& camera = Camera_GetState()->position;
        instance->rotation = {
            0, 0, int16_t(Math_Atan2Fast(camera.y - instance->position.y, camera.x - instance->position.x) + 3072)};
    }
    AnimRecord* record = &instance->anim;
    const Instance* parent = instance->parent;
    // Attachment needs a parent that has matrices this frame and a segment index that isn't
    // negative; otherwise the instance is built from its own transform.
    const MathMatrix* grip = parent && parent->matrices && instance->parentSegment >= 0
                                 ? static_cast<const MathMatrix*>(parent->matrices.get()) + instance->parentSegment
                                 : nullptr;
    const MathMatrix* path = PathMatrix(instance);
    if (path) {
        base->m = path->m;
    } else if (grip) {
        MathMatrix a{}, b{}, ab{}, abT{};
        // Decoded ahead of Anim_BuildMatrices because the angles of segments 1 and 2 are needed to
        // make the base.
        Anim_DecodeAll(record);
        PoseAngles(record, 1, &a);
        PoseAngles(record, 2, &b);
        Hasm_MatrixMultiply(&a, &b, &ab);
        Hasm_TransposeMatrix(&ab, &abT);
        set[0] = *grip;
        // The base is the grip's rotation times the inverse of the turns of segments 1 and 2. When
        // the pose applies those turns again down the chain, they cancel and the grip's
        // orientation remains.
        Hasm_MatrixMultiply(&set[0], &abT, base);
        instance->position = {int16_t(grip->t[0]), int16_t(grip->t[1]), int16_t(grip->t[2])};
    } else {
        Hasm_RotationMatrixFromAnglesAlt(&instance->rotation, base);
    }
    base->scaled = 0;
    if (IsScaled(instance)) {
        ScaleByInstance(instance, base);
        base->scaled = 1;
    }
    // Must be set before the build, which adds the root motion to it.
    base->t = {instance->position.x, instance->position.y, instance->position.z};
    Anim_BuildMatrices(record);
    // A model without a grip segment keeps its build: there is no matrix of it to read.
    const Model* model = ModelOf(instance);
    if (grip && !path && model->segmentCount > GRIP_SEGMENT) {
        // Taken before the loop, which moves set[0] itself. With segment 0 at x 100 and the grip
        // segment at 130 the offset is -30: the grip segment lands on 100 and segment 0 on 70.
        const int32_t offset[3] = {set[0].t[0] - set[GRIP_SEGMENT].t[0], set[0].t[1] - set[GRIP_SEGMENT].t[1],
                                   set[0].t[2] - set[GRIP_SEGMENT].t[2]};
        for (int32_t i = 0; i < model->segmentCount; ++i) {
            // A segment held at a world position must not be shifted. The loop ends there, so the
            // segments after it keep their places too.
            if (ControllerOfTypeActive(record, i, CONTROLLER_POSITION_WORLD))
                break;
            for (int32_t k = 0; k < 3; ++k)
                set[i].t[size_t(k)] += offset[k];
        }
        base->t = set[0].t;
    }
    // The base now holds the root motion and any grip offset; this write is what moves the
    // instance through the world. The values are cut to 16 bits.
    instance->position = {int16_t(base->t[0]), int16_t(base->t[1]), int16_t(base->t[2])};
    if (facesCamera)
        instance->rotation = savedRotation;
    BuildChildren(instance);
}

void Anim_BuildMatrices(AnimRecord* record)
{
    Anim_DecodeAll(record);
    AnimSection* first = &record->sections[0];
    // Root motion counts only when the first section was decoded for this build and allows it;
    // otherwise the root must not move.
    const bool used = (first->flags & SECTION_DECODED) && !(first->flags & SECTION_NO_ROOT_MOTION);
    if (!used)
        std::memset(record->rootMotion, 0, sizeof(record->rootMotion));
    else if (first->flags & SECTION_BACKWARD)
        for (int16_t& axis : record->rootMotion)
            axis = int16_t(-axis);
    SegmentPose* poses = Anim_Poses();
    // The motion replaces the root's pose translation, so PlaceTranslation passes it to the base
    // as for any root.
    std::memcpy(poses[0].translation, record->rootMotion, sizeof(record->rootMotion));
    if (record->activeControllers) {
        Anim_BuildMatricesControlled(record);
    } else {
        const Model* model = record->model;
        const ModelSegment* segments = model->segments;
        MathMatrix* matrices = record->matrices;
        // A local copy, because the loop adds children of skipped segments to it and the record's
        // own mask must stay as set. Three words cover 96 segments; number 37 is bit 5 of word 1.
        uint32_t skip[3] = {record->skipMask[0], record->skipMask[1], record->skipMask[2]};
        const auto skipped = [&](int32_t i) { return (skip[i >> 5] >> (i & 31)) & 1; };
        int32_t last = -1;
        for (int32_t i = 0; i < model->segmentCount; ++i) {
            const int32_t parent = segments[i].parent;
            // Skipping passes down one level per step and reaches whole branches, since each
            // parent's bit is settled before its children are looked at.
            if (parent >= 0 && skipped(parent))
                skip[i >> 5] |= 1u << (i & 31);
            if (!skipped(i)) {
                BuildSegment(&matrices[i], &matrices[parent < 0 ? -1 : parent], i == 0, &poses[i]);
                last = i;
            }
        }
        if (last >= 0)
            LeaveLastSegmentLoaded(&matrices[segments[last].parent < 0 ? -1 : segments[last].parent], &poses[last]);
    }
    // The decoded motion is used up: clearing the flag and the sum keeps a second build from
    // moving the instance again. Clearing ANIM_RECORD_ADVANCED lets CanReuse accept the set next
    // frame.
    first->flags &= ~SECTION_DECODED;
    std::memset(record->rootMotion, 0, sizeof(record->rootMotion));
    record->flags &= ~ANIM_RECORD_ADVANCED;
}

void Anim_SegmentMatrix(MathMatrix* matrix, MathMatrix* parent, int32_t root, const SegmentPose* pose)
{
    BuildSegment(matrix, parent, root, pose);
    LeaveLastSegmentLoaded(parent, pose);
}

void Anim_SegmentMatrixControlled(MathMatrix* matrix, MathMatrix* parent, AnimController* first, int32_t root,
                                  SegmentPose* pose)
{
    ApplyPoseRotation(matrix, pose);
    // Each bit allows a later step, and every controller's answer is ANDed in, so one controller
    // can turn a step off but none can turn it back on: 7 & 6 & 3 leaves 2.
    int32_t mask = 7;
    // Runs over the controllers of this segment only and stops at the first one for another
    // segment, so those of one segment must be neighbours in the list.
    for (AnimController* c = first; c && c->segment == first->segment;
         c = c->next ? Anim_ControllerAt(c->next) : nullptr)
        if (c->type != CONTROLLER_TRAILING)
            mask &= Anim_ApplyController(c, pose, matrix, parent);
    // Comes after the controllers, which are given both the matrix and the pose and work on the
    // rotation before it is scaled.
    ApplyPoseScale(matrix, pose);
    if (mask & CONTROLLER_KEEP_PARENT_ROTATION)
        Hasm_MatrixMultiply(parent, matrix, matrix);
    MathLongVector t = {pose->translation[0], pose->translation[1], pose->translation[2]};
    // Segment 0 turns its translation by its own matrix, which by now includes the parent's
    // rotation if that step was kept; the others use the parent's. Without this bit the
    // translation is added unturned.
    if (mask & CONTROLLER_ROTATE_TRANSLATION)
        t = Rotated(first->segment == 0 ? matrix : parent, pose->translation);
    PlaceTranslation(matrix, parent, root, t);
}

void Anim_BuildMatricesControlled(AnimRecord* record)
{
    const Model* model = record->model;
    const ModelSegment* segments = model->segments;
    MathMatrix* matrices = record->matrices;
    SegmentPose* poses = Anim_Poses();
    uint32_t skip[3] = {record->skipMask[0], record->skipMask[1], record->skipMask[2]};
    const auto skipped = [&](int32_t i) { return (skip[i >> 5] >> (i & 31)) & 1; };
    uint16_t next = record->activeControllers;
    int32_t lastPlain = -1; // the last segment built, when it was built without a controller
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        // The list is walked once beside the segments, so it must be in rising segment order. This
        // also passes over controllers left behind by skipped segments.
        while (next && Anim_ControllerAt(next)->segment < i)
            next = Anim_ControllerAt(next)->next;
        const int32_t parent = segments[i].parent;
        if (parent >= 0 && skipped(parent))
            skip[i >> 5] |= 1u << (i & 31);
        if (skipped(i))
            continue;
        MathMatrix* parentMatrix = &matrices[parent < 0 ? -1 : parent];
        AnimController* controller = next ? Anim_ControllerAt(next) : nullptr;
        if (controller && controller->segment == i) {
            Anim_SegmentMatrixControlled(&matrices[i], parentMatrix, controller, i == 0, &poses[i]);
            // A controlled segment does its own work on the coprocessor, so the registers are not
            // reloaded from an earlier plain segment.
            lastPlain = -1;
        } else {
            BuildSegment(&matrices[i], parentMatrix, i == 0, &poses[i]);
            lastPlain = i;
        }
    }
    if (lastPlain >= 0)
        LeaveLastSegmentLoaded(&matrices[segments[lastPlain].parent < 0 ? -1 : segments[lastPlain].parent],
                               &poses[lastPlain]);
    // Runs after the last segment, so that the whole set is built from the same controller state.
    Anim_AdvanceControllers(record);
}

void Segment_DumpPlayer()
{
    const Instance* player = Game_GetTracker()->player;
    const Model* model = player ? ModelOf(player) : nullptr;
    const MathMatrix* set = player ? Current(player) : nullptr;
    if (!model || !set)
        return;
    const bool animated = IsAnimated(player);
    EngineLog_Trace("[seg] player model %d: %ld segments, instance pos %d,%d,%d\n", player->modelIndex,
                    static_cast<long>(model->segmentCount), player->position.x, player->position.y, player->position.z);
    const ModelSegment* segments = model->segments;
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const ModelSegment& segment = segments[i];
        const SegmentRecordView view = ViewOf(segment);
        const MathMatrix& m = set[i];
        double lengths[3];
        // Row lengths: about 4096 for an unscaled rotation, which makes scaling or a damaged
        // matrix visible in the trace.
        for (int32_t r = 0; r < 3; ++r)
            lengths[r] = std::sqrt(double(m.m[r][0]) * m.m[r][0] + double(m.m[r][1]) * m.m[r][1] +
                                   double(m.m[r][2]) * m.m[r][2]);
        // Stays -1 for a segment without a parent segment. Otherwise it is the distance from the
        // segment's origin to where the parent's matrix puts its rest translation, near 0 when the
        // joint holds together.
        double joint = -1;
        const MathMatrix* parent = segment.parent >= 0 ? &set[segment.parent] : animated ? &set[-1] : nullptr;
        double degrees = 0;
        if (parent) {
            if (segment.parent >= 0) {
                double d[3];
                for (int32_t r = 0; r < 3; ++r) {
                    double pivot = 0;
                    for (int32_t c = 0; c < 3; ++c)
                        pivot += double(parent->m[r][c]) * segment.restTranslation[c];
                    d[r] = pivot / 4096 + parent->t[size_t(r)] - m.t[size_t(r)];
                }
                joint = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
            // The trace of the parent's transpose times the child: the angle between the two.
            double trace = 0;
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t c = 0; c < 3; ++c)
                    trace += double(parent->m[r][c]) * m.m[r][c];
            // For two rotations the trace is 1 + 2 cos of the angle. Equal unscaled matrices give
            // 3, so cosine 1 and 0 degrees; a half turn gives -1 and 180.
            double cosine = (trace / (4096.0 * 4096.0) - 1) / 2;
            // Rounding or scale can push the value just past 1, where acos would return NaN.
            cosine = cosine < -1 ? -1 : cosine > 1 ? 1 : cosine;
            degrees = std::acos(cosine) * 180.0 / M_PI;
        }
        EngineLog_Trace(
            "[seg] %2d parent %2d pivot %5d,%5d,%5d verts %4d-%4d len %4.0f %4.0f %4.0f joint %4.0f rel %5.1f "
            "deg t %6ld,%6ld,%6ld\n",
            i, segment.parent, segment.restTranslation[0], segment.restTranslation[1], segment.restTranslation[2],
            view.firstVertex, view.lastVertex, lengths[0], lengths[1], lengths[2], joint, degrees,
            static_cast<long>(m.t[0]), static_cast<long>(m.t[1]), static_cast<long>(m.t[2]));
    }
}
