// The VRAM texture-page manager: the calls of the load queue and of object loading into it.
#pragma once

#include <cstdint>

struct Object;

// Chunk callback of a chunked picture read: uploads whole rows of the upload record's width.
void Vram_UploadLoadedImage(void* chunk, int32_t bytes, int32_t last, void* uploadRecord, void* trackedObject);
// Frees the upload record (argument 1) when a chunked picture read ends.
void Vram_FreeLoadBuffer(void* block, void* uploadRecord, void* argument2);
// A block of width x height 16-bit pixels in the object area, or null; its place in x and y.
void* Vram_AllocForObject(int32_t width, int32_t height, int32_t* x, int32_t* y);
void Vram_Free(void* block);
// Rewrites the object's texture coordinates for its texture area placed at (x, y).
void Vram_FixObjectTextureCoords(int32_t fromX, int32_t fromY, int32_t x, int32_t y, Object* object);
