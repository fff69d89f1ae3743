/*
 * Keeps the controllers that change an instance's segments on top of its animation, and applies
 * them. They live in a shared pool and hang on two lists per record, active and inactive, linked
 * by 16-bit pool indices with 0 as the end. Both lists are sorted by segment and type, and
 * trailing records move together with the controller they follow. A blend is started by the
 * setters, moved on by Anim_AdvanceControllers, and read through the rotation, matrix and
 * translation getters. Anim_ApplyPoseControllers writes the result into the shared poses, so the
 * record has to be decoded before it.
 */
#include "world/animation_controllers.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/animation_playback.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit 3 set with bits 4 and 5 clear: types 8 to 15 among the low six bits. These blend as
// quaternions, the others as three-word vectors.
bool IsRotationKind(int32_t type)
{
    return (type & 0x38) == 8;
}

// Types with this bit change the segment's own pose values. For segment 0 the others go to the
// base matrix instead, and for other segments their rotations are in world terms.
bool WorksOnPose(int32_t type)
{
    return (type & 2) != 0;
}

// The reverse of Anim_ControllerAt. Console addresses are subtracted, so the controller must be a
// record of the pool.
uint16_t IndexOf(const AnimController* controller)
{
    return uint16_t((ConsoleAddressOf(controller) - Anim_ControllerPool()->elements.address) / sizeof(AnimController));
}

// Index 0 ends a list, so it is not turned into a record.
AnimController* Next(const AnimController* controller)
{
    return controller->next ? Anim_ControllerAt(controller->next) : nullptr;
}

// The last of the controller's trailing records (the controller itself without any).
AnimController* LastOfGroup(AnimController* controller)
{
    AnimController* last = controller;
    while (AnimController* next = Next(last)) {
        // The first record that is not trailing belongs to the next controller.
        if (next->type != CONTROLLER_TRAILING)
            break;
        last = next;
    }
    return last;
}

AnimController* FindIn(uint16_t head, int32_t segment, int32_t type)
{
    uint16_t previous = 0;
    return Anim_FindNextController(head, segment, type, &previous);
}

// Unlinking has to come first: inserting overwrites the link that the old list still needs.
void Move(uint16_t* from, uint16_t* to, AnimController* controller)
{
    Anim_UnlinkController(from, controller);
    Anim_InsertController(to, controller);
}

// Null while the record has no matrices; callers then fall back to an identity or to the pose
// alone.
const MathMatrix* SegmentMatrixOf(const AnimRecord* record, int32_t segment)
{
    const MathMatrix* matrices = record->matrices;
    return matrices ? &matrices[segment] : nullptr;
}

void QuaternionOfMatrix(const MathMatrix* matrix, Quaternion* out)
{
    if (matrix) {
        Hasm_MatrixToQuaternion(out, matrix);
    } else {
        *out = {0, 0, 0, 4096};
    }
}

void AnglesToQuaternion(const int16_t* angles, int32_t order, Quaternion* out)
{
    const EulerAngles euler = {angles[0], angles[1], angles[2], int16_t(order)};
    Hasm_AnglesToQuaternion(out, &euler);
}

Quaternion StoredQuaternion(const int16_t* words)
{
    Quaternion q;
    std::memcpy(&q, words, sizeof(q));
    return q;
}

// Words 0 to 3 take the starting quaternion and words 4 to 7 the target. Of the flags just the
// angle order survives, so an earlier done or fade-out mark is dropped.
void StartRotationBlend(AnimController* controller, const Quaternion& from, const Quaternion& target, int32_t duration)
{
    std::memcpy(controller->value, &from, sizeof(from));
    std::memcpy(controller->value + 4, &target, sizeof(target));
    controller->elapsed = 0;
    controller->duration = int16_t(duration);
    controller->flags = uint16_t((controller->flags & CONTROLLER_ORDER_MASK) | CONTROLLER_BLENDING);
}

