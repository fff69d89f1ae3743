/*
 * Draws the glyph part of the HUD each frame and runs the flight of a collected piece to its
 * wheel. Its functions share one record, g_glyphHud. Glyph_StartPickup puts the piece in camera
 * space and starts the pickup; Glyph_PickupStep then slides and turns the wheel, while DrawPiece
 * moves the piece and ends the two flight states itself. The pause shows the same wheel through
 * states of its own. Glyph_ResetHud has to run first, because an all-zero record would show the
 * counter with a cost of 0.
 */
#include "characters/player/glyph.h"

#include "characters/player/player_words.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/world_calls.h"
#include "render/effects/fx_packets.h"
#include "render/effects/hud_quads.h"
#include "world/camera.h"

#include <algorithm>
#include <array>

GlyphHud g_glyphHud;

namespace {

constexpr int16_t COUNTER_SHOWN = 24;
constexpr int16_t COUNTER_HIDDEN = -64;
// One above the hidden rest position, so drawing stops only when the counter has slid out
// completely.
constexpr int16_t COUNTER_VISIBLE_FROM = -63;
constexpr int32_t COUNTER_LIMIT = 12;
// 30 steps of 4096: with a frame factor of 4096 the counter stays up for 30 calls of
// Glyph_SlideCounter.
constexpr int32_t COUNTER_SHOW_TIME = 0x1E000;
constexpr int16_t WHEEL_OUT = -1000;
constexpr int32_t WHEEL_LIMIT = 96;
constexpr int16_t WHEEL_TURN = 819; // a fifth of a turn
constexpr int32_t ROTATION_LIMIT = 80;
constexpr int32_t PIECE_LIMIT = 128;
constexpr int32_t SET_SIZE = 5;
constexpr int32_t ALL_PIECES_FROM = 15; // past 14 with an empty set every piece is collected
constexpr int32_t WAIT_AFTER_PIECE = 10;
// Fifths of the 4096-unit turn in falling order, so a turn of 819 brings each piece to the next
// one's place: 3277 - 819 = 2458.
constexpr std::array<int16_t, SET_SIZE> WHEEL_ANGLES = {0, 3277, 2458, 1638, 819};
constexpr MathVector PIECE_TARGET = {-1536, 288, 2560}; // camera space
constexpr int16_t PIECE_TARGET_LOW = 608;               // y from state 4 on
constexpr int32_t PIECE_MODEL = 1;                      // of the ring object
constexpr int32_t BAR_OFFSET = 64;
constexpr int32_t BAR_WIDTH = 64;
constexpr int32_t BAR_HEIGHT = 32;
constexpr int32_t BAR_PULSE_RATE = 128; // of the levels' pulse, per frame

enum PickupState : int32_t {
    PICKUP_IDLE = 0,
    PICKUP_WHEEL_IN = 1,
    PICKUP_TURN = 2,
    PICKUP_FLY = 3,
    PICKUP_DROP = 4,
    PICKUP_ADD = 5,
    PICKUP_WHEEL_OUT = 6,
    PAUSE_WHEEL_IN = 10,
    PAUSE_WHEEL_SHOWN = 11,
    PAUSE_WHEEL_OUT = 12,
};

Object* RingObject()
{
    return Object_FindNamed("glphicon");
}

bool Paused()
{
    return Game_GetTracker()->gameMode == GAME_MODE_PAUSE;
}

// The level is an x offset from the wheel's resting place: 0 puts it where the dropped piece
// lands, WHEEL_OUT 1000 units to the left.
void SlideWheel(int16_t target)
{
    GlyphHud& h = g_glyphHud;
    Camera_SmoothValue(1, &h.wheelLevel, target, &h.wheelSpeed, &h.wheelStep, WHEEL_LIMIT);
}

// The two quads beside the player that the HUD request brings up.
void DrawBars(const GameTracker* tracker)
{
    GlyphHud& h = g_glyphHud;
    const int32_t step = tracker->frameTimeMultiplier / 16;
    // The level is stepped before the early return, so the fade keeps running without a camera. A
    // multiplier of 4096 gives steps of 256, a full fade in 16 frames.
    h.barLevel = g_playerWords.hudRequest ? std::min(h.barLevel + step, 4096) : std::max(h.barLevel - step, 0);
    const CameraView* camera = Camera_GetView();
    if (h.barLevel == 0 || !tracker->player || !camera || !camera->matrix)
        return;
    Fx_LoadMatrix(camera->matrix);
    const MathVector& p = tracker->player->position;
    const FxScreenPoint at = Fx_Project(p.x, p.y, p.z);
    // The product is masked to a 12-bit angle, so the pulse repeats every 32 frames. A sine of
    // -4096..4096 gives a factor of 2048..4096, half to full level.
    const int32_t pulse = 3072 + Hasm_Sin(int32_t(tracker->frameCounter) * BAR_PULSE_RATE & 0xFFF) / 4;
    const int32_t level = h.barLevel * pulse / 4096;
    // The negative width mirrors this quad, so both grow outwards from 64 units beside the player.
    Fx_DrawGreyQuad(at.x - BAR_OFFSET, at.y - BAR_HEIGHT / 2, -BAR_WIDTH, BAR_HEIGHT, level);
    Fx_DrawGreyQuad(at.x + BAR_OFFSET, at.y - BAR_HEIGHT / 2, BAR_WIDTH, BAR_HEIGHT, level);
}

void DrawCounter(const GameTracker* tracker)
{
    const GlyphHud& h = g_glyphHud;
    if (h.counterPosition < COUNTER_VISIBLE_FROM || !tracker->player)
        return;
    const uint32_t mana = Instance_Query(tracker->player, QUERY_MANA);
    Fx_DrawCounterFrame(h.counterPosition, 23, 51, 32);
    const int32_t colour = Font_GetColour();
    Font_SetCursor(h.counterPosition + 58, 32);
    // The font colour is shared, so the old one is read first and put back after printing.
    Font_SetColour(mana >= Instance_Query(tracker->player, QUERY_MANA_MAX) ? 2 : 0);
    if (h.costShown != GLYPH_COST_NONE)
        Font_Print("%d/", h.costShown);
    Font_Print("%d", int32_t(mana));
    Font_SetColour(colour);
}

void DrawPiece()
{
    GlyphHud& h = g_glyphHud;
    if (h.pickupState < PICKUP_WHEEL_IN || h.pickupState > PICKUP_ADD || Paused())
        return;
    MathVector target = PIECE_TARGET;
    // The piece first settles at y 288 and then drops to 608, the height at which DrawWheel puts
    // the wheel.
    if (h.pickupState >= PICKUP_DROP)
        target.y = PIECE_TARGET_LOW;
    Camera_SmoothVector(1, &h.piece, &target, &h.pieceSpeed, &h.pieceStep, PIECE_LIMIT);
    const MathVector still = {0, 0, 0};
    Fx_DrawModelAt(RingObject(), PIECE_MODEL, &still, &h.piece, &still, 0);
    const bool stopped = h.pieceSpeed.x == 0 && h.pieceSpeed.y == 0 && h.pieceSpeed.z == 0;
    // Zero speed on all axes means arrival. It advances only the two flight states; a piece that
    // arrives while the wheel still slides or turns waits for Glyph_PickupStep to reach
    // PICKUP_FLY.
    if (stopped && (h.pickupState == PICKUP_FLY || h.pickupState == PICKUP_DROP))
        ++h.pickupState;
}

void DrawWheel()
{
    const GlyphHud& h = g_glyphHud;
    // At rest the wheel lies off the screen's left edge: its pieces would only fill the pool.
    if ((h.pieces == 0 && h.total >= ALL_PIECES_FROM) || h.wheelLevel == WHEEL_OUT)
        return;
    Object* ring = RingObject();
    const MathVector position = {int16_t(h.wheelLevel + PIECE_TARGET.x), PIECE_TARGET_LOW, PIECE_TARGET.z};
    const MathVector offset = {0, 0, 0};
    for (int32_t i = 0; i < SET_SIZE; ++i) {
        // The mask wraps negative angles: the first piece after a full step is 0 - 819, which
        // becomes 3277.
        const MathVector rotation = {0, 0, int16_t((WHEEL_ANGLES[size_t(i)] - h.wheelRotation) & 0xFFF)};
        Fx_DrawModelAt(ring, PIECE_MODEL, &rotation, &position, &offset, i < h.pieces ? 0 : 1);
    }
}

} // namespace

