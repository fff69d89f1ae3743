// The calls the core makes into the files layer above it: the font's and the locale's loads.
// The files layer implements them.
#pragma once

#include <cstdint>
#include <span>

// Implemented by engine/files/archive.cpp.
void* Bigfile_LoadFileSync(const char* path, int32_t memoryType);
// A TIM's pixels to VRAM and, for a 4-bit one, its palette. The header, pixel block and palette
// are checked against the file's size: a picture that does not fit its file is not uploaded (a
// line, and false).
bool Bigfile_UploadImage(std::span<const uint8_t> tim, int32_t x, int32_t y, int32_t paletteX, int32_t paletteY);

// Implemented by engine/files/load_queue.cpp.
// The block, or null when the file cannot be read.
void* Load_FileSync(const char* path, uint32_t memoryType);
