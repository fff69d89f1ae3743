// PENDING until the terrain probes are built (Collide_SegmentTerrain): not in the build.
// After merging: move the ray test below to world/camera_terrain_ray.cpp (it is the camera's
// real ray test), call Camera_SetRayTest(&Camera_TerrainRay) from Camera_Init, adjust the call
// to the probe record's final names, and move this test to tests/world/ with a level whose
// terrain holds a wall face across the view (the collision writer's BSP tree).
#include "world/camera.h"
#include "world/camera_local.h"
#include "world/collision.h"

#include <gtest/gtest.h>

// The camera's ray against one terrain: faces whose flags have any of 0xD0 are ignored unless
// they have 0x20; side rays also take faces crossed from behind.
int32_t Camera_TerrainRay(void* terrain, const MathVector* start, MathVector* end, int32_t sides, CameraRayHit* out)
{
    CollideProbe probe{};
    MathVector from = *start;
    probe.start = &from;
    probe.end = end;
    int16_t backHit = 0;
    void* face = Collide_SegmentTerrain(static_cast<Terrain*>(terrain), &probe, sides, &backHit, 0xD0, 0x20, nullptr);
    if (!face)
        return 0;
    out->face = face;
    out->fromBehind = backHit;
    return 1;
}

TEST(CameraTerrain, AWallFaceAcrossTheViewPullsTheCameraIn)
{
    // Level: one unit (id 1) with a vertical wall face at y = -1000 spanning x -2000..2000,
    // z -1000..3000; the target at the origin, the camera's target distance 2250, mode 2.
    // Expect Camera_CollideWorld(camera, {0, -2250, 352}, 1) == 1 and the goal distance 900.
    GTEST_SKIP() << "needs the terrain probes and a terrain writer";
}
