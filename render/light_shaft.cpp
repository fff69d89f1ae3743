/*
 * Sets an instance's fade once from the day phase when its init hook runs; nothing here follows
 * the phase afterwards.
 */
#include "render/light_shaft.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"

namespace {

constexpr int32_t PHASE_DAWN = 600;
constexpr int32_t PHASE_NIGHT = 1900;
constexpr int16_t INVISIBLE = 4096;

} // namespace

void LightShaft_Init(Instance* instance, GameTracker*)
{
    // Without data the fade stays as it was.
    if (!instance->objectData)
        return;
    const int32_t phase = Game_GetDayPhase();
    instance->fade = (phase == PHASE_DAWN || phase == PHASE_NIGHT)
                         ? INVISIBLE
                         : *reinterpret_cast<const int16_t*>(instance->objectData.get());
}
