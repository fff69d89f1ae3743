/*
 * Turns the pad's state into queued button messages, a move command and a heading, and turns the
 * player's body by the rules of the current steering mode. Player_Steering does the frame's work:
 * it decodes the direction, adds the camera's yaw to the stick's angle to get the wanted heading,
 * and lets the mode decide how the body follows. Modes leave traces in animation controllers, the
 * camera and the body's height, so a change of mode should go through Player_SetSteeringMode,
 * which clears them. Hold and repeat counters persist between calls in one file-wide record.
 */
#include "characters/player/player_input.h"

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_modes.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "platform/api/gte.h"
#include "engine/core/translated/hasm_frame.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/physics.h"

#include <algorithm>

#include <cstdlib>

namespace {

struct InputState {
    int32_t repeat = MOVE_REPEAT_IDLE; // the direction repeat counter
    int32_t previousCommand = 0;
    int32_t heldCount = 0;
    int32_t releaseCount = 0;
    int32_t holdValue = 0;
};
InputState s_input;

// Buttons in the order the decoder tests them: {action, press id, release id (0: none)}.
struct ButtonRow {
    int32_t action;
    uint32_t press;
    uint32_t release;
};
constexpr std::array<ButtonRow, 7> BUTTON_ROWS = {{
    {2, MSG_BUTTON_DOWN, MSG_BUTTON_UP},
    {1, MSG_FEED_DOWN, MSG_FEED_UP},
    {3, MSG_JUMP_DOWN, MSG_JUMP_UP},
    {7, MSG_LOCK_ON_DOWN, MSG_LOCK_ON_UP},
    {6, MSG_CROUCH_DOWN, MSG_CROUCH_UP},
    {9, MSG_GRAB_DOWN, MSG_GRAB_UP},
    {0, MSG_GLYPH_DOWN, 0},
}};

// Direction bits to commands, first match wins.
struct DirectionRow {
    uint32_t bits;
    int32_t command;
};
// Rows with two bits come first: a held 0x1 and 0x4 would also match the single row of 0x1, and
// the diagonal would never be given.
constexpr std::array<DirectionRow, 8> DIRECTION_ROWS = {{
    {0x1 | 0x4, MOVE_UP_RIGHT},
    {0x1 | 0x8, MOVE_UP_LEFT},
    {0x2 | 0x4, MOVE_DOWN_RIGHT},
    {0x2 | 0x8, MOVE_DOWN_LEFT},
    {0x1, MOVE_AHEAD},
    {0x2, MOVE_BEHIND},
    {0x8, MOVE_SIDE_B},
    {0x4, MOVE_SIDE_A},
}};

constexpr uint32_t SENSE_LOCK_TARGET = 0x40;
constexpr int32_t LOCK_ON_SLOT = 6;

int32_t Multiplier()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

bool LockOnHeld()
{
    const GamePad* pad = g_playerStatics.pad;
    return pad && (pad->held & PLAYER_ACTION_MASKS[ACTION_LOCK_ON]);
}

Instance* LockTarget()
{
    return (g_player.senseMask & SENSE_LOCK_TARGET) ? Player_SensedInstance(LOCK_ON_SLOT) : nullptr;
}

int32_t HeadingTo(Instance* from, Instance* to)
{
    return Math_HeadingTo(&from->position, &to->position) & 0xFFF;
}

void TurnBy(Instance* instance, int32_t target, int32_t step)
{
    Math_TurnToward(&instance->rotation.z, target, step);
    instance->rotation.z &= 0xFFF;
}

// The wall crawl carries the body this far above its animated place.
constexpr int16_t WALL_CRAWL_LIFT = 318;

// The body moved up or down with its root (segment 0) in this frame's and last frame's matrix
// sets, so that what reads the matrices before the next build sees the body where it now is.
void ShiftBody(Instance* instance, int32_t dz)
{
    instance->position.z = int16_t(instance->position.z + dz);
    instance->oldPosition.z = int16_t(instance->oldPosition.z + dz);
    for (void* set : {instance->matrices.get(), instance->oldMatrices.get()})
        if (set)
            static_cast<MathMatrix*>(set)->t[2] += dz;
}

void SetBodyController(Instance* instance, int32_t segment, int32_t type, const MathVector& value, int32_t frames,
                       uint32_t data)
{
    Anim_EnableController(&instance->anim, segment, type);
    State_CharCtrlSetVector(instance, segment, type, &value, frames, data);
}

// A change of direction loads MOVE_REPEAT_NEW, and each further call in the same direction takes 4
// off, stopping at the idle value: 6 above idle goes to 2 above and then to idle.
void DirectionRepeat(int32_t command)
{
    if (command != s_input.previousCommand)
        s_input.repeat = MOVE_REPEAT_NEW;
    else if (s_input.repeat - 4 >= MOVE_REPEAT_IDLE)
        s_input.repeat -= 4;
    else
        s_input.repeat = MOVE_REPEAT_IDLE;
    s_input.previousCommand = command;
}

int32_t DirectionCommand(Instance* instance, const GamePad* pad)
{
    const int32_t mode = g_player.steerMode;
    if (mode == 9 || mode == 14 || mode == 15 || (instance->flags & PLAYER_BLOCKED_INPUT) || !pad)
        return 0;
    for (const DirectionRow& row : DIRECTION_ROWS) {
        if ((pad->held & row.bits) == row.bits) {
            DirectionRepeat(row.command);
            return row.command;
        }
    }
    s_input.repeat = MOVE_REPEAT_IDLE;
    return 0;
}

void Analog(const GamePad* pad, int32_t* x, int32_t* y)
{
    PlayerRecord& p = g_player;
    *x = pad ? pad->horizontal : 0;
    *y = pad ? pad->vertical : 0;
    // A dead zone of 32: shorter deflections count as none.
    if (*x * *x + *y * *y < 1024) {
        *x = 0;
        *y = 0;
    }
    if (*x == 128 || *x == -128 || *y == 128 || *y == -128) {
        p.stickMagnitude = 4096;
        return;
    }
    // A length of 60 gives 1920. From 128 on the magnitude is the full 4096, and what gets past
    // the dead zone is never below 1024.
    int32_t magnitude = 32 * Math_ApproxLength2D(*x, *y);
    if (magnitude > 4096)
        magnitude = 4096;
    if (magnitude != 0 && magnitude < 1024)
        magnitude = 1024;
    p.stickMagnitude = magnitude;
}

int32_t RelativeCommand(int32_t command)
{
    if (!command)
        return 0;
    int32_t angle = 0;
    int32_t offset = 0;
    return Player_DirectionFromAngle(g_player.headingError, 0, &angle, &offset);
}

// Mode 2's turn rate: 112, or a quarter of a large error more.
int32_t AdaptiveRate(int32_t error)
{
    // An error of 768 turns at 112, one of 1024 at 368 and one of 2048 at 624.
    const int32_t magnitude = std::abs(error);
    return magnitude <= 768 ? 112 : magnitude / 4 + 112;
}

void TurnToward(Instance* instance, int32_t target, int32_t limit, int32_t rate)
{
    g_player.turnRate = int16_t(rate);
    TurnBy(instance, target, limit);
}

} // namespace

