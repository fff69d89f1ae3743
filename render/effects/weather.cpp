/*
 * Keeps two kinds of weather going: drifting particles, and streaks that run down to the water
 * height. Both start from a screen point that Fx_ScreenToWorld carries into the world, so they
 * appear where the camera looks. Births draw a random number against g_Fx.weatherRate or the
 * ramped g_Fx.weatherAmount, and the new prim's process function then moves or kills it. Particles
 * read the wind anew at each step, while a streak keeps the wind of its birth.
 */
#include "render/effects/weather.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/random.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera.h"

#include <algorithm>

namespace {

constexpr int16_t PLANE_MATERIAL = 0;
constexpr int16_t PLANE_SPECTRAL = 1;
constexpr int32_t RAMP_FULL = 4096;
constexpr int32_t STREAK_ATTEMPTS = 3;

// The streaks' chance weight: the ramp, faded by a running shift.
int32_t Ramp(const GameTracker* game)
{
    if (game->shiftProgress == SHIFT_PROGRESS_IDLE) {
        // The ramp climbs only on calls outside a shift. A multiplier of 4096 adds 32, which fills
        // it in 128 calls.
        if (g_Fx.weatherTotal < RAMP_FULL)
            g_Fx.weatherTotal = int16_t(std::min(RAMP_FULL, g_Fx.weatherTotal + game->frameTimeMultiplier / 128));
        return g_Fx.weatherTotal;
    }
    // Progress is taken in thousandths and turned into 4096ths. At 250 the material plane keeps
    // three quarters of the ramp and the spectral plane one quarter, so the weight falls with
    // progress in the first and rises in the second.
    int32_t p = game->shiftProgress * 4096 / 1000;
    if (game->plane == PLANE_SPECTRAL)
        p = 4096 - p;
    return (4096 - p) * g_Fx.weatherTotal / 4096;
}

int32_t WaterHeight(const GameTracker* game)
{
    const Level* level = game->player ? Stream_GetLevelOfUnit(game->player->currentUnit) : nullptr;
    return level ? level->waterLevel : WATER_NONE;
}

} // namespace

void Fx_ScreenToWorld(const FxScreenDepth* point, MathVector* out)
{
    const int32_t depth = point->depth;
    // x is measured from the middle of 512 columns and squeezed to 320 units, y from the middle of
    // 240 lines, and both grow with depth over 320. Screen point (384, 60) at depth 640 becomes
    // (160, -120, 640) in view space.
    const int32_t x = depth * ((point->x - 256) * 320 / 512) / 320;
    const int32_t y = depth * (point->y - 120) / 320;
    // The camera-to-world matrix, not the drawing matrix: that one is scaled across the screen
    // and by the row scales, so its transpose is no inverse.
    const MathMatrix* toWorld = Camera_GetState()->drawMatrices[1];
    MathMatrix identity{};
    Math_SetIdentity(&identity);
    Fx_LoadMatrix(toWorld ? toWorld : &identity);
    Gte_WriteData(Fx_XY(x, y), GTE_VXY0);
    Gte_WriteData(uint32_t(depth), GTE_VZ0);
    Gte_Execute(HASM_MVMVA_RT_V0_TR);
    out->x = int16_t(Gte_ReadData(GTE_IR1));
    out->y = int16_t(Gte_ReadData(GTE_IR2));
    out->z = int16_t(Gte_ReadData(GTE_IR3));
}

void Fx_RandomScreenPoint(FxScreenDepth* out)
{
    out->x = int16_t(Random_Next() % 512);
    out->y = int16_t(Random_Next() % 240);
    out->depth = int16_t((Random_Next() & 0xFFF) + 384);
}

void Fx_ProcessWeatherParticle(FxPrim* prim, FxTracker* tracker)
{
    const GameTracker* game = Game_GetTracker();
    // floorZ doubles as the mark of a particle that left the view. It must be cleared on
    // re-seeding, or the particle would jump again at the next step. The life is not renewed.
    if (prim->sprite.floorZ == FX_OFFSCREEN_FLOOR) {
        if (game->plane == PLANE_SPECTRAL || game->shiftProgress != SHIFT_PROGRESS_IDLE || g_Fx.weatherRate == 0) {
            Fx_KillPrim(prim, tracker);
            return;
        }
        prim->sprite.floorZ = 0;
        FxScreenDepth point;
        Fx_RandomScreenPoint(&point);
        MathVector world;
        Fx_ScreenToWorld(&point, &world);
        prim->x = world.x;
        prim->y = world.y;
        prim->z = world.z;
    }
    if (!Fx_AgePrim(prim, tracker))
        return;
    // The factor runs from 2048 to 4095, half to nearly all of the wind: windX 8 moves the
    // particle by 4 to 7.
    prim->x = int16_t(prim->x + g_Fx.windX * ((Random_Next() & 0x7FF) | 0x800) / 4096);
    prim->y = int16_t(prim->y + g_Fx.windY * ((Random_Next() & 0x7FF) | 0x800) / 4096);
    prim->z = int16_t(prim->z + prim->vz);
}

