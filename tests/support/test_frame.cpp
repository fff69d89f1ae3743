#include "tests/support/test_frame.h"

namespace {

// A fixed linear congruential sequence, so every run builds the same frame.
struct Sequence {
    uint32_t state = 12345;
    uint32_t Next(uint32_t range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    }
};

// Where a primitive's vertices fall: anywhere on the display (spread 0), or within spread pixels
// of the anchor on each axis.
struct Anchor {
    int32_t x, y, spread;
};

uint32_t Vertex(Sequence& s, std::vector<uint32_t>& cached, const Anchor& anchor)
{
    const auto offset = [&](int32_t centre) {
        return centre + static_cast<int32_t>(s.Next(static_cast<uint32_t>(2 * anchor.spread + 1))) - anchor.spread;
    };
    const uint32_t xy = anchor.spread ? PacketXY(offset(anchor.x), offset(anchor.y))
                                      : PacketXY(static_cast<int32_t>(s.Next(512)), static_cast<int32_t>(s.Next(240)));
    cached.push_back(xy);
    return xy;
}

} // namespace

TestFrame TestFrame_Build(PacketArena& arena, std::vector<uint32_t>& cached, int32_t spread)
{
    Sequence s;
    PacketTag* table = arena.Table(TEST_FRAME_TABLE_ENTRIES);
    for (int32_t i = 0; i < TEST_FRAME_PRIMITIVES; i++) {
        // Mostly 8-bit model textures, some 4-bit ones; a few semi-transparent primitives.
        const uint32_t page = (s.Next(20) != 0 ? 1 << 7 : 0) | s.Next(16) | (s.Next(2) << 4);
        const uint32_t semi = s.Next(30) == 0 ? 0x02 : 0;
        const uint32_t clut = s.Next(512);
        const uint32_t colour = PacketColour(0, s.Next(256), s.Next(256), s.Next(256));
        const uint32_t kind = s.Next(100);
        const Anchor anchor = spread
                                  ? Anchor{static_cast<int32_t>(s.Next(512)), static_cast<int32_t>(s.Next(240)), spread}
                                  : Anchor{0, 0, 0};
        uint32_t* packet;
        if (kind < 35) {
            packet = arena.Packet({colour | (0x2C | semi) << 24, Vertex(s, cached, anchor), PacketUV(0, 0, clut),
                                   Vertex(s, cached, anchor), PacketUV(31, 0, page), Vertex(s, cached, anchor),
                                   PacketUV(0, 31), Vertex(s, cached, anchor), PacketUV(31, 31)});
        } else if (kind < 60) {
            packet = arena.Packet({colour | (0x34 | semi) << 24, Vertex(s, cached, anchor), PacketUV(0, 0, clut),
                                   colour, Vertex(s, cached, anchor), PacketUV(31, 0, page), colour,
                                   Vertex(s, cached, anchor), PacketUV(0, 31)});
        } else if (kind < 75) {
            packet = arena.Packet({colour | (0x38 | semi) << 24, Vertex(s, cached, anchor), colour,
                                   Vertex(s, cached, anchor), colour, Vertex(s, cached, anchor), colour,
                                   Vertex(s, cached, anchor)});
        } else if (kind < 85) {
            packet = arena.Packet({colour | 0x3C << 24, Vertex(s, cached, anchor), PacketUV(0, 0, clut), colour,
                                   Vertex(s, cached, anchor), PacketUV(31, 0, page), colour, Vertex(s, cached, anchor),
                                   PacketUV(0, 31), colour, Vertex(s, cached, anchor), PacketUV(31, 31)});
        } else if (kind < 90) {
            packet = arena.Packet(
                {colour | 0x20 << 24, Vertex(s, cached, anchor), Vertex(s, cached, anchor), Vertex(s, cached, anchor)});
        } else if (kind < 95) {
            packet = arena.Packet({colour | 0x50 << 24, Vertex(s, cached, anchor), colour, Vertex(s, cached, anchor)});
        } else {
            packet = arena.Packet(
                {colour | (0x64 | semi) << 24, Vertex(s, cached, anchor), PacketUV(0, 0, clut), PacketXY(16, 16)});
        }
        Gpu_AddPrimitive(&table[s.Next(TEST_FRAME_TABLE_ENTRIES)], packet);
    }
    return {table, TEST_FRAME_PRIMITIVES};
}

void TestFrame_PutEnvironments()
{
    DrawEnv env{};
    Gpu_SetDefaultDrawEnv(&env, 0, 0, 512, 240);
    Gpu_PutDrawEnv(&env);
    // Twice: the second put of the same buffer makes it the presented one whatever came before.
    DisplayEnv display{};
    Gpu_SetDefaultDisplayEnv(&display, 0, 0, 512, 240);
    Gpu_PutDisplayEnv(&display);
    Gpu_PutDisplayEnv(&display);
    Gpu_SetDisplayMask(1);
}
