// A unit file's collision terrain from outside: the input relocated as the load queue relocates a
// .drm and placed to end at a page that may not be read, checked as a level; when it is accepted,
// segments from the input's last bytes are walked through its trees in every plane mode, as the
// probes, the sphere tests and the signal faces walk them. A walk that reads outside the block
// faults on the guard pages.
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/fuzz/fuzz_support.h"
#include "world/collision_terrain.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t LARGEST_INPUT = 1 << 20;
constexpr size_t SEGMENT_BYTES = 12;
constexpr int32_t SIGNAL_FACES = 8;

void Walk(const Terrain* terrain, MathVector start, MathVector end)
{
    for (const PlaneMode mode : {PLANE_MODE_MATERIAL, PLANE_MODE_SPECTRAL, PLANE_MODE_SHIFTING}) {
        MathVector from = start, to = end;
        int16_t backHit = 0;
        TerrainHit hit;
        WaterCrossing water{};
        TerrainSegment segment{&from, &to, 1, &backHit, 0, 0, mode, {0x180, 1, 1, 1, 1}, &water, &hit};
        Collide_TerrainSegment(terrain, &segment);
        std::array<uint8_t*, SIGNAL_FACES> records;
        Collide_TerrainSignalFaces(terrain, &start, &end, records.data(), SIGNAL_FACES, mode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 + SEGMENT_BYTES || size > LARGEST_INPUT)
        return 0;
    MathVector points[2];
    std::memcpy(points, data + size - SEGMENT_BYTES, SEGMENT_BYTES);
    size -= SEGMENT_BYTES;
    const PlacedDrm placed = Fuzz_PlaceDrm(data, size);
    const auto* level = reinterpret_cast<const Level*>(placed.payload);
    if (!level)
        return 0;
    if (!Stream_CheckLevel(level, placed.size) || !level->terrain)
        return 0;
    Walk(level->terrain, points[0], points[1]);
    Walk(level->terrain, points[1], points[0]);
    return 0;
}
