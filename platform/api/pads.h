// The console's pads as the engine reads them: the receive buffer of a port, the button bits in
// the console's order, the console SDK's pad calls, the per-frame read, and the port's mouse aim
// and debug-menu key. Main thread only.
#pragma once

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
// The console SDK's calls. A port argument selects port 2 with bit 4.
void Pad_InitBuffers(PadBuffer* buffer1, PadBuffer* buffer2);
// Registers the buffer of port index 0 or 1 and gives it an idle pad; the status is left alone.
void Pad_InitBuffer(int32_t portIndex, PadBuffer* buffer);
void Pad_StartReading();
void Pad_StopReading();
// 6 when the port's pad is connected (port 1 always is), else 0.
int32_t Pad_GetState(int32_t port);
int32_t Pad_GetInfo(int32_t port, int32_t term, int32_t offset);
// Vibration: motors[0] the small motor, motors[1] (with a count of 2 or more) the big one.
void Pad_SetActuator(int32_t port, const uint8_t* motors, int32_t count);

// The per-frame read of both ports' buffers; the caller has pumped the window's events first.
void Pad_PollPorts();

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