// Stores the present value in words 0 to 2 and the change per time unit, in 4096ths, in words 3 to
// 5. Going from 0 to 100 with duration 99 stores 100 * 4096 / 100 = 4096, so at elapsed 50 the
// value is 50. The added 1 keeps a duration of 0 from dividing by zero.
void StartVectorBlend(AnimController* controller, const MathVector& target, int32_t duration)
{
    MathVector current;
    // Taken before the words are overwritten, so a new blend started during another goes on from
    // where the segment is.
    Anim_ControllerTranslation(controller, &current);
    const int16_t to[3] = {target.x, target.y, target.z};
    const int16_t now[3] = {current.x, current.y, current.z};
    for (int32_t k = 0; k < 3; ++k) {
        controller->value[k] = now[k];
        controller->value[3 + k] = int16_t(((to[k] - now[k]) * 4096) / (duration + 1));
    }
    controller->elapsed = 0;
    controller->duration = int16_t(duration);
    controller->flags = uint16_t((controller->flags & CONTROLLER_ORDER_MASK) | CONTROLLER_BLENDING);
}

// The pose's quaternion word tells which form the rotation has. Angles are cut to one turn,
// because interpolation can leave them at 4096 or above.
void PoseRotationMatrix(const SegmentPose* pose, MathMatrix* out)
{
    if (pose->quaternion) {
        Quaternion q = StoredQuaternion(pose->rotation);
        Hasm_QuaternionToMatrix(&q, out);
    } else {
        const MathVector angles = {int16_t(pose->rotation[0] & 0xFFF), int16_t(pose->rotation[1] & 0xFFF),
                                   int16_t(pose->rotation[2] & 0xFFF)};
        Hasm_RotationMatrixFromAngles(&angles, out);
    }
}

// Leaves the translation of the target as it is.
void CopyRotation(const MathMatrix* from, MathMatrix* to)
{
    to->m = from->m;
}

// The controllers of segment 0 that act on the base matrix instead of the pose.
int32_t ApplyToBase(AnimController* controller, MathMatrix* base)
{
    MathMatrix rotation{};
    MathVector value;
    Anim_ControllerTranslation(controller, &value);
    // Types not listed leave the base unchanged. The matrix scale and matrix offset kinds are
    // handled here and not in Anim_ApplyController, so they work on segment 0 alone.
    switch (controller->type) {
    case CONTROLLER_ROTATION_ABSOLUTE:
        Anim_ControllerMatrix(controller, &rotation);
        CopyRotation(&rotation, base);
        break;
    case CONTROLLER_POSITION_WORLD:
        base->t = {value.x, value.y, value.z};
        break;
    case CONTROLLER_MATRIX_PARENT:
        Anim_ControllerMatrix(controller, &rotation);
        // The controller's rotation goes on the left, so it is applied after the base's own.
        Hasm_MatrixMultiply(&rotation, base, base);
        break;
    case CONTROLLER_MATRIX_SCALE: {
        const MathLongVector scale = {value.x, value.y, value.z};
        Hasm_ScaleMatrix(base, &scale);
        break;
    }
    case CONTROLLER_MATRIX_OFFSET:
        base->t[0] += value.x;
        base->t[1] += value.y;
        base->t[2] += value.z;
        break;
    default:
        break;
    }
    return 7;
}

} // namespace

// Does not test the index; callers stop at 0 before they get here.
AnimController* Anim_ControllerAt(uint16_t index)
{
    return reinterpret_cast<AnimController*>(Anim_ControllerPool()->elements.get() + index * sizeof(AnimController));
}

// Sets previous to the record before the match, or to 0 when the match is the first. Without a
// match it holds the last record visited. Search starts at index itself, so going on after a match
// means passing that record's next.
AnimController* Anim_FindNextController(uint16_t index, int32_t segment, int32_t type, uint16_t* previous)
{
    *previous = 0;
    for (uint16_t i = index; i;) {
        AnimController* controller = Anim_ControllerAt(i);
        if (controller->segment == segment && controller->type == type)
            return controller;
        *previous = i;
        i = controller->next;
    }
    return nullptr;
}

