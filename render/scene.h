// Scene drawing: the camera's matrices for the frame, each unit's animated textures and UV sets,
// and the instances standing in it: the view test, the lights, the model path or the plane path,
// the shadow, the extra draw hook and the drawn mark. Main thread only (display pass).
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstdint>

struct CameraState;
struct GameTracker;
struct Instance;
struct Model;
struct ModelVertex;
struct PrimPool;
struct StreamUnit;
struct TextureAnimList;

// The extra draw hook of an instance: drawing matrix, instance, work area, pool, table.
using InstanceDrawHook = void(const MathMatrix*, Instance*, uint8_t*, PrimPool*, uint32_t*);

// The drawing work area: screen vertices (or plane-space vertices) and, from byte 4224, colours.
constexpr uint32_t SCENE_WORK_COLOURS = 4224;
constexpr uint32_t SCENE_WORK_SIZE = SCENE_WORK_COLOURS + 4 * 528;

struct SceneState {
    int32_t drawnInstances; // this frame's
    alignas(8) std::array<uint8_t, SCENE_WORK_SIZE> workArea;
};
extern SceneState g_Scene;

// The camera's drawing matrix (scaled for the 512-wide screen and by the row scales) and view
// matrix (unscaled) for the frame, with their translations.
void Draw_SetCameraMatrix(CameraState* camera);
// The inverse of a rigid transform (a scaled one normalised by its columns first).
void Draw_InvertTransform(MathMatrix* out, const MathMatrix* in);
// The frame's polygon hooks and the drawn count.
void Draw_SetPolygonHooks();
// Frame-buffer copies of the animated textures whose frame changed, at the table's last entry.
void Draw_AnimateUnitTextures(TextureAnimList* list, uint32_t frameCount, PrimPool* pool, uint32_t* table);
// Copies each UV animation's frame over its target; gives frame.
int32_t Draw_AnimateUvSet(const Model* model, int32_t frame);
void Draw_UnitInstances(StreamUnit* row, GameTracker* tracker, uint32_t* table, CameraState* camera);
void Draw_Instance(StreamUnit* row, uint32_t* table, CameraState* camera, Instance* instance);
void Draw_InstanceModel(Instance* instance, CameraState* camera, uint8_t* workArea, PrimPool* pool, uint32_t* table);
void Draw_InstanceModelPlane(const ModelVertex* vertices, uint8_t* outPositions, const Model* model,
                             const MathMatrix* planeMatrix, const MathMatrix* segmentMatrices,
                             const MathMatrix* colourMatrix, uint32_t* outColours, const uint32_t* inColours);
// The rotation whose third row is the normal, translated so that point maps to the origin.
void Draw_MatrixFromNormal(MathMatrix* out, const MathVector* normal, const MathVector* point);
// The view test of a sphere: -r < f.p - q0 < far + r and -r < e.p - q for the four edges.
bool Draw_SphereInView(const CameraState* camera, const MathVector* centre, int32_t radius);
// The camera's drawing matrix (`matrix`), view matrix and its inverse.
MathMatrix* Draw_CameraDrawMatrix(const CameraState* camera);
