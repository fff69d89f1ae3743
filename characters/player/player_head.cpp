// The player's head and upper body: tracking a look target or point, the look pause's turn of
// the head by pad and mouse, and the position ring that the constrict ability draws round enemies.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_senses.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "platform/api/display.h"
#include "platform/api/gte.h"
#include "platform/api/pads.h"
#include "render/effects/ribbons.h"
#include "world/animation_controllers.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr int32_t HEAD_SEGMENT = 17;
constexpr int32_t NECK_SEGMENT = 16;
constexpr int32_t UPPER_BODY_SEGMENT = 14;
constexpr int32_t LOOK_RANGE = 3200;
constexpr int32_t LOOK_CONE = 967;
constexpr int32_t TRACK_YAW = 512;
constexpr int32_t TRACK_UP = 512;
constexpr int32_t TRACK_DOWN = 3438;
constexpr int32_t TRACK_FRAMES = 3;
constexpr int32_t TRACK_FADE = 900;
constexpr int32_t LOOK_FADE = 300;
constexpr std::array<int32_t, 3> LOOK_SEGMENTS = {HEAD_SEGMENT, NECK_SEGMENT, UPPER_BODY_SEGMENT};

constexpr uint32_t RING_RESTART = 0x1;
constexpr uint32_t RING_FULL = 0x2;
constexpr uint32_t RING_STARTED = 0x4;
constexpr uint32_t RING_CLOSED_BITS = 0x1C;
constexpr uint32_t RING_CLOSED = 0x10;
constexpr uint32_t RING_COMPLETE = 0x20;
constexpr int64_t RING_BAND = 819200;     // squared: an entry this far from the centre breaks the loop
constexpr int64_t RING_CLOSING = 1440000; // squared: the newest entry this near the oldest closes it
constexpr uint32_t FLAGS4_CONSTRICT = 0x4;

// The frame's remainders of the pad turn at 60 Hz.
struct HeadState {
    int32_t pitchRemainder, yawRemainder;
};
HeadState s_head;

const MathMatrix* Matrices(const Instance* instance, bool old)
{
    return static_cast<const MathMatrix*>(old ? instance->oldMatrices.get() : instance->matrices.get());
}

// The look point is in view within 3200 of the player and inside the cone of its last root matrix.
bool LookPointInView(const Instance* instance)
{
    const PlayerRecord& p = g_player;
    const MathLongVector& point = p.lookPoint;
    const int64_t dx = point.x - instance->position.x, dy = point.y - instance->position.y,
                  dz = point.z - instance->position.z;
    if (dx * dx + dy * dy + dz * dz >= int64_t(LOOK_RANGE) * LOOK_RANGE)
        return false;
    const MathMatrix* root = Matrices(instance, true);
    if (!root)
        return false;
    const int32_t offset[3] = {point.x - root->t[0], point.y - root->t[1], point.z - root->t[2]};
    int16_t local[3];
    // Summing down the matrix columns applies the transpose, which for a rotation is the inverse,
    // so the world offset becomes one in the root's own frame. The shift takes out the matrix
    // scale of 4096, and the range test above keeps the result small enough for int16.
    for (int32_t row = 0; row < 3; ++row)
        local[row] =
            int16_t((root->m[0][row] * offset[0] + root->m[1][row] * offset[1] + root->m[2][row] * offset[2]) >> 12);
    return Player_InCone({local[0], local[1], local[2]}, LOOK_CONE, LOOK_CONE);
}

// Up to 512 above the horizon, down to 3438 (658 below it).
int32_t ClampPitch(int32_t pitch)
{
    // After the mask -100 is 3996 and passes; -700 is 3396, below 3438, and is cut to it; 600 is
    // cut to 512.
    pitch &= 0xFFF;
    if (pitch > TRACK_UP && pitch <= 2048)
        return TRACK_UP;
    if (pitch > 2048 && pitch < TRACK_DOWN)
        return TRACK_DOWN;
    return pitch;
}

int32_t Wrap12(int32_t angle)
{
    // The result runs from -2047 to 2048: 3000 gives -1096, and 2048 stays positive.
    angle &= 0xFFF;
    return angle > 2048 ? angle - 4096 : angle;
}

} // namespace