void Glyph_ResetHud()
{
    g_glyphHud = GlyphHud{};
    g_glyphHud.costShown = GLYPH_COST_NONE;
    g_glyphHud.counterPosition = COUNTER_HIDDEN;
    g_glyphHud.wheelLevel = WHEEL_OUT;
}

void Glyph_SlideCounter(bool show, int32_t frameFactor)
{
    GlyphHud& h = g_glyphHud;
    if (show)
        h.counterTimer = 0;
    else if (h.counterTimer > 0) {
        // While time is left the counter holds its place; sliding out starts on the first call
        // that finds the timer at 0 or below.
        h.counterTimer -= frameFactor;
        return;
    }
    Camera_SmoothValue(5, &h.counterPosition, show ? COUNTER_SHOWN : COUNTER_HIDDEN, &h.counterSpeed, &h.counterStep,
                       COUNTER_LIMIT);
}

void Glyph_ShowCounter()
{
    g_glyphHud.counterTimer = COUNTER_SHOW_TIME;
    // Jumps straight to the shown position instead of sliding in.
    g_glyphHud.counterPosition = COUNTER_SHOWN;
}

void Glyph_SetPieceCount(int32_t total)
{
    g_glyphHud.total = std::max(total, 0);
    // A total of 13 gives two full sets and 3 pieces on the wheel.
    g_glyphHud.pieces = g_glyphHud.total % SET_SIZE;
}

