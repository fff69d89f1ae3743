// PNG screenshots taken with F12, and the BMP pictures written by the debug captures.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t SHOT_MAX_NAME_NUMBER = 999;
constexpr uint32_t PNG_STORED_BLOCK_BYTES = 65535; // the most a stored deflate block holds

// From the renderer when a requested screenshot is taken: pixels are 4 bytes each (R, G, B and
// one that is not read), top row first. Writes "screenshots/brenmoriat_<local time>.png" in the
// program's folder, logs the outcome and shows it as the notice (after the picture is taken, so
// that the picture never holds it); the game goes on either way.
void Shot_SavePng(const uint8_t* pixels, int32_t width, int32_t height);

// The name for a screenshot taken at stamp (local time as "%Y-%m-%d_%H-%M-%S") in folder: the
// first of brenmoriat_<stamp>.png, brenmoriat_<stamp>_2.png, ... that does not exist; the
// number 999 is taken even when it does.
void Shot_ChooseName(char* path, int32_t size, const char* folder, const char* stamp);

// An 8-bit RGB PNG with one IDAT of stored (uncompressed) deflate blocks. Returns 1, or 0 when
// the size is not positive or too large, memory runs out or the file cannot be written.
int32_t Shot_WritePng(const char* path, const uint8_t* pixels, int32_t width, int32_t height);

// One chunk: length, type, data and the CRC-32 of type and data. Returns 1 when written.
int32_t Shot_WritePngChunk(FILE* file, const char* type, const uint8_t* data, uint32_t length);

// A 32-bit BMP through SDL from BGRA pixels. Rows are given top first, or bottom first when
// bottomUp is set (as OpenGL reads a framebuffer); the picture is written the right way up.
// Returns 1, or 0 when it cannot be written.
int32_t Shot_WriteBmp(const char* path, const uint8_t* bgra, int32_t width, int32_t height, bool bottomUp);
