#include "platform/cradle/gpu.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/renderer.h"
#include "platform/console_ptr.h"

#include <algorithm>
#include <cstring>

VramCopy g_VramCopy;

namespace {

struct GpuState {
    DrawEnv drawEnv;         // current; replaced by Gpu_PutDrawEnv, changed by environment packets
    DisplayEnv displayEnv;   // current
    DisplayEnv presentedEnv; // the buffer the frame in hand is drawn into
    int32_t displayMasked;   // draw calls only drop the splits while set
};
GpuState g_gpu;

uint16_t* VramAt(int32_t x, int32_t y)
{
    return &g_VramCopy.pixels[static_cast<size_t>(y) * VRAM_WIDTH + x];
}

// A rectangle in VRAM after clipping; empty when w or h is 0 or less.
struct VramSpan {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    bool empty() const { return w <= 0 || h <= 0; }
};

// The part of (x, y, w, h) inside VRAM.
VramSpan ClipToVram(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    return {left, top, std::min(x + w, VRAM_WIDTH) - left, std::min(y + h, VRAM_HEIGHT) - top};
}

int32_t WrapX(int32_t x)
{
    return x & (VRAM_WIDTH - 1);
}

int32_t WrapY(int32_t y)
{
    return y & (VRAM_HEIGHT - 1);
}

void FillVram(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    const VramSpan span = ClipToVram(rect->x, rect->y, rect->w, rect->h);
    g_VramCopy.dirty = true;
    if (span.empty())
        return;
    const auto colour = static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
    for (int32_t row = 0; row < span.h; row++)
        std::fill_n(VramAt(span.x, span.y + row), span.w, colour);
}

// Drops what is pending and reports whether drawing may go on.
bool OpenFrameForDrawing()
{
    if (g_gpu.displayMasked) {
        GR_ResetSplits();
        return false;
    }
    if (Cradle_BeginFrame())
        GR_ResetSplits();
    return true;
}

} // namespace

void Gpu_ClearOrderingTableReverse(PacketTag* table, int32_t n)
{
    if (n <= 0)
        return;
    table[0] = PACKET_END_LINK;
    for (int32_t i = 1; i < n; i++)
        table[i] = ConsoleAddressOf(&table[i - 1]) & 0xFFFFFF;
}

void Gpu_AddPrimitive(PacketTag* entry, uint32_t* packet)
{
    *packet = (*packet & 0xFF000000) | PacketTag_Link(*entry);
    *entry = (*entry & 0xFF000000) | (ConsoleAddressOf(packet) & 0xFFFFFF);
}

void Gpu_DrawOrderingTable(const PacketTag* table)
{
    if (!OpenFrameForDrawing())
        return;
    ParsePrimitivesLinkedList(table, 0);
    GR_FlushSplits();
}

void Gpu_DrawPrimitive(const uint32_t* packet)
{
    if (OpenFrameForDrawing())
        ParsePrimitivesLinkedList(packet, 1);
}

int32_t Gpu_DrawSync(int32_t)
{
    GR_UploadVram();
    GR_ApplyVramReadback();
    if (GR_GetSplitCount() > 0)
        GR_FlushSplits();
    return 0;
}

uint16_t Gpu_GetTexturePage(int32_t depth, int32_t rate, int32_t x, int32_t y)
{
    return static_cast<uint16_t>(((depth & 3) << 7) | ((rate & 3) << 5) | ((x >> 6) & 15) | (((y >> 8) & 1) << 4) |
                                 (((y >> 9) & 1) << 11));
}

void Gpu_LoadImageBounded(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount)
{
    g_VramCopy.dirty = true;
    const int32_t x = WrapX(rect->x);
    const int32_t y = WrapY(rect->y);
    const int32_t w = std::min<int32_t>(rect->w, VRAM_WIDTH - x);
    const int32_t h = std::min<int32_t>(rect->h, VRAM_HEIGHT - y);
    if (w <= 0 || h <= 0)
        return;
    for (int32_t row = 0; row < h; row++) {
        const int32_t first = row * rect->w;
        const int32_t count = std::min(w, pixelCount - first);
        if (count <= 0)
            return;
        std::memcpy(VramAt(x, y + row), pixels + first, static_cast<size_t>(count) * sizeof(uint16_t));
    }
}