// Looks at the active list first, so an active controller hides an inactive one of the same
// segment and type.
AnimController* Anim_FindController(AnimRecord* record, int32_t segment, int32_t type)
{
    if (AnimController* controller = FindIn(record->activeControllers, segment, type))
        return controller;
    return FindIn(record->inactiveControllers, segment, type);
}

// Takes a controller out along with its trailing records. It must be on the list of head: its last
// link is cleared in either case, which would cut short another list it was on.
void Anim_UnlinkController(uint16_t* head, AnimController* controller)
{
    AnimController* last = LastOfGroup(controller);
    const uint16_t index = IndexOf(controller);
    if (*head == index) {
        *head = last->next;
    } else {
        for (uint16_t i = *head; i; i = Anim_ControllerAt(i)->next) {
            AnimController* before = Anim_ControllerAt(i);
            if (before->next == index) {
                before->next = last->next;
                break;
            }
        }
    }
    // Makes the group a chain of its own, which Anim_RemoveController relies on to free no more
    // than the group.
    last->next = 0;
}

// Keeps the list in order of segment, then type: with (1, 8), (3, 8) and (3, 12) in the list, (3,
// 10) goes before the last. An equal one goes after those already there.
void Anim_InsertController(uint16_t* head, AnimController* controller)
{
    AnimController* last = LastOfGroup(controller);
    const auto goesBefore = [&](const AnimController* other) {
        // Trailing records are passed over, so a new controller cannot land between another one
        // and its trailing records.
        return other->type != CONTROLLER_TRAILING &&
               (other->segment > controller->segment ||
                (other->segment == controller->segment && other->type > controller->type));
    };
    uint16_t* link = head;
    while (*link && !goesBefore(Anim_ControllerAt(*link)))
        link = &Anim_ControllerAt(*link)->next;
    last->next = *link;
    *link = IndexOf(controller);
}

// Does not look for an existing controller of the same segment and type. A second one is placed
// after the first, and searches keep finding the first. Null means that the pool was empty and the
// list is unchanged.
AnimController* Anim_AddController(AnimRecord* record, int32_t segment, int32_t type)
{
    auto* controller = static_cast<AnimController*>(List_IndexPoolAlloc(Anim_ControllerPool()));
    if (!controller) {
        EngineLog_Once(ONCE_CONTROLLER_POOL, 0, LOG_GENERAL,
                       "Anim_AddController: the controller pool is empty: not added");
        return nullptr;
    }
    *controller = {};
    controller->flags = CONTROLLER_ORDER_XYZ;
    controller->segment = uint8_t(segment);
    controller->type = uint8_t(type);
    Anim_InsertController(&record->activeControllers, controller);
    return controller;
}

// Removes one controller per call, from the active list if it is there, otherwise from the
// inactive one.
void Anim_RemoveController(AnimRecord* record, int32_t segment, int32_t type)
{
    uint16_t* head = &record->activeControllers;
    AnimController* controller = FindIn(*head, segment, type);
    if (!controller) {
        head = &record->inactiveControllers;
        controller = FindIn(*head, segment, type);
    }
    if (!controller)
        return;
    Anim_UnlinkController(head, controller);
    while (controller) {
        // Read before the record is freed, since the pool may reuse its memory.
        AnimController* next = Next(controller);
        List_IndexPoolFree(Anim_ControllerPool(), controller);
        controller = next;
    }
}

// The values and flags stay as they are while the controller is inactive; Anim_EnableController
// resets them.
void Anim_DisableController(AnimRecord* record, int32_t segment, int32_t type)
{
    if (AnimController* controller = FindIn(record->activeControllers, segment, type))
        Move(&record->activeControllers, &record->inactiveControllers, controller);
}

