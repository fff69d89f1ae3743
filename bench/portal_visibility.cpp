// Portal clipping and projection per portal: one in full view, one cut by a view plane.
#include "engine/level/portal_visibility.h"

#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "platform/api/gte.h"
#include "tests/support/instance_world.h"
#include "world/camera.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Puts the camera at the origin with an identity matrix, so portal coordinates can be read
// directly as view coordinates, with z as depth.
void SetUpCamera()
{
    InstanceWorld_Start();
    Gte_InitGeometry();
    // The camera keeps only this pointer, so the matrix has to outlive the function and cannot be
    // a local.
    auto* matrix = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
    Math_SetIdentity(matrix);
    matrix->t = {0, 0, 0};
    CameraState* camera = Camera_GetState();
    *camera = {};
    camera->matrix = matrix;
    // Normals are in 4096 = 1.0 fixed point: 2896 is about 4096 / √2, so the four side planes
    // stand at 45 degrees and meet the view where |x| or |y| equals z.
    camera->viewNormals[0] = {2896, 0, 2896};
    camera->viewNormals[1] = {-2896, 0, 2896};
    camera->viewNormals[2] = {0, 2896, 2896};
    camera->moreViewNormals[0] = {0, -2896, 2896};
    camera->moreViewNormals[1] = {0, 0, 4096};
}

Portal SquarePortal(int16_t x, int16_t z, int16_t h)
{
    Portal portal{};
    std::strcpy(portal.farSide, "under2,1");
    const LevelPoint a{int16_t(x - h), int16_t(-h), z, 0}, b{int16_t(x + h), int16_t(-h), z, 0},
        c{int16_t(x + h), h, z, 0}, d{int16_t(x - h), h, z, 0};
    // Both triangles share the diagonal a-c and wind the same way, so they face the same side.
    portal.triangles[0][0] = a, portal.triangles[0][1] = c, portal.triangles[0][2] = b;
    portal.triangles[1][0] = a, portal.triangles[1][1] = d, portal.triangles[1][2] = c;
    return portal;
}

void BM_PortalClipRect(benchmark::State& state)
{
    SetUpCamera();
    const Portal portal = SquarePortal(int16_t(state.range(0)), 1000, 300);
    for (auto _ : state) {
        // Built anew in each pass because the call gets it by non-const pointer.
        PortalRect rect{512, 240, -512, -240};
        benchmark::DoNotOptimize(Portal_ClipRect(&portal, &rect));
        benchmark::DoNotOptimize(rect);
    }
    state.SetItemsProcessed(state.iterations());
}
// At z = 1000 the side planes lie at x = ±1000: Arg 0 spans -300 to 300, Arg 900 spans 600 to 1200
// and crosses one.
BENCHMARK(BM_PortalClipRect)->Arg(0)->Arg(900); // in view; cut by the right-hand plane

} // namespace
