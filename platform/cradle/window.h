// The game window and its OpenGL context: display modes, the viewport that places the 4:3
// console picture in the window, the present with its frame capture and screenshot, the pacing
// log, and the keyboard-and-mouse pad word. Main thread only.
#pragma once

#include "platform/cradle/render_switches.h"
#include "common/settings.h"

#include <SDL.h>

#include <array>
#include <cstdint>

// The part of the window that shows the picture, in GL window coordinates (origin bottom left).
struct GrViewport {
    int32_t x, y, width, height;
};

// Creates the window (desktop fullscreen when width or height is below 1, exclusive when
// fullscreen is set) and a core context of 3.3, 3.2, 3.1 or 3.0. Returns 1, or 0 after its log
// lines with no window left behind.
int GR_InitialiseRender(const char* title, int width, int height, int fullscreen);
// Deletes the window's GL objects, the context and the window.
void GR_DestroyWindow();
SDL_Window* GR_GetWindow();

// Display modes. Exclusive fullscreen shows black frames for two seconds while a display whose
// mode changed settles.
void GR_SetFullscreenMode(int width, int height, int refresh);
void GR_SetFullscreenDesktop();
void GR_SetWindowedMode(int width, int height);
// Reads the window's drawable size again (after a mode change or a resize).
void GR_ReadWindowSize();
void GR_GetWindowSize(int* width, int* height);

// The refresh rate of the window's display mode; 0 without a window or when unknown.
int GR_GetRefreshRate();
// The window's SDL flags; 0 without a window.
uint32_t GR_GetWindowFlags();
void GR_SetSwapInterval(int interval);
// Sets 0 after a resize; the next frame sets the interval again.
void GR_ResetSwapInterval();

// The viewport for a window of width x height: the whole window, or the centred 4:3 part of
// it with pillarboxing.
GrViewport GR_ComputeViewport(int width, int height, int pillarboxing);
// Computes the viewport, clears the bars to black and sets the GL viewport.
void GR_UpdateViewport();
GrViewport GR_GetViewport();
// Clears colour and depth of the bound target; on the window only inside the viewport.
void GR_ClearTarget();
// Scissor from fractions of the viewport, measured top-down.
void GR_SetScissorNormalised(float x, float y, float w, float h);

// Capture, swap, pacing log.
void GR_Present();
// The next present keeps a copy of the picture (asked for around every frame drawn from an
// ordering table), or saves a screenshot.
void GR_RequestCapture();
void GR_RequestScreenshot();
// Presented frames so far.
uint32_t GR_GetFrameCounter();
// The viewport's pixels as RGBA, top row first, in a malloc'd buffer the caller frees; the
// viewport becomes the whole window when it was empty. Null without a window or when the buffer cannot be had.
uint8_t* GR_ReadViewportPixels(int* width, int* height);
// The whole window's pixels, bars included, as BGRA with the bottom row first as the
// framebuffer holds them, in a malloc'd buffer the caller frees. Null without a window.
uint8_t* GR_ReadWindowPixels(int* width, int* height);
// Draws the captured picture into the viewport when one of the viewport's size exists; 0 when
// there is none (or the blit program cannot be had).
int GR_RedrawCapturedFrame();
// The framebuffer and size of the picture captured at a present; 0 when none exists.
uint32_t GR_GetCapturedFrame(int* width, int* height);
// Copies the window's viewport into (x, y, w, h) of the bound draw framebuffer, upside down.
void GR_ResolveFramebuffer(int x, int y, int w, int h);
int GR_DrawBlitQuad();

// The refresh counter that a picture shown elapsedMs after the previous one falls in: the
// refreshes it spanned at refreshRate (60 when unknown), rounded, 5 for five or more.
int GR_RefreshesPerPicture(double elapsedMs, int refreshRate);
