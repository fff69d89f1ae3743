#include "render/fog.h"

#include "engine/level/level.h"

#include <algorithm>

namespace {

constexpr int64_t PLANE_LIMIT = 40958;

FogRecord s_fog = {FOG_NONE, 0};

} // namespace

void Fog_SetFarPlane(Level* level)
{
    // The distances are unsigned 16-bit; products and quotients go in 64 bits.
    const int64_t n = uint16_t(level->fogNear);
    int64_t f = uint16_t(level->fogFar);
    if (n == f)
        return;
    int64_t c = -(n * f / (n - f));
    if (c > PLANE_LIMIT || c < -PLANE_LIMIT) {
        const int64_t limit = c > 0 ? PLANE_LIMIT : -PLANE_LIMIT;
        if (limit == n) // the far distance that gives the limit would be infinite
            return;
        const int64_t held = std::clamp<int64_t>(n * limit / (limit - n), 0, 0xFFFF);
        if (level->materialFogFar == level->fogFar)
            level->materialFogFar = int16_t(held);
        level->fogFar = int16_t(held);
        f = uint16_t(level->fogFar);
        c = limit;
    }
    const int64_t divisor = n == f ? 0 : (n * 4096) / (n - f);
    if (divisor == 0) // a near plane of 0, or planes too far apart for it: the far plane stays
        return;
    const int32_t far = int32_t(c * -4096 / divisor);
    s_fog.farDepth = far;
    level->farPlaneResult = far;
    const int32_t depth = (level->fogFlags[0] || level->fogFlags[1]) ? far : FOG_NONE;
    s_fog.fogDepth = depth;
    level->fogResult = depth;
}

int32_t Fog_GetFarPlane()
{
    return s_fog.farDepth;
}