int32_t Player_ButtonsToMessages(GamePad* pad)
{
    if (!pad)
        return 0;
    for (const ButtonRow& row : BUTTON_ROWS) {
        const uint32_t mask = PLAYER_ACTION_MASKS[row.action];
        if (pad->pressed & mask)
            State_QueuePut(&g_player.buttonQueue, row.press, 0);
        else if (row.release && (pad->released & mask))
            State_QueuePut(&g_player.buttonQueue, row.release, 0);
    }
    return 0;
}

// Measures the length of a press in calls. After 3 calls held, the value becomes 3 at the release,
// stands for one more call and is 0 on the third. Past 5 calls it already counts up while the
// button is down, so a long press shows before its release.
void Player_TrackButtonHold(GamePad* pad)
{
    const bool held = pad && (pad->held & PLAYER_ACTION_MASKS[ACTION_MAIN]);
    if (held) {
        ++s_input.heldCount;
        s_input.releaseCount = 0;
        if (s_input.heldCount > 5)
            s_input.holdValue = s_input.heldCount;
        return;
    }
    ++s_input.releaseCount;
    if (s_input.heldCount) {
        s_input.holdValue = s_input.heldCount;
        s_input.heldCount = 0;
    }
    if (s_input.releaseCount > 2)
        s_input.holdValue = 0;
}

