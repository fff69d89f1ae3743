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

Gamepads g_pads;

void EmptyBuffers()
{
    for (int32_t port = 0; port < PAD_PORT_COUNT; ++port) {
        g_pads.buffers[port] = PadBuffer{0, 0, 0xFFFF, AXIS_CENTRE, AXIS_CENTRE, AXIS_CENTRE, AXIS_CENTRE};
        g_pads.snapshots[port] = g_pads.buffers[port];
    }
}

void SendMotors()
{
    Pad_SetActuator(0, g_pads.motors.data(), 2);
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
    g_pads = {};
    EmptyBuffers();
}

PadBuffer* Gamepad_Buffer(int32_t port)
{
    return port >= 0 && port < PAD_PORT_COUNT ? &g_pads.buffers[port] : nullptr;
}

void Gamepad_Init()
{
    Pad_InitBuffers(&g_pads.buffers[0], &g_pads.buffers[1]);
    Pad_StartReading();
    Gamepad_Detect();
    EmptyBuffers();
}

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
    g_pads.current = 0;
    if (!g_pads.lost) {
        const int32_t state = Pad_GetState(0);
        if (state == 1) {
            Gamepad_Redetect();
        } else if (state != 4 && state != 5) {
            if (Pad_GetInfo(0, 2, 0)) {
                if (!g_pads.actuatorReady) {
                    SendMotors();
                    g_pads.actuatorReady = true;
                }
            } else {
                g_pads.actuatorReady = false;
            }
            for (size_t motor = 0; motor < g_pads.countdowns.size(); ++motor) {
                if (g_pads.countdowns[motor] > 0) {
                    g_pads.countdowns[motor] -= tracker->frameTimeMultiplier;
                    if (g_pads.countdowns[motor] <= 0) {
                        g_pads.countdowns[motor] = 0;
                        g_pads.motors[motor] = 0;
                    }
                }
            }
            g_pads.snapshots = g_pads.buffers;
        }
    }
    const PadBuffer& snapshot = g_pads.snapshots[0];
    if (snapshot.status == PAD_STATUS_NONE) {
        ++g_pads.framesWithoutPad;
        return;
    }
    if (g_pads.framesWithoutPad >= GAMEPAD_LOST_FRAMES)
        Gamepad_Redetect();
    g_pads.current = snapshot.buttons;
    g_pads.framesWithoutPad = 0;
    if (g_pads.lastType == PAD_ID_JOYSTICK)
        g_pads.current = static_cast<uint16_t>(~RemapJoystick(static_cast<uint16_t>(~g_pads.current)));
    GamePad& raw = tracker->rawPads[0];
    for (const ButtonRow& row : BUTTON_TABLE) {
        const bool now = !(g_pads.current & row.console);
        const bool before = !(g_pads.previous & row.console);
        if (now) {
            raw.held |= row.engine;
            if (!before)
                raw.pressed |= row.engine;
        } else if (before) {
            raw.released |= row.engine;
        }
    }
    g_pads.lastType = snapshot.id;
    g_pads.previous = g_pads.current;
    if (snapshot.id == PAD_ID_ANALOG || snapshot.id == PAD_ID_JOYSTICK) {
        int32_t x = snapshot.leftX, y = snapshot.leftY;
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
    pad.released = pad.held & ~raw.held;
    const int32_t vertical = Axis(raw.held, BUTTON_UP, BUTTON_DOWN, raw.vertical);
    const int32_t horizontal = Axis(raw.held, BUTTON_LEFT, BUTTON_RIGHT, raw.horizontal);
    if (vertical < -AXIS_DIRECTION)
        raw.held |= BUTTON_UP;
    if (vertical > AXIS_DIRECTION)
        raw.held |= BUTTON_DOWN;
    if (horizontal < -AXIS_DIRECTION)
        raw.held |= BUTTON_LEFT;
    if (horizontal > AXIS_DIRECTION)
        raw.held |= BUTTON_RIGHT;
    raw.pressed = raw.held & ~g_pads.previousDirections[port];
    g_pads.previousDirections[port] = static_cast<uint16_t>(raw.held);
    pad.horizontal = horizontal;
    pad.vertical = vertical;

    if (tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT) {
        const GamePad& scripted = tracker->scriptedPads[port];
        pad.pressed = scripted.held & ~pad.held;
        pad.held = scripted.held;
        pad.vertical = Axis(scripted.held, BUTTON_UP, BUTTON_DOWN, scripted.vertical);
        pad.horizontal = Axis(scripted.held, BUTTON_LEFT, BUTTON_RIGHT, scripted.horizontal);
    } else if (tracker->gameFlags & GAME_FLAG_LEVEL_RESET) {
        pad = {};
        raw = {};
        return;
    } else {
        pad.pressed = raw.held & ~pad.held;
        pad.held = raw.held;
        if (pad.held & BUTTON_DIRECTIONS) {
            raw.vertical = Axis(pad.held, BUTTON_UP, BUTTON_DOWN, 0);
            raw.horizontal = Axis(pad.held, BUTTON_LEFT, BUTTON_RIGHT, 0);
        }
    }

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
    g_pads.motors = {};
    g_pads.countdowns = {};
    g_pads.state4Seen = false;
    g_pads.lost = false;
    g_pads.actuatorReady = false;
    for (int32_t tries = 1;; ++tries) {
        int32_t state = 0;
        for (int32_t poll = 0; poll < DETECT_POLLS && state == 0; ++poll) {
            Display_WaitVBlank(0);
            state = Pad_GetState(0);
        }
        if (state == 4)
            g_pads.state4Seen = true;
        if (tries == DETECT_TRIES) {
            g_pads.lost = true;
            break;
        }
        if (state != 1 && state != 4 && state != 5)
            break;
    }
    for (int32_t wait = 0; g_pads.state4Seen && wait < DETECT_READY_WAIT && Pad_GetState(0) != PAD_STATE_READY; ++wait)
        Display_WaitVBlank(0);
    Display_WaitVBlank(3);
}

