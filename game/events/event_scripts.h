// Event scripts: the small programs that levels carry to open doors, move platforms and remember
// puzzle state. Binding of their references as units and instances come and go, the stack
// machine that runs them every frame, its waits, slides, fired-signal marks and hints, and the
// event variables kept in the saved info. The operand kinds live in event_operands.cpp.
//
// Main thread only; all state is static, cleared by Event_Reset at each level start.
#pragma once

#include "characters/player/upper_calls.h"
#include "engine/level/event_calls.h"
#include "game/events/event_format.h"

#include <cstdint>

struct Instance;
struct Level;
struct StreamUnit;

constexpr int32_t EVENT_STACK_SIZE = 32;
constexpr int32_t EVENT_WAIT_SLOTS = 24;
constexpr int32_t EVENT_SLIDES = 5;
constexpr int32_t EVENT_FIRED_SLOTS = 16;
constexpr int32_t EVENT_MATCH_ROWS = 20;
constexpr int32_t EVENT_MATCH_SIZE = 10;
constexpr int32_t EVENT_SOUND_BUDGET = 614400; // 150 frames of frame time
constexpr int32_t EVENT_HINT_FADE = 61440;     // 15 frames

constexpr uint16_t HINT_SHOWING = 0x1;
constexpr uint16_t HINT_FADING_IN = 0x2;
constexpr uint16_t HINT_FADING_OUT = 0x4;

struct HintState {
    uint16_t state; // HINT_*
    int16_t number; // -1 none
    int16_t text;   // index into the localised strings, -1 none
    int32_t fade;   // frame time left of the fade
    int32_t unitId; // the player's unit when it was shown
};

void Event_Reset();
// Reports the pointers that the loaded units' bound references, the wait slots and the fired
// signal marks hold into the pool.
void Event_VisitHeldPointers(const struct HeldPointerVisitor& visit);

void Event_RelocateTimers(uint32_t oldAddress, uint32_t newAddress, uint32_t length);

// The frame, outside the pause mode and while the world is not frozen: Event_AdvanceTimers,
// then for each loaded unit Event_RunUnit (when its level has events) and
// Event_MoveAttachedSections, then Event_TickTimers; Event_DrawHint outside the pause mode.
void Event_AdvanceTimers();
void Event_RunUnit(EventList* list, Level* level);
void Event_MoveAttachedSections(StreamUnit* unit);
void Event_TickTimers();
void Event_DrawHint();

// The saved record of one event's variables: fills out (at least 16 bytes) and gives its size,
// 0 when all five are 0. Small values and an id in -128..127 give the 12-byte record.
int32_t Event_EncodeVariables(int32_t unitId, int32_t eventId, const int16_t* variables, uint8_t* out);

// Event_ShowHint, Event_GetHintState and Event_GetHintText: characters/player/upper_calls.h.
void Event_HideHint();
const HintState& Event_Hint();

// What tests and the debug views read of the machine.
int32_t Event_WaitSlotsUsed();
int32_t Event_SlidesActive();
int32_t Event_FiredSlotsUsed();
int32_t Event_PendingMovie();