// Turns the head by an absolute rotation toward the look point, or toward the target's head matrix
// when the look point is not in view. With neither, or without matrices, the controller is faded
// out and the animation gets the head back.
void Player_HeadTrack(Instance* instance, Instance* target)
{
    PlayerRecord& p = g_player;
    // Cleared first and set again after a fresh test, so a point that has gone or left the view
    // leaves no stale bit behind.
    p.contactFlags &= ~CONTACT_LOOK_IN_VIEW;
    if ((p.contactFlags & CONTACT_LOOK_POINT) && LookPointInView(instance))
        p.contactFlags |= CONTACT_LOOK_IN_VIEW;
    AnimRecord* anim = &instance->anim;
    const MathMatrix* matrices = Matrices(instance, false);
    const MathMatrix* targetHead =
        target ? HostPointerOf<const MathMatrix>(Instance_Query(target, QUERY_HEAD_MATRIX)) : nullptr;
    const bool lookPoint = p.contactFlags & CONTACT_LOOK_IN_VIEW;
    if (!matrices || (!lookPoint && !targetHead)) {
        if (Anim_IsControllerActive(anim, HEAD_SEGMENT, CONTROLLER_ROTATION_ABSOLUTE))
            Anim_FadeOutController(anim, HEAD_SEGMENT, CONTROLLER_ROTATION_ABSOLUTE, TRACK_FADE);
        return;
    }
    Anim_EnableController(anim, HEAD_SEGMENT, CONTROLLER_ROTATION_ABSOLUTE);
    const MathLongVector aim =
        lookPoint ? p.lookPoint : MathLongVector{targetHead->t[0], targetHead->t[1], targetHead->t[2]};
    const MathMatrix& head = matrices[HEAD_SEGMENT];
    const int32_t dx = aim.x - head.t[0], dy = aim.y - head.t[1], dz = aim.z - head.t[2];
    const int32_t heading = instance->rotation.z;
    // Heading 0 faces negative y: that direction is 3072 as an arc tangent, and 1024 more wraps it
    // to 0.
    const int32_t toward = (Gte_Atan2(dy, dx) + 1024) & 0xFFF;
    // The head strays at most 512, an eighth of a turn, from the body. With heading 4000 and a
    // target at 500 the difference is 596, cut to 512; the sum 4512 is masked to 416 below.
    const int32_t yaw = heading + std::clamp<int32_t>(Math_AngleDiff(heading, toward), -TRACK_YAW, TRACK_YAW);
    const int32_t pitch = ClampPitch(Gte_Atan2(dz, Math_ApproxLength2D(dx, dy)));
    // Order 21 turns about x first: the pitch, then the heading.
    const MathVector angles = {int16_t(pitch), 0, int16_t(yaw & 0xFFF)};
    State_CharCtrlSetVector(instance, HEAD_SEGMENT, CONTROLLER_ROTATION_ABSOLUTE, &angles, TRACK_FRAMES, 0);
}

// Opens the additive controllers that Player_SpreadHeadTurn writes, so it belongs before the first
// look turn of Player_TurnHead.
void Player_LookOn(Instance* instance)
{
    for (int32_t segment : LOOK_SEGMENTS)
        Anim_EnableController(&instance->anim, segment, CONTROLLER_ROTATION_ADD);
    Instance_Post(instance, MSG_LOOK_PAUSE, 1);
    // Drops the fractions of the last look, which would otherwise be carried into the first turn
    // of this one.
    s_head = {};
}

void Player_LookOff(Instance* instance)
{
    for (int32_t segment : LOOK_SEGMENTS)
        Anim_FadeOutController(&instance->anim, segment, CONTROLLER_ROTATION_ADD, LOOK_FADE);
    Instance_Post(instance, MSG_LOOK_PAUSE, 0);
}

void Player_TurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker*)
{
    if (!pitch || !yaw)
        return;
    int32_t a = *pitch, b = *yaw;
    const PlayerRecord& p = g_player;
    // Outside a throw the input moves the look. In a throw AIM_LOOK keeps that, AIM_AIMED moves
    // the aim instead, and with neither bit the input is ignored.
    const bool looking = !(p.mode & MODE_THROWING) || (p.aimWord & AIM_LOOK);
    const bool aiming = !looking && (p.aimWord & AIM_AIMED);
    // An aimed throw aims with half the stick; a throw not aimed leaves the look where it is.
    if (looking || aiming) {
        if (const GamePad* pad = g_playerStatics.pad) {
            a += Pace_ScaleRate(pad->horizontal / (aiming ? 8 : 4), &s_head.pitchRemainder);
            b -= Pace_ScaleRate(pad->vertical / (aiming ? 6 : 3), &s_head.yawRemainder);
        }
        Aim_ApplyMouse(&a, &b);
    }
    // The limits further on are signed, so a stored angle such as 4000 must first become -96.
    a = Wrap12(a);
    b = Wrap12(b);
    if (aiming) {
        Player_ClampAim(&a, &b);
        Player_AimThrow(instance, a, b);
    } else {
        Player_SpreadHeadTurn(instance, a, b);
    }
    *pitch = int16_t(a);
    *yaw = int16_t(b);
}