int32_t Gpu_LoadImage(const GpuRect* rect, const uint16_t* pixels)
{
    Gpu_LoadImageBounded(rect, pixels, std::max(rect->w * rect->h, 0));
    return 0;
}

int32_t Gpu_MoveImage(const GpuRect* source, int32_t x, int32_t y)
{
    g_VramCopy.dirty = true;
    GR_MarkReadbackPending();
    const int32_t sourceX = WrapX(source->x);
    const int32_t sourceY = WrapY(source->y);
    const int32_t targetX = WrapX(x);
    const int32_t targetY = WrapY(y);
    const int32_t w = std::min({static_cast<int32_t>(source->w), VRAM_WIDTH - sourceX, VRAM_WIDTH - targetX});
    const int32_t h = std::min({static_cast<int32_t>(source->h), VRAM_HEIGHT - sourceY, VRAM_HEIGHT - targetY});
    // Top to bottom as the console does; an overlapping move downwards reads rows it wrote.
    for (int32_t row = 0; row < h && w > 0; row++)
        std::memmove(VramAt(targetX, targetY + row), VramAt(sourceX, sourceY + row),
                     static_cast<size_t>(w) * sizeof(uint16_t));
    return 0;
}

int32_t Gpu_StoreImage(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const VramSpan span = ClipToVram(x, y, w, h);
    for (int32_t row = 0; !span.empty() && row < span.h; row++) {
        uint16_t* out = destination + static_cast<size_t>(span.y - y + row) * w + (span.x - x);
        std::memcpy(out, VramAt(span.x, span.y + row), static_cast<size_t>(span.w) * sizeof(uint16_t));
    }
    return 0;
}

int32_t Gpu_ClearImage(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    FillVram(rect, r, g, b);
    GR_ClearWithColour(rect, r, g, b);
    return 0;
}

void Gpu_PutDrawEnv(const DrawEnv* env)
{
    g_gpu.drawEnv = *env;
}

void Gpu_PutDisplayEnv(const DisplayEnv* env)
{
    const bool flip = DisplayEnv_Interlace(env) == DisplayEnv_Interlace(&g_gpu.displayEnv) &&
                      env->display.y != g_gpu.displayEnv.display.y;
    g_gpu.presentedEnv = flip ? g_gpu.displayEnv : *env;
    g_gpu.displayEnv = *env;
}

int32_t Gpu_ResetGraph(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    if (mode == 0) {
        g_gpu.displayMasked = 0;
        Gpu_ClearImage(&g_gpu.drawEnv.clip, 0, 0, 0);
    }
    GR_ResetSplits();
    Cradle_EndFrame();
    return 0;
}

DrawEnv* Gpu_SetDefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    env->clip = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    env->offset[0] = static_cast<int16_t>(x);
    env->offset[1] = static_cast<int16_t>(y);
    env->textureWindow = {};
    env->texturePage = 10;
    env->dither = 1;
    env->drawOnDisplay = h <= (Cradle_GetVideoMode() == 0 ? 288 : 256) ? 1 : 0;
    env->clearBackground = 0;
    env->r0 = env->g0 = env->b0 = 0;
    return env;
}

DisplayEnv* Gpu_SetDefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    env->display = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    env->screen = {};
    env->flags = 0;
    return env;
}

int32_t Gpu_SetDisplayMask(int32_t on)
{
    g_gpu.displayMasked = on == 0 ? 1 : 0;
    return g_gpu.displayMasked;
}

void Gpu_SetDrawAreaPacket(uint32_t* packet, const GpuRect* rect)
{
    packet[0] = (packet[0] & 0xFFFFFF) | 2u << 24;
    packet[1] = GPU_CODE_DRAW_AREA_TOP_LEFT << 24 | (rect->y & 0x3FF) << 10 | (rect->x & 0x3FF);
    packet[2] =
        GPU_CODE_DRAW_AREA_BOTTOM_RIGHT << 24 | ((rect->y + rect->h) & 0x3FF) << 10 | ((rect->x + rect->w) & 0x3FF);
}

void Gpu_InitPolyFT4(uint32_t* packet)
{
    packet[0] = (packet[0] & 0xFFFFFF) | 9u << 24;
    packet[1] = (packet[1] & 0xFFFFFF) | GPU_CODE_POLY_FT4 << 24;
}

DrawEnv* Gpu_GetDrawEnv()
{
    return &g_gpu.drawEnv;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    return &g_gpu.presentedEnv;
}
