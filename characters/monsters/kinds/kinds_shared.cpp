/*
 * Carries out small effects of a monster's death that several kinds call: eggs left at the body on
 * a chance, the sound of a draining, and the fresh fade-out of a body whose soul was taken.
 */
#include "characters/monsters/kinds/kinds_local.h"

#include "characters/monsters/body/monster_animation.h"
#include "engine/core/random.h"
#include "engine/level/game_sound.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"

namespace kinds {
namespace {

constexpr int32_t EGG_LIFE_S = 10;
constexpr uint8_t BLOOD_CHANCE_BELOW = 25;
constexpr int32_t DRAINED_SOUND = 8, DRAINED_PITCH = -450, DRAINED_VOLUME = 80, DRAINED_DISTANCE = 3500;

} // namespace

void BloodChance(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const MathMatrix* at = Collide_SegmentMatrix(instance, MONSTER_BODY_SEGMENT);
    // chance is a stored number, not a new roll, so a monster passes or fails alike on each call
    // until it changes; 24 passes, 25 does not.
    if (!at || data.chance >= BLOOD_CHANCE_BELOW)
        return;
    const int32_t second = Random_Next() % 100 >= 80;
    PhysObj_SpawnEggs(instance, at->t[0], at->t[1], at->t[2], second, EGG_LIFE_S);
}

void PlayDrainedSound(Instance* instance)
{
    Sound_PlayAt(instance, DRAINED_SOUND, DRAINED_VOLUME, DRAINED_PITCH, DRAINED_DISTANCE);
}

void RestartDeathTime(Instance* body)
{
    MonsterData* data = Monster_Data(body);
    const MonsterAttributes* a = Monster_Attributes(body);
    if (!data || !(data->flags & MON_DEAD))
        return;
    if (!(a->type & TYPE_HEAVY))
        data->timerA = Monster_Clock(body);
    // A heavy body keeps its old timer but still loses its soul.
    data->linkedId = 0;
    BloodChance(body);
}

} // namespace kinds