void Player_SpreadHeadTurn(Instance* instance, int32_t pitch, int32_t yaw)
{
    const int32_t a = std::clamp(pitch, -768, 512);
    const int32_t b = std::clamp(yaw, -1024, 1024);
    struct Share {
        int32_t segment, numerator, denominator;
    };
    // Half to the upper body, three tenths to the neck, a fifth to the head.
    for (const Share& s : {Share{UPPER_BODY_SEGMENT, 1, 2}, Share{NECK_SEGMENT, 3, 10}, Share{HEAD_SEGMENT, 1, 5}}) {
        // Multiplying before dividing keeps the precision: a yaw of 1000 gives 500, 300 and 200,
        // which together make the whole turn.
        const MathVector angles = {int16_t(-a * s.numerator / s.denominator), 0,
                                   int16_t(b * s.numerator / s.denominator)};
        Anim_SetControllerValue(&instance->anim, s.segment, CONTROLLER_ROTATION_ADD, &angles);
    }
}

// Adds the player's place to a ring of points and looks for a closed loop. Running sums give the
// centre without adding up the whole ring on each call.
void Player_RecordPosition(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (!p.ring)
        return;
    // The low half of ringFlags holds the state bits, the high half the count of loops closed in a
    // row.
    uint32_t low = p.ringFlags & 0xFFFF;
    uint32_t count = p.ringFlags >> 16;
    if (low & RING_RESTART) {
        p.ringWrite = 0;
        p.ringOldest = 0;
        p.ringSums = {0, 0};
        low = (low & ~RING_RESTART) | RING_STARTED;
    }
    const PlayerRingEntry newest = {instance->position.x, instance->position.y};
    p.ring[p.ringWrite] = newest;
    p.ringSums[0] += newest.x;
    p.ringSums[1] += newest.y;
    p.ringWrite = int16_t((p.ringWrite + 1) % PLAYER_RING_ENTRIES);
    if (low & RING_STARTED) {
        // Meeting ringOldest means that a whole lap has been written. RING_FULL then stays until a
        // loop closes, while RING_COMPLETE marks just the calls that end a lap.
        if (p.ringWrite == p.ringOldest)
            low |= RING_FULL | RING_COMPLETE;
        else
            low &= ~RING_COMPLETE;
    }
    if (low & RING_FULL) {
        p.ringCentre = {int16_t(p.ringSums[0] / PLAYER_RING_ENTRIES), int16_t(p.ringSums[1] / PLAYER_RING_ENTRIES),
                        int16_t(instance->position.z + 256)};
        const PlayerRingEntry& next = p.ring[p.ringWrite];
        // The oldest entry leaves the sums before the next call overwrites it. Done ahead of the
        // centre, this would average one entry too few.
        p.ringSums[0] -= next.x;
        p.ringSums[1] -= next.y;
        const auto squared = [](int32_t x, int32_t y, int32_t cx, int32_t cy) {
            return int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
        };
        bool round = true;
        for (int32_t i = 0; i < PLAYER_RING_ENTRIES; ++i) {
            const int64_t d = squared(p.ring[i].x, p.ring[i].y, p.ringCentre.x, p.ringCentre.y);
            // A player standing still fills the ring with one point, whose average is that same
            // point, so d is 0 and no loop is counted.
            if (d == 0 || d >= RING_BAND)
                round = false;
        }
        if (round && squared(newest.x, newest.y, next.x, next.y) <= RING_CLOSING) {
            // Starting the sums and ringOldest afresh makes the next loop record a whole lap of
            // its own before it can be tested.
            p.ringSums = {0, 0};
            low = (low & ~RING_FULL) | RING_CLOSED_BITS;
            p.ringOldest = p.ringWrite;
            ++count;
            // A second loop in a row constricts.
            if (count > 1) {
                Game_GetTracker()->flags4 |= FLAGS4_CONSTRICT;
                Fx_EndSoleRibbon(0, nullptr);
                low = RING_RESTART;
                count = 0;
            }
        } else if (!round) {
            // A broken shape loses the loop already counted, so the two must follow each other
            // directly.
            low &= ~RING_CLOSED;
            count = 0;
            Fx_EndSoleRibbon(0, nullptr);
        }
    }
    p.ringFlags = (count << 16) | low;
}
