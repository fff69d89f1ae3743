// The VRAM texture-page manager's calls that the load queue makes.
#pragma once

#include <cstdint>

// Chunk callback of a chunked picture read: uploads whole rows of the upload record's width.
void Vram_UploadLoadedImage(void* chunk, int32_t bytes, int32_t last, void* uploadRecord, void* trackedObject);
// Frees the upload record (argument 1) when a chunked picture read ends.
void Vram_FreeLoadBuffer(void* block, void* uploadRecord, void* argument2);
