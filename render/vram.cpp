#include "render/vram.h"

#include "engine/not_built.h"

void* Vram_AllocForObject(int32_t, int32_t, int32_t*, int32_t*)
{
    NOT_BUILT_YET("Vram_AllocForObject");
    return {};
}

void Vram_Free(void*)
{
    NOT_BUILT_YET("Vram_Free");
}

void Vram_FixObjectTextureCoords(int32_t, int32_t, int32_t, int32_t, Object*)
{
    NOT_BUILT_YET("Vram_FixObjectTextureCoords");
}

void Vram_UploadLoadedImage(void*, int32_t, int32_t, void*, void*)
{
    NOT_BUILT_YET("Vram_UploadLoadedImage");
}
