// The OpenGL renderer: its resources, the frame's scene and the read-backs into the VRAM copy.
#pragma once

#include <epoxy/gl.h>

// Creates the renderer's GL resources once the context exists; 1 on success.
int GR_InitialiseResources();
void GR_DestroyResources();

// Frame start and end, from the layer's frame calls.
void GR_BeginScene();
void GR_EndScene();

// Clears the bound target with the colour (8-bit components); on the window only its viewport.
void GR_ClearWithColour(int r, int g, int b);

// The end-of-frame copy of the presented display rectangle back into the VRAM copy.
void GR_CopyFramebufferToVramRect(int x, int y, int w, int h);

// Scales the source framebuffer into the VRAM copy's rectangle (x, y, w, h).
void GR_ReadFramebufferToVram(GLuint framebuffer, int sourceWidth, int sourceHeight, int x, int y, int w, int h);
