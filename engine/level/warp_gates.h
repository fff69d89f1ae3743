// Warp gates: fourteen rooms hold a gate whose portal ("warpgate") shows another warp room,
// chosen with the gate's controls; walking through moves the player there. Each frame that the
// current unit's gate portal is drawn runs one step of the gate: fade out, unload the old
// destination, load the new one as a neighbour on the gate portal, fade in, and draw it into a
// private ordering table spliced into the frame's. Main thread only.
#pragma once

#include "platform/api/gpu.h"

#include <cstdint>

struct BspTree;
struct Instance;
struct Portal;
struct PortalRect;
struct StreamUnit;

enum WarpGateState : uint8_t {
    WARP_IDLE = 0,
    WARP_FADING_OUT = 1,
    WARP_LOADING = 2,
    WARP_FADING_IN = 3,
    WARP_ACTIVE = 4,
};

constexpr int32_t WARP_FADE_DURATION = 61440; // frame-time units
constexpr int16_t WARP_TREE_SURFACE = 7;      // draw flag bit 1: open
constexpr int16_t WARP_TREE_FRAME = 3;
constexpr uint16_t WARP_SURFACE_OPEN = 0x2;
constexpr uint32_t WARP_GATE_INSTANCE_FLAG = 0x800;
constexpr int32_t WARP_SOUND_SELECT = 387;
constexpr int32_t WARP_SOUND_LOOP_START = 367;
constexpr int32_t WARP_SOUND_LOOP_STOP = 386;
constexpr int32_t WARP_SOUND_ARRIVE = 388;
constexpr uint32_t WARP_PENDING_MESSAGE = 0x4000006;

// The gate's state as tests and the player's gate state read it.
struct WarpGate {
    int32_t loopSound; // 0 or 1
    uint8_t state;     // WarpGateState
    uint8_t locked;    // 1 while the destination's gate is inactive
    int16_t fade;      // 4.12, 4096 fully visible
    int32_t elapsed;
    int32_t duration;
    Instance* gate; // the gate object's instance in the current room
    int16_t turn;   // 8192 after the previous room, -8192 after the next
};
const WarpGate& Warp_State();

void Warp_Reset();
// Marks the row as a warp unit and, from its level's first event record of type 1, active.
void Warp_CheckUnit(StreamUnit* row);
bool Warp_UnitHasGate(const StreamUnit* row);
// Opens (and unlocks) or closes (and locks) the row's gate surface; returns its tree or null.
BspTree* Warp_SetGateOpen(StreamUnit* row, int32_t open);
void Warp_StepFade(int32_t delta);
// Only while active: fade out toward the next / previous room, skipping the current area.
int32_t Warp_SelectNext();
int32_t Warp_SelectPrevious();
void Warp_StartLoopSound();
void Warp_StopLoopSound();
// The index of the warp room of that name, -1 when none.
int32_t Warp_FindRoom(const char* name);
void Warp_FlagGateInstances();
int32_t Warp_ViewSideTest(const Instance* instance);
int32_t Warp_IsGateBusy();
int32_t Warp_IsActive();
int32_t Warp_IsReady();
int32_t Warp_IsLoopSoundOn();
int32_t Warp_IsDestinationHub();
// Moves the player to the pending warp's unit; the frame processing calls it.
void Warp_FinishPending();
// One step of the current room's gate, drawn through its portal.
void Warp_DrawUnitThroughPortal(PacketTag* table, Portal* portal, StreamUnit* current, const PortalRect* rect);
void Warp_DrawDestination(PacketTag* table, Portal* portal, StreamUnit* current, const PortalRect* rect);
// A warp unit seen through a plain portal: its backdrop and the unit.
void Warp_DrawGateUnit(PacketTag* table, Portal* portal, StreamUnit* far, StreamUnit* current, const PortalRect* rect);
