#include "characters/monsters/modules/hunter.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/player/character_anim.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "render/effects/fx_tracker.h"
#include "world/character_calls.h"
#include "world/collision_probe.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int16_t SPAWN_FLAME = 0x6000, SPAWN_CROSSBOW = 0x5000;
constexpr int32_t TICK = 4096;
// The flame time is kept where the signed difference of its end and the clock still tells.
constexpr int32_t FLAME_FRAMES_MAX = INT32_MAX / GAME_FRAME_MS / 2;
constexpr int32_t PUFF_SIZE_MIN = 37, PUFF_LIFE = 2, PUFF_STEP_MIN = 18, PUFF_SCATTER = 15;

FlameRing* RingOf(Instance* instance)
{
    return static_cast<FlameRing*>(Monster_BornData(instance).kindData.get());
}

// The flame time in frames, when the tuning record holds it inside the object.
bool FlameFrames(Instance* instance, int32_t* frames)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const uint8_t* tuning = attributes ? attributes->kindTuning.get() : nullptr;
    if (!tuning || !Object_Contains(instance->object.get(), tuning, sizeof(int32_t)))
        return false;
    int32_t value;
    std::memcpy(&value, tuning, sizeof(value));
    *frames = std::clamp(value, 0, FLAME_FRAMES_MAX);
    return true;
}

// Ticks the ring by the frame's multiplier; false once the stream has died out.
bool Tick(FlameRing* ring, int32_t emitting, int16_t heading)
{
    // A stream that has died out stays out until the next flame: ticking it on would put a tick
    // without flame in the empty ring and report it burning for another ring's worth of ticks.
    if (!emitting && ring->head == ring->tail)
        return false;
    int32_t accumulator = ring->accumulator + Game_GetTracker()->frameTimeMultiplier;
    while (accumulator >= TICK) {
        ring->puffs[ring->head] = emitting ? heading : FLAME_NO_PUFF;
        ring->head = int16_t((ring->head + 1) & (FLAME_RING_SIZE - 1));
        if (ring->head == ring->tail) {
            if (ring->puffs[ring->tail] == FLAME_NO_PUFF)
                return false;
            ring->tail = int16_t((ring->tail + 1) & (FLAME_RING_SIZE - 1));
        }
        accumulator -= TICK;
    }
    ring->accumulator = accumulator;
    return ring->tail != ring->head;
}

// The puff that has travelled `age` ticks, or FLAME_NO_PUFF when the ring holds none that old: an
// entry outside the live range is left from an earlier flame.
int16_t PuffAged(const FlameRing* ring, int32_t age)
{
    const int32_t live = (ring->head - ring->tail) & (FLAME_RING_SIZE - 1);
    if (age < 1 || age > live)
        return FLAME_NO_PUFF;
    return ring->puffs[(ring->head - age) & (FLAME_RING_SIZE - 1)];
}

void Burn(Instance* instance, const FlameRing* ring, const MathVector& nozzle, int32_t strength)
{
    Instance* target = Module_TargetOf(Monster_BornData(instance));
    const MathMatrix* body = target ? Collide_SegmentMatrix(target, MONSTER_BODY_SEGMENT) : nullptr;
    if (!body || std::abs(nozzle.z - body->t[2]) >= FLAME_HEIGHT_BAND)
        return;
    const int32_t o = Math_ApproxDistance2D(target->position.x - nozzle.x, target->position.y - nozzle.y);
    if (o >= FLAME_REACH)
        return;
    const int16_t puff = PuffAged(ring, o / FLAME_PUFF_SPACING + 1);
    if (puff == FLAME_NO_PUFF ||
        std::abs(Math_AngleDiff(puff, Math_HeadingTo(&instance->position, &target->position))) > FLAME_CONE)
        return;
    if (target == Game_GetTracker()->player)
        Instance_Post(target, MSG_IMPACT, State_MakeImpact(instance, nullptr, strength * 256, 0, 0));
    else
        Instance_Post(target, MSG_HAZARD, FLAME_HAZARD);
}

