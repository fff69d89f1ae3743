// Kinds 0x802 and 0x1002, the glowing creatures: a glow whose colour follows their health, a pull
// that draws souls (and other prey) in, a fade to half when beaten that lasts until regeneration
// brings them back; the flyer also dives at its target from above and keeps to its height.
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/kinds/kinds_local.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/game_sound.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "render/effects/effect_commands.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"

#include <cstring>

namespace kinds {
namespace {

constexpr int32_t GLOW_PERIOD = 1200, GLOW_SIZE = 104, GLOW_SIZE2 = 112;
constexpr int32_t FLYER_GLOW_FROM = 21, FLYER_GLOW_TO = 23, FLYER_GLOW_SIZE = 156;
// The two spawn values are two and three whole units of 4096, the unit by which feeding in
// kind_people.cpp counts blood.
constexpr int16_t GLOW_SPAWN_VALUE = 8192, FLYER_SPAWN_VALUE = 0x3000;
constexpr uint32_t HIT_BURST_COLOUR = 0x308000;
constexpr int32_t GLOW_COLOUR_STEP = 4;
constexpr int32_t SLOT_PULL = 30, SLOT_KNOCKED = SLOT_KNOCKED_FRONT, SLOT_FADED = 24;
// A fade of 4096 is where a dead body is finished in kind_people.cpp, so 2048 leaves a beaten
// creature half visible.
constexpr int32_t FADE_HALF = 2048, FADE_STEPS = 20;
constexpr int32_t DIVE_API_MODE = 4;

uint32_t HealthColour(const MonsterData& data)
{
    // The whole part of health in units of 4096 is the table index: a health of 10000 picks entry
    // 2, and anything from 0 to 4095 picks entry 0.
    return Fx_ColourFromTable(data.health / 4096);
}

FxColourCycle* Glow(const MonsterData& data)
{
    // The effect field holds an address word rather than a pointer, with 0 for no glow, so callers
    // must test the result for null before they touch the cycle.
    return data.effect ? HostPointerOf<FxColourCycle>(data.effect) : nullptr;
}

void AddGlow(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const uint32_t colour = HealthColour(data);
    FxColourCycle* cycle = Fx_AddColourCycle(instance, Monster_Attributes(instance)->headSegment, &colour, 1,
                                             GLOW_PERIOD, GLOW_SIZE, GLOW_SIZE2);
    // When no cycle could be made the field becomes 0. Glow then answers null and the colour
    // upkeep in MonKind_Key802Effect is skipped.
    data.effect = cycle ? ConsoleAddressOf(cycle) : 0;
}

bool FadedDown(const MonsterData& data)
{
    // The same bit means kneeling for the people kinds, so this test is meaningful for the glow
    // and the flyer alone.
    return data.flags2 & KIND2_FADED_DOWN;
}

// The flyer's tuning, or zeros when the object has none (or too little of it).
FlyerTuning Tuning(const Instance* instance)
{
    // Starting from zeros gives a flyer without tuning height steps of 0, and MonKind_FlyerHeight
    // then leaves it at the height it has.
    FlyerTuning tuning = {};
    const MonsterAttributes* a = Monster_Attributes(instance);
    // The whole record must lie inside the object before it is read. The length is the stored 17
    // bytes and not sizeof, which alignment rounds up to 18.
    if (a && a->kindTuning && Object_Contains(instance->object, a->kindTuning.get(), FLYER_TUNING_SIZE))
        std::memcpy(&tuning, a->kindTuning.get(), FLYER_TUNING_SIZE);
    return tuning;
}

int32_t TargetHeight(const Instance* target)
{
    return target->position.z;
}

// Attack, the pull: prey is drawn in while the pull plays.
void PullEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Prey gets the pull and other targets the generic attack. KIND2_PULLING records which of the
    // two entries ran, and PullProcess goes by it.
    if (data.target && (data.target->flags & SENSE_PREY)) {
        Monster_PlaySlot(instance, SLOT_PULL, MONSTER_PLAY_ONCE);
        data.flags2 |= KIND2_PULLING;
    } else {
        MonState_AttackEntry(instance);
    }
}

void PullProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Without the flag the generic entry ran, so the generic process has to follow it.
    if (!(data.flags2 & KIND2_PULLING)) {
        MonState_AttackProcess(instance);
        return;
    }
    // The switch changes the state at once but its entry waits until this process is over. The
    // messages below are still handled, and the test of data.state near the end already sees the
    // change.
    if (Monster_TakeAnimEnded(instance))
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    EachMessage(instance, [&](const Message& message) {
        // Only a feed message that carries a record gives a sender here. A feed message without
        // data and every other message leave this null and go to the default handler.
        const auto* from = message.id == MSG_FEED ? HostPointerOf<const InstancePointRecord>(message.data) : nullptr;
        if (from && from->instance.get() != Game_GetTracker()->player) {
            // Another creature took the prey.
            if (!data.effect)
                AddGlow(instance);
            // This comes after the switch for the ended animation, so when both happen in one
            // frame the watch state is the one that stands.
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        } else {
            // The player's pull goes on to the default handler, which draws the creature in.
            Monster_DefaultMessage(instance, &message);
        }
    });
    Instance* target = Module_TargetOf(data);
    // While the attack goes on, the target is told every frame where the puller stands. Once the
    // state has changed or the target is gone the flag is dropped, so a later attack does not
    // inherit the pull.
    if (data.state == MONSTER_STATE_ATTACK && target)
        Instance_Post(
            target, MSG_FEED,
            State_MakeInstancePoint(instance, instance->position.x, instance->position.y, instance->position.z));
    else
        data.flags2 &= ~KIND2_PULLING;
}

