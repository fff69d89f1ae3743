// The calls the level layer makes into world above it: the camera record's leading fields that
// portal culling reads and the camera's commands, the collision move, instance splines and
// animation blends. world/ implements them.
#pragma once

#include "engine/core/fixed_math.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct AnimRecord;
struct AnimSection;
struct Instance;
struct Level;
struct Model;

// Implemented by world/camera.cpp.
// The one camera. The view normals (4.12, rotated into world space) all pass through the
// position; the plane distances are their dot products with it.
struct CameraState {
    MathVector position;
    MathVector viewNormals[3];
    int32_t planeDistances[3];
    uint16_t unused36;
    MathVector moreViewNormals[2]; // 32 bytes after the first three
    uint16_t unused50;
    int32_t morePlaneDistances[3];
    ConsolePtr<MathMatrix> matrix; // world to view: rotation and translation
    int32_t farDistance;           // 12000
    int32_t projectionDistance;    // 320
    int32_t nearDistance;          // 50
    ConsolePtr<MathMatrix> drawMatrices[2];
};
static_assert(offsetof(CameraState, viewNormals) == 6 && offsetof(CameraState, moreViewNormals) == 38 &&
              offsetof(CameraState, matrix) == 64 && offsetof(CameraState, projectionDistance) == 72);
CameraState* Camera_GetState();
// The view normal n (0-4) of the five.
const MathVector* Camera_ViewNormal(const CameraState* camera, int32_t n);
// Moves the camera's stored positions with the world; force moves them even while it is locked.
void Camera_ShiftWorld(const MathVector* offset, int32_t force);
// Moves the camera's table entries of kind 5 whose level is this one.
void Camera_ShiftLevelEntries(const Level* level, const MathVector* offset);
// The camera's level references that lie in [old, old + size] move by (new - old).
void Camera_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size);
// Commands of the terrain signals and event scripts.
void Camera_ApplyMarker(int32_t flags);
void Camera_SetMode(int32_t mode);
void Camera_SetMarker(uint32_t marker); // a camera key in a level
void Camera_SaveAll(int32_t value);
void Camera_Lock(int32_t value);
void Camera_SetParameter(int32_t index, int32_t value);
void Camera_SetFlags(uint32_t bits);
void Camera_ClearFlags(uint32_t bits);
void Camera_SaveCurrent(int32_t flags);
void Camera_RestoreSaved(int32_t flags);
void Camera_Shake(int32_t time, int32_t strength);
void Camera_SetLink(int32_t index, uint32_t record); // 0 camera spline, 1 focus spline
void Camera_SetTilt(int32_t tilt);                   // 12-bit angle
void Camera_SetDistance(int32_t distance);

// Implemented by world/collision.cpp.
// The instance's hit primitives follow a move of its segment matrices.
void Collide_OffsetMatrices(Instance* instance, const MathVector* offset);

// Implemented by world/splines.cpp.
void* Spline_FindInstanceSpline(Instance* instance);
int32_t Spline_GetInstanceFrameCount(Instance* instance);
int32_t Spline_GetInstanceFrame(Instance* instance);
void Spline_SetInstanceFrame(Instance* instance, int32_t frame);
void Spline_InitInstance(Instance* instance);
int32_t Spline_MultiAtEnd(Instance* instance);
int32_t Spline_StepInstanceDefault(Instance* instance, int32_t direction);
int32_t Spline_IsLooping(Instance* instance);
void Spline_SetLoopMode(Instance* instance, int32_t mode);

// Implemented by world/animation.cpp.
void Anim_SetSectionBlendRecord(AnimSection* section, const void* blend);

// Implemented by world/animation.cpp.
void Anim_InitRecord(AnimRecord* record, Model* model);
void Anim_PlayAll(AnimRecord* record);
void Anim_RedecodeSections(Instance* instance);
void Anim_FreeBuffers(Instance* instance);
