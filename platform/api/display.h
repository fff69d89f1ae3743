// The engine's display calls and frame pacing: drawing an ordering table and presenting it,
// VRAM writes shown at once, the engine's draw-done and vertical-blank handlers, the realm-shift
// frame-copy mode, the console's VSync and video mode, and the steps and multipliers of frame
// pacing at the FPS limit.
#pragma once

#include "platform/api/gpu.h"

#include <cstdint>

using DisplayHandler = void (*)();

constexpr uint32_t FRAME_COPY_RECENT_VBLANKS = 90; // frame-copy mode counts as recent this long
constexpr int32_t DISPLAY_PAGE_HEIGHT = 256;       // the upper and lower display pages
constexpr int32_t DISPLAY_PAGE_WIDTH = 512;

// The frame's draw of an ordering table (a console address; below 0x400000 a 24-bit link into
// main RAM), under the display mutex until the picture is presented.
void Display_DrawOrderingTable(uint32_t table);
void Display_DrawPrimitive(const uint32_t* packet);
// VRAM writes: each is shown at once when a draw environment was put (not while a movie
// streams) and marks the display dirty when it overlaps the display area.
void Display_LoadVramRect(const GpuRect* rect, const uint16_t* pixels);
void Display_CopyVramRect(const GpuRect* source, int32_t x, int32_t y);
void Display_ClearVramRect(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
// Puts the environment, keeps a copy and clears its clip rectangle when it asks for that.
DrawEnv* Display_ApplyDrawEnvironment(DrawEnv* env);
// Mode 0 or more: the movie picture while one streams, else a dirty display area redrawn, and
// the pads polled; then the layer's VSync (mode -1 returns the vertical-blank count at once).
int Display_WaitVBlank(int mode);

// Each setter returns the previous handler.
DisplayHandler Display_SetDrawDoneHandler(DisplayHandler handler);
DisplayHandler Display_SetVBlankHandler(DisplayHandler handler);
// Both to none; returns 0.
int Display_ClearHandlers();
// The handlers installed now (null: none).
DisplayHandler Display_GetDrawDoneHandler();
DisplayHandler Display_GetVBlankHandler();

// The realm-shift effect's frame-copy mode: switching it on notes the engine's vertical-blank
// count.
void Display_SetFrameCopy(int on);
// The mode is on and began fewer than 90 vertical blanks ago.
int Display_FrameCopyRecent();
// That rectangle of the last picture back into VRAM.
void Display_CopyFrameToVram(const GpuRect* rect);
// 1 when frame-copy mode is off and the display page holding row y got no image this frame.
int32_t Display_PageUntouched(int32_t y);

// 1 from the end of a drawn ordering table until its picture is presented.
int Display_IsPresenting();

constexpr int32_t PACE_STEP_ONE = 4096; // one 30 Hz step in 4096ths
constexpr int32_t PACE_HALF_RATE = 30;  // the engine's own frame rate
// Once per drawn frame, before the display environment is put: the focus pause, the frame's
// steps, and at any limit other than 30 (or with timer VSync) the wait for the frame's deadline.
void Pace_Frame();
// 1 at limit 30, where the engine steps its own 30 Hz frames.
int Pace_IsHalfRate();
// At limit 30 the engine's vertical-blank count, else the total steps.
uint32_t Pace_FrameCount();
// The steps of the current frame.
int32_t Pace_LastSteps();
// n at limit 30, else 1.
int32_t Pace_FrameMultiplier(int32_t n);
// At limit 30 the amount; else amount scaled by the frame-time multiplier, the 4096ths left
// over carried in *remainder (0-4095).
int32_t Pace_ScaleRate(int32_t amount, int32_t* remainder);
// At limit 30 1; else the whole steps of *accumulator plus the multiplier, at most 4; the
// accumulator keeps the rest modulo 4096.
int32_t Pace_TimerSteps(int32_t* accumulator);
// 1 when VSync or the 1/30 s timer paces the pictures (PaceVSyncMode not none).
int Pace_IsVSyncPaced();

// The console's VSync: mode < 0 returns the vertical-blank counter, 0 first waits for one
// vertical blank, > 0 returns it without waiting.
uint32_t Cradle_VSync(int mode);
// Waits until the counter has advanced by n since the end of the previous wait.
void Cradle_WaitVBlanks(int n);

// Video mode: -1 until start-up sets it, 0 NTSC (60 Hz vertical blanks), else PAL (50 Hz).
int Cradle_GetVideoMode();
int Cradle_SetVideoMode(int mode);      // returns the previous mode
int Cradle_ExchangeVideoMode(int mode); // the same
