// The calls the core makes into the files layer above it: the font's and the locale's loads.
// The files layer implements them.
#pragma once

#include <cstdint>

// Implemented by engine/files/archive.cpp.
void* Bigfile_LoadFileSync(const char* path, int32_t memoryType);
void Bigfile_UploadImage(const void* tim, int32_t x, int32_t y, int32_t paletteX, int32_t paletteY);

// Implemented by engine/files/load_queue.cpp.
// The block, or null when the file cannot be read.
void* Load_FileSync(const char* path, uint32_t memoryType);