// Does nothing for a controller that is already active. One coming back loses its old values and
// its blend, keeping just the angle order.
void Anim_EnableController(AnimRecord* record, int32_t segment, int32_t type)
{
    AnimController* controller = FindIn(record->inactiveControllers, segment, type);
    if (!controller)
        return;
    Move(&record->inactiveControllers, &record->activeControllers, controller);
    controller->duration = 0;
    controller->elapsed = 0;
    controller->flags &= CONTROLLER_ORDER_MASK;
    std::memset(controller->value, 0, sizeof(controller->value));
    const MathMatrix* matrix = SegmentMatrixOf(record, segment);
    if (type == CONTROLLER_ROTATION_ABSOLUTE) {
        Quaternion q;
        QuaternionOfMatrix(matrix, &q);
        std::memcpy(controller->value + 4, &q, sizeof(q));
    } else if (type == CONTROLLER_POSITION_WORLD && matrix) {
        controller->value[0] = int16_t(matrix->t[0]);
        controller->value[1] = int16_t(matrix->t[1]);
        controller->value[2] = int16_t(matrix->t[2]);
    }
}

// Replaces the order bits alone, so a blend in progress goes on.
void Anim_SetControllerOrder(AnimRecord* record, int32_t segment, int32_t type, int32_t order)
{
    if (AnimController* controller = Anim_FindController(record, segment, type))
        controller->flags = uint16_t((controller->flags & ~CONTROLLER_ORDER_MASK) | (order & CONTROLLER_ORDER_MASK));
}

// The word is handed to the section's callback when a blend of this controller ends.
void Anim_SetControllerData(AnimRecord* record, int32_t segment, int32_t type, uint32_t data)
{
    if (AnimController* controller = Anim_FindController(record, segment, type))
        controller->data = data;
}

void Anim_SetControllerValue(AnimRecord* record, int32_t segment, int32_t type, const MathVector* vector)
{
    AnimController* controller = Anim_FindController(record, segment, type);
    if (!controller)
        return;
    controller->value[0] = vector->x;
    controller->value[1] = vector->y;
    controller->value[2] = vector->z;
    // Without these flags the getters take the words directly. If blending stayed set, words 3 and
    // up would still be read as a target or a rate.
    controller->flags &= uint16_t(~(CONTROLLER_BLENDING | CONTROLLER_BLEND_DONE | CONTROLLER_FADE_OUT));
}

// Starts from the rotation the controller has now, so a change of target in the middle of a blend
// does not jump.
void Anim_BlendControllerTo(AnimRecord* record, int32_t segment, int32_t type, const Quaternion* target,
                            int32_t duration)
{
    AnimController* controller = Anim_FindController(record, segment, type);
    if (!controller)
        return;
    Quaternion from;
    Anim_GetControllerRotation(record, controller, &from);
    StartRotationBlend(controller, from, *target, duration);
}

// Rotation kinds turn the angles into a quaternion and blend that; the others blend the three
// words themselves.
void Anim_BlendControllerToVector(AnimRecord* record, int32_t segment, int32_t type, const MathVector* vector,
                                  int32_t duration)
{
    AnimController* controller = Anim_FindController(record, segment, type);
    if (!controller)
        return;
    if (!IsRotationKind(type)) {
        StartVectorBlend(controller, *vector, duration);
        return;
    }
    const int16_t angles[4] = {vector->x, vector->y, vector->z, 0};
    // Filled beforehand because Anim_ReorderAngles writes nothing for an order it does not know.
    int16_t ordered[4] = {angles[0], angles[1], angles[2], 0};
    Anim_ReorderAngles(angles, ordered, controller->flags & CONTROLLER_ORDER_MASK);
    Quaternion target;
    AnglesToQuaternion(ordered, ordered[3], &target);
    Anim_BlendControllerTo(record, segment, type, &target, duration);
}