// The live puffs from the newest, each a tick's travel farther out, drawn as a trail of
// particles whose spacing widens with the distance.
void Draw(const FlameRing* ring, const MathVector& nozzle)
{
    FxTracker* tracker = Fx_GetTracker();
    int32_t e = 0;
    int32_t d = FLAME_PUFF_SPACING;
    for (int32_t i = (ring->head - 1) & (FLAME_RING_SIZE - 1); i != ((ring->tail - 1) & (FLAME_RING_SIZE - 1));
         i = (i - 1) & (FLAME_RING_SIZE - 1), d += FLAME_PUFF_SPACING) {
        const int16_t h = ring->puffs[i];
        if (h == FLAME_NO_PUFF)
            continue;
        while (e < d) {
            if (FxPrim* prim = tracker ? Fx_TakePrim(tracker) : nullptr) {
                const MathVector at = {
                    int16_t(nozzle.x + e * Hasm_Cos(h - 1024) / 4096 + (Random_Next() & PUFF_SCATTER)),
                    int16_t(nozzle.y + e * Hasm_Sin(h - 1024) / 4096 + (Random_Next() & PUFF_SCATTER)),
                    int16_t(nozzle.z + (Random_Next() & PUFF_SCATTER))};
                Fx_InitParticle(prim, &at, nullptr, 0, 0, nullptr, nullptr, FLAME_COLOUR, std::max(PUFF_SIZE_MIN, e / 6),
                                PUFF_LIFE);
                Fx_AddPrimToList(&tracker->listParticles, prim);
            }
            e += std::max((d - FLAME_PUFF_SPACING) / 8, PUFF_STEP_MIN) / 2;
        }
    }
}

void StartFlame(Instance* instance, FlameRing* ring, int32_t frames)
{
    MonsterData& data = Monster_BornData(instance);
    data.flags2 = (data.flags2 | HUNTER_FLAMING) & ~HUNTER_FLAME_CLEARED;
    ring->tail = ring->head = 0;
    ring->accumulator = 0;
    // The last flame's puffs would burn on in the new one.
    std::fill(std::begin(ring->puffs), std::end(ring->puffs), FLAME_NO_PUFF);
    ring->flameEnd = Monster_Clock(instance) + uint32_t(frames * GAME_FRAME_MS);
}

int32_t StepCount(const MonsterMissile* missile)
{
    return std::min<int32_t>(missile->stepCount, MONSTER_MAX_MISSILE_STEPS);
}

// The next step of the missile row, or choose attack after the last.
void NextStep(Instance* instance, const MonsterMissile* missile, int32_t launchStep)
{
    MonsterData& data = Monster_BornData(instance);
    data.attackStep = uint8_t(data.attackStep + 1);
    if (data.attackStep < StepCount(missile))
        Monster_PlaySlot(instance, missile->stepSlots[data.attackStep],
                         data.attackStep == launchStep ? MONSTER_PLAY_LOOP : MONSTER_PLAY_ONCE);
    else
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
}

void TurnToTarget(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Instance* target = Module_TargetOf(data))
        Monster_TurnToward(instance, &target->position, data.behaviour ? data.behaviour->turnRates[0] : 0);
}

void FlameProcess(Instance* instance, FlameRing* ring, const MonsterMissile* missile, int32_t frames)
{
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Module_TargetOf(data);
    const int32_t launchFrame = missile->bytes[4], launchStep = missile->bytes[5];
    const int32_t nozzle = missile->bytes[6], strength = missile->bytes[7];
    if (!(data.flags2 & HUNTER_FLAMING)) {
        if (!target) {
            Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
        } else if (!Monster_TakeAnimEnded(instance)) {
            if (launchStep < MONSTER_MAX_MISSILE_STEPS &&
                Monster_SlotIsCurrent(instance, missile->stepSlots[launchStep]) &&
                State_AnimPassedFrame(instance, 0, launchFrame))
                StartFlame(instance, ring, frames);
        } else {
            NextStep(instance, missile, launchStep);
        }
    } else if (!(data.flags2 & HUNTER_FLAME_STOPPING)) {
        MonKind_HunterFlameStream(instance, strength, 1, nozzle);
        data.flags2 |= HUNTER_FLAME_STOPPING;
        if (target) {
            const int32_t distance = Math_ApproxDistance2D(target->position.x - instance->position.x,
                                                           target->position.y - instance->position.y);
            if (int32_t(Monster_Clock(instance) - ring->flameEnd) < 0 || distance < FLAME_REACH)
                data.flags2 &= ~HUNTER_FLAME_STOPPING;
            TurnToTarget(instance);
        }
    } else {
        TurnToTarget(instance);
        if (MonKind_HunterFlameStream(instance, strength, 0, nozzle))
            NextStep(instance, missile, -1);
    }
}

