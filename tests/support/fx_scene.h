// The effects' world for tests: the instance world with a frame's primitive pool and a cleared
// 3072-entry ordering table (cleared in reverse, so it can be drawn as it stands), the GTE with
// the screen centre (256, 120) and projection 320, a camera at the origin looking down +z
// (identity drawing, view and camera-to-world matrices), the FX tracker started, and the objects and instances effects
// read: the "particle" and "waterfx_" objects with texture records, and an instance of a model of n segments with an FX
// record of a given type.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/core/math_types.h"
#include "render/effects/fx_records.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/object_writer.h"
#include "tests/support/particle_tables.h"

#include <cstdint>
#include <vector>

struct FxTracker;
struct Instance;
struct Object;

constexpr int32_t FX_SCENE_ENTRIES = 3072;
constexpr uint32_t FX_SCENE_POOL_BYTES = 0x20000;

struct FxScene {
    GameTracker* tracker = nullptr;
    FxTracker* fx = nullptr;
    PrimPool* pool = nullptr;
    PacketTag* table = nullptr;
    MathMatrix* view = nullptr; // the camera's world-to-view matrix
};

// Texture record n of the FX objects: u n..n+15 by v 0..15 at u/v offsets of 16 n, palette
// 0x7700 + n, page 0x0108, colour word 0x00808080 (code byte 0).
std::array<uint8_t, 16> FxScene_TextureRecord(int32_t n);
// The world started; the tracker's pool, table, work area and camera replaced (restored at the end).
FxScene FxScene_Start();
void FxScene_End(FxScene& scene);
// A fresh pool and table for the next frame's packets.
void FxScene_ClearFrame(FxScene& scene);
// The "particle" object (model 0 with count texture records, the effect tables as its data)
// placed and registered.
Object* FxScene_PlaceParticleObject(int32_t count = 4, const ParticleTablesDescription& tables = {});
// The "waterfx_" object: models 0, 1 and 2, each with count records; model 0's and model 1's
// first faces textured with record 0.
Object* FxScene_PlaceWaterObject(int32_t count = 4);
// An object "fxthing_" of one model: its segments each owning the vertices given for it (x, y, z,
// normal), faces over them, segment i resting at rest[i] from segment 0.
struct FxModelSegment {
    std::vector<std::array<int16_t, 4>> vertices;
    std::array<int16_t, 3> rest = {0, 0, 0};
};
Object* FxScene_PlaceModelObject(const std::vector<FxModelSegment>& segments, const std::vector<ObjectFace>& faces,
                                 uint32_t flags = 0, const std::vector<uint32_t>& data = {},
                                 int16_t boundingRadius = 0);
// An instance of the object at the position, drawn this frame (first flag word 0x200), its
// segment matrices (current and previous) identity at position + the segment's rest offset.
Instance* FxScene_Place(Object* object, int16_t x, int16_t y, int16_t z);
// The instance with a record of the type: an emitter (rate 1, life 8, size 16), a plane fade, a
// colour cycle, a ribbon over segments 0-1, a flash ring, a beam between segments 0 and 1, a halo,
// an arc, a screen tint.
FxRecord* FxScene_AddRecord(Instance* instance, uint8_t type);
// n frames of the FX step at the time factor.
void FxScene_Steps(FxScene& scene, int32_t frames, int32_t timeFactor = 4096);
// The FX drawing of one frame into the scene's table.
void FxScene_Draw(FxScene& scene);
std::vector<DrawnPacket> FxScene_Packets(const FxScene& scene);
// Prims on each list, and the records on the list.
int32_t FxScene_Count3D(const FxScene& scene);
int32_t FxScene_CountParticles(const FxScene& scene);
int32_t FxScene_CountFree(const FxScene& scene);
int32_t FxScene_CountRecords();