int32_t Player_ButtonHoldValue()
{
    return s_input.holdValue;
}

int32_t Player_DirectionRepeat()
{
    return s_input.repeat;
}

void Player_ResetInput()
{
    s_input = InputState{};
}

int32_t Player_CameraYaw()
{
    const CameraState* camera = Camera_GetState();
    return camera ? camera->rotation.z : 0;
}

int32_t Player_DirectionFromAngle(int32_t angle, int32_t base, int32_t* outAngle, int32_t* outOffset)
{
    // An angle 600 past base gives side A with an offset of 1024, and 600 itself in outAngle. Each
    // quarter has its middle on the offset, and the two halves of the rear differ in the sign of
    // 2048.
    const int32_t e = Math_AngleDiff(base, angle);
    *outAngle = e;
    if (e >= -511 && e < 512) {
        *outOffset = 0;
        return MOVE_AHEAD;
    }
    if (e >= 512 && e < 1536) {
        *outOffset = 1024;
        return MOVE_SIDE_A;
    }
    if (e >= -1535 && e < -511) {
        *outOffset = -1024;
        return MOVE_SIDE_B;
    }
    *outOffset = e >= 1536 ? 2048 : -2048;
    return MOVE_BEHIND;
}

// Needs turnRate set beforehand: 256 means 256 units a frame at a multiplier of 4096. With the
// command gone it turns on until the error is 0.
void Player_TurnTowardWanted(Instance* instance, int32_t command)
{
    PlayerRecord& p = g_player;
    if (!command && !p.headingError) {
        p.turnRate = 0;
        return;
    }
    if (p.headingError == 2048) {
        // Straight behind: nudge the target so that the turn has a side.
        p.wantedHeading = int16_t((p.wantedHeading + 1) & 0xFFF);
    }
    TurnBy(instance, p.wantedHeading, p.turnRate * Multiplier() / 4096);
}

// Keeps the upper body on the lock target while the player moves the wanted way: segment 1 takes a
// twist in quarter turns and segment 14 takes the rest. Without a target it gives 0 and changes
// nothing.
int32_t Player_Strafe(Instance* instance, int32_t command)
{
    PlayerRecord& p = g_player;
    Instance* target = LockTarget();
    if (!target)
        return 0;
    const int32_t targetHeading = HeadingTo(instance, target);
    // A target at heading 1000 and a wanted heading of 2000 give 1000: direction 4 with a twist of
    // -1024.
    const int32_t d = Math_AngleDiff(targetHeading, p.wantedHeading);
    int32_t direction = 3;
    int32_t twist = 2048;
    if (std::abs(d) < 384) {
        direction = 1;
        twist = 0;
    } else if (d > -1536 && d <= -384) {
        direction = 2;
        twist = 1024;
    } else if (d >= 384 && d < 1536) {
        direction = 4;
        twist = -1024;
    }
    p.turnRate = 64;
    TurnBy(instance, p.wantedHeading, Multiplier() / 64);
    if (direction != p.strafeDirection) {
        instance->rotation.z = int16_t(p.wantedHeading & 0xFFF);
        // If the command is unchanged, the direction shifted under a steady stick and the twist
        // blends over 4 frames; a new command takes it at once. This relies on Player_Steering
        // having stored lastMoveCommand first.
        const int32_t frames = command == p.lastMoveCommand ? 4 : 0;
        SetBodyController(instance, 1, CONTROLLER_ROTATION_LOCAL, {0, 0, int16_t(twist)}, frames, 3);
        p.strafeTwist = int16_t(twist);
    }
    p.strafePrevious = p.strafeDirection;
    p.strafeDirection = direction;
    p.strafeHeading = int16_t(targetHeading);
    // What the upper body must still turn to face the target once the twist is in. With the body
    // at 2000, the target at 1000 and a twist of -1024 this is -1000 + 1024, or 24.
    const auto rest = int16_t(Math_AngleDiff(instance->rotation.z, targetHeading) - p.strafeTwist);
    const int32_t frames = Anim_IsControllerBlending(&instance->anim, 1, CONTROLLER_ROTATION_LOCAL) ? 4 : 0;
    SetBodyController(instance, 14, CONTROLLER_ROTATION_ADD, {0, 0, rest}, frames, 3);
    return MOVE_STRAFE | direction;
}