void Fx_UpdateWeather(FxTracker* tracker)
{
    const GameTracker* game = Game_GetTracker();
    if (game->shiftProgress == SHIFT_PROGRESS_IDLE && game->plane == PLANE_SPECTRAL)
        return;
    const int32_t k = Ramp(game);
    // Amount 100 with a full ramp gives 1024, above the largest draw of 1023, so no attempt fails
    // the draw; amount 50 gives 512, about half.
    const int32_t chance = k * g_Fx.weatherAmount / 4096;
    const int32_t floor = WaterHeight(game);
    const int32_t tilt = Camera_GetState()->rotation.x & 0xFFF;
    // Tilts above 3072 widen the span past both screen edges: 3584 gives w 768 and x from -384 to
    // 895.
    const int32_t w = tilt > 3072 ? (4096 - tilt) * 3 / 2 : 0;
    for (int32_t attempt = 0; attempt < STREAK_ATTEMPTS; ++attempt) {
        if ((Random_Next() & 0x3FF) > chance)
            continue;
        FxScreenDepth point = {int16_t(Random_Next() % (w + 512) - w / 2), 5, int16_t(Random_Next() & 0x7FF)};
        MathVector P;
        Fx_ScreenToWorld(&point, &P);
        const int32_t d = (-14 - (Random_Next() & 3)) * 8;
        // If the lower end would already be under the water, the streak gets one more try anywhere
        // on the screen, at a depth shifted by floor - P.z.
        if (P.z + d < floor) {
            const int16_t x = int16_t(Random_Next() % 512);
            const int16_t y = int16_t(Random_Next() % 240);
            point = {x, y, int16_t((Random_Next() & 0xFFF) - P.z + 384 + floor)};
            Fx_ScreenToWorld(&point, &P);
            if (P.z + d < floor)
                continue;
        }
        FxPrim* prim = Fx_TakePrim(tracker);
        if (!prim)
            continue;
        prim->v0 = {P.x, P.y, P.z, int16_t(floor)};
        prim->vx = int16_t(g_Fx.windX * ((Random_Next() & 0x3FF) | 0xC00) / 4096);
        prim->vy = int16_t(g_Fx.windY * ((Random_Next() & 0x3FF) | 0xC00) / 4096);
        prim->vz = int16_t(d);
        prim->v1 = {int16_t(P.x + prim->vx), int16_t(P.y + prim->vy), int16_t(P.z + d), 0};
        prim->flags = FXP_LINE | FXP_GLOW | FXP_WORLD_SPACE;
        prim->colour = 0x52404040;
        prim->endColour = 0;
        prim->life = 20;
        prim->process = Fx_ProcessDrop;
        Fx_AddPrimToList(&tracker->list3D, prim);
    }
}

void Fx_ProcessDrop(FxPrim* prim, FxTracker* tracker)
{
    // Adding the camera's own vertical move makes the streak follow the view up and down.
    const int32_t dz = prim->vz + Camera_GetState()->positionChange.z;
    if (prim->life > 0)
        --prim->life;
    prim->v1.z = int16_t(prim->v1.z + dz);
    // The lower end is tested against the floor stored in v0.w at birth. Life 20 allows at most 19
    // moves, since the twentieth call brings it to 0 and kills the streak.
    if (prim->v1.z > prim->v0.w && prim->life != 0) {
        prim->v0.x = int16_t(prim->v0.x + prim->vx);
        prim->v1.x = int16_t(prim->v1.x + prim->vx);
        prim->v0.y = int16_t(prim->v0.y + prim->vy);
        prim->v1.y = int16_t(prim->v1.y + prim->vy);
        prim->v0.z = int16_t(prim->v0.z + dz);
    } else {
        Fx_KillPrim(prim, tracker);
    }
}

void Fx_BirthWeatherParticle(FxTracker* tracker, const GameTracker* game)
{
    const bool shifting = game->shiftProgress != SHIFT_PROGRESS_IDLE;
    // Outside a shift births need the material plane; during one they stop while the plane is
    // material.
    if ((!shifting && game->plane == PLANE_SPECTRAL) || (shifting && game->plane == PLANE_MATERIAL))
        return;
    if ((Random_Next() & 1023) > g_Fx.weatherRate)
        return;
    FxPrim* prim = Fx_TakePrim(tracker);
    if (!prim)
        return;
    const FxScreenDepth point = {int16_t(Random_Next() % 512), 5, int16_t((Random_Next() & 4095) + 384)};
    MathVector world;
    Fx_ScreenToWorld(&point, &world);
    prim->x = world.x;
    prim->y = world.y;
    prim->z = world.z;
    prim->flags |= FXP_WEATHER | FXP_QUAD;
    prim->sprite = {1, 4096, 1, 0};
    prim->vx = prim->vy = 0;
    prim->vz = int16_t(-13 - (Random_Next() & 3));
    prim->ax = prim->ay = prim->az = 0;
    prim->life = 150;
    prim->colour = 0x20FFFFFF;
    prim->process = Fx_ProcessWeatherParticle;
    Fx_AddPrimToList(&tracker->listParticles, prim);
}

void Fx_SetWeatherRate(int32_t rate)
{
    // A rate of 100 becomes 768, which gives a birth on about three calls in four.
    g_Fx.weatherRate = int16_t((rate & 0xFFFFFF) * 768 / 100);
}

void Fx_SetWeatherAmount(int32_t amount)
{
    g_Fx.weatherAmount = int16_t(amount * 1024 / 100);
    // Without this, rain switched on again would resume at the strength it had reached instead of
    // building up from nothing.
    if (g_Fx.weatherAmount == 0)
        g_Fx.weatherTotal = 0;
}
