#include "platform/console/gpu.h"

namespace {

struct GpuState {
    DrawEnv drawEnv;
    DisplayEnv presentedEnv;
};
GpuState g_gpu;

} // namespace

// Will walk the chain through the packet parser.
void Gpu_DrawOrderingTable(const PacketTag*)
{
}

// Will parse the packet in single mode.
void Gpu_DrawPrimitive(const uint32_t*)
{
}

uint16_t Gpu_GetTexturePage(int32_t depth, int32_t rate, int32_t x, int32_t y)
{
    return static_cast<uint16_t>(((depth & 3) << 7) | ((rate & 3) << 5) | ((x >> 6) & 15) | (((y >> 8) & 1) << 4) |
                                 (((y >> 9) & 1) << 11));
}

// Will copy the pixels into the VRAM copy.
int32_t Gpu_LoadImage(const GpuRect*, const uint16_t*)
{
    return 0;
}

// Will move a rectangle within the VRAM copy.
int32_t Gpu_MoveImage(const GpuRect*, int32_t, int32_t)
{
    return 0;
}

// Will copy a rectangle of the VRAM copy into memory.
int32_t Gpu_StoreImage(uint16_t*, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

// Will fill a rectangle of the VRAM copy and clear the render target.
int32_t Gpu_ClearImage(const GpuRect*, uint8_t, uint8_t, uint8_t)
{
    return 0;
}

void Gpu_PutDrawEnv(const DrawEnv* env)
{
    g_gpu.drawEnv = *env;
}

// Will apply the flip rule between the current and the presented environment.
void Gpu_PutDisplayEnv(const DisplayEnv* env)
{
    g_gpu.presentedEnv = *env;
}

DrawEnv* Gpu_GetDrawEnv()
{
    return &g_gpu.drawEnv;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    return &g_gpu.presentedEnv;
}
