// The console's pads, filled from the PC's input: the keyboard through a key map (and an
// alternate key map read with the mouse by the window module), SDL game controllers through a
// binding table, the analog toggle, vibration, mouse aiming and the debug-menu key.
// Main thread only.
#pragma once

#include "platform/settings.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// The console's receive buffer of one pad, owned by the engine.
struct PadBuffer {
    uint8_t status;   // 0 = data valid
    uint8_t id;       // PAD_ID_*
    uint16_t buttons; // active low, bit numbers PadButton
    uint8_t rightX;   // sticks: 0x00 left/up, 0x80 centre, 0xFF right/down
    uint8_t rightY;
    uint8_t leftX;
    uint8_t leftY;
};
static_assert(sizeof(PadBuffer) == 8);
static_assert(offsetof(PadBuffer, buttons) == 2);
static_assert(offsetof(PadBuffer, rightX) == 4);
static_assert(offsetof(PadBuffer, leftY) == 7);

constexpr uint8_t PAD_ID_DIGITAL = 0x41;
constexpr uint8_t PAD_ID_ANALOG = 0x73;
constexpr uint8_t PAD_ID_NONE = 0xFF;

// Bit numbers of the button word, in the console's order.
enum PadButton : int32_t {
    PAD_SELECT,
    PAD_L3,
    PAD_R3,
    PAD_START,
    PAD_UP,
    PAD_RIGHT,
    PAD_DOWN,
    PAD_LEFT,
    PAD_L2,
    PAD_R2,
    PAD_L1,
    PAD_R1,
    PAD_TRIANGLE,
    PAD_CIRCLE,
    PAD_CROSS,
    PAD_SQUARE,
};

constexpr int PAD_PORT_COUNT = 2;
constexpr int PAD_KEY_MAP_SIZE = 16;
constexpr int PAD_BINDING_COUNT = 20;      // the key map's 16 buttons, then the four stick axes
constexpr int PAD_CONTROLLER_BUTTONS = 21; // SDL game-controller buttons 0-20
constexpr int PAD_CONTROLLER_AXES = 6;
static_assert(PAD_CONTROLLER_BUTTONS <= SDL_CONTROLLER_BUTTON_MAX && PAD_CONTROLLER_AXES <= SDL_CONTROLLER_AXIS_MAX);

// Order of the key map (the first 16) and of the controller bindings (all 20).
enum PadSlot : int32_t {
    PAD_SLOT_SQUARE,
    PAD_SLOT_CIRCLE,
    PAD_SLOT_TRIANGLE,
    PAD_SLOT_CROSS,
    PAD_SLOT_L1,
    PAD_SLOT_L2,
    PAD_SLOT_L3,
    PAD_SLOT_R1,
    PAD_SLOT_R2,
    PAD_SLOT_R3,
    PAD_SLOT_START,
    PAD_SLOT_SELECT,
    PAD_SLOT_LEFT,
    PAD_SLOT_RIGHT,
    PAD_SLOT_UP,
    PAD_SLOT_DOWN,
    PAD_SLOT_LEFT_X,
    PAD_SLOT_LEFT_Y,
    PAD_SLOT_RIGHT_X,
    PAD_SLOT_RIGHT_Y,
};

// A controller binding: PAD_BINDING_NONE, an SDL button 0-20, PAD_BINDING_AXIS | axis, or
// PAD_BINDING_AXIS | PAD_BINDING_INVERTED | axis.
constexpr int32_t PAD_BINDING_NONE = -1;
constexpr int32_t PAD_BINDING_AXIS = 0x4000;
constexpr int32_t PAD_BINDING_INVERTED = 0x8000;

// The mouse bindings, each an SDL button number (0 none, 1 left ... 5 X2).
enum PadMouseBinding : int32_t { MOUSE_BIND_ATTACK, MOUSE_BIND_TELEKINESIS, MOUSE_BIND_AIM, MOUSE_BIND_COUNT };

// The console SDK's calls. A port argument selects port 2 with bit 4.
void Pad_InitBuffers(PadBuffer* buffer1, PadBuffer* buffer2);
// Registers the buffer of port index 0 or 1 and gives it an idle pad; the status is left alone.
void Pad_InitBuffer(int32_t portIndex, PadBuffer* buffer);
void Pad_StartReading();
// Closes the open controllers and forgets the ports, before the layer shuts SDL down; the next
// Cradle_Pad_InitSystem starts again from nothing.
void Pad_CloseSystem();
void Pad_StopReading();
// 6 when the port's pad is connected (port 1 always is), else 0.
int32_t Pad_GetState(int32_t port);
int32_t Pad_GetInfo(int32_t port, int32_t term, int32_t offset);
// Vibration: motors[0] the small motor, motors[1] (with a count of 2 or more) the big one.
void Pad_SetActuator(int32_t port, const uint8_t* motors, int32_t count);

// Once: the keyboard state, SDL's game-controller and haptic subsystems and the mapping file
// "gamecontrollerdb.txt" of the working folder. Returns 0 when the subsystems cannot start.
int Cradle_Pad_InitSystem();
// The default key map, alternate keys, mouse buttons and controller bindings.
void Pad_SetDefaultMaps();
// The input bindings of the settings: keys and controller buttons whose names are known replace
// the current ones; alternate keys, mouse buttons and the controllers' Enabled flag are copied.
void Pad_ApplySettings(const PortSettings* settings);

// "NONE" gives PAD_BINDING_NONE; SDL's name of a button or (optionally after "-") of an axis
// gives its binding; anything else, or no name, gives fallback.
int32_t Cradle_ControllerBindingFromName(const char* name, int32_t fallback);
// One binding's value: a button 0 or 32767, an axis its value (an inverted axis negated beyond
// a magnitude of 500, and never past 32767).
int32_t Pad_ReadControllerInput(SDL_GameController* controller, int32_t binding);

// The per-frame read of both ports' buffers.
void Pad_PollPorts();

// From the event pump: device is SDL's device index of the added controller, instanceId the
// SDL instance id of the removed one (as SDL's controller events carry them).
void Pad_OnControllerAdded(int32_t device);
void Pad_OnControllerRemoved(int32_t instanceId);
void Pad_LogDevices();

// What the window module's keyboard-and-mouse word reads.
// The alternate key of an action (SettingsAction), an SDL scancode; 0 = none.
int32_t Pad_AlternateKey(int32_t action);
// SDL mouse button number of a PadMouseBinding; 0 = none.
int32_t Pad_MouseButton(int32_t binding);
// 1 while a menu or the pause screen is up.
int Aim_IsMenuOrPaused();

// 1 once per press of Backspace while the debug menu may be opened.
int Port_DebugMenuKey();

// Every frame from the engine's pad read, with its GameState and GameMode: keeps the
// menu-or-paused flag and switches relative mouse mode off two frames after the last aim.
void Aim_UpdateMenuState(int32_t gameState, int32_t gameMode);
// Turns the look angles (4096ths of a turn) by the mouse's motion while the window has
// keyboard focus: one count is half an angle unit.
void Aim_ApplyMouse(int32_t* pitch, int32_t* yaw);
// Whole angle units of (remainder + 2 x counts) / 4, truncated toward zero; the rest, with its
// sign, stays in remainder.
int32_t Aim_TakeUnits(int32_t* remainder, int32_t counts);
