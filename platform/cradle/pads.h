// The console's pads, filled from the PC's input: the keyboard through a key map (and an
// alternate key map read with the mouse), SDL game controllers through a
// binding table, the analog toggle, vibration, mouse aiming and the debug-menu key.
// Main thread only.
#pragma once

#include "platform/api/pads.h"
#include "common/settings.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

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
constexpr int32_t PAD_BINDING_UNKNOWN = -2; // a fallback that tells an unknown name from the others
constexpr int32_t PAD_BINDING_AXIS = 0x4000;
constexpr int32_t PAD_BINDING_INVERTED = 0x8000;

// The mouse bindings, each an SDL button number (0 none, 1 left ... 5 X2).
enum PadMouseBinding : int32_t { MOUSE_BIND_ATTACK, MOUSE_BIND_TELEKINESIS, MOUSE_BIND_AIM, MOUSE_BIND_COUNT };

// Closes the open controllers and forgets the ports, before the layer shuts SDL down; the next
// Cradle_Pad_InitSystem starts again from nothing.
void Pad_CloseSystem();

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

// From the event pump: device is SDL's device index of the added controller, instanceId the
// SDL instance id of the removed one (as SDL's controller events carry them).
void Pad_OnControllerAdded(int32_t device);
void Pad_OnControllerRemoved(int32_t instanceId);
void Pad_LogDevices();
// The event pump's right Alt key; while it is held the ports are not read.
void Pad_SetRightAltDown(int down);
int Pad_IsRightAltDown();
// A hot key's key (the Return of Alt+Return): the pads read it as up until it is released, so
// that the hot key presses no button as well, whichever key the player lets go first.
void Pad_HoldBackKey(SDL_Scancode key);

// What the keyboard-and-mouse word reads.
// The alternate key of an action (SettingsAction), an SDL scancode; 0 = none.
int32_t Pad_AlternateKey(int32_t action);
// SDL mouse button number of a PadMouseBinding; 0 = none.
int32_t Pad_MouseButton(int32_t binding);

// The active-low pad word of the alternate keys, Return while a menu is up, and the bound
// mouse buttons while the window has the mouse focus.
uint16_t Pad_ReadKeyboardMouse();
// The same from a given keyboard state (keyCount entries), SDL mouse button mask and flags.
uint16_t Pad_KeyboardMouseWord(const Uint8* keys, int keyCount, uint32_t mouseButtons, int mouseFocus,
                               int menuOrPaused);
