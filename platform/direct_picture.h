// Two drawing paths that bypass the engine's ordering tables: a VRAM rectangle shown on screen
// at once (images the engine loads or clears), and a whole 24-bit picture drawn to the window by
// a small GL program of its own (movie frames and the console's 24-bit display mode).
// Main thread only: it owns the GL context.
#pragma once

#include "platform/api/gpu.h"
#include "platform/api/movie_output.h"

#include <cstdint>

constexpr int32_t MAX_VRAM_PIECES = 9;   // pieces beyond the ninth are not drawn
constexpr int32_t VRAM_PIECE_SIZE = 256; // pieces are cut at every 256-pixel boundary

// The rectangle, clipped to the environment's clip rectangle and to VRAM, drawn from the VRAM
// copy onto the screen; nothing (and no frame opened) when nothing is left. A picture over the
// whole window that holds the same pixels at the same place as the last one is copied back from
// the window's picture of it, not uploaded and drawn again.
void Display_VramToScreen(const DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h);
// Builds the pieces of an already clipped rectangle into the private packet chain, at their
// positions less the environment's drawing offset; returns how many (at most 9).
int32_t Display_BuildVramPieces(const DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h);
// The first tag of that chain (in the program's static data, so that 24-bit links reach it).
const PacketTag* Display_VramPieceChain();
// The VRAM copy's rectangle (cut to VRAM) into the renderer's VRAM texture.
void Display_UploadVramRect(int32_t x, int32_t y, int32_t w, int32_t h);

// The 24-bit picture of width x height pixels, from the VRAM rectangle at (x, y) or from the
// movie frame being presented, over the window (4:3 with Pillarboxing); the window is cleared to
// black first, and only cleared for an empty rectangle. GL state is restored afterwards.
void Display_DrawRgb24(int32_t x, int32_t y, int32_t width, int32_t height);
// Deletes the 24-bit path's GL objects (and the copy of the last picture shown from VRAM) while
// their context is still there; the next picture builds them again.
void Display_DestroyRgb24();
// Compiles one stage of the 24-bit program; 0 after its log line when it fails.
uint32_t Display_CompileRgb24Shader(uint32_t kind, const char* source);
// Display_PresentRgb24Frame, the movie frame drawn with this path, is declared with the movie
// players' services.
void Display_PresentRgb24();

// The part of a 24-bit picture at (x, y) that lies in VRAM: its pixels and the 16-bit units of
// each of its rows. Empty (0) when x or y lies outside VRAM.
struct Rgb24Area {
    int32_t width;
    int32_t height;
    int32_t rowUnits; // (width x 3 + 1) / 2
};
Rgb24Area Display_ClipRgb24(int32_t x, int32_t y, int32_t width, int32_t height);
