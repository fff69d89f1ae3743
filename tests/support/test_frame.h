// One frame of GPU packets, as the benchmarks draw it: textured and gouraud polygons (3300
// primitives by default) with some lines and sprites over a 512 x 240 display, each within 8
// pixels of a point of its own as a game's are, sorted into a 3072-entry ordering table in
// console main RAM. The same frame every time, whatever the compiler.
#pragma once

#include "tests/support/gpu_packets.h"

#include <cstdint>
#include <vector>

constexpr int32_t TEST_FRAME_TABLE_ENTRIES = 3072;
constexpr int32_t TEST_FRAME_PRIMITIVES = 3300;
constexpr int32_t TEST_FRAME_MAX_PRIMITIVES = 30000; // what the arena holds

struct TestFrame {
    PacketTag* table; // TEST_FRAME_TABLE_ENTRIES entries; drawn from the last
    int32_t primitives;
};

// Builds the frame of primitives primitives (at most TEST_FRAME_MAX_PRIMITIVES) in the arena;
// every vertex word written goes into cached as well.
TestFrame TestFrame_Build(PacketArena& arena, std::vector<uint32_t>& cached,
                          int32_t primitives = TEST_FRAME_PRIMITIVES);
// Draw and display environments over the frame's 512 x 240 display at the origin, the display
// presented and unmasked.
void TestFrame_PutEnvironments();