// Works on active controllers alone. The controller stays active while it fades, and
// Anim_AdvanceControllers moves it to the inactive list at the end.
void Anim_FadeOutController(AnimRecord* record, int32_t segment, int32_t type, int32_t duration)
{
    AnimController* controller = FindIn(record->activeControllers, segment, type);
    if (!controller)
        return;
    // A world position has no neutral value to fade to, so it is switched off at once, as it is
    // for a duration of 0.
    if (duration == 0 || type == CONTROLLER_POSITION_WORLD) {
        Move(&record->activeControllers, &record->inactiveControllers, controller);
        return;
    }
    if (IsRotationKind(type)) {
        // The identity is the target for rotations that are added on top; an absolute one has to
        // end at the animated rotation instead.
        Quaternion from, target = {0, 0, 0, 4096};
        Anim_GetControllerRotation(record, controller, &from);
        if (type == CONTROLLER_ROTATION_ABSOLUTE) {
            // The segment's animated world rotation: the parent's matrix times the pose rotation.
            const Model* model = record->model;
            const int32_t parent = model->segments.get()[segment].parent;
            MathMatrix rotation{}, world{};
            // Reads the shared pose array, so it must still hold this record's poses.
            PoseRotationMatrix(&Anim_Poses()[segment], &rotation);
            if (const MathMatrix* parentMatrix = SegmentMatrixOf(record, parent))
                Hasm_MatrixMultiply(parentMatrix, &rotation, &world);
            else
                world = rotation;
            Hasm_MatrixToQuaternion(&target, &world);
        }
        StartRotationBlend(controller, from, target, duration);
    } else {
        StartVectorBlend(controller, {0, 0, 0}, duration);
    }
    // Has to come after the blend is started, because starting one clears this flag.
    controller->flags |= CONTROLLER_FADE_OUT;
}

// A controller that is fading out counts as no longer active, although it is still on the active
// list.
int32_t Anim_IsControllerActive(AnimRecord* record, int32_t segment, int32_t type)
{
    const AnimController* controller = FindIn(record->activeControllers, segment, type);
    return controller && !(controller->flags & CONTROLLER_FADE_OUT);
}

int32_t Anim_IsControllerBlending(AnimRecord* record, int32_t segment, int32_t type)
{
    const AnimController* controller = Anim_FindController(record, segment, type);
    return controller && (controller->flags & CONTROLLER_BLENDING) && !(controller->flags & CONTROLLER_BLEND_DONE);
}

// Gives false for an unknown controller, for a world position without matrices, and for kinds that
// have no vector to read when no blend was set up.
bool Anim_GetControllerVector(AnimRecord* record, int32_t segment, int32_t type, MathVector* out)
{
    const AnimController* controller = Anim_FindController(record, segment, type);
    if (!controller)
        return false;
    // A duration left by a blend means the controller's own words hold the value. With 0 the value
    // is read from the animated segment instead.
    if (controller->duration != 0) {
        Anim_ControllerTranslation(controller, out);
        return true;
    }
    int16_t words[3];
    switch (type) {
    case CONTROLLER_SCALE_SET:
        // Mask 0x70 picks words 4 to 6, the scale, and 0x700 below picks words 8 to 10, the
        // translation. The call decodes the record again and overwrites the shared poses.
        Anim_GetSegmentPose(record, segment, words, 0x70);
        break;
    case CONTROLLER_TRANSLATION_SET:
        Anim_GetSegmentPose(record, segment, words, 0x700);
        break;
    case CONTROLLER_POSITION_WORLD:
        if (const MathMatrix* matrix = SegmentMatrixOf(record, segment)) {
            *out = {int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])};
            return true;
        }
        return false;
    default:
        return false;
    }
    *out = {words[0], words[1], words[2]};
    return true;
}

