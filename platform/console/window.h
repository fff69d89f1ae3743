// The game window, its OpenGL context, the viewport, display modes and the present.
#pragma once

#include <cstdint>

// Display switches: copied from the settings at start-up, toggled by the hot keys.
struct GrSwitches {
    int32_t filtering;    // bilinear texture filtering
    int32_t dithering;    // on at start
    int32_t pillarboxing; // a centred 4:3 picture with black bars; on at start
    int32_t pgxp;         // sub-pixel vertex placement
};
extern GrSwitches g_GrSwitches;

// The part of the window that shows the picture, in GL window coordinates (origin bottom left).
struct GrViewport {
    int32_t x, y, width, height;
};

// The alternate keys, Return as Cross in menus and the bound mouse buttons as a console pad
// word, active low (0xFFFF: nothing pressed).
uint16_t Pad_ReadKeyboardMouse();

// The refresh rate of the window's display mode; 0 without a window or when unknown.
int GR_GetRefreshRate();
// The window's SDL flags; 0 without a window.
uint32_t GR_GetWindowFlags();
void GR_GetWindowSize(int* width, int* height);
// The whole window, or its centred 4:3 part with pillarboxing.
GrViewport GR_ComputeViewport(int width, int height, int pillarboxing);
// Capture, swap, pacing log.
void GR_Present();
// The next present keeps a copy of the picture.
void GR_RequestCapture();
// Draws the captured picture into the viewport; 0 when there is none.
int GR_RedrawCapturedFrame();
// Scales the captured picture into the VRAM copy's rectangle.
void GR_CopyFramebufferToVram(int x, int y, int w, int h);