// Fatal hit, the fade-down: beaten, it fades to half and keeps away until its health returns.
void FadeDownEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (FxColourCycle* glow = Glow(data))
        Fx_EndColourCycle(&glow->header, 0);
    // The ended cycle must not be reached again through this field. A zero also tells PullProcess
    // that a new glow is to be added when another creature takes the prey.
    data.effect = 0;
    if (data.target)
        Monster_PlaySlot(instance, SLOT_KNOCKED, MONSTER_PLAY_ONCE);
    data.behaviourType = TYPE_KEEPS_AWAY;
    // The flag limits the blood chance to one per fade-down: a second fatal hit while still faded
    // skips it. Recovery in MonKind_Key802Effect clears the flag and makes it possible again.
    if (!FadedDown(data)) {
        BloodChance(instance);
        data.flags2 |= KIND2_FADED_DOWN;
    }
    // The mark is not final for these kinds. MonKind_Key802Effect takes it away, together with the
    // fade, once health is above 0.
    data.flags |= MON_DYING;
    Monster_StartFade(instance, FADE_HALF, FADE_STEPS);
}

void FadeDownProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The end of the animation is tested first, so if the end and the event are reported in one
    // frame the faded loop starts and the event is passed over. The event is what leaves this
    // state: to keep away with a target, to watch without one.
    if (instance->flags2 & INSTANCE2_ANIM_ENDED)
        Monster_PlaySlot(instance, SLOT_FADED, MONSTER_PLAY_LOOP);
    else if (instance->flags2 & INSTANCE2_ANIM_EVENT)
        Monster_SwitchState(instance, data.target ? MONSTER_STATE_KEEP_AWAY : MONSTER_STATE_WATCH);
    Monster_DrainQueue(instance);
}

// Pursue, the flyer's: from above and far enough it dives at the target.
bool MayDive(Instance* instance, const MonsterData& data, const FlyerTuning& tuning)
{
    Instance* target = Module_TargetOf(data);
    // The target test must stay ahead of the height and distance tests, which read through it.
    // Level with the target counts as above, but a distance equal to diveDistance is not yet far
    // enough.
    return !(data.flags & MON_SCRIPTED) && target && instance->position.z >= TargetHeight(target) &&
           data.target->distance > tuning.diveDistance && Monster_CanAttack(instance, target);
}

void FlyerPursueEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const FlyerTuning tuning = Tuning(instance);
    if (MayDive(instance, data, tuning)) {
        data.flags2 |= KIND2_DIVING;
        Module_PlaySlot(instance, tuning.diveStartSlot, MONSTER_PLAY_ONCE);
        data.apiMode = DIVE_API_MODE;
        // The flyer hangs in place during the start animation. FlyerPursueProcess gives it its
        // speed when that animation ends.
        data.speed = 0;
    } else {
        MonState_PursueEntry(instance);
    }
}

void EndDive(MonsterData& data)
{
    data.flags2 &= ~KIND2_DIVING;
}

void FlyerPursueProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The tuning is read afresh in each process and nothing of it is kept in the monster, so entry
    // and process work from the same record.
    const FlyerTuning tuning = Tuning(instance);
    Instance* target = Module_TargetOf(data);
    if (data.flags2 & KIND2_DIVING) {
        // With the target lost only the flag is cleared. The state stays pursue, and the next
        // process takes the ordinary branch below.
        if (!target) {
            EndDive(data);
            Monster_DrainQueue(instance);
            return;
        }
        // A dive turns as a run does.
        Monster_TurnToward(instance, &target->position, Monster_TurnRate(data, MONSTER_TURN_RUN));
        // Near enough, the dive becomes an attack. The flyer's attack row is PullEntry, so against
        // prey the switch starts the pull and the attack chosen here serves other targets.
        if (data.target->distance < tuning.attackRange) {
            EndDive(data);
            const MonsterAttributes* a = Monster_Attributes(instance);
            // An index outside the attack table leaves the previously chosen attack in place
            // instead of pointing beyond the table.
            if (a->attacks && tuning.diveAttack >= 0 && tuning.diveAttack < a->attackCount)
                data.attack = a->attacks.get() + tuning.diveAttack;
            data.attackStep = 0;
            data.speed = 0;
            Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
            return;
        }
        // The start animation is over: the loop begins and brings the forward speed from its own
        // table entry. A slot without a valid entry gives speed 0, and the move below is then
        // skipped.
        if (Monster_TakeAnimEnded(instance)) {
            const MonsterAttributes* a = Monster_Attributes(instance);
            const int32_t entry = Module_SlotEntry(instance, tuning.diveLoopSlot);
            const MonsterAnimEntry* loop =
                entry >= 0 && entry < a->animEntryCount ? a->animEntries.get() + entry : nullptr;
            data.speed = loop ? loop->framesDistance : 0;
            Module_PlaySlot(instance, tuning.diveLoopSlot, MONSTER_PLAY_LOOP);
        }
        // The dive heads for a point diveHeight over the target. With the target at 1000, a
        // diveHeight of 200 and a step of 50, a flyer at 1500 comes to 1450 this time and settles
        // at 1200.
        MonKind_FlyerHeight(instance, TargetHeight(target) + tuning.diveHeight, tuning.diveStep);
        if (data.speed)
            Monster_MoveForward(instance);
        Monster_DrainQueue(instance);
        return;
    }
    // Switching to the state it is already in makes FlyerPursueEntry run again. That entry repeats
    // the test and starts the dive, so the start of a dive is written in one place.
    if (MayDive(instance, data, tuning)) {
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        return;
    }
    // Out of a dive the flyer closes in on the target's own height, without diveHeight, before the
    // generic pursuit moves it.
    if (target)
        MonKind_FlyerHeight(instance, TargetHeight(target), tuning.pursueStep);
    MonState_PursueProcess(instance);
}

// Choose attack: the generic choice, at the target's height; an attack only once level with it.
void FlyerChooseProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // The generic choice runs first because its result is read back from data.state below.
    MonState_ChooseAttackProcess(instance);
    if (Instance* target = Module_TargetOf(data)) {
        MonKind_FlyerHeight(instance, TargetHeight(target), Tuning(instance).attackStep);
        // An attack chosen while not yet level is replaced by another round of choosing. The
        // attack's entry has not run at this point, so nothing has to be undone. The exact
        // comparison can succeed because MonKind_FlyerHeight lands on the height itself and does
        // not step over it.
        if (data.state == MONSTER_STATE_ATTACK && instance->position.z != TargetHeight(target))
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
}

void FlyerFeedProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    // Height is corrected after the generic feeding, at the same step as for attacks, so the flyer
    // follows a target that rises or sinks while it feeds.
    MonState_FeedProcess(instance);
    if (Instance* target = Module_TargetOf(data))
        MonKind_FlyerHeight(instance, TargetHeight(target), Tuning(instance).attackStep);
}

} // namespace
} // namespace kinds

using namespace kinds;

void MonKind_Key802Init(Instance* instance)
{
    if (!Monster_Data(instance))
        return;
    AddGlow(instance);
    // The flags and the spawn value are written after the default init, so the values of this kind
    // are the ones that stand.
    MonKind_DefaultInit(instance);
    MonsterData& data = Monster_BornData(instance);
    data.flags2 &= ~KIND2_FADED_DOWN;
    data.flags |= MON_FOLLOWER | MON_FRAGILE;
    data.spawnValue = GLOW_SPAWN_VALUE;
}

void MonKind_FlyerInit(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    const uint32_t colour = HealthColour(*data);
    // The flyer's glow spans segments 21 to 23 and has one size, where AddGlow uses the head
    // segment alone.
    FxColourCycle* cycle =
        Fx_AddColourCycleRange(instance, FLYER_GLOW_FROM, FLYER_GLOW_TO, &colour, 1, GLOW_PERIOD, FLYER_GLOW_SIZE);
    data->effect = cycle ? ConsoleAddressOf(cycle) : 0;
    MonKind_DefaultInit(instance);
    data->flags2 &= ~KIND2_FADED_DOWN;
    data->flags |= MON_FEEDS | MON_FRAGILE | MON_OFF_GROUND_OK;
    data->spawnValue = FLYER_SPAWN_VALUE;
}

