/*
 * Turns the pad layer's buffers into the tracker's raw and engine pads, and runs the vibration
 * motors and the search for a connected pad. Gamepad_ReadAll drives a frame: Gamepad_ReadRaw
 * copies the buffers and decodes port 0, then Gamepad_Convert merges buttons, stick and scripted
 * input for each port. All the state between frames is in s_pads, including button history, motor
 * countdowns and one saved copy of the pads. Gamepad_Init must register the buffers and start
 * reading before detection can poll the pad.
 */
#include "engine/core/gamepad.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "engine/core/locale.h"
#include "engine/core/front_end_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/core/extras_calls.h"
#include "platform/api/display.h"

#include <array>

namespace {

struct ButtonRow {
    uint32_t engine;
    uint16_t console;
};

constexpr std::array<ButtonRow, 16> BUTTON_TABLE = {{
    {BUTTON_UP, 0x0010},
    {BUTTON_DOWN, 0x0040},
    {BUTTON_LEFT, 0x0080},
    {BUTTON_RIGHT, 0x0020},
    {BUTTON_TRIANGLE, 0x1000},
    {BUTTON_SQUARE, 0x8000},
    {BUTTON_CIRCLE, 0x2000},
    {BUTTON_CROSS, 0x4000},
    {BUTTON_L1, 0x0400},
    {BUTTON_R1, 0x0800},
    {BUTTON_L2, 0x0100},
    {BUTTON_R2, 0x0200},
    {BUTTON_L3, 0x0002},
    {BUTTON_R3, 0x0004},
    {BUTTON_START, 0x0008},
    {BUTTON_SELECT, 0x0001},
}};

constexpr uint8_t PAD_STATUS_NONE = 0xFF;
constexpr int32_t DEAD_ZONE_LOW = 74;
constexpr int32_t DEAD_ZONE_HIGH = 182;
constexpr int32_t AXIS_CENTRE = 128;
constexpr int32_t AXIS_DIRECTION = 55; // beyond it the stick also gives a direction bit
constexpr int32_t DETECT_POLLS = 5;
constexpr int32_t DETECT_TRIES = 31;
constexpr int32_t DETECT_READY_WAIT = 30;
constexpr int32_t PAD_STATE_READY = 6;
constexpr int32_t LOST_PAD_STRING = 109;

// The current and previous words keep the console's active-low form, where a clear bit is a held
// button. previousDirections holds a port's whole held word, with the directions the stick added.
struct Gamepads {
    std::array<PadBuffer, PAD_PORT_COUNT> buffers;
    std::array<PadBuffer, PAD_PORT_COUNT> snapshots;
    uint16_t current;
    uint16_t previous;
    std::array<uint16_t, PAD_PORT_COUNT> previousDirections;
    uint8_t lastType;
    int32_t framesWithoutPad;
    bool vibrationOn;
    bool actuatorReady;
    std::array<uint8_t, 2> motors; // small, large
    std::array<int32_t, 2> countdowns;
    bool state4Seen;
    bool lost;
    bool saved;
    std::array<GamePad, PAD_PORT_COUNT> savedPads;
    std::array<GamePad, PAD_PORT_COUNT> savedRaw;
};

Gamepads s_pads;

// 0xFFFF means no button held. Filling the snapshots too gives Gamepad_ReadRaw a neutral pad until
// its first copy.
void EmptyBuffers()
{
    for (int32_t port = 0; port < PAD_PORT_COUNT; ++port) {
        s_pads.buffers[port] = PadBuffer{0, 0, 0xFFFF, AXIS_CENTRE, AXIS_CENTRE, AXIS_CENTRE, AXIS_CENTRE};
        s_pads.snapshots[port] = s_pads.buffers[port];
    }
}

// Passes the address of both motor bytes, so setting one motor sends the other's present value
// again.
void SendMotors()
{
    Pad_SetActuator(0, s_pads.motors.data(), 2);
}

// The joystick's buttons in the pad's order (active high in and out).
uint16_t RemapJoystick(uint16_t e)
{
    const uint32_t shoulders = (((e >> 5) & 0x400) | (e & 0x1000)) >> 1;
    const uint32_t faces = ((((e & 0xFC00) << 4) | (e & 0x0A00)) << 1) & 0xFFFF;
    return static_cast<uint16_t>(shoulders | faces | (e & 0x61F9));
}

// An axis from the held directions, else from the stick.
int32_t Axis(uint32_t held, uint32_t negative, uint32_t positive, int32_t stick)
{
    if (held & negative)
        return -AXIS_CENTRE;
    if (held & positive)
        return AXIS_CENTRE;
    return stick;
}

} // namespace

