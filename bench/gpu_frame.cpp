// Parse, split and vertex building of one realistic frame: about 3000 textured and gouraud
// polygons with some lines and sprites, sorted into a 3072-entry ordering table, walked and
// flushed as Gpu_DrawOrderingTable does (the renderer's side is not part of the measure). The argument turns
// sub-pixel placement on, with every polygon vertex in the cache as the geometry engine leaves it.
#include "platform/console/draw_splits.h"
#include "platform/console/gpu.h"
#include "platform/console/packet_parser.h"
#include "platform/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t TABLE_ENTRIES = 3072;
constexpr int32_t PRIMITIVES = 3300;

// A fixed linear congruential sequence, so every run builds the same frame.
struct Sequence {
    uint32_t state = 12345;
    uint32_t Next(uint32_t range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    }
};

struct Frame {
    PacketTag* table;
    int32_t primitives;
};

uint32_t Vertex(Sequence& s, std::vector<uint32_t>& cached)
{
    const uint32_t xy = PacketXY(static_cast<int32_t>(s.Next(512)), static_cast<int32_t>(s.Next(240)));
    cached.push_back(xy);
    return xy;
}

Frame BuildFrame(PacketArena& arena, std::vector<uint32_t>& cached)
{
    Sequence s;
    PacketTag* table = arena.Table(TABLE_ENTRIES);
    for (int32_t i = 0; i < PRIMITIVES; i++) {
        // Mostly 8-bit model textures, some 4-bit ones; a few semi-transparent primitives.
        const uint32_t page = (s.Next(20) != 0 ? 1 << 7 : 0) | s.Next(16) | (s.Next(2) << 4);
        const uint32_t semi = s.Next(30) == 0 ? 0x02 : 0;
        const uint32_t clut = s.Next(512);
        const uint32_t colour = PacketColour(0, s.Next(256), s.Next(256), s.Next(256));
        const uint32_t kind = s.Next(100);
        uint32_t* packet;
        if (kind < 35) {
            packet = arena.Packet({colour | (0x2C | semi) << 24, Vertex(s, cached), PacketUV(0, 0, clut),
                                   Vertex(s, cached), PacketUV(31, 0, page), Vertex(s, cached), PacketUV(0, 31),
                                   Vertex(s, cached), PacketUV(31, 31)});
        } else if (kind < 60) {
            packet =
                arena.Packet({colour | (0x34 | semi) << 24, Vertex(s, cached), PacketUV(0, 0, clut), colour,
                              Vertex(s, cached), PacketUV(31, 0, page), colour, Vertex(s, cached), PacketUV(0, 31)});
        } else if (kind < 75) {
            packet = arena.Packet({colour | (0x38 | semi) << 24, Vertex(s, cached), colour, Vertex(s, cached), colour,
                                   Vertex(s, cached), colour, Vertex(s, cached)});
        } else if (kind < 85) {
            packet = arena.Packet({colour | 0x3C << 24, Vertex(s, cached), PacketUV(0, 0, clut), colour,
                                   Vertex(s, cached), PacketUV(31, 0, page), colour, Vertex(s, cached), PacketUV(0, 31),
                                   colour, Vertex(s, cached), PacketUV(31, 31)});
        } else if (kind < 90) {
            packet = arena.Packet({colour | 0x20 << 24, Vertex(s, cached), Vertex(s, cached), Vertex(s, cached)});
        } else if (kind < 95) {
            packet = arena.Packet({colour | 0x50 << 24, Vertex(s, cached), colour, Vertex(s, cached)});
        } else {
            packet =
                arena.Packet({colour | (0x64 | semi) << 24, Vertex(s, cached), PacketUV(0, 0, clut), PacketXY(16, 16)});
        }
        Gpu_AddPrimitive(&table[s.Next(TABLE_ENTRIES)], packet);
    }
    return {table, PRIMITIVES};
}

void BM_GpuFrame(benchmark::State& state)
{
    Test_MapConsoleMemory();
    g_PortSettings.pgxp = static_cast<int32_t>(state.range(0));
    PacketArena arena;
    std::vector<uint32_t> cached;
    const Frame frame = BuildFrame(arena, cached);
    for (const uint32_t xy : cached) {
        const auto x = static_cast<float>(static_cast<int16_t>(xy & 0xFFFF));
        const auto y = static_cast<float>(static_cast<int16_t>(xy >> 16));
        GR_StoreSubpixel(xy, x + 0.3f, y + 0.6f);
    }
    DrawEnv env{};
    Gpu_SetDefaultDrawEnv(&env, 0, 0, 512, 240);
    Gpu_PutDrawEnv(&env);
    DisplayEnv display{};
    Gpu_SetDefaultDisplayEnv(&display, 0, 0, 512, 240);
    Gpu_PutDisplayEnv(&display);
    Gpu_SetDisplayMask(1);
    GR_ResetSplits();

    int32_t splits = 0;
    uint32_t vertices = 0;
    for (auto _ : state) {
        // What the frame leaves for the renderer, seen just before the flush.
        ParsePrimitivesLinkedList(&frame.table[TABLE_ENTRIES - 1], 0);
        splits = GR_GetSplitCount();
        vertices = GR_GetVertexCount();
        GR_FlushSplits();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame.primitives);
    state.counters["splits"] = splits;
    state.counters["vertices"] = vertices;
    g_PortSettings.pgxp = 0;
}
BENCHMARK(BM_GpuFrame)->Arg(0)->Arg(1)->ArgName("pgxp");

} // namespace