// Order ZYX swaps the first and last angle: 10, 20, 30 becomes 30, 20, 10. The fourth word takes
// the order, and another order leaves out untouched.
void Anim_ReorderAngles(const int16_t* angles, int16_t* out, int32_t order)
{
    if (order == CONTROLLER_ORDER_ZYX) {
        // Copied first, so that angles and out may be the same array.
        const int16_t x = angles[0], y = angles[1], z = angles[2];
        out[0] = z;
        out[1] = y;
        out[2] = x;
        out[3] = CONTROLLER_ORDER_ZYX;
    } else if (order == CONTROLLER_ORDER_XYZ) {
        out[0] = angles[0];
        out[1] = angles[1];
        out[2] = angles[2];
        out[3] = CONTROLLER_ORDER_XYZ;
    }
}

// Gives the rotation a new blend should start from. During a blend it is the point reached on the
// way to the target, otherwise it comes from the segment or from the stored angles, depending on
// the type.
void Anim_GetControllerRotation(AnimRecord* record, const AnimController* controller, Quaternion* out)
{
    if (controller->flags & CONTROLLER_BLENDING) {
        const Quaternion target = StoredQuaternion(controller->value + 4);
        // Testing the duration here also keeps the division below from dividing by zero.
        if (controller->flags & CONTROLLER_BLEND_DONE || controller->duration <= 0) {
            *out = target;
            return;
        }
        const Quaternion from = StoredQuaternion(controller->value);
        // The share of the blend done so far, with 4096 as the whole: 25 of 100 gives 1024. The
        // controller's curve then shapes it.
        const int32_t t = Anim_CurveValue(controller->curve, controller->elapsed * 4096 / controller->duration);
        Math_Slerp(t, &from, &target, out, 0);
        return;
    }
    switch (controller->type) {
    case CONTROLLER_ROTATION_ABSOLUTE:
        QuaternionOfMatrix(SegmentMatrixOf(record, controller->segment), out);
        break;
    case CONTROLLER_MATRIX_PARENT:
        *out = {0, 0, 0, 4096};
        break;
    case CONTROLLER_ROTATION_ADD: {
        int16_t ordered[4] = {controller->value[0], controller->value[1], controller->value[2], 0};
        Anim_ReorderAngles(controller->value, ordered, controller->flags & CONTROLLER_ORDER_MASK);
        AnglesToQuaternion(ordered, ordered[3], out);
        break;
    }
    default:
        AnglesToQuaternion(Anim_Poses()[controller->segment].rotation, 0, out);
        break;
    }
}

// Same blend as in Anim_GetControllerRotation, but without one it uses the stored angles for every
// type and needs no record.
void Anim_ControllerMatrix(const AnimController* controller, MathMatrix* out)
{
    if (controller->flags & CONTROLLER_BLENDING) {
        Quaternion q;
        const Quaternion target = StoredQuaternion(controller->value + 4);
        if (controller->flags & CONTROLLER_BLEND_DONE || controller->duration <= 0) {
            q = target;
        } else {
            const Quaternion from = StoredQuaternion(controller->value);
            const int32_t t = Anim_CurveValue(controller->curve, controller->elapsed * 4096 / controller->duration);
            Math_Slerp(t, &from, &target, &q, 0);
        }
        Hasm_QuaternionToMatrix(&q, out);
        return;
    }
    const MathVector angles = {controller->value[0], controller->value[1], controller->value[2]};
    // The angle order picks between the two matrix routines; an order other than ZYX takes the
    // second.
    if ((controller->flags & CONTROLLER_ORDER_MASK) == CONTROLLER_ORDER_ZYX)
        Hasm_RotationMatrixFromAngles(&angles, out);
    else
        Hasm_RotationMatrixFromAnglesAlt(&angles, out);
}

// Value plus rate times elapsed, shifted down from 4096ths. Elapsed stops at the duration, so a
// finished blend holds its end value.
void Anim_ControllerTranslation(const AnimController* controller, MathVector* out)
{
    int16_t v[3] = {controller->value[0], controller->value[1], controller->value[2]};
    if (controller->flags & CONTROLLER_BLENDING)
        for (int32_t k = 0; k < 3; ++k)
            v[k] = int16_t(v[k] + ((controller->value[3 + k] * controller->elapsed) >> 12));
    *out = {v[0], v[1], v[2]};
}

