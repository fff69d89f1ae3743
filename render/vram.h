// The VRAM texture-page manager: the calls of object loading into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Object;

void* Vram_AllocForObject(int32_t width, int32_t height, int32_t* x, int32_t* y);
void Vram_Free(void* block);
void Vram_FixObjectTextureCoords(int32_t fromX, int32_t fromY, int32_t x, int32_t y, Object* object);
void Vram_UploadLoadedImage(void* chunk, int32_t byteCount, int32_t last, void* uploadRecord, void* trackedRow);