// The people kinds' pair of a state, found in the villagers' list, which holds every pair the
// hunter shares with them (their stunned, dead and fed-upon pairs and the villagers' watch).
template <int32_t State, uint32_t MonsterStateOverride::*Role> void People(Instance* instance)
{
    const MonsterStateOverride* row = MONKIND_PEOPLE_STATES;
    while (row->state != MONSTER_STATE_NONE && row->state != State)
        ++row;
    const MonsterStateRow& generic = Monster_GenericStates()[State];
    const uint32_t word = row->state == State ? row->*Role
                          : Role == &MonsterStateOverride::entry ? generic.entry
                                                                : generic.process;
    FunctionFromWord<MonsterStateFn>(word)(instance);
}

template <int32_t State> MonsterStateOverride PeopleRow()
{
    return {State, FunctionWordOf(People<State, &MonsterStateOverride::entry>),
            FunctionWordOf(People<State, &MonsterStateOverride::process>)};
}

} // namespace

void Hunter_Init(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes)
        return;
    const bool flame = data->behaviourIndex != 0;
    if (!Monster_CarryObject(instance, flame ? REGISTRY_FLAME_THROWER : REGISTRY_XBOW,
                             attributes->effectSegments[HUNTER_WEAPON_SEGMENT]))
        return;
    MonKind_VlgrInit(instance);
    data->kindData = nullptr;
    if (flame)
        data->kindData = Mem_Alloc(sizeof(FlameRing), MEM_TYPE_HUNTER_RING);
    data->spawnValue = flame ? SPAWN_FLAME : SPAWN_CROSSBOW;
}

void Hunter_CleanUp(Instance* instance)
{
    if (MonsterData* data = Monster_Data(instance); data && data->kindData) {
        Mem_Free(data->kindData.get());
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

uint32_t Hunter_Query(Instance* instance, uint32_t code)
{
    return MonKind_SharedQuery(instance, code);
}

int32_t MonKind_HunterFlameStream(Instance* instance, int32_t strength, int32_t emitting, int32_t nozzleSegment)
{
    FlameRing* ring = RingOf(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    Instance* weapon = ring && attributes
                           ? Instance_FindChild(instance, attributes->effectSegments[HUNTER_WEAPON_SEGMENT])
                           : nullptr;
    const MathMatrix* base = weapon ? Collide_SegmentMatrix(weapon, 0) : nullptr;
    const MathMatrix* tip = weapon ? Collide_SegmentMatrix(weapon, nozzleSegment) : nullptr;
    if (!base || !tip)
        return 1;
    // The weapon's forward axis: its second row, negated.
    const MathVector origin = {0, 0, 0};
    const MathVector forward = {int16_t(-base->m[1][0]), int16_t(-base->m[1][1]), int16_t(-base->m[1][2])};
    const auto heading = int16_t((4096 - Math_HeadingTo(&origin, &forward)) & 0xFFF);
    const MathVector nozzle = {int16_t(tip->t[0]), int16_t(tip->t[1]), int16_t(tip->t[2])};
    if (!Tick(ring, emitting, heading))
        return 1;
    Burn(instance, ring, nozzle, strength);
    Draw(ring, nozzle);
    return 0;
}

// Missile.
void MonKind_HunterEntry28(Instance* instance)
{
    MonState_MissileEntry(instance);
    if (Monster_BornData(instance).behaviourIndex)
        Monster_BornData(instance).flags2 &= ~(HUNTER_FLAMING | HUNTER_FLAME_STOPPING);
}

void MonKind_HunterProcess28(Instance* instance)
{
    if (Monster_BornData(instance).behaviourIndex == 0) {
        MonState_MissileProcess(instance);
        return;
    }
    FlameRing* ring = RingOf(instance);
    const MonsterMissile* missile = Monster_CombatMissile(instance);
    int32_t frames = 0;
    // Without its ring, tuning or row the flame cannot run: the hunter chooses again rather than
    // stay here, deaf to its messages.
    if (ring && missile && FlameFrames(instance, &frames))
        FlameProcess(instance, ring, missile, frames);
    else
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    Monster_DrainQueue(instance);
}

const MonsterStateOverride Hunter_StateOverrides[] = {
    PeopleRow<MONSTER_STATE_STUNNED>(),
    PeopleRow<MONSTER_STATE_DEAD>(),
    PeopleRow<MONSTER_STATE_FEED>(),
    PeopleRow<MONSTER_STATE_WATCH>(),
    {MONSTER_STATE_MISSILE, FunctionWordOf(MonKind_HunterEntry28), FunctionWordOf(MonKind_HunterProcess28)},
    {MONSTER_STATE_NONE, 0, 0},
};
