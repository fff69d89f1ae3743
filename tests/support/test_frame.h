// One frame of GPU packets, as the benchmarks draw it: about 3000 textured and gouraud polygons
// with some lines and sprites over a 512 x 240 display, sorted into a 3072-entry ordering table
// in console main RAM. The same frame every time.
#pragma once

#include "tests/support/gpu_packets.h"

#include <cstdint>
#include <vector>

constexpr int32_t TEST_FRAME_TABLE_ENTRIES = 3072;
constexpr int32_t TEST_FRAME_PRIMITIVES = 3300;

struct TestFrame {
    PacketTag* table; // TEST_FRAME_TABLE_ENTRIES entries; drawn from the last
    int32_t primitives;
};

// Builds the frame in the arena; every vertex word written goes into cached as well. With spread 0
// each vertex lies anywhere on the display; otherwise a primitive's vertices lie within spread
// pixels of a point of its own, so that polygons are as small as a game's.
TestFrame TestFrame_Build(PacketArena& arena, std::vector<uint32_t>& cached, int32_t spread = 0);
// Draw and display environments over the frame's 512 x 240 display at the origin, the display
// presented and unmasked.
void TestFrame_PutEnvironments();
