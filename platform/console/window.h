// The game window, its OpenGL context, the viewport, display modes and the present.
#pragma once

// Sets the GL viewport to the part of the window that shows the picture.
void GR_UpdateViewport();
// Clears colour and depth of the bound target (on the window only inside the viewport).
void GR_ClearTarget();
// Scissor from fractions of the viewport, top-down.
void GR_SetScissorNormalised(float x, float y, float w, float h);
// ditherScale for splits drawn on the display, else 1, on the current program.
void GR_SetDitherScale(int onDisplay);
// Copies the window's viewport into (x, y, w, h) of the bound draw framebuffer, upside down.
void GR_ResolveFramebuffer(int x, int y, int w, int h);
// The viewport in window pixels.
void GR_GetViewport(int* x, int* y, int* w, int* h);