void Gamepad_Reset()
{
    s_pads = {};
    EmptyBuffers();
}

PadBuffer* Gamepad_Buffer(int32_t port)
{
    return port >= 0 && port < PAD_PORT_COUNT ? &s_pads.buffers[port] : nullptr;
}

void Gamepad_Init()
{
    Pad_InitBuffers(&s_pads.buffers[0], &s_pads.buffers[1]);
    Pad_StartReading();
    Gamepad_Detect();
    EmptyBuffers();
}

// The raw read comes first because it clears both ports' raw pads, which the conversions then work
// from.
void Gamepad_ReadAll(GameTracker* tracker)
{
    Aim_UpdateMenuState(Game_GetState(), tracker->gameMode);
    Gamepad_ReadRaw(tracker);
    Gamepad_Convert(tracker, 0);
    Gamepad_Convert(tracker, 1);
    Uncut_Update(tracker);
}

void Gamepad_ReadRaw(GameTracker* tracker)
{
    tracker->rawPads = {};
    s_pads.current = 0;
    if (!s_pads.lost) {
        const int32_t state = Pad_GetState(0);
        // State 1 starts a new detection, which blocks on vertical blanks. In states 4 and 5
        // nothing is copied, so the last snapshot stays in use and the motor countdowns stand
        // still.
        if (state == 1) {
            Gamepad_Redetect();
        } else if (state != 4 && state != 5) {
            // The motor bytes are sent once when the pad reports ready, and again after each time
            // it stops doing so.
            if (Pad_GetInfo(0, 2, 0)) {
                if (!s_pads.actuatorReady) {
                    SendMotors();
                    s_pads.actuatorReady = true;
                }
            } else {
                s_pads.actuatorReady = false;
            }
            // Durations are in 4.12 frame steps: 8192 lasts two 33 ms frames. A motor set with
            // duration 0 has no countdown and keeps its value until it is set again or detection
            // clears it.
            for (size_t motor = 0; motor < s_pads.countdowns.size(); ++motor) {
                if (s_pads.countdowns[motor] > 0) {
                    s_pads.countdowns[motor] -= tracker->frameTimeMultiplier;
                    if (s_pads.countdowns[motor] <= 0) {
                        s_pads.countdowns[motor] = 0;
                        s_pads.motors[motor] = 0;
                    }
                }
            }
            s_pads.snapshots = s_pads.buffers;
        }
    }
    const PadBuffer& snapshot = s_pads.snapshots[0];
    if (snapshot.status == PAD_STATUS_NONE) {
        ++s_pads.framesWithoutPad;
        return;
    }
    // The pad is back after a long absence, so it is detected again before its buttons are used.
    if (s_pads.framesWithoutPad >= GAMEPAD_LOST_FRAMES)
        Gamepad_Redetect();
    s_pads.current = snapshot.buttons;
    s_pads.framesWithoutPad = 0;
    // The remap works on active-high bits, hence the inversion before and after it.
    if (s_pads.lastType == PAD_ID_JOYSTICK)
        s_pads.current = static_cast<uint16_t>(~RemapJoystick(static_cast<uint16_t>(~s_pads.current)));
    GamePad& raw = tracker->rawPads[0];
    for (const ButtonRow& row : BUTTON_TABLE) {
        const bool now = !(s_pads.current & row.console);
        const bool before = !(s_pads.previous & row.console);
        if (now) {
            raw.held |= row.engine;
            if (!before)
                raw.pressed |= row.engine;
        } else if (before) {
            raw.released |= row.engine;
        }
    }
    s_pads.lastType = snapshot.id;
    s_pads.previous = s_pads.current;
    if (snapshot.id == PAD_ID_ANALOG || snapshot.id == PAD_ID_JOYSTICK) {
        int32_t x = snapshot.leftX, y = snapshot.leftY;
        // Both axes must be inside the zone to be centred. With x 200 and y 130 the pair passes as
        // 72 and 2.
        if (x >= DEAD_ZONE_LOW && x <= DEAD_ZONE_HIGH && y >= DEAD_ZONE_LOW && y <= DEAD_ZONE_HIGH)
            x = y = AXIS_CENTRE;
        raw.horizontal = x - AXIS_CENTRE;
        raw.vertical = y - AXIS_CENTRE;
    }
}

