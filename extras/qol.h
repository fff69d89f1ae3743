// Quality-of-life changes: chargers in the underworld unit under1, shown once the game's progress
// allows them (UnderworldChargers); no revival of the wall crawlers of the block-puzzle rooms
// (NoPuzzleRespawn); and the warp-gate faces drawn 112 units farther from the camera, which the
// frame step asks for around each display. Main thread only.
#pragma once

#include "engine/core/extras_calls.h"

#include <array>
#include <cstdint>

struct Instance;
struct Intro;

constexpr int32_t QOL_CHARGER_SLOTS = 8;
constexpr int32_t QOL_WARP_FACES = 8;
constexpr int32_t QOL_PROGRESS_UNIT = 31442; // the unit whose event records say how far the game is
constexpr int32_t QOL_PROGRESS_EVENT = 3;
constexpr int32_t QOL_HINT_ID = 60;         // the hint marker the placed chargers stand by
constexpr int32_t QOL_WARP_FACE_PUSH = 112; // units away from the camera
constexpr uint32_t QOL_INTRO_NOT_REVIVED = 0x400;
constexpr uint32_t QOL_HIDE_FLAGS = 0x40800; // first flag word of a hidden charger
constexpr uint32_t QOL_HIDE_FLAGS2 = 0x20000000;
constexpr uint32_t QOL_HIDE_MONSTER_FLAGS2 = 0x10000000;
constexpr uint32_t QOL_INSTANCE_HIDDEN = 0x800;

// Each frame from the display: places the chargers of under1 and shows or hides every charger.
void Qol_UpdateChargers();
// Qol_OnChargerLoad: engine/core/extras_calls.h.
// From the monster set-up: a wall crawler of a puzzle room is not revived once killed.
void Qol_OnPuzzleBlock(Instance* instance);
// Around the display: the warp-gate faces pushed back, and put back.
void Qol_HoldInstances();
void Qol_RestoreInstances();

void Qol_PlaceChargers();
int32_t Qol_ChargersAllowed();
int32_t Qol_InUnder1(int32_t unitId);
int32_t Qol_IsCharger(const char* name);

// Forgets the charger slots and the placed intros' unit (the intros' port data stays).
void Qol_Reset();
