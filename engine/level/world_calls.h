// The calls the level layer makes into world above it: the camera's view that portal culling
// reads and the camera's commands, the terrain check and the collision move, instance paths and
// animation. world/ implements them; its own headers include this one rather than declare them
// again.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/level/motion_records.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct AnimBlend;
struct AnimRecord;
struct AnimSection;
struct Instance;
struct Keylist;
struct Level;
struct Model;
struct MultiSpline;
struct Object;

// Implemented by world/camera.cpp.
// The leading fields of the one camera, which the world's CameraState begins with. The view
// normals (4.12, rotated into world space) all pass through the position; the plane distances
// are their dot products with it.
struct CameraView {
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
static_assert(offsetof(CameraView, viewNormals) == 6 && offsetof(CameraView, moreViewNormals) == 38 &&
              offsetof(CameraView, matrix) == 64 && offsetof(CameraView, projectionDistance) == 72 &&
              sizeof(CameraView) == 88);
CameraView* Camera_GetView();
// The view normal n (0-4) of the five.
const MathVector* Camera_ViewNormal(const CameraView* camera, int32_t n);
// Moves the camera's stored positions with the world; force moves them also in a cinematic.
void Camera_ShiftWorld(const MathVector* offset, int32_t force);
// The camera's level references that lie in [old, old + size] move by (new - old).
void Camera_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size);
// Commands of the terrain signals and event scripts.
int32_t Camera_ApplyMarker(int32_t flags);
void Camera_SetMode(int32_t mode);
void Camera_SetMarker(uint32_t marker); // a CameraMarker in a level
void Camera_SaveAll(int32_t value);
void Camera_Lock(int32_t frames);
void Camera_SetParameter(int32_t index, int32_t value);
void Camera_SetFlags(uint32_t bits);
void Camera_ClearFlags(uint32_t bits);
void Camera_SaveCurrent(int32_t flags);
void Camera_RestoreSaved(int32_t flags);
void Camera_Shake(int32_t time, int32_t strength);
void Camera_SetLink(int32_t index, uint32_t record); // 0 camera spline, 1 focus spline
void Camera_SetTilt(int32_t tilt);                   // 12-bit angle
void Camera_SetDistance(int32_t distance);

// Implemented by world/collision.cpp and world/collision_check.cpp.
// The instance's hit primitives follow a move made after its current (previous) matrices were built.
void Collide_OffsetMatrices(Instance* instance, const MathVector* offset);
// 1 when every face's normal rows, attribute and signal record and every tree's walk stay within
// the level's block of size bytes; 0 (with a line saying why) otherwise.
int32_t Collide_CheckTerrain(const Level* level, uint32_t size);

// Implemented by world/spline_motion.cpp.
MultiSpline* Spline_FindInstanceSpline(Instance* instance, int32_t* isPrivate = nullptr, int32_t* modelBased = nullptr);
int32_t Spline_GetInstanceFrameCount(Instance* instance);
// The current frame of the instance's path (its position spline, else its rotation spline).
int32_t Spline_GetInstanceFrame(Instance* instance);
void Spline_InitInstance(Instance* instance);
// With all three positions null the multi-spline's own are used; private playback uses the
// instance's whatever is given.
void Spline_SetInstanceFrame(Instance* instance, int32_t frame, SplinePos* position = nullptr,
                             SplinePos* rotation = nullptr, SplinePos* scale = nullptr);
int32_t Spline_StepInstanceDefault(Instance* instance, SplinePos* position, SplinePos* rotation, SplinePos* scale,
                                   int32_t direction);
// -1 at the start of the path, 1 at the end of a stopping one, 0 between.
int32_t Spline_MultiAtEnd(Instance* instance);
// Whether the path's position spline loops (flags 2 or 4).
int32_t Spline_IsLooping(Instance* instance);
// Whether the direction turns at the path's end: it has a position or a rotation spline and the
// first of them does not go round (flag 4).
int32_t Spline_TurnsAtEnd(Instance* instance);
// The loop bits (1, 2 or 4) of every spline of the instance's path.
void Spline_SetLoopMode(Instance* instance, int32_t mode);

// Implemented by world/animation.cpp and world/animation_playback.cpp.
void Anim_InitRecord(AnimRecord* record, Model* model);
void Anim_PlayAll(AnimRecord* record, Keylist* keylist, int32_t animationId);
void Anim_SetSectionBlendRecord(AnimSection* section, AnimBlend* blend);
// The object's animation entry n, or null when n is outside its table or the entry was refused.
Keylist* Anim_GetObjectKeylist(Instance* instance, int32_t n);
void Anim_RedecodeSections(AnimRecord* record);
void Anim_FreeInstanceBuffers(AnimRecord* record);
// The object's keylists checked as its file loads: a keylist that is malformed is refused with a
// line and its entry cleared, so that nothing plays it.
void Anim_CheckObjectKeylists(Object* object);

// Implemented by world/root_motion.cpp: every root-motion table dropped, as objects were moved in
// memory (a table is known by its keylist's and model's addresses).
void RootMotion_Clear();
