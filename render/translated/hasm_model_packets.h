// What the model routines share: the coprocessor moves they make most, and the packet writer
// that keeps every packet inside the primitive pool.
#pragma once

#include "engine/core/game_tracker.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "render/model_normals.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace hasm_model {

constexpr uint32_t GTE_RTPT = 0x280030;
constexpr uint32_t GTE_NCLIP = 0x1400006;
constexpr uint32_t GTE_AVSZ3 = 0x158002D;
constexpr uint32_t GTE_NCDT = 0xF80416;
constexpr uint32_t GTE_NCT = 0xD80420;
constexpr uint32_t GTE_NCS = 0xC8041E;
constexpr uint32_t GTE_DPCS = 0x780010;

constexpr uint32_t CODE_G3 = 0x30000000;
constexpr uint32_t CODE_GT3 = 0x34000000;
constexpr uint32_t CODE_FADE_FT3 = 0x24000000;
constexpr uint32_t SEMI_BIT = 0x02000000;    // the code's semi-transparency bit
constexpr uint32_t GOURAUD_BIT = 0x10000000; // the code's gouraud bit
constexpr uint32_t PAGE_ADDITIVE = 0x200000; // semi-transparency mode 1 in a uv word's page half
constexpr uint32_t PAGE_MODE_BITS = 0x600000;
constexpr uint32_t FADE_GREY = 0x808080;
constexpr int32_t DEPTH_LIMIT = 0x3000;

inline uint32_t Pair(int32_t low, int32_t high)
{
    return (uint32_t(low) & 0xFFFF) | uint32_t(high) << 16;
}

inline void SetVector(int n, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(Pair(x, y), GTE_VXY0 + 2 * n);
    Gte_WriteData(uint32_t(z), GTE_VZ0 + 2 * n);
}

inline void SetNormal(int n, uint32_t entry)
{
    const ModelNormal& normal = g_ModelNormalTable[entry < MODEL_NORMAL_COUNT ? entry : 0];
    SetVector(n, normal.x, normal.y, normal.z);
}

// The fog colour as the far colour: each byte signed, times 16.
inline void SetFarColourFromFog(uint32_t fog)
{
    Gte_WriteControl(uint32_t(int32_t(int8_t(fog)) * 16), GTE_RFC);
    Gte_WriteControl(uint32_t(int32_t(int8_t(fog >> 8)) * 16), GTE_GFC);
    Gte_WriteControl(uint32_t(int32_t(int8_t(fog >> 16)) * 16), GTE_BFC);
}

struct FarColour {
    uint32_t r, g, b;
};
inline FarColour SaveFarColour()
{
    return {Gte_ReadControl(GTE_RFC), Gte_ReadControl(GTE_GFC), Gte_ReadControl(GTE_BFC)};
}
inline void RestoreFarColour(const FarColour& c)
{
    Gte_WriteControl(c.r, GTE_RFC);
    Gte_WriteControl(c.g, GTE_GFC);
    Gte_WriteControl(c.b, GTE_BFC);
}

// RGB2 of a depth cue of the colour by the IR0 already loaded.
inline uint32_t DepthCue(uint32_t colour)
{
    Gte_WriteData(colour, GTE_RGBC);
    Gte_Execute(GTE_DPCS);
    return Gte_ReadData(GTE_RGB2);
}

// Packets written at the pool's next free address and linked into the table. A packet that
// would pass the pool's end mark is not written: the model stops there, with one line a frame.
struct PacketWriter {
    PrimPool* pool;
    uint32_t* table;
    uint8_t* next;
    bool full = false;

    // Whether bytes more would fit below the end mark.
    bool HasRoom(uint32_t bytes) const
    {
        return !full && ConsoleAddressOf(next) + uint64_t(bytes) <= pool->end.address;
    }
    bool Link(int32_t entry, std::initializer_list<uint32_t> words)
    {
        const uint32_t bytes = uint32_t(words.size() + 1) * 4;
        if (!HasRoom(bytes)) {
            if (!full)
                NoteFull();
            full = true;
            return false;
        }
        auto* packet = reinterpret_cast<uint32_t*>(next);
        packet[0] = uint32_t(words.size()) << 24;
        uint32_t* out = packet + 1;
        for (uint32_t word : words)
            *out++ = word;
        Gpu_AddPrimitive(&table[entry], packet);
        next += bytes;
        return true;
    }
    void NoteFull();
};

// RGB2 of a depth cue of the fade's grey: what a fade layer is cued by.
inline uint32_t FadeCue(int32_t fade)
{
    Gte_WriteData(uint32_t(fade), GTE_IR0);
    return DepthCue(FADE_GREY);
}

// The fog layer under an additive triangle: the fog colour times IR0 (cued, the fog's depth cue), flat.
inline void FogLayer(PacketWriter& out, int32_t entry, const uint32_t* xy, uint32_t fog, uint32_t cued)
{
    const uint32_t colour = (fog | CODE_G3) - cued;
    out.Link(entry, {colour, xy[0], colour, xy[1], colour, xy[2]});
}

// A fading textured triangle is followed by the frame buffer under it, cued by the fade (cued,
// the fade's grey cue): an FT3 over a 15-bit page of the buffer being drawn, its uvs the screen
// positions within that page.
inline void FadeLayer(PacketWriter& out, int32_t entry, const uint32_t* xy, uint32_t cued)
{
    const uint32_t colour = (CODE_FADE_FT3 | FADE_GREY) - cued;
    const uint32_t mn = std::min({xy[0] & 0xFFFF, xy[1] & 0xFFFF, xy[2] & 0xFFFF});
    const uint32_t index = uint32_t(Game_GetTracker()->displayBuffer);
    const uint32_t page = (mn >> 6) | ((index ^ 1) | 0x10) << 4;
    auto uv = [&](int k) { return ((xy[k] - (mn & 0xFFC0)) & 0xFF) | ((xy[k] >> 16) & 0xFF) << 8; };
    out.Link(entry, {colour, xy[0], uv(0), xy[1], uv(1) | page << 16, xy[2], uv(2)});
}

} // namespace hasm_model
