/*
 * Carries out the engine's graphics calls by handing them to the packet parser and the draw
 * splits, keeping only the display mask for itself. Ordering tables and single packets both pass
 * OpenFrameForDrawing before the parser fills the splits; a table is flushed at once, while a
 * single packet's splits wait for a later flush such as the one in Gpu_DrawSync. Image transfers
 * go straight to the in-order GR_ calls and ignore the mask.
 */
#include "platform/cradle/gpu.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/renderer.h"
#include "platform/console_ptr.h"

#include <algorithm>

namespace {

struct GpuCallState {
    int32_t displayMasked; // draw calls only drop the splits while set
};
GpuCallState s_gpu;

// Drops what is pending and reports whether drawing may go on.
bool OpenFrameForDrawing()
{
    if (s_gpu.displayMasked) {
        GR_ResetSplits();
        return false;
    }
    if (Cradle_BeginFrame())
        GR_ResetSplits();
    return true;
}

} // namespace

// Links run downward: with n = 4, a walk must start at entry 3 and visits 3, 2, 1, 0, so packets
// hung on higher entries are drawn first.
void Gpu_ClearOrderingTableReverse(PacketTag* table, int32_t n)
{
    if (n <= 0)
        return;
    table[0] = PACKET_END_LINK;
    for (int32_t i = 1; i < n; i++)
        table[i] = ConsoleAddressOf(&table[i - 1]) & 0xFFFFFF;
}

// Splices the packet in right after the entry. The packet has to take the old link before the
// entry is overwritten, or the rest of the list is lost. Of several packets added to one entry,
// the last added is drawn first.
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

// Depth 1, rate 0, x 640, y 256 gives 128 | 10 | 16 = 0x9A; x counts in steps of 64, and bit 9 of
// y goes apart from bit 8, to bit 11.
uint16_t Gpu_GetTexturePage(int32_t depth, int32_t rate, int32_t x, int32_t y)
{
    return static_cast<uint16_t>(((depth & 3) << 7) | ((rate & 3) << 5) | ((x >> 6) & 15) | (((y >> 8) & 1) << 4) |
                                 (((y >> 9) & 1) << 11));
}

int32_t Gpu_LoadImage(const GpuRect* rect, const uint16_t* pixels)
{
    // A rect with one negative side has a negative product, passed on as 0 pixels.
    GR_LoadInOrder(rect, pixels, std::max(rect->w * rect->h, 0));
    return 0;
}

int32_t Gpu_MoveImage(const GpuRect* source, int32_t x, int32_t y)
{
    GR_MoveInOrder(source, x, y);
    return 0;
}

int32_t Gpu_StoreImage(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GR_StoreInOrder(destination, x, y, w, h);
    return 0;
}

int32_t Gpu_ClearImage(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    GR_FillInOrder(rect, r, g, b);
    return 0;
}

void Gpu_PutDrawEnv(const DrawEnv* env)
{
    *Gpu_GetDrawEnv() = *env;
}

// Mode 1 drops the pending splits and ends the frame; mode 0 also lifts the display mask and
// blackens the current clip area.
int32_t Gpu_ResetGraph(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    // What is pending is dropped, not drawn before the clear.
    GR_ResetSplits();
    if (mode == 0) {
        s_gpu.displayMasked = 0;
        Gpu_ClearImage(&Gpu_GetDrawEnv()->clip, 0, 0, 0);
    }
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
    // Stored and returned inverted: on = 0 masks drawing and returns 1.
    s_gpu.displayMasked = on == 0 ? 1 : 0;
    return s_gpu.displayMasked;
}

void Gpu_SetDrawAreaPacket(uint32_t* packet, const GpuRect* rect)
{
    // The top byte counts the words after the tag; the low 24 bits keep the link, so a packet
    // already in a list stays there.
    packet[0] = (packet[0] & 0xFFFFFF) | 2u << 24;
    packet[1] = GPU_CODE_DRAW_AREA_TOP_LEFT << 24 | (rect->y & 0x3FF) << 10 | (rect->x & 0x3FF);
    packet[2] =
        GPU_CODE_DRAW_AREA_BOTTOM_RIGHT << 24 | ((rect->y + rect->h) & 0x3FF) << 10 | ((rect->x + rect->w) & 0x3FF);
}

void Gpu_InitPolyFT4(uint32_t* packet)
{
    packet[0] = (packet[0] & 0xFFFFFF) | 9u << 24;
    // Only the code byte changes; the colour in the low 24 bits survives.
    packet[1] = (packet[1] & 0xFFFFFF) | GPU_CODE_POLY_FT4 << 24;
}
