// The OpenGL renderer: draws the draw splits against a texture copy of the emulated VRAM, and keeps
// the VramCopy in step with what is drawn (the picture of every frame and everything drawn off
// screen come back into it). Main thread only; every GL call is made there. Until its resources
// exist (and after they are destroyed) the renderer draws nothing and reads nothing back.
#pragma once

#include "platform/api/port_data.h"
#include "platform/cradle/gpu_state.h"
#include "platform/cradle/split_records.h"
#include "platform/cradle/vram_copy.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

constexpr int CUSTOM_TEXTURE_MAX_SIZE = 4096; // pixels a side
constexpr int READBACK_RING_SIZE = 2;         // pixel-pack buffers a ring

// A ring of pixel-pack buffers: a read never waits for the GPU, at the price of the staging copy
// holding the picture read `count` calls earlier.
struct PboRing {
    GLenum format;               // GL pixel format of the reads
    std::vector<GLuint> buffers; // empty until PBO_Init
    int64_t count;
    int64_t nextIndex;
    int64_t readsStarted;
    int32_t width, height;        // largest picture a buffer holds
    int64_t byteSize;             // of one buffer
    std::vector<int64_t> read;    // bytes each buffer's last read holds
    std::vector<uint8_t> staging; // byteSize bytes: the last finished read at its start
};

// 0, or -1 already set up, -2 count of 0 or less, -3 unhandled format, -4 empty size; logged.
int PBO_Init(PboRing* ring, GLenum format, int width, int height, int count);
// Reads the texture bound on unit 0, width x height, into the next buffer. When the ring is full
// the buffer's earlier read (only the bytes it holds) is first copied into the staging copy:
// returns 1 then, else 0. A texture larger than the ring's pictures is not read (logged).
int PBO_ReadTexture(PboRing* ring, int width, int height);
void PBO_Destroy(PboRing* ring);

// Resources of the renderer, after the context exists; zeroes the VramCopy. Returns 1. Splits
// left from before hold names of another context: the caller resets them.
int GR_InitialiseResources();
void GR_DestroyResources();
// The attribute layout of the renderer's vertex arrays (GrVertex), on the bound array and buffer.
void GR_SetVertexLayout();

// When the VramCopy is dirty: uploads it whole into the other VRAM texture, which becomes current.
void GR_UploadVram();
// Frame start and end (from Cradle_BeginFrame and Cradle_EndFrame).
void GR_BeginScene();
void GR_EndScene();

// Uploads the frame's vertices (at most MAX_VERTEX_BUFFER_SIZE) into the next vertex buffer.
void GR_UpdateVertexBuffer(const GrVertex* vertices, uint32_t count);
// Applies the split's state and draws its vertices as triangles.
void GR_DrawSplit(const DrawSplit* split);
void GR_DrawArrays(int first, int triangles);
void GR_SetWireframe(int32_t on);

// Fills the VRAM rectangle with the colour where the picture holds it: on the window where it
// meets the presented display, and on the off-screen target where it meets the area drawn into.
// Marks a read-back pending.
void GR_ClearWithColour(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
// Inside a frame: the part of the VRAM rectangle that this frame's primitives drew (on the
// presented display, in the off-screen area in use) read back from the picture into the
// VramCopy, synchronously.
void GR_ReadBackDrawn(int32_t x, int32_t y, int32_t w, int32_t h);
// A VRAM transfer is about to write the rectangle: where it meets what was drawn, all that was
// drawn is read back into the VramCopy first and then counts as not drawn, so the transfer's
// pixels are the newer ones and drawn pixels beside them are kept.
void GR_SettleDrawnArea(int32_t x, int32_t y, int32_t w, int32_t h);
// A read-back of the end-of-frame picture is due at the next draw sync (VRAM moves read it).
void GR_MarkReadbackPending();
// A picture put on the window by a copy rather than by a split: the VRAM rectangle, where it
// meets the presented display, counts as drawn there, as a split's drawing would.
void GR_NoteDrawnOnDisplay(int32_t x, int32_t y, int32_t w, int32_t h);
// Whether the frame is drawing into the off-screen target (a split on the display ends it).
int32_t GR_IsDrawingOffScreen();
// End-of-frame copy of the window's picture into the presented display rectangle of VRAM.
void GR_CopyFramebufferToVramRect(int x, int y, int w, int h);
// From Gpu_DrawSync: a pending read-back of the last end-of-frame picture.
void GR_ApplyVramReadback();
// Scales the picture captured at the last present into the VramCopy's rectangle.
void GR_CopyFramebufferToVram(int x, int y, int w, int h);
// Feedback: the window's picture, read synchronously into (x, y, w, h) of the VramCopy.
void GR_FlushToVram(int32_t x, int32_t y, int32_t w, int32_t h);
// Scales the source framebuffer into w x h and writes it into the VramCopy at (x, y), marking it
// dirty. Ignored unless the rectangle lies inside VRAM.
void GR_ReadFramebufferToVram(GLuint sourceFramebuffer, int sourceWidth, int sourceHeight, int x, int y, int w, int h);
// Converts RGBA8 pixels (w x h, rows in order, or bottom row first with flip) into VRAM pixels at
// (x, y). Rectangles outside VRAM are skipped.
void GR_WriteRgbaToVram(const uint8_t* pixels, int x, int y, int w, int h, int markDirty, int flip);

// Custom RGBA textures, selected by texture page bit 15 with the slot in bits 0-4.
// The slot's texture (made on first use) with its size, or 0 for an empty or unknown slot.
uint32_t GR_GetCustomTexture(int32_t slot, int32_t* width, int32_t* height);
// RGBA8 texture, clamped, linear when bilinear filtering is on.
GLuint GR_CreateRgbaTexture(int width, int height, const uint8_t* pixels);

void GR_PushDebugLabel(const char* text);
void GR_PopDebugLabel();

// What the draw splits sample: the current VRAM texture, or the white texture when untextured.
uint32_t GR_GetVramTexture();
uint32_t GR_GetWhiteTexture();
// Forgets the program, texture and uniforms last selected (after the programs were rebuilt).
void GR_ForgetProgramState();
// Rebuilds the programs after the dithering or filtering switch changed.
void GR_ReloadPrograms();

// The bilinear filtering switch (the Filtering setting, toggled with F3).
int32_t GR_IsBilinearFilterEnabled();
// Debug switches: the white texture replaces every texture drawn; whole frames drawn in lines on
// a dark grey background.
void GR_SetNoTextures(bool on);
void GR_SetWireframeFrames(bool on);