void Gamepad_Convert(GameTracker* tracker, int32_t port)
{
    GamePad& pad = tracker->pads[port];
    GamePad& raw = tracker->rawPads[port];
    // pad.held is still last frame's value here.
    pad.released = pad.held & ~raw.held;
    const int32_t vertical = Axis(raw.held, BUTTON_UP, BUTTON_DOWN, raw.vertical);
    const int32_t horizontal = Axis(raw.held, BUTTON_LEFT, BUTTON_RIGHT, raw.horizontal);
    // The dead zone ends at 54 from the centre and a direction needs more than 55, so a stick at
    // 72 also reads as a held direction.
    if (vertical < -AXIS_DIRECTION)
        raw.held |= BUTTON_UP;
    if (vertical > AXIS_DIRECTION)
        raw.held |= BUTTON_DOWN;
    if (horizontal < -AXIS_DIRECTION)
        raw.held |= BUTTON_LEFT;
    if (horizontal > AXIS_DIRECTION)
        raw.held |= BUTTON_RIGHT;
    raw.pressed = raw.held & ~s_pads.previousDirections[port];
    s_pads.previousDirections[port] = static_cast<uint16_t>(raw.held);
    pad.horizontal = horizontal;
    pad.vertical = vertical;

    // Scripted input replaces the engine pad only; the raw pad keeps the player's own buttons. It
    // also takes precedence over the level reset.
    if (tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT) {
        const GamePad& scripted = tracker->scriptedPads[port];
        pad.pressed = scripted.held & ~pad.held;
        pad.held = scripted.held;
        pad.vertical = Axis(scripted.held, BUTTON_UP, BUTTON_DOWN, scripted.vertical);
        pad.horizontal = Axis(scripted.held, BUTTON_LEFT, BUTTON_RIGHT, scripted.horizontal);
    } else if (tracker->gameFlags & GAME_FLAG_LEVEL_RESET) {
        // previousDirections was already updated, so a button held through the reset gives no new
        // raw press afterwards, though the cleared engine pad does report one.
        pad = {};
        raw = {};
        return;
    } else {
        pad.pressed = raw.held & ~pad.held;
        pad.held = raw.held;
        // The raw axes snap to -128, 0 or 128 while the engine pad keeps the stick's value: 72
        // stays 72 there and becomes 128 here.
        if (pad.held & BUTTON_DIRECTIONS) {
            raw.vertical = Axis(pad.held, BUTTON_UP, BUTTON_DOWN, 0);
            raw.horizontal = Axis(pad.held, BUTTON_LEFT, BUTTON_RIGHT, 0);
        }
    }

    // L1 with R1 on the real pad turns L2 and R2 into the combined button. The pressed bits are
    // tested before they are cleared, or the combined press would be lost.
    if (!(tracker->debugFlags & DEBUG_KEYS_OFF) && (tracker->debugFlags2 & DEBUG2_COMBINED_BUTTON) &&
        (raw.held & (BUTTON_L1 | BUTTON_R1)) == (BUTTON_L1 | BUTTON_R1)) {
        pad.held = (pad.held & ~(BUTTON_L2 | BUTTON_R2)) | BUTTON_COMBINED;
        if (pad.pressed & (BUTTON_L2 | BUTTON_R2))
            pad.pressed |= BUTTON_COMBINED;
        pad.pressed &= ~(BUTTON_L2 | BUTTON_R2);
    }
}