void Glyph_StartPickup(Instance* item)
{
    GlyphHud& h = g_glyphHud;
    const CameraView* camera = Camera_GetView();
    if (!item)
        return;
    MathVector turned = {0, 0, 0};
    if (camera && camera->matrix) {
        const MathMatrix* m = camera->matrix;
        Hasm_MatrixApplyShort(m, &item->position, &turned);
        // The matrix call only rotates, so the translation is added here. Without a camera the
        // piece starts at the camera space origin.
        turned = {int16_t(turned.x + m->t[0]), int16_t(turned.y + m->t[1]), int16_t(turned.z + m->t[2])};
    }
    h.piece = turned;
    h.pieceSpeed = {0, 0, 0};
    h.pieceStep = {0, 0, 0};
    // The item's position has to be read before this point.
    Instance_Kill(item);
    h.pickupState = PICKUP_WHEEL_IN;
}

void Glyph_PickupStep()
{
    GlyphHud& h = g_glyphHud;
    if (Paused()) {
        if (h.pickupState == PICKUP_IDLE)
            h.pickupState = PAUSE_WHEEL_IN;
        // A pickup past its first state freezes during the pause, including its wait, and goes on
        // afterwards.
        if (h.pickupState >= PICKUP_TURN && h.pickupState <= PICKUP_WHEEL_OUT)
            return;
    } else if (h.pickupState == PAUSE_WHEEL_IN || h.pickupState == PAUSE_WHEEL_SHOWN) {
        h.pickupState = PAUSE_WHEEL_OUT;
    }
    if (h.wait > 0) {
        --h.wait;
        return;
    }
    switch (h.pickupState) {
    case PICKUP_WHEEL_IN:
    case PAUSE_WHEEL_IN:
        SlideWheel(0);
        if (h.wheelLevel == 0) {
            if (h.pickupState == PAUSE_WHEEL_IN)
                h.pickupState = PAUSE_WHEEL_SHOWN;
            else
                h.pickupState = h.pieces == 0 ? PICKUP_FLY : PICKUP_TURN;
        } else if (h.pickupState == PAUSE_WHEEL_IN) {
            // The counter slides in along with the wheel; the frame factor is not used when
            // showing.
            Glyph_SlideCounter(true, 0);
        }
        break;
    case PICKUP_TURN:
        Camera_SmoothValue(1, &h.wheelRotation, WHEEL_TURN, &h.rotationSpeed, &h.rotationStep, ROTATION_LIMIT);
        if (h.wheelRotation == WHEEL_TURN)
            h.pickupState = PICKUP_FLY;
        break;
    case PICKUP_ADD:
        ++h.pieces;
        ++h.total;
        h.pickupState = PICKUP_WHEEL_OUT;
        h.wait = WAIT_AFTER_PIECE;
        // The turn had moved the old pieces one place on and left the first place free. Adding one
        // piece and dropping the rotation together gives the same picture with the new piece in
        // that place.
        h.wheelRotation = 0;
        break;
    case PICKUP_WHEEL_OUT:
    case PAUSE_WHEEL_OUT:
        SlideWheel(WHEEL_OUT);
        if (h.wheelLevel == WHEEL_OUT)
            h.pickupState = PICKUP_IDLE;
        break;
    case PICKUP_IDLE:
        h.wheelLevel = WHEEL_OUT;
        h.wheelRotation = 0;
        // A full set stays at 5 until the wheel has slid out, so the player sees it complete
        // before it empties.
        if (h.pieces == SET_SIZE)
            h.pieces = 0;
        break;
    default: // the states that hold
        break;
    }
}

void Glyph_DrawHud()
{
    const GameTracker* tracker = Game_GetTracker();
    DrawBars(tracker);
    DrawCounter(tracker);
    // Stepping comes before drawing, so in the frame a piece is added the flying one is no longer
    // drawn and the wheel already shows it.
    Glyph_PickupStep();
    DrawPiece();
    DrawWheel();
}