void Player_EndStrafe(Instance* instance)
{
    PlayerRecord& p = g_player;
    Anim_DisableController(&instance->anim, 1, CONTROLLER_ROTATION_LOCAL);
    Anim_DisableController(&instance->anim, 14, CONTROLLER_ROTATION_ADD);
    // Putting the twist into the heading keeps the facing when its controller goes. It is then
    // zeroed, so a second call adds nothing, and direction -1 makes the next strafe set its
    // controller anew.
    instance->rotation.z = int16_t((instance->rotation.z + p.strafeTwist) & 0xFFF);
    p.strafeTwist = 0;
    p.strafeDirection = -1;
}

int32_t Player_Steering(Instance* instance, GamePad* pad)
{
    PlayerRecord& p = g_player;
    const int32_t command = DirectionCommand(instance, pad);
    int32_t x = 0;
    int32_t y = 0;
    Analog(pad, &x, &y);
    p.lastMoveCommand = p.moveCommand;
    p.moveCommand = command;
    // Just the ratio of the two axes matters. Positive y alone gives 0, the camera's own yaw, and
    // positive x alone gives 1024.
    p.stickAngle = (1024 - Gte_Atan2((y * 4096) / 96, (x * 4096) / 96)) & 4095;
    // Without a command the wanted heading stays, so a turn begun can finish after the stick is
    // let go.
    if (command)
        p.wantedHeading = int16_t((Player_CameraYaw() + p.stickAngle) & 0xFFF);
    p.headingError = Math_AngleDiff(instance->rotation.z, p.wantedHeading);
    const int32_t m = Multiplier();
    switch (p.steerMode) {
    case 0:
    case 16:
        return RelativeCommand(command);
    case 11:
        SetBodyController(instance, 1, CONTROLLER_ROTATION_ADD, {p.swimPitch, 0, 0}, 5, 0);
        return RelativeCommand(command);
    case 1:
    case 8:
    case 18:
        p.turnRate = int16_t(p.steerMode == 1 ? 256 : p.steerMode == 8 ? 96 : 64);
        Player_TurnTowardWanted(instance, command);
        return command;
    case 2:
        if (!command && !p.headingError) {
            p.turnRate = 0;
            return 0;
        }
        p.turnRate = int16_t(AdaptiveRate(p.headingError));
        TurnBy(instance, p.wantedHeading, p.turnRate * m / 4096);
        return command;
    case 3:
        return command;
    case 4:
        // The heading jumps to the wanted one while segment 1 is turned back by the same amount,
        // so the drawn body keeps savedHeading.
        instance->rotation.z = p.wantedHeading;
        // The forward word of the body's own frame: a world-frame speed would wipe the rise.
        if (command)
            instance->physics.velocity.y = p.mode == MODE_STAND_JUMP ? 40 : 21;
        {
            const MathVector twist = {0, 0, int16_t(p.savedHeading - p.wantedHeading)};
            Anim_SetControllerValue(&instance->anim, 1, CONTROLLER_ROTATION_ADD, &twist);
        }
        return command;
    case 5:
    case 9:
    case 15:
        // DirectionCommand gives 0 in modes 9 and 15, so only mode 5 strafes from here.
        if (command)
            return Player_Strafe(instance, command);
        if (Instance* target = LockTarget()) {
            // Mode 15 turns without the lock button, but only while this angle is within 683,
            // about 60 degrees, of zero. Modes 5 and 9 skip that test and need the button.
            const bool facing = p.steerMode != 15 || [&] {
                const int32_t angle = Monster_AngleToPoint(target, instance) & 0xFFF;
                return angle < 683 || angle > 3413;
            }();
            if ((p.steerMode == 15 || LockOnHeld()) && facing) {
                Player_EndStrafe(instance);
                TurnToward(instance, HeadingTo(instance, target), m / 32, 128);
            } else if (p.steerMode == 15) {
                Player_EndStrafe(instance);
            }
        }
        return 0;
    case 6:
    case 17: {
        if (command) {
            // At a multiplier of 4096 and full sine this is 32 units a frame; the pitch below
            // changes by up to 48. Mode 17 lets through a negative cosine only, so there the stick
            // can raise swimPitch but not lower it.
            instance->rotation.z = int16_t((instance->rotation.z - Hasm_Sin(p.stickAngle) * (m >> 7) / 4096) & 0xFFF);
            const int32_t cosine = Hasm_Cos(p.stickAngle);
            if (p.steerMode == 6 || cosine < 0)
                p.swimPitch = int16_t(p.swimPitch - cosine * ((3 * m) >> 8) / 4096);
        }
        p.swimPitch = int16_t(std::clamp<int32_t>(p.swimPitch, 0, 2048));
        SetBodyController(instance, 1, CONTROLLER_ROTATION_ADD, {p.swimPitch, 0, 0}, 4, 3);
        return command;
    }
    case 7: {
        const MathVector* head = g_playerStatics.headOffset;
        // Replaces the error taken from the body: in this mode the stick is measured against
        // headOffset turned by half a circle.
        p.headingError = Math_AngleDiff((head ? head->z : 0) - 2048, p.stickAngle);
        return RelativeCommand(command);
    }
    case 10:
        if (p.steerTarget)
            TurnToward(instance, HeadingTo(instance, p.steerTarget), m / 16, 256);
        return command;
    case 12:
    case 13: {
        const int32_t target =
            p.steerMode == 12 ? Math_HeadingTo(&instance->position, &p.turnPoint) & 0xFFF : p.turnHeading & 0xFFF;
        TurnToward(instance, target, m / 16, 256);
        if ((instance->rotation.z & 0xFFF) == (p.turnHeading & 0xFFF))
            Player_SetSteeringMode(instance, 0);
        return command;
    }
    case 14:
        if (Instance* target = LockTarget(); target && LockOnHeld())
            instance->rotation.z = int16_t(HeadingTo(instance, target));
        return command;
    default:
        return command;
    }
}