void Gamepad_Redetect()
{
    const bool wasOn = g_pads.vibrationOn;
    Gamepad_Detect();
    g_pads.vibrationOn = wasOn && g_pads.state4Seen;
}

int32_t Gamepad_HasVibration()
{
    return g_pads.state4Seen;
}

int32_t Gamepad_FramesWithoutPad()
{
    return g_pads.framesWithoutPad;
}

void Gamepad_DrawStatusMessage(int32_t y)
{
    if (g_pads.framesWithoutPad >= GAMEPAD_LOST_FRAMES) {
        const char* text = Locale_GetString(LOST_PAD_STRING);
        Menu_DrawBox(Font_StringWidth(text), y);
        Font_PrintCentred(text, y);
    }
}

void Gamepad_VibrationOn()
{
    g_pads.vibrationOn = true;
}

void Gamepad_VibrationOff()
{
    g_pads.vibrationOn = false;
}

int32_t Gamepad_IsVibrationOn()
{
    return g_pads.vibrationOn;
}

void Gamepad_SetMotors(int32_t smallValue, int32_t smallDuration, int32_t largeValue, int32_t largeDuration)
{
    if (!g_pads.vibrationOn)
        return;
    g_pads.motors = {static_cast<uint8_t>(smallValue), static_cast<uint8_t>(largeValue)};
    g_pads.countdowns = {smallDuration, largeDuration};
    SendMotors();
}

void Gamepad_SetSmallMotor(int32_t value, int32_t duration)
{
    if (!g_pads.vibrationOn)
        return;
    g_pads.motors[0] = static_cast<uint8_t>(value);
    g_pads.countdowns[0] = duration;
    SendMotors();
}

void Gamepad_SetLargeMotor(int32_t value, int32_t duration)
{
    if (!g_pads.vibrationOn)
        return;
    g_pads.motors[1] = static_cast<uint8_t>(value);
    g_pads.countdowns[1] = duration;
    SendMotors();
}

const uint8_t* Gamepad_Motors()
{
    return g_pads.motors.data();
}

void Gamepad_SaveState(GameTracker* tracker)
{
    g_pads.savedPads = tracker->pads;
    g_pads.savedRaw = tracker->rawPads;
    g_pads.saved = true;
}

void Gamepad_RestoreState(GameTracker* tracker)
{
    if (!g_pads.saved)
        return;
    g_pads.saved = false;
    tracker->pads = g_pads.savedPads;
    tracker->rawPads = g_pads.savedRaw;
    tracker->pads[0].held |= BUTTON_CROSS;
}
