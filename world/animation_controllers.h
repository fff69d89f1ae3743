// Animation controllers: pooled records that override or modify one segment's decoded pose or
// its matrix, in an active list (applied) and an inactive list (kept without effect) per record,
// both sorted by segment and then type. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "world/animation.h"

#include <cstddef>
#include <cstdint>

enum ControllerType : uint8_t {
    CONTROLLER_TRAILING = 0, // extends the controller before it
    CONTROLLER_CALLBACK = 1,
    CONTROLLER_ROTATION_ABSOLUTE = 8,
    CONTROLLER_ROTATION_LOCAL = 10,
    CONTROLLER_ROTATION_ADD = 14,
    CONTROLLER_SCALE_ABSOLUTE = 16,
    CONTROLLER_SCALE_SET = 18,
    CONTROLLER_SCALE_ADD = 22,
    CONTROLLER_POSITION_WORLD = 32,
    CONTROLLER_TRANSLATION_SET = 34,
    CONTROLLER_TRANSLATION_ADD = 38,
    CONTROLLER_MATRIX_PARENT = 76,
    CONTROLLER_MATRIX_SCALE = 84,
    CONTROLLER_MATRIX_OFFSET = 100,
};

constexpr uint16_t CONTROLLER_ORDER_MASK = 0xFF;
constexpr uint16_t CONTROLLER_BLEND_DONE = 0x2000;
constexpr uint16_t CONTROLLER_BLENDING = 0x4000;
constexpr uint16_t CONTROLLER_FADE_OUT = 0x8000;

constexpr int32_t CONTROLLER_ORDER_ZYX = 1;  // angles as Rz x Ry x Rx
constexpr int32_t CONTROLLER_ORDER_XYZ = 21; // angles as Rx x Ry x Rz

// Result mask bits.
constexpr int32_t CONTROLLER_KEEP_PARENT_ROTATION = 0x1;
constexpr int32_t CONTROLLER_ROTATE_TRANSLATION = 0x4;

struct AnimController {
    uint16_t next; // index in the pool, 0 ends the list
    uint8_t type;
    uint8_t segment;
    uint32_t data;
    uint16_t flags;
    int16_t duration;
    int16_t elapsed;
    uint16_t unused;
    ConsolePtr<struct BlendCurve> curve;
    int16_t value[8]; // by kind: from and target quaternions, value and change, angles, or callback and data
};
static_assert(sizeof(AnimController) == 36);
static_assert(offsetof(AnimController, curve) == 16 && offsetof(AnimController, value) == 20);

// A callback controller's function: (controller, pose, parent matrix, segment matrix, data) -> result mask.
using ControllerCallback = int32_t(AnimController* controller, SegmentPose* pose, MathMatrix* parent,
                                   MathMatrix* matrix, uint32_t data);

AnimController* Anim_ControllerAt(uint16_t index);
// Null, with a line once, when the pool has no free record.
AnimController* Anim_AddController(AnimRecord* record, int32_t segment, int32_t type);
void Anim_RemoveController(AnimRecord* record, int32_t segment, int32_t type);
void Anim_DisableController(AnimRecord* record, int32_t segment, int32_t type);
void Anim_EnableController(AnimRecord* record, int32_t segment, int32_t type);
void Anim_SetControllerOrder(AnimRecord* record, int32_t segment, int32_t type, int32_t order);
void Anim_SetControllerData(AnimRecord* record, int32_t segment, int32_t type, uint32_t data);
void Anim_SetControllerValue(AnimRecord* record, int32_t segment, int32_t type, const MathVector* vector);
void Anim_BlendControllerTo(AnimRecord* record, int32_t segment, int32_t type, const Quaternion* target,
                            int32_t duration);
void Anim_BlendControllerToVector(AnimRecord* record, int32_t segment, int32_t type, const MathVector* vector,
                                  int32_t duration);
void Anim_FadeOutController(AnimRecord* record, int32_t segment, int32_t type, int32_t duration);
int32_t Anim_IsControllerActive(AnimRecord* record, int32_t segment, int32_t type);
int32_t Anim_IsControllerBlending(AnimRecord* record, int32_t segment, int32_t type);
// Gives false when the controller's type has no vector to give.
bool Anim_GetControllerVector(AnimRecord* record, int32_t segment, int32_t type, MathVector* out);

// Searches the active list, then the inactive list.
AnimController* Anim_FindController(AnimRecord* record, int32_t segment, int32_t type);
// From index on in one list; previous gets the predecessor's index (0 at the head).
AnimController* Anim_FindNextController(uint16_t index, int32_t segment, int32_t type, uint16_t* previous);
// The controller and its trailing records out of the list that head starts.
void Anim_UnlinkController(uint16_t* head, AnimController* controller);
void Anim_InsertController(uint16_t* head, AnimController* controller);

void Anim_ReorderAngles(const int16_t* angles, int16_t* out, int32_t order);
void Anim_GetControllerRotation(AnimRecord* record, const AnimController* controller, Quaternion* out);
void Anim_ControllerMatrix(const AnimController* controller, MathMatrix* out);
void Anim_ControllerTranslation(const AnimController* controller, MathVector* out);
int32_t Anim_ApplyController(AnimController* controller, SegmentPose* pose, MathMatrix* matrix, MathMatrix* parent);
void Anim_ApplyPoseControllers(AnimRecord* record);
// The active controllers' blends one frame on, after the matrices are built.
void Anim_AdvanceControllers(AnimRecord* record);