void Gamepad_Detect()
{
    s_pads.motors = {};
    s_pads.countdowns = {};
    s_pads.state4Seen = false;
    s_pads.lost = false;
    s_pads.actuatorReady = false;
    // States 1, 4 and 5 lead to another try, and any other state ends the search, even 0 after
    // five polls. The thirty-first try gives up and marks the pad lost, which stops the polling in
    // Gamepad_ReadRaw.
    for (int32_t tries = 1;; ++tries) {
        int32_t state = 0;
        for (int32_t poll = 0; poll < DETECT_POLLS && state == 0; ++poll) {
            Display_WaitVBlank(0);
            state = Pad_GetState(0);
        }
        if (state == 4)
            s_pads.state4Seen = true;
        if (tries == DETECT_TRIES) {
            s_pads.lost = true;
            break;
        }
        if (state != 1 && state != 4 && state != 5)
            break;
    }
    // A pad that showed state 4 gets up to 30 more waits to reach the ready state; the code goes
    // on either way.
    for (int32_t wait = 0; s_pads.state4Seen && wait < DETECT_READY_WAIT && Pad_GetState(0) != PAD_STATE_READY; ++wait)
        Display_WaitVBlank(0);
    Display_WaitVBlank(3);
}

// Vibration stays on only if it was on and the new detection saw state 4, which
// Gamepad_HasVibration also reports.
void Gamepad_Redetect()
{
    const bool wasOn = s_pads.vibrationOn;
    Gamepad_Detect();
    s_pads.vibrationOn = wasOn && s_pads.state4Seen;
}

int32_t Gamepad_HasVibration()
{
    return s_pads.state4Seen;
}

int32_t Gamepad_FramesWithoutPad()
{
    return s_pads.framesWithoutPad;
}

void Gamepad_DrawStatusMessage(int32_t y)
{
    if (s_pads.framesWithoutPad >= GAMEPAD_LOST_FRAMES) {
        const char* text = Locale_GetString(LOST_PAD_STRING);
        Menu_DrawBox(Font_StringWidth(text), y);
        Font_PrintCentred(text, y);
    }
}

void Gamepad_VibrationOn()
{
    s_pads.vibrationOn = true;
}

// Blocks new motor requests; values and countdowns already set are left to run.
void Gamepad_VibrationOff()
{
    s_pads.vibrationOn = false;
}

int32_t Gamepad_IsVibrationOn()
{
    return s_pads.vibrationOn;
}

void Gamepad_SetMotors(int32_t smallValue, int32_t smallDuration, int32_t largeValue, int32_t largeDuration)
{
    if (!s_pads.vibrationOn)
        return;
    s_pads.motors = {static_cast<uint8_t>(smallValue), static_cast<uint8_t>(largeValue)};
    s_pads.countdowns = {smallDuration, largeDuration};
    SendMotors();
}

void Gamepad_SetSmallMotor(int32_t value, int32_t duration)
{
    if (!s_pads.vibrationOn)
        return;
    s_pads.motors[0] = static_cast<uint8_t>(value);
    s_pads.countdowns[0] = duration;
    SendMotors();
}

void Gamepad_SetLargeMotor(int32_t value, int32_t duration)
{
    if (!s_pads.vibrationOn)
        return;
    s_pads.motors[1] = static_cast<uint8_t>(value);
    s_pads.countdowns[1] = duration;
    SendMotors();
}

const uint8_t* Gamepad_Motors()
{
    return s_pads.motors.data();
}

// There is one slot, so a second save overwrites the first, and a restore empties it.
void Gamepad_SaveState(GameTracker* tracker)
{
    s_pads.savedPads = tracker->pads;
    s_pads.savedRaw = tracker->rawPads;
    s_pads.saved = true;
}

void Gamepad_RestoreState(GameTracker* tracker)
{
    if (!s_pads.saved)
        return;
    s_pads.saved = false;
    tracker->pads = s_pads.savedPads;
    tracker->rawPads = s_pads.savedRaw;
    // Marking cross as already held keeps the next Gamepad_Convert from reporting it as a new
    // press.
    tracker->pads[0].held |= BUTTON_CROSS;
}