// The first switch undoes what the old mode left on the body, the camera and the controllers; the
// second sets up the new one. The order matters, since the first works from the old steerMode,
// which the second overwrites.
void Player_SetSteeringMode(Instance* instance, int32_t mode)
{
    PlayerRecord& p = g_player;
    AnimRecord* anim = &instance->anim;
    switch (p.steerMode) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case 18:
        // Mode 4 draws the body at savedHeading through this controller. Taking it off without
        // putting the heading back would make the body jump to wantedHeading.
        if (Anim_IsControllerActive(anim, 1, CONTROLLER_ROTATION_ADD)) {
            Anim_DisableController(anim, 1, CONTROLLER_ROTATION_ADD);
            instance->rotation.z = p.savedHeading;
            p.wantedHeading = p.savedHeading;
        }
        break;
    case 5:
    case 9:
    case 15:
        Player_EndStrafe(instance);
        break;
    case 6:
    case 17:
        // Modes 6, 11, 16 and 17 keep the pitch when passing from swimming to one another; a
        // change to another mode fades it out.
        if (mode != 6 && mode != 11 && mode != 16 && mode != 17) {
            Anim_FadeOutController(anim, 1, CONTROLLER_ROTATION_ADD, 600);
            p.swimPitch = 0;
        }
        break;
    case 7:
        // Both switches skip a change from 7 to 7, so the lift is neither dropped nor added twice.
        if (mode != 7) {
            Anim_DisableController(anim, 1, CONTROLLER_TRANSLATION_ADD);
            ShiftBody(instance, -WALL_CRAWL_LIFT);
            for (auto [segment, type] :
                 {std::pair{0, 14}, std::pair{0, 8}, std::pair{14, 14}, std::pair{50, 76}, std::pair{58, 76}})
                Anim_FadeOutController(anim, segment, type, 300);
        }
        break;
    case 10:
        p.steerTarget = nullptr;
        break;
    case 11:
        Camera_EndOverride(Camera_GetState());
        Camera_SetOverrideLimits(Camera_GetState(), 0, 0);
        // Puts back the pitch from before the mode, so entering 11 again saves the same value as
        // the first time.
        p.swimPitch = p.swimSaved;
        break;
    default:
        break;
    }
    const int32_t old = p.steerMode;
    p.steerActive = 0;
    switch (mode) {
    case 0:
        p.steerMode = 0;
        p.swimPitch = 0;
        p.swimWord = 0;
        return;
    case 6:
    case 17:
        p.steerMode = mode;
        p.steerActive = 1;
        return;
    case 7:
        p.steerMode = 7;
        if (old == 7)
            return;
        // The two offset each other: position and root go up by 318 and segment 1 comes down by as
        // much, so the body does not visibly jump.
        SetBodyController(instance, 1, CONTROLLER_TRANSLATION_ADD, {0, 0, -WALL_CRAWL_LIFT}, 0, 0);
        ShiftBody(instance, WALL_CRAWL_LIFT);
        Anim_EnableController(anim, 0, CONTROLLER_ROTATION_ADD);
        Anim_EnableController(anim, 0, CONTROLLER_ROTATION_ABSOLUTE);
        Anim_SetControllerOrder(anim, 0, CONTROLLER_ROTATION_ABSOLUTE, CONTROLLER_ORDER_ZYX);
        Anim_SetControllerValue(anim, 0, CONTROLLER_ROTATION_ABSOLUTE, &instance->rotation);
        for (auto [segment, type] : {std::pair{14, 14}, std::pair{50, 76}, std::pair{58, 76}})
            Anim_EnableController(anim, segment, type);
        g_playerStatics.headOffset = &g_playerStatics.headOffsetPair;
        g_playerStatics.headOffsetPair = {0, 0, 0};
        return;
    case 11: {
        p.swimSaved = p.swimPitch;
        const int32_t tilt = (-Camera_GetState()->rotation.x) & 4095;
        // Tilts past a quarter turn are cut to it: 1500 gives 1024 and 2500 gives 3072, while 500
        // stays.
        p.swimPitch = int16_t(tilt >= 1025 && tilt <= 2047 ? 1024 : tilt >= 2049 && tilt <= 3071 ? 3072 : tilt);
        Camera_StartOverride(Camera_GetState());
        Camera_SetOverrideLimits(Camera_GetState(), 4096 - p.swimPitch, 0);
        p.steerMode = 11;
        p.steerActive = 1;
        return;
    }
    case 14:
        p.steerMode = 14;
        if (Instance* target = LockTarget())
            instance->rotation.z = int16_t(HeadingTo(instance, target));
        return;
    default:
        p.steerMode = mode;
        return;
    }
}