void MonKind_Key802Effect(Instance* instance, const void* raw)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // A record means a hit to show; null means upkeep, which moves the glow's colour and looks for
    // recovery. A faded creature shows no burst or flash.
    if (raw) {
        if (FadedDown(*data))
            return;
        const auto* record = static_cast<const MonsterHitRecord*>(raw);
        const MathVector none = {};
        Fx_EmitBurst(&record->point, &none, &none, record->count, HIT_BURST_COLOUR, 24);
        Fx_EmitFlash(&record->point);
        return;
    }
    if (FxColourCycle* glow = Glow(*data)) {
        const uint32_t wanted = HealthColour(*data);
        uint32_t colour = 0;
        // Each of the three low bytes moves by at most 4 per call toward the wanted colour. From
        // 0x80 toward 0x90 gives 0x84, while from 0x80 toward 0x7E lands on 0x7E. Working byte by
        // byte keeps one channel from carrying into the next.
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const int32_t have = int32_t(glow->colour >> shift & 0xFF), want = int32_t(wanted >> shift & 0xFF);
            colour |= uint32_t(have + Clamp(want - have, -GLOW_COLOUR_STEP, GLOW_COLOUR_STEP)) << shift;
        }
        // The top byte is not part of the colour mix and is kept as the cycle has it.
        glow->colour = (glow->colour & 0xFF000000) | colour;
    }
    // Recovery stands outside the glow test because the fade-down ended the glow. Any health above
    // 0 is enough: the dying mark goes, the behaviour returns to the one for noticing, and the
    // fade runs back to 0.
    if (FadedDown(*data) && data->health > 0) {
        data->flags &= ~MON_DYING;
        data->flags2 &= ~KIND2_FADED_DOWN;
        data->behaviourType = data->noticeBehaviour;
        Monster_StartFade(instance, 0, FADE_STEPS);
    }
}

uint32_t MonKind_Key802Query(Instance* instance, uint32_t code)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data)
        return Monster_Query(instance, code);
    // Faded down outranks stunned, so a creature that is both answers as dying.
    if (code == QUERY_STATUS)
        return FadedDown(*data) ? STATUS_DYING : (data->flags & MON_STUNNED) ? STATUS_STUNNED : 0;
    // While faded the type answer is raised by TYPE_CLINGS, so askers get a different type until
    // the creature recovers.
    if (code == QUERY_TYPE)
        return Monster_Query(instance, code) + (FadedDown(*data) ? TYPE_CLINGS : 0);
    return Monster_Query(instance, code);
}

void MonKind_FlyerHeight(Instance* instance, int32_t height, int32_t step)
{
    const int32_t z = instance->position.z;
    // The step must not be negative, as it serves as both bounds of the clamp. From 1000 toward
    // 1500 with step 64 gives 1064; toward 1030 it gives 1030 exactly.
    instance->position.z = int16_t(z + Clamp(height - z, -step, step));
}

// States without a row here use the generic pair. The row with -1 ends the list and must stay
// last.
const MonsterStateOverride MONKIND_GLOW_STATES[] = {
    Row<PullEntry, PullProcess>(MONSTER_STATE_ATTACK),
    Row<DrawnInEntry, DrawnInProcess>(MONSTER_STATE_GRABBED),
    Row<FadeDownEntry, FadeDownProcess>(MONSTER_STATE_FATAL_HIT),
    {-1, 0, 0},
};

// The pull, drawn-in and fade-down rows are the same functions as the glow's, so a change to them
// affects both kinds. The choose and feed rows keep the generic entry and replace only the
// process.
const MonsterStateOverride MONKIND_FLYER_STATES[] = {
    Row<FlyerPursueEntry, FlyerPursueProcess>(MONSTER_STATE_PURSUE),
    Row<PullEntry, PullProcess>(MONSTER_STATE_ATTACK),
    Row<DrawnInEntry, DrawnInProcess>(MONSTER_STATE_GRABBED),
    Row<MonState_ChooseAttackEntry, FlyerChooseProcess>(MONSTER_STATE_CHOOSE_ATTACK),
    Row<FadeDownEntry, FadeDownProcess>(MONSTER_STATE_FATAL_HIT),
    Row<MonState_FeedEntry, FlyerFeedProcess>(MONSTER_STATE_FEED),
    {-1, 0, 0},
};
