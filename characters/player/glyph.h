// The glyph ring: the hooks of the "glphicon" family. Glyphs are the player's area spells, chosen
// on a ring of icons that opens above the player; a cast starts a shock ring (the eighth glyph's
// contracts) that posts the glyph's message to every suitable instance its front passes. The
// player's process runs the ring's state once a frame and keeps it at the player. The HUD half
// (glyph_hud.cpp) draws the mana counter with the selected glyph's cost, the five-piece wheel
// and the flight of a collected piece. Main thread only.
#pragma once

#include "characters/player/character_state.h"
#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;
struct GameTracker;
struct FxFlashRing;

constexpr int32_t GLYPH_COUNT = 7;    // glyphs 1..7; the restored eighth glyph makes 8
constexpr int32_t GLYPH_EIGHTH = 8;   // costs nothing, has fixed wave values
constexpr int32_t GLYPH_NO_WAVE = 7;  // can be chosen but makes no wave
constexpr int32_t GLYPH_AT_ENTRY = 7; // selected when the ring opens
constexpr int32_t GLYPH_FULL_OPEN = 4096;
constexpr int32_t GLYPH_EIGHTH_RADIUS = 10752;
constexpr int16_t GLYPH_COST_NONE = -1;

using GlyphHandler = void(Instance* ring, int32_t, int32_t);

// The family's record (MEM_TYPE_GLYPH_RING).
struct GlyphRing {
    GlyphHandler* handler;
    MessageQueue queue;
    int16_t glyph;     // 1..8, the selected glyph
    int16_t open;      // 1 while the open state ran this frame
    int16_t amount;    // 0..4096, how far the ring is open
    int16_t radius;    // of the icons' circle: amount^2 / 4096 x 150 / 4096
    int16_t scale;     // amount^2 / 4096
    int16_t angle;     // 12-bit
    int16_t target;    // the angle the ring turns to
    int16_t direction; // +1 or -1, of the last step
};

// Family hooks.
void Glyph_Init(Instance* ring, GameTracker* tracker);
uint32_t Glyph_Message(Instance* ring, uint32_t id, uint32_t data);

// The states (run as handler(ring, 0, 0)).
void Glyph_StateInitial(Instance* ring, int32_t, int32_t);
void Glyph_StateMain(Instance* ring, int32_t, int32_t);
void Glyph_StateCast(Instance* ring, int32_t, int32_t);
// Drains the rest of the queue; 0x80000010 opens the ring.
void Glyph_DefaultMessage(Instance* ring, const Message* message);

// The ring's state, then the ring placed on the player that spawned it; from the player's process.
void Glyph_FollowHolder(Instance* ring, GameTracker* tracker);
// 1 while the open state ran this frame.
int32_t Glyph_IsOpen(Instance* ring);

void Glyph_LayoutRing(Instance* ring, GlyphRing* record);
void Glyph_CloseStep(Instance* ring, GlyphRing* record);
void Glyph_CastEffect(Instance* ring, int32_t glyph);
void Glyph_CastPending(Instance* ring);
void Glyph_CastStep(Instance* ring, int32_t glyph);

// The cast's wave as it runs, for tests and the HUD: the glyph (0 none) and its ring.
int32_t Glyph_PendingGlyph();
FxFlashRing* Glyph_Wave();

// The HUD (glyph_hud.cpp): drawn by the display pass each frame.
void Glyph_DrawHud();
void Glyph_PickupStep();
// A collected piece flies from the item (which is killed) to the wheel.
void Glyph_StartPickup(Instance* item);
// The counter shows for a while (some collected items).
void Glyph_ShowCounter();
void Glyph_SetPieceCount(int32_t total);

// Shared by the ring and its HUD.
struct GlyphHud {
    int16_t costShown;    // GLYPH_COST_NONE, or the selected glyph's cost
    int32_t counterTimer; // 4096ths of a step the counter stays shown
    int16_t counterPosition, counterSpeed;
    int32_t counterStep;
    int32_t pickupState; // 0 idle; 1-6 a pickup; 10-12 the wheel shown in the pause
    int32_t wait;        // frames
    int16_t wheelLevel, wheelSpeed;
    int32_t wheelStep;
    int16_t wheelRotation, rotationSpeed;
    int32_t rotationStep;
    int32_t pieces; // of the current set, 0..5
    int32_t total;
    int32_t barLevel; // 0..4096, the health quads' base
    MathVector piece, pieceSpeed, pieceStep;
};
extern GlyphHud g_glyphHud;

// Every HUD value back to its start (the ring's init).
void Glyph_ResetHud();
// The counter shown (timer 0, sliding in) or, once its timer ran down, sliding out.
void Glyph_SlideCounter(bool show, int32_t frameFactor);
