#include "tests/support/test_frame.h"

#include <algorithm>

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

// A primitive's vertices lie within this many pixels of its point on each axis: polygons of a
// few dozen display pixels, the whole display drawn about twice over at 3300 primitives.
constexpr int32_t SPREAD = 8;

// Every draw in a statement of its own: C++ leaves the order of a call's arguments open.
struct Point {
    int32_t x, y;
};

Point DrawPoint(Sequence& s)
{
    const auto x = static_cast<int32_t>(s.Next(512));
    const auto y = static_cast<int32_t>(s.Next(240));
    return {x, y};
}

uint32_t Vertex(Sequence& s, std::vector<uint32_t>& cached, const Point& anchor)
{
    const int32_t x = anchor.x + static_cast<int32_t>(s.Next(2 * SPREAD + 1)) - SPREAD;
    const int32_t y = anchor.y + static_cast<int32_t>(s.Next(2 * SPREAD + 1)) - SPREAD;
    const uint32_t xy = PacketXY(x, y);
    cached.push_back(xy);
    return xy;
}

uint32_t Colour(Sequence& s)
{
    const uint32_t r = s.Next(256);
    const uint32_t g = s.Next(256);
    const uint32_t b = s.Next(256);
    return PacketColour(0, r, g, b);
}

} // namespace

TestFrame TestFrame_Build(PacketArena& arena, std::vector<uint32_t>& cached, int32_t primitives)
{
    Sequence s;
    primitives = std::clamp(primitives, 0, TEST_FRAME_MAX_PRIMITIVES);
    PacketTag* table = arena.Table(TEST_FRAME_TABLE_ENTRIES);
    for (int32_t i = 0; i < primitives; i++) {
        // Mostly 8-bit model textures, some 4-bit ones; a few semi-transparent primitives.
        const uint32_t depth = s.Next(20) != 0 ? 1 << 7 : 0;
        const uint32_t pageX = s.Next(16);
        const uint32_t pageY = s.Next(2) << 4;
        const uint32_t page = depth | pageX | pageY;
        const uint32_t semi = s.Next(30) == 0 ? 0x02 : 0;
        const uint32_t clut = s.Next(512);
        const uint32_t colour = Colour(s);
        const uint32_t kind = s.Next(100);
        const Point anchor = DrawPoint(s);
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
    return {table, primitives};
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
