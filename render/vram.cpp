#include "render/vram.h"

#include "engine/not_built.h"

#include <cstdio>

namespace {
struct VramState {
    bool uploadReported;
    bool freeReported;
};
VramState g_vram;

void ReportNotBuilt(bool& reported, const char* name)
{
    if (!reported)
        std::printf("[brenmoriat] %s: not built yet\n", name);
    reported = true;
}
} // namespace

// Will upload the picture's rows to VRAM.
void Vram_UploadLoadedImage(void*, int32_t, int32_t, void*, void*)
{
    ReportNotBuilt(g_vram.uploadReported, "Vram_UploadLoadedImage");
}

// Will free the upload record.
void Vram_FreeLoadBuffer(void*, void*, void*)
{
    ReportNotBuilt(g_vram.freeReported, "Vram_FreeLoadBuffer");
}

void* Vram_AllocForObject(int32_t, int32_t, int32_t*, int32_t*)
{
    NOT_BUILT_YET("Vram_AllocForObject");
    return nullptr;
}

void Vram_Free(void*)
{
    NOT_BUILT_YET("Vram_Free");
}

void Vram_FixObjectTextureCoords(int32_t, int32_t, int32_t, int32_t, Object*)
{
    NOT_BUILT_YET("Vram_FixObjectTextureCoords");
}