// Changes pose, matrix or parent, depending on the type. The result is a mask of three bits: 7 for
// most kinds, with bit 0 cleared for world rotations, bit 1 for absolute scale and bit 2 for world
// position. A callback returns its own.
int32_t Anim_ApplyController(AnimController* controller, SegmentPose* pose, MathMatrix* matrix, MathMatrix* parent)
{
    // Segment 0 has no parent segment to work against, so parent is the base matrix and is changed
    // in place; matrix stays as it was.
    if (controller->segment == 0 && !WorksOnPose(controller->type) && controller->type != CONTROLLER_CALLBACK)
        return ApplyToBase(controller, parent);
    MathMatrix rotation{};
    MathVector value;
    // Computed for all kinds but meant for the vector ones: during a rotation blend these words
    // are parts of quaternions.
    Anim_ControllerTranslation(controller, &value);
    const int16_t v[3] = {value.x, value.y, value.z};
    switch (controller->type) {
    case CONTROLLER_CALLBACK: {
        // The first two 32-bit words of the value are the function and its argument. A zero
        // function word means that there is nothing to call.
        uint32_t words[2];
        std::memcpy(words, controller->value, sizeof(words));
        if (!words[0])
            return 7;
        return FunctionFromWord<ControllerCallback>(words[0])(controller, pose, parent, matrix, words[1]);
    }
    case CONTROLLER_ROTATION_ABSOLUTE:
        Anim_ControllerMatrix(controller, &rotation);
        CopyRotation(&rotation, matrix);
        return 6;
    case CONTROLLER_ROTATION_LOCAL:
        Anim_ControllerMatrix(controller, &rotation);
        CopyRotation(&rotation, matrix);
        return 7;
    case CONTROLLER_ROTATION_ADD:
        Anim_ControllerMatrix(controller, &rotation);
        Hasm_MatrixMultiply(&rotation, matrix, matrix);
        return 7;
    case CONTROLLER_SCALE_ABSOLUTE:
    case CONTROLLER_SCALE_SET:
        // Both kinds set the same scale and differ just in the result: 5 for the absolute one, 7
        // for the other.
        std::memcpy(pose->scale, v, sizeof(v));
        return controller->type == CONTROLLER_SCALE_ABSOLUTE ? 5 : 7;
    case CONTROLLER_SCALE_ADD:
        for (int32_t k = 0; k < 3; ++k)
            pose->scale[k] = int16_t(pose->scale[k] + v[k]);
        return 7;
    case CONTROLLER_POSITION_WORLD:
        for (int32_t k = 0; k < 3; ++k)
            pose->translation[k] = int16_t(v[k] - parent->t[size_t(k)]);
        return 3;
    case CONTROLLER_TRANSLATION_SET:
        std::memcpy(pose->translation, v, sizeof(v));
        return 7;
    case CONTROLLER_TRANSLATION_ADD:
        for (int32_t k = 0; k < 3; ++k)
            pose->translation[k] = int16_t(pose->translation[k] + v[k]);
        return 7;
    case CONTROLLER_MATRIX_PARENT:
        // Brings the segment's rotation into world terms before the controller turns it, hence the
        // same result as for an absolute rotation.
        Hasm_MatrixMultiply(parent, matrix, matrix);
        Anim_ControllerMatrix(controller, &rotation);
        Hasm_MatrixMultiply(&rotation, matrix, matrix);
        return 6;
    default:
        return 7;
    }
}

