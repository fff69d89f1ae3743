// The engine's pads: the console-format pad buffers the platform fills, turned once a frame into
// engine button words (held, pressed, released, stick axes) with scripted input and the combined
// button; controller detection, the vibration motors and the pad state kept across menus.
// Main thread only.
#pragma once

#include "platform/api/pads.h"

#include <cstdint>

struct GameTracker;

// Engine button bits.
constexpr uint32_t BUTTON_UP = 0x1;
constexpr uint32_t BUTTON_DOWN = 0x2;
constexpr uint32_t BUTTON_LEFT = 0x4;
constexpr uint32_t BUTTON_RIGHT = 0x8;
constexpr uint32_t BUTTON_TRIANGLE = 0x10;
constexpr uint32_t BUTTON_SQUARE = 0x20;
constexpr uint32_t BUTTON_CIRCLE = 0x40;
constexpr uint32_t BUTTON_CROSS = 0x80;
constexpr uint32_t BUTTON_L1 = 0x100;
constexpr uint32_t BUTTON_R1 = 0x200;
constexpr uint32_t BUTTON_L2 = 0x400;
constexpr uint32_t BUTTON_R2 = 0x800;
constexpr uint32_t BUTTON_L3 = 0x1000;
constexpr uint32_t BUTTON_R3 = 0x2000;
constexpr uint32_t BUTTON_START = 0x4000;
constexpr uint32_t BUTTON_SELECT = 0x8000;
constexpr uint32_t BUTTON_COMBINED = 0x40000000; // L1 + R1 when enabled
constexpr uint32_t BUTTON_DIRECTIONS = BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT;

constexpr int32_t GAMEPAD_LOST_FRAMES = 6; // frames without a pad before it counts as lost
constexpr uint8_t PAD_ID_JOYSTICK = 0x53;  // analog joystick: its buttons are remapped

void Gamepad_Init();
// Module state back to power-on, for tests.
void Gamepad_Reset();
// The buffer the platform fills for port index 0 or 1.
PadBuffer* Gamepad_Buffer(int32_t port);

void Gamepad_ReadAll(GameTracker* tracker);
void Gamepad_ReadRaw(GameTracker* tracker);
void Gamepad_Convert(GameTracker* tracker, int32_t port);

void Gamepad_Detect();
void Gamepad_Redetect();
// 1 when the controller answered state 4 during detection (it has vibration motors).
int32_t Gamepad_HasVibration();
int32_t Gamepad_FramesWithoutPad();
void Gamepad_DrawStatusMessage(int32_t y);

void Gamepad_VibrationOn();
void Gamepad_VibrationOff();
int32_t Gamepad_IsVibrationOn();
// Durations in frame-multiplier units (4096 per 30 Hz frame).
void Gamepad_SetMotors(int32_t smallValue, int32_t smallDuration, int32_t largeValue, int32_t largeDuration);
void Gamepad_SetSmallMotor(int32_t value, int32_t duration);
void Gamepad_SetLargeMotor(int32_t value, int32_t duration);
// The motor bytes as last sent: small, large.
const uint8_t* Gamepad_Motors();

void Gamepad_SaveState(GameTracker* tracker);
void Gamepad_RestoreState(GameTracker* tracker);
