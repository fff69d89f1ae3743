/*
 * Turns the water face recorded for an instance into the plane its model is cut at, then marks the
 * spot with effect prims. Fx_WaterContact uses up the crossing in a fixed order: plane, splash,
 * then clearing, because Fx_PlaneSplash still reads the crossing's height. The splash compares the
 * current and previous matrices of segment 1 to choose between a ripple alone and a ripple with
 * droplets. Prims and matrices come from the shared effect tracker, and a piece that gets none is
 * left out.
 */
#include "render/effects/water_contact.h"

#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/render_calls.h"
#include "engine/level/objects.h"
#include "render/effects/fx_tracker.h"
#include "render/effects/particles.h"
#include "world/collision_terrain.h"

#include <cstdlib>

namespace {

constexpr int32_t SPLASH_SEGMENT = 1;
constexpr int32_t DROPLET_MOTION = 20; // z motion of the segment above which droplets fly
constexpr int32_t DROPLETS = 8;
constexpr int32_t RIPPLE_MODEL = 1;
constexpr int32_t QUAD_VERTICES = 4;

// The ripple: a face quad of the water object's model 1, shrinking over 8 steps.
void Ripple(FxTracker* tracker, const MathVector* at)
{
    // The object is looked up by name and may be absent, so everything the quad reads is checked
    // first, down to one face and four vertices.
    Object* waterfx = Fx_FindObject("waterfx_");
    if (!waterfx || waterfx->modelCount <= RIPPLE_MODEL || !waterfx->models)
        return;
    const Model* model = waterfx->models[RIPPLE_MODEL];
    if (!model || model->faceCount < 1 || !model->faces || model->vertexCount < QUAD_VERTICES || !model->vertices)
        return;
    FxMatrix* matrix = Fx_TakeMatrix(tracker);
    if (!matrix)
        return;
    FxPrim* prim = Fx_TakePrim(tracker);
    if (!prim)
        return;
    Fx_InitFaceQuad(prim, Fx_ProcessShrinkingQuad, matrix, 0, model->faces.get(),
                    static_cast<const int16_t*>(model->vertices.get()), at, nullptr, nullptr, tracker, 8);
    Fx_AddPrimToList(&tracker->list3D, prim);
}

void Droplets(FxTracker* tracker, const MathVector* at)
{
    if (!Fx_FindObject("particle"))
        return;
    const MathVector fall = {0, 0, -2};
    for (int32_t i = 0; i < DROPLETS; ++i) {
        // Angles have 4096 to a turn and sines a full scale of 4096, so a droplet starts 32 units
        // out and flies outward at 11 to 14. Angle 0 with speed 11 gives velocity (11, 0, 18) at x
        // + 32.
        const int32_t angle = Random_Next() & 0xFFF;
        const int32_t speed = (Random_Next() & 3) + 11;
        const int32_t cos = Hasm_Cos(angle), sin = Hasm_Sin(angle);
        const MathVector velocity = {int16_t(cos * speed / 4096), int16_t(sin * speed / 4096), 18};
        const MathVector position = {int16_t(at->x + cos / 128), int16_t(at->y + sin / 128), at->z};
        FxPrim* prim = Fx_TakePrim(tracker);
        if (!prim)
            continue;
        Fx_InitParticle(prim, &position, nullptr, 0, 0, &velocity, &fall, 0x404040, 24, 20);
        Fx_AddPrimToList(&tracker->listParticles, prim);
    }
}

} // namespace

void Fx_WaterContact(Instance* instance)
{
    WaterCrossing& water = instance->waterCrossing;
    if (water.face && water.terrain) {
        InstanceCutPlane& plane = instance->cutPlane;
        // A kept plane is left as it is, but the splash below still runs.
        if (!(plane.flags & INSTANCE_CUT_KEEP)) {
            MathVector n;
            Collide_GetFaceNormal(water.face->normal, water.terrain->normals, &n);
            plane.normal = n;
            plane.flags = INSTANCE_CUT_VALID;
            const MathVector& p = water.point;
            // The normal is in 4096ths, and the shift brings the product back to world units. A
            // level face at z 300 with normal (0, 0, 4096) gives -300, so normal times point plus
            // distance is 0 on the plane.
            plane.distance = -((n.x * p.x + n.y * p.y + n.z * p.z) >> 12);
        }
        Fx_PlaneSplash(instance);
    } else {
        instance->cutPlane.flags &= ~INSTANCE_CUT_VALID;
    }
    instance->previousWaterHit = water.face;
    water.terrain = nullptr;
    water.face = nullptr;
}

void Fx_TrackGroundPlane(Instance* instance)
{
    // After a water check only a crossing the probes recorded since the last contact is taken:
    // the player's own contact after its ground check has already set this frame's cut plane,
    // which a second contact with nothing recorded would clear.
    if (instance->waterCrossing.face && instance->waterCrossing.terrain)
        Fx_WaterContact(instance);
}

void Fx_PlaneSplash(Instance* instance)
{
    const GameTracker* game = Game_GetTracker();
    const MathMatrix* now = Fx_SegmentMatrix(instance, SPLASH_SEGMENT);
    const MathMatrix* before = Fx_SegmentMatrix(instance, SPLASH_SEGMENT, true);
    FxTracker* tracker = Fx_GetTracker();
    if (!now || !before || !tracker || game->plane == 1 || game->shiftProgress != SHIFT_PROGRESS_IDLE)
        return;
    const MathVector at = {int16_t(now->t[0]), int16_t(now->t[1]), instance->waterCrossing.point.z};
    Ripple(tracker, &at);
    // The move counts in both directions and must exceed 20: from z 100 to 80 there is only the
    // ripple, to 79 droplets and the message follow.
    if (std::abs(now->t[2] - before->t[2]) > DROPLET_MOTION) {
        Droplets(tracker, &at);
        if (game->player)
            Instance_Post(game->player, MSG_SPLASHED, 0);
    }
}