// Applies the active controllers to the decoded poses in list order, without building new
// matrices. Parents are read from the record's present matrices, so changes made here to a
// parent's pose do not reach its children in this pass.
void Anim_ApplyPoseControllers(AnimRecord* record)
{
    const Model* model = record->model;
    SegmentPose* poses = Anim_Poses();
    MathMatrix identity{};
    Math_SetIdentity(&identity);
    for (uint16_t i = record->activeControllers; i; i = Anim_ControllerAt(i)->next) {
        AnimController* controller = Anim_ControllerAt(i);
        const int32_t segment = controller->segment;
        // The segment is tested against the model before it is used as an index. Segment 0 kinds
        // that work on the base are left out, as there is no base matrix here.
        if (controller->type == CONTROLLER_TRAILING || segment >= model->segmentCount ||
            !Anim_FindSectionOfSegment(record, segment) || (segment == 0 && !WorksOnPose(controller->type)))
            continue;
        SegmentPose* pose = &poses[segment];
        const int32_t parentIndex = model->segments.get()[segment].parent;
        MathMatrix parent = identity;
        if (const MathMatrix* matrix = SegmentMatrixOf(record, parentIndex))
            parent = *matrix;
        if (!IsRotationKind(controller->type)) {
            // These kinds change the pose itself, so the matrix is just there to fill the argument
            // and is dropped.
            MathMatrix scratch = identity;
            Anim_ApplyController(controller, pose, &scratch, &parent);
            continue;
        }
        MathMatrix matrix{};
        PoseRotationMatrix(pose, &matrix);
        Anim_ApplyController(controller, pose, &matrix, &parent);
        // The matrix is now in world terms while the pose is relative to the parent. For a pure
        // rotation the transpose is the inverse, so multiplying by it takes the parent's rotation
        // out again.
        if (!WorksOnPose(controller->type)) {
            MathMatrix transposed{};
            Hasm_TransposeMatrix(&parent, &transposed);
            Hasm_MatrixMultiply(&transposed, &matrix, &matrix);
        }
        // Written back in the form the pose came in, so the quaternion word stays true. Angles are
        // cut to one turn.
        if (pose->quaternion) {
            Quaternion q;
            Hasm_MatrixToQuaternion(&q, &matrix);
            std::memcpy(pose->rotation, &q, sizeof(q));
        } else {
            EulerAngles angles{};
            Math_MatrixToEuler(&matrix, 0, &angles);
            pose->rotation[0] = int16_t(angles.x & 0xFFF);
            pose->rotation[1] = int16_t(angles.y & 0xFFF);
            pose->rotation[2] = int16_t(angles.z & 0xFFF);
        }
    }
}

// Moves blends on by the game's time step. With duration 100 and a step of 40, elapsed goes 40,
// 80, 100, and the fourth call ends the blend. Reaching the end and acting on it are separate
// calls, so the end value is there to be applied first.
void Anim_AdvanceControllers(AnimRecord* record)
{
    const int32_t step = Game_GetTimeStep100();
    for (uint16_t i = record->activeControllers; i;) {
        AnimController* controller = Anim_ControllerAt(i);
        // Found before the controller is handled, because moving it to the other list clears its
        // link. Its trailing records are stepped over with it.
        i = LastOfGroup(controller)->next;
        if (controller->type == CONTROLLER_TRAILING || !(controller->flags & CONTROLLER_BLENDING))
            continue;
        if (controller->elapsed < controller->duration) {
            controller->elapsed = int16_t(std::min(controller->elapsed + step, int32_t(controller->duration)));
        } else if (controller->flags & CONTROLLER_FADE_OUT) {
            // Cleared before the move, so the flag does not stay with the inactive controller. A
            // finished fade sends no event.
            controller->flags &= uint16_t(~CONTROLLER_FADE_OUT);
            Move(&record->activeControllers, &record->inactiveControllers, controller);
        } else if (!(controller->flags & CONTROLLER_BLEND_DONE)) {
            // Set before the callback, so the event is sent once per blend, and a new blend
            // started by the callback is not marked as done afterwards.
            controller->flags |= CONTROLLER_BLEND_DONE;
            if (AnimSection* section = Anim_FindSectionOfSegment(record, controller->segment))
                Anim_CallSection(section, ANIM_EVENT_CONTROLLER_DONE, controller->type, controller->segment,
                                 controller->data);
        }
    }
}
