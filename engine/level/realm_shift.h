// The realm shift: every loaded unit blends from one plane's form to the other's over 50 steps
// of 20 thousandths on an eased curve, with fog, per-plane time scales and music following and
// the player kept on the morphing floor; at the end the plane changes and each instance learns
// whether it is in the right plane.
//
// State lives in the tracker: progress 0-1000 (SHIFT_PROGRESS_IDLE when none runs) and the
// plane, which during a shift is the plane being left. Main thread only.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct BspTree;
struct Instance;
struct Level;
struct TerrainFace;

constexpr int16_t SHIFT_STEP = 20;
constexpr uint32_t SHIFT_MSG_WRONG_PLANE = 0x40026;
constexpr int32_t SHIFT_SOUND = 26;

// Starts a shift: music, broadcast, floor tracking, sound and the units' shift signal lists.
void Morph_StartShift();
// One 30 Hz step of a running shift; the step that reaches 1000 ends it and toggles the plane.
void Morph_StepShift();
int32_t Morph_IsShifting();
// The material and spectral time scales from the frame time multiplier and the progress.
void Morph_UpdateTimeScales();
// Brings the instance's wrong-plane flags up to date (instances of objects that live in both
// planes are left alone).
void Morph_UpdateInstancePlane(Instance* instance);

// One blend of a unit at that progress, toward the named plane.
void Morph_BlendTowardSpectral(Level* level, int32_t progress);
void Morph_BlendTowardMaterial(Level* level, int32_t progress);
// The final forms. The texture and BSP swaps toggle, so each runs once per plane change.
void Morph_SetUnitSpectral(Level* level);
void Morph_SetUnitMaterial(Level* level);

// Keeps the player standing on a face of its unit while the face morphs.
void Morph_BeginTracking(const TerrainFace* face, const BspTree* tree);
void Morph_UpdateTracking(const TerrainFace* face, const BspTree* tree);
void Morph_ClearTracking();
// (a (4096 - f) + b f) >> 12 for f in 0..4096; a negative f weighs from b toward a.
void Morph_LerpPoint(const MathVector* a, const MathVector* b, int32_t f, MathVector* out);
