#include "characters/monsters/modules/plane_boss.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "characters/player/player_sound.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/render_calls.h"
#include "engine/level/stream_units.h"
#include "engine/level/world_calls.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Kind slots.
constexpr int32_t KIND_TURN_NEGATIVE = 0, KIND_TURN_POSITIVE = 1, KIND_TURNING_NEGATIVE = 2, KIND_TURNING_POSITIVE = 3,
                  KIND_GATE = 6, KIND_GATE_HOLD = 7, KIND_GATE_RELEASE = 8, KIND_PHASE = 9, KIND_TURNED_POSITIVE = 11,
                  KIND_TURNED_NEGATIVE = 12;
constexpr int32_t QUARTER = 1024;
constexpr int32_t IMPACT_COOLDOWN_MS = 6930;
constexpr int32_t GATE_WAIT_MS = 1980;
constexpr int32_t PURSUE_TURN_LIMIT = 1365, CLOSE_TURN_LIMIT = 5;
constexpr int32_t CLOSE_HEIGHT = 90;
constexpr int32_t GLOW_HEIGHT = 640, GLOW_PER_GATE = 200;
constexpr uint32_t GLOW_START = 0xFFFFFF;
constexpr int32_t MOTOR_STRENGTH = 96, MOTOR_DURATION = 40960;
constexpr uint16_t FACE_PHASING = 0x1000;
constexpr uint32_t INSTANCE_PHASED = 0x1000; // not wholly in one plane
constexpr int16_t DEATH_SHATTERED = 6;
constexpr int32_t ATTACK_SPHERE_SEGMENT = 8;
constexpr char GATE_OBJECT[] = "skgate__";
constexpr int32_t WEIGHT_SETTLED_PROGRESS = 1000, WEIGHT_MIDWAY = 500;

const PlaneBossTuning* Tuning(const Instance* instance)
{
    return reinterpret_cast<const PlaneBossTuning*>(Module_Tuning(instance, sizeof(PlaneBossTuning)));
}

bool Busy(Instance* instance)
{
    return SkinnerBoss_Action(instance) != 0;
}

// Wholly in the player's plane: level 0 with the player material, 7 with the player spectral.
bool InPlayersPlane(const PlaneBossState& state)
{
    return Game_GetTracker()->plane == 1 ? state.level == PLANE_BOSS_LEVELS : state.level == 0;
}

bool Marker(const Instance* instance, int32_t id, MathVector* out)
{
    return Plan_ExactMarker(Stream_GetLevelOfUnit(instance->currentUnit), out, id, BOSS_MARKER_TYPE) != 0;
}

MathVector Minus(const MathVector& a, const MathVector& b)
{
    return {int16_t(a.x - b.x), int16_t(a.y - b.y), int16_t(a.z - b.z)};
}

int64_t Dot(const MathVector& a, const MathVector& b)
{
    return int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z;
}

bool InArena(const Instance* instance, const MathVector& point, bool outer)
{
    const PlaneBossTuning* tuning = Tuning(instance);
    MathVector centre, edge;
    if (!tuning || !Marker(instance, tuning->arenaCentre, &centre) ||
        !Marker(instance, outer ? tuning->arenaOuter : tuning->arenaInner, &edge))
        return false;
    return Module_Distance3D(centre, point) < Module_Distance3D(centre, edge);
}

bool PlayerOutside(Instance* instance, bool outer)
{
    const Instance* player = Module_Player();
    return (Monster_BornData(instance).flags2 & PLANE_IN_ARENA) && player &&
           !InArena(instance, player->position, outer);
}

// 1 when the point lies beyond the limit on the positive side, 2 on the negative, else 0.
int32_t TurnSide(const Instance* instance, const MathVector& point, int32_t limit)
{
    const int32_t angle = Math_AngleDiff(instance->rotation.z, Math_HeadingTo(&instance->position, &point));
    return angle > limit ? 1 : angle < -limit ? 2 : 0;
}

// The plane weight of the level in the plane the shift is nearer to.
void SetWeight(Instance* instance, const PlaneBossState& state, bool spectral)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t amplitude = Tuning(instance) ? Tuning(instance)->amplitude : 0;
    const int32_t share = state.level * amplitude / PLANE_BOSS_LEVELS;
    data.fadeTarget = int16_t(spectral ? share - amplitude + 4096 : share);
    const bool phased = spectral ? state.level != PLANE_BOSS_LEVELS : state.level != 0;
    if (phased)
        instance->flags |= INSTANCE_PHASED;
    else
        instance->flags &= ~INSTANCE_PHASED;
}

bool NearerSpectral()
{
    const GameTracker* tracker = Game_GetTracker();
    return (tracker->shiftProgress > WEIGHT_MIDWAY && tracker->plane == 1) ||
           (tracker->shiftProgress < WEIGHT_MIDWAY && tracker->plane == 0);
}

void PhaseOutCheck(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (state && !(data.flags2 & PLANE_TOUCHING_GATE) && state->level == PLANE_BOSS_LEVELS &&
        Module_Passed(instance, state->phaseOutTime)) {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
        state->action = PLANE_PHASE_OUT;
        data.flags &= ~MON_WALK_STARTED;
    }
    data.flags2 &= ~PLANE_TOUCHING_GATE;
}

void StartAction(Instance* instance, int16_t action, int32_t kindSlot)
{
    Module_PlaySlot(instance, kindSlot, MONSTER_PLAY_ONCE);
    if (PlaneBossState* state = SkinnerBoss_State(instance))
        state->action = action;
}

// The glow of the gate count on the vertices around a point above the boss.
void GlowVertex(Instance* instance, int32_t vertex, int32_t, int32_t a, void* raw)
{
    const int32_t b = *static_cast<const int32_t*>(raw);
    const MonsterData& data = Monster_BornData(instance);
    if (b <= 0 || a >= b || !instance->vertexColours || !data.behaviour)
        return;
    const int32_t i = std::min(256, (b - a) * 2 * 256 / b);
    auto* bytes = reinterpret_cast<uint8_t*>(instance->vertexColours.get() + vertex);
    for (int32_t c = 0; c < 3; ++c)
        bytes[c] = uint8_t(255 - ((255 - data.behaviour->fadeColour[c]) * i >> 8));
    bytes[3] = 1;
}

void GateGlow(Instance* instance, PlaneBossState& state, const PlaneBossTuning& tuning)
{
    if (state.gateCount < tuning.gatesNeeded)
        ++state.gateCount;
    if (!instance->vertexColours && Monster_MakeColourBuffer(instance))
        Monster_FillColours(instance, GLOW_START);
    int32_t reach = state.gateCount * GLOW_PER_GATE;
    const MathVector above{instance->position.x, instance->position.y, int16_t(instance->position.z + GLOW_HEIGHT)};
    Monster_ForVertices(instance, &above, GlowVertex, &reach);
}

void Drain(Instance* instance);

} // namespace

PlaneBossState* SkinnerBoss_State(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? static_cast<PlaneBossState*>(data->kindData.get()) : nullptr;
}

int32_t SkinnerBoss_GateTest(Instance* instance)
{
    const PlaneBossState* state = SkinnerBoss_State(instance);
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!state || !tuning || state->level != 0)
        return PLANE_GATE_NONE;
    const PlaneBossGate& gate = tuning->gates[(Monster_BornData(instance).flags2 & PLANE_GATE_SET_1) ? 1 : 0];
    MathVector a, b, c, d;
    if (!Marker(instance, gate.a, &a) || !Marker(instance, gate.b, &b) || !Marker(instance, gate.c, &c) ||
        !Marker(instance, gate.d, &d))
        return PLANE_GATE_NONE;
    // Coinciding plane markers give no plane to stand before or after.
    MathVector n = Minus(b, a);
    if (n.x == 0 && n.y == 0 && n.z == 0)
        return PLANE_GATE_NONE;
    Math_NormaliseApprox(&n);
    const int32_t s = int32_t(Dot(Minus(instance->position, a), n) / 4096);
    const MathVector foot{int16_t(instance->position.x - n.x * s / 4096),
                          int16_t(instance->position.y - n.y * s / 4096),
                          int16_t(instance->position.z - n.z * s / 4096)};
    const MathVector across = Minus(foot, c), width = Minus(d, c);
    if (Dot(across, width) < 0 ||
        Math_ApproxDistance3D(across.x, across.y, across.z) >= Math_ApproxDistance3D(width.x, width.y, width.z))
        return PLANE_GATE_NONE;
    const int32_t h = tuning->halfDepth;
    if (std::abs(s) < h)
        return PLANE_GATE_IN;
    if (s < -h && s > -h - tuning->beforeDepth)
        return PLANE_GATE_BEFORE;
    if (s > h && s < h + tuning->afterDepth)
        return PLANE_GATE_AFTER;
    return PLANE_GATE_NONE;
}

void SkinnerBoss_LevelStep(Instance* instance, int32_t target)
{
    PlaneBossState* state = SkinnerBoss_State(instance);
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    constexpr int64_t MAX = 32767;
    int64_t up = 15291, down = 0;
    if (state->gateCount >= 1) {
        const int32_t row = std::min(state->gateCount, 3) - 1;
        const int64_t noise = tuning->noise[row];
        const int64_t frames = 30 * (row + 1);
        down = noise * MAX / frames;
        up = (noise * MAX + 7 * MAX) / frames;
    }
    const int64_t r = Random_Next();
    const bool towardSpectral = target == PLANE_BOSS_LEVELS;
    const int64_t rise = towardSpectral ? up : down, fall = towardSpectral ? down : up;
    if (r < rise)
        ++state->level;
    else if (MAX - r < fall)
        --state->level;
    state->level = std::clamp(state->level, int32_t(0), PLANE_BOSS_LEVELS);
    SetWeight(instance, *state, NearerSpectral());
    if (state->level != target)
        return;
    state->action = PLANE_FREE;
    if (state->level == PLANE_BOSS_LEVELS) {
        Fx_SetPlaneFlash(instance, &state->normal, &state->point);
        state->phaseOutTime = Boss_AfterFrames(instance, tuning->spectralFrames);
    } else {
        Fx_RemoveInstanceEffects(instance);
        if (InArena(instance, instance->position, false))
            Monster_BornData(instance).flags2 |= PLANE_IN_ARENA;
        else
            Monster_BornData(instance).flags2 &= ~PLANE_IN_ARENA;
    }
}

void SkinnerBoss_StartPhase(Instance* instance, const MathVector* normal, const MathVector* point)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    if (state->gateCount >= tuning->gatesNeeded && (data.flags2 & PLANE_IN_ARENA) && state->action != PLANE_RECOIL) {
        Monster_PlaySlot(instance, SLOT_KNOCKED_BEHIND, MONSTER_PLAY_ONCE);
        state->action = PLANE_RECOIL;
        data.flags &= ~MON_WALK_STARTED;
        state->impactCooldownEnd = Module_Now(instance) + IMPACT_COOLDOWN_MS;
        Monster_NewPathSlot(&data);
    }
    if (state->level == 0 && state->action == PLANE_FREE) {
        Module_PlaySlot(instance, KIND_PHASE, MONSTER_PLAY_ONCE);
        state->normal = *normal;
        state->point = *point;
        state->action = PLANE_PHASE_IN;
        data.flags &= ~MON_WALK_STARTED;
    }
}

int32_t SkinnerBoss_Action(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (!state || state->action == PLANE_FREE)
        return 0;
    const bool ended = (instance->flags2 & INSTANCE2_ANIM_ENDED) != 0;
    switch (state->action) {
    case PLANE_TURN_POSITIVE:
        if (ended) {
            Module_PlaySlot(instance, KIND_TURNED_POSITIVE, MONSTER_PLAY_ONCE);
            instance->rotation.z = int16_t((instance->rotation.z + QUARTER) & 0xFFF);
            state->action = PLANE_TURNED_POSITIVE;
        }
        break;
    case PLANE_TURN_NEGATIVE:
        if (ended) {
            Module_PlaySlot(instance, KIND_TURNED_NEGATIVE, MONSTER_PLAY_ONCE);
            instance->rotation.z = int16_t((instance->rotation.z - QUARTER) & 0xFFF);
            state->action = PLANE_TURNED_NEGATIVE;
        }
        break;
    case PLANE_WAIT:
        if (Module_Passed(instance, state->waitTimer))
            state->action = PLANE_FREE;
        break;
    case PLANE_GATE_SEQUENCE:
        if (ended) {
            Module_PlaySlot(instance, KIND_GATE_HOLD, MONSTER_PLAY_ONCE);
            state->action = PLANE_GATE_HOLD;
        }
        break;
    case PLANE_GATE_HOLD:
        if (ended) {
            state->action = PLANE_GATE_WAIT_RELEASE;
            data.flags2 = (data.flags2 & ~PLANE_RELEASE) | PLANE_WAITING_RELEASE;
        }
        break;
    case PLANE_GATE_WAIT_RELEASE:
        if (data.flags2 & PLANE_RELEASE) {
            Module_PlaySlot(instance, KIND_GATE_RELEASE, MONSTER_PLAY_ONCE);
            data.flags2 &= ~(PLANE_RELEASE | PLANE_WAITING_RELEASE);
            state->action = PLANE_GATE_RELEASED;
        }
        break;
    case PLANE_PHASE_IN:
        SkinnerBoss_LevelStep(instance, PLANE_BOSS_LEVELS);
        break;
    case PLANE_PHASE_OUT:
        SkinnerBoss_LevelStep(instance, 0);
        break;
    default:
        if (ended)
            state->action = PLANE_FREE;
        break;
    }
    return 1;
}

void SkinnerBoss_Collide(Instance* instance, GameTracker* tracker)
{
    MonsterData* data = Monster_Data(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    auto* info = static_cast<CollisionInfo*>(instance->collision.get());
    if (!data || !state || !info) {
        Monster_Collide(instance, tracker);
        return;
    }
    const int32_t otherKind = info->code >> 8;
    if (otherKind == COLLIDE_SPHERE)
        info->push = {};
    const auto* own = static_cast<const HitSphere*>(info->receiverShape.get());
    const bool inGateSequence = state->action >= PLANE_GATE_SEQUENCE && state->action <= PLANE_GATE_RELEASED;
    if ((state->level == 0 && !inGateSequence) || (own && own->id == MONSTER_SPHERE_ATTACK)) {
        // The generic collide queues an instance contact without the message hook: a gate's is
        // read here, as it is made, so that every state's drain sees it started.
        if (otherKind == COLLIDE_SPHERE || otherKind == COLLIDE_MODEL_FACE || otherKind == COLLIDE_BOX)
            SkinnerBoss_GateContact(instance, static_cast<const Instance*>(info->hitter.get()));
        Monster_Collide(instance, tracker);
        return;
    }
    // Phased or in a gate sequence: the boss slides by walls and instances in x and y only.
    MathVector push{};
    bool move = false;
    switch (otherKind) {
    case COLLIDE_SPHERE:
    case COLLIDE_MODEL_FACE:
        push = info->push;
        move = true;
        break;
    case COLLIDE_TERRAIN_FACE: {
        const auto* face = static_cast<const TerrainFace*>(info->hitterShape.get());
        const Level* level = info->level.get();
        const Terrain* terrain = level ? level->terrain.get() : nullptr;
        if (face && terrain && (Collide_FaceAttributeFlags(terrain, face) & FACE_PHASING)) {
            data->flags2 |= PLANE_TOUCHING_GATE;
        } else if (!inGateSequence) {
            MathVector normal{};
            Collide_GetHitNormal(info, &normal);
            push = {int16_t(info->push.x + normal.x / 1024), int16_t(info->push.y + normal.y / 1024), 0};
            move = true;
        }
        break;
    }
    case COLLIDE_BOX: {
        const auto* other = static_cast<const Instance*>(info->hitter.get());
        if (other && other->object && std::strncmp(Object_BoundedName(other->object.get()), GATE_OBJECT, 8) == 0) {
            data->flags2 |= PLANE_TOUCHING_GATE;
        } else {
            push = info->push;
            move = true;
        }
        break;
    }
    default:
        break;
    }
    if (!move)
        return;
    const MathVector by{push.x, push.y, 0};
    data->flags |= MON_WALL_CONTACT;
    instance->position.x = int16_t(instance->position.x + by.x);
    instance->position.y = int16_t(instance->position.y + by.y);
    Collide_OffsetMatrices(instance, &by);
}

namespace {

} // namespace

void SkinnerBoss_GateContact(Instance* instance, const Instance* other)
{
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!other || !other->object || !tuning || !SkinnerBoss_State(instance) ||
        std::strncmp(Object_BoundedName(other->object.get()), GATE_OBJECT, 8) != 0)
        return;
    MathVector a[2], b[2];
    int32_t best = -1, bestDistance = INT32_MAX;
    for (int32_t set = 0; set < 2; ++set) {
        if (!Marker(instance, tuning->gates[set].a, &a[set]) || !Marker(instance, tuning->gates[set].b, &b[set]))
            continue;
        const int32_t d = Math_ApproxDistance2D(a[set].x - instance->position.x, a[set].y - instance->position.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = set;
        }
    }
    if (best < 0)
        return;
    MathVector normal = Minus(b[best], a[best]);
    if (normal.x == 0 && normal.y == 0 && normal.z == 0)
        return;
    Math_NormaliseApprox(&normal);
    SkinnerBoss_StartPhase(instance, &normal, &a[best]);
}

void SkinnerBoss_WallContact(Instance* instance, const MonsterWallContact* wall)
{
    if (!wall || !(wall->attributeFlags & FACE_PHASING) || !SkinnerBoss_State(instance))
        return;
    const auto* face = wall->face.get();
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    if (!face || !terrain || !terrain->vertices || face->vertices[0] >= terrain->vertexCount)
        return;
    // The face's first vertex in the world: the unit's vertex moved by the tree the boss stands in.
    MathVector point = terrain->vertices.get()[face->vertices[0]].position;
    if (instance->floorTree >= 0 && instance->floorTree < terrain->bspCount && terrain->bsps) {
        const MathVector& offset = terrain->bsps.get()[instance->floorTree].offset;
        point = {int16_t(point.x + offset.x), int16_t(point.y + offset.y), int16_t(point.z + offset.z)};
    }
    SkinnerBoss_StartPhase(instance, &wall->normal, &point);
}

namespace {

void Drain(Instance* instance)
{
    Monster_DrainQueue(instance);
}

void ScriptedReset(Instance* instance, PlaneBossState& state)
{
    state.level = 0;
    Monster_BornData(instance).fadeTarget = int16_t(Game_GetTracker()->plane == 1 ? 4096 : 0);
    state.action = PLANE_FREE;
}

// Watch: guard.
void GuardEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    data.apiMode = MONSTER_MODE_IDLE;
    data.flags &= ~(MON_MOVING | MON_HAS_GOAL);
    if (!state)
        return;
    if (data.flags & MON_SCRIPTED) {
        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
        state->action = PLANE_FREE;
    } else if (state->action != PLANE_PHASE_IN && state->action != PLANE_PHASE_OUT) {
        state->action = PLANE_FREE;
    } else {
        Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
    }
}

void GuardProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (!state || !Tuning(instance))
        return;
    if (data.flags & MON_SCRIPTED) {
        ScriptedReset(instance, *state);
        MonState_WatchProcess(instance);
        return;
    }
    bool resetting = false;
    if (data.flags2 & PLANE_RESET) {
        const GameTracker* tracker = Game_GetTracker();
        if (instance->fade == 4096) {
            SetWeight(instance, *state, !(tracker->shiftProgress >= WEIGHT_SETTLED_PROGRESS || tracker->plane == 1));
            data.flags2 &= ~PLANE_RESET;
        } else if (tracker->shiftProgress == SHIFT_PROGRESS_IDLE) {
            SetWeight(instance, *state, tracker->plane == 1);
            data.flags2 &= ~PLANE_RESET;
        } else {
            resetting = true;
        }
    }
    if (Busy(instance) || resetting)
        Drain(instance);
    else
        MonState_WatchProcess(instance);
}

// Wander: to a random untyped marker of the unit.
void WanderEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    MonState_WanderEntry(instance);
    if (data.flags & MON_SCRIPTED)
        return;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    int32_t count = 0;
    for (int32_t m = 0; level && level->markers && m < level->markerCount; ++m)
        count += level->markers.get()[m].flags < 0x1000;
    if (count == 0)
        return;
    int32_t pick = Random_Next() % count;
    for (int32_t m = 0; m < level->markerCount; ++m) {
        const PlanMarker& marker = level->markers.get()[m];
        if (marker.flags < 0x1000 && pick-- == 0) {
            data.goal = {marker.x, marker.y, marker.z};
            data.flags |= MON_HAS_GOAL;
            break;
        }
    }
}

void WanderProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        MonState_WanderProcess(instance);
        return;
    }
    if (Busy(instance)) {
        Drain(instance);
    } else if (PlayerOutside(instance, false)) {
        Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
        Drain(instance);
    } else {
        MonState_WanderProcess(instance);
    }
    PhaseOutCheck(instance);
}

// The wait and the gate sequence play over the walk, so the walk is marked not started: once free
// the pursuit starts it anew (else the boss would stand after a gate's release, its walk never
// played again while it faces its way).
void GateOrder(Instance* instance, MonsterData& data, PlaneBossState& state, const PlaneBossTuning& tuning)
{
    if (state.lastGate == PLANE_GATE_BEFORE) {
        Monster_PlaySlot(instance, SLOT_STAND, MONSTER_PLAY_ONCE);
        state.waitTimer = Module_Now(instance) + GATE_WAIT_MS;
        state.action = PLANE_WAIT;
        data.flags &= ~MON_WALK_STARTED;
    } else if (state.lastGate == PLANE_GATE_IN) {
        StartAction(instance, PLANE_GATE_SEQUENCE, KIND_GATE);
        GateGlow(instance, state, tuning);
        data.flags &= ~MON_WALK_STARTED;
    }
    data.flags2 &= ~PLANE_GATE_ORDER;
}

// Pursue: along the planned path, and the gate orders.
void PursueProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    if (data.flags & MON_SCRIPTED) {
        ScriptedReset(instance, *state);
        MonState_PursueProcess(instance);
        return;
    }
    if (!Busy(instance)) {
        Instance* target = Module_TargetOf(data);
        if (PlayerOutside(instance, false) && PlayerOutside(instance, true)) {
            Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
        } else if (data.flags2 & PLANE_GATE_ORDER) {
            GateOrder(instance, data, *state, *tuning);
        } else if (!target) {
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        } else {
            data.lookPoint = target->position;
            data.lookAt = &data.lookPoint;
            // The exact ground distance, as close-in's sensed one is exact: an approximate one falls
            // short of it by up to a fifteenth, and in that band the boss went back and forth
            // between this state and close-in without a step.
            const MathVector level{target->position.x, target->position.y, instance->position.z};
            const int32_t d2 = Math_Distance(&instance->position, &level);
            if (d2 < Boss_AttackRange(data) && std::abs(target->position.z - instance->position.z) < CLOSE_HEIGHT &&
                (data.target->flags & SENSE_SEEN)) {
                Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
            } else {
                if (data.pathSlot == MONSTER_NO_PATH_SLOT)
                    Monster_NewPathSlot(&data);
                MathVector waypoint = target->position;
                const int32_t result =
                    Path_Step(instance, &waypoint, data.pathSlot, &target->position, PATH_FILTER_FLOOR);
                if (result == PATH_RESULT_FOLLOWING || result == PATH_RESULT_STRAIGHT) {
                    const int32_t side = TurnSide(instance, waypoint, PURSUE_TURN_LIMIT);
                    if (side == 1) {
                        StartAction(instance, PLANE_TURN_POSITIVE, KIND_TURN_POSITIVE);
                    } else if (side == 2) {
                        StartAction(instance, PLANE_TURN_NEGATIVE, KIND_TURN_NEGATIVE);
                    } else if (Monster_TurnToward(instance, &waypoint, Monster_TurnRate(data, MONSTER_TURN_DEFAULT))) {
                        if (!(data.flags & MON_WALK_STARTED)) {
                            data.flags |= MON_WALK_STARTED;
                            const MonsterAnimEntry* walk = Monster_SlotEntry(instance, SLOT_WALK);
                            const int32_t distance = data.target->distance;
                            const bool run = distance >= Boss_AttackRange(data) + (walk ? walk->rootDistance : 0);
                            Monster_PlaySlotIfNew(instance, run ? SLOT_RUN : SLOT_WALK, MONSTER_PLAY_LOOP);
                        }
                        // The walk's root motion carries it; nothing here moves it on its own.
                    } else {
                        const int32_t turning = TurnSide(instance, waypoint, 0);
                        Module_PlaySlotIfNew(instance, turning == 1 ? KIND_TURNING_POSITIVE : KIND_TURNING_NEGATIVE,
                                             MONSTER_PLAY_LOOP);
                        data.flags &= ~MON_WALK_STARTED;
                        state->action = PLANE_FREE;
                    }
                } else {
                    if (result == PATH_RESULT_FAILED)
                        Monster_NewPathSlot(&data);
                    Monster_PlayStand(instance, MONSTER_PLAY_LOOP);
                    data.flags &= ~MON_WALK_STARTED;
                }
            }
        }
    }
    PhaseOutCheck(instance);
    Drain(instance);
}

// Choose attack: close in and choose to attack.
void CloseProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (!state)
        return;
    if (data.flags & MON_SCRIPTED)
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    if (!Busy(instance)) {
        Instance* target = Module_TargetOf(data);
        if (PlayerOutside(instance, false) && PlayerOutside(instance, true)) {
            Monster_SwitchState(instance, MONSTER_STATE_KEEP_AWAY);
        } else if (!target) {
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        } else {
            data.lookPoint = target->position;
            data.lookAt = &data.lookPoint;
            if (data.target->distance < Boss_AttackRange(data) && (data.target->flags & SENSE_SEEN)) {
                data.attack = Monster_PickAttack(instance, data.target.get());
                const int32_t melee = Monster_MeleeTest(instance, data.target.get(), data.attack.get());
                if (melee == MELEE_TOO_NEAR || melee == MELEE_TOO_FAR) {
                    Monster_PlaySlotIfNew(instance, SLOT_WALK, MONSTER_PLAY_LOOP);
                    data.flags |= MON_WALK_STARTED;
                } else {
                    Monster_TurnToward(instance, &target->position, Monster_TurnRate(data, MONSTER_TURN_DEFAULT));
                    const int32_t side = TurnSide(instance, target->position, CLOSE_TURN_LIMIT);
                    if (side != 0)
                        Module_PlaySlotIfNew(instance, side == 1 ? KIND_TURNING_POSITIVE : KIND_TURNING_NEGATIVE,
                                             MONSTER_PLAY_LOOP);
                    else if (state->level == 0 && melee == MELEE_ATTACK)
                        Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
                    else
                        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
                }
            } else {
                Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
            }
        }
    }
    PhaseOutCheck(instance);
    Drain(instance);
}

// Attack.
void AttackEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (Game_GetTracker()->shiftProgress != SHIFT_PROGRESS_IDLE || !state) {
        Monster_SwitchStateNow(instance, MONSTER_STATE_CHOOSE_ATTACK);
        return;
    }
    state->action = Game_GetTracker()->plane == 1 ? PLANE_PHASE_IN : PLANE_FREE;
    MonState_AttackEntry(instance);
    data.flags &= ~MON_WALK_STARTED;
}

void AttackProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    SkinnerBoss_Action(instance);
    MonState_AttackProcess(instance);
    if (data.flags & MON_SCRIPTED)
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    const MonsterAttack* attack = data.attack.get();
    if (attack && attack->segment == ATTACK_SPHERE_SEGMENT && State_AnimPassedFrame(instance, 0, attack->onFrame))
        Gamepad_SetMotors(0, 0, MOTOR_STRENGTH, MOTOR_DURATION);
    data.flags2 &= ~PLANE_TOUCHING_GATE;
    if (state && data.state != MONSTER_STATE_ATTACK && state->level == PLANE_BOSS_LEVELS) {
        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
        state->action = PLANE_PHASE_OUT;
    }
}

// Hit and lifted: flinch.
void FlinchEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    const int32_t slot = Boss_FlinchSlot(instance, data);
    if (slot >= 0)
        Monster_PlaySlot(instance, slot, MONSTER_PLAY_ONCE);
    data.apiMode = MONSTER_MODE_STUNNED;
}

void FlinchProcess(Instance* instance)
{
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (state && (state->action == PLANE_PHASE_IN || state->action == PLANE_PHASE_OUT))
        SkinnerBoss_Action(instance);
    else if (state)
        state->action = PLANE_FREE;
    if (Monster_TakeAnimEnded(instance)) {
        Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
        Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
    }
    Drain(instance);
}

// Keep away: waiting while the player is outside the arena.
void OutsideEntry(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (PlaneBossState* state = SkinnerBoss_State(instance)) {
        state->randomHeading = PLANE_BOSS_NO_HEADING;
        state->action = PLANE_FREE;
    }
    Monster_PlaySlot(instance, SLOT_RUN, MONSTER_PLAY_LOOP);
    data.flags |= MON_WALK_STARTED;
}

void OutsideProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    const PlaneBossTuning* tuning = Tuning(instance);
    if (!state || !tuning)
        return;
    if (!Busy(instance)) {
        if (data.flags & MON_WALK_STARTED) {
            if (!(data.flags2 & PLANE_IN_ARENA))
                Monster_SwitchState(instance, MONSTER_STATE_WATCH);
            else if (Module_Player() && InArena(instance, Module_Player()->position, true))
                Monster_SwitchState(instance, MONSTER_STATE_CHOOSE_ATTACK);
        } else {
            if (state->randomHeading == PLANE_BOSS_NO_HEADING)
                state->randomHeading = int16_t((instance->rotation.z + (Random_Next() & 1023)) & 0xFFF);
            const int32_t difference = (state->randomHeading - instance->rotation.z) & 0xFFF;
            bool reached = false;
            if (difference > 3413 || difference <= 682) {
                int16_t yaw = instance->rotation.z;
                reached = Math_TurnToward(&yaw, state->randomHeading, Monster_TurnRate(data, MONSTER_TURN_DEFAULT)) ==
                          state->randomHeading;
                instance->rotation.z = int16_t(yaw & 0xFFF);
            } else if (difference > 2048) {
                StartAction(instance, PLANE_TURN_NEGATIVE, KIND_TURN_NEGATIVE);
            } else {
                StartAction(instance, PLANE_TURN_POSITIVE, KIND_TURN_POSITIVE);
            }
            if (state->gateCount < tuning->gatesNeeded || reached) {
                state->randomHeading = PLANE_BOSS_NO_HEADING;
                Monster_PlaySlot(instance, SLOT_RUN, MONSTER_PLAY_LOOP);
                state->action = PLANE_FREE;
                data.flags |= MON_WALK_STARTED;
            }
        }
    }
    PhaseOutCheck(instance);
    Drain(instance);
}

// Land: a fall is refused; the hazards the hit or the throw let it sense are off again.
void RefusedFallEntry(Instance* instance)
{
    instance->proximityMask &= ~SENSE_MASK_HAZARDS;
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
    Boss_EntryReturnToPrevious(instance);
}

// Dead: dying ends in a shatter.
void DyingProcess(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (Monster_TakeAnimEnded(instance)) {
        data.deathMode = DEATH_SHATTERED;
        Monster_Finish(instance);
    }
    State_QueueClear(&data.queue);
}

} // namespace

const MonsterStateOverride SkinnerBoss_StateOverrides[] = {
    {MONSTER_STATE_WATCH, FunctionWordOf(GuardEntry), FunctionWordOf(GuardProcess)},
    {MONSTER_STATE_WANDER, FunctionWordOf(WanderEntry), FunctionWordOf(WanderProcess)},
    {MONSTER_STATE_PURSUE, FunctionWordOf(MonState_PursueEntry), FunctionWordOf(PursueProcess)},
    {MONSTER_STATE_HIT, FunctionWordOf(FlinchEntry), FunctionWordOf(FlinchProcess)},
    {MONSTER_STATE_LIFTED, FunctionWordOf(FlinchEntry), FunctionWordOf(FlinchProcess)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(MonState_ChooseAttackEntry), FunctionWordOf(CloseProcess)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(Boss_EntryReturnToPrevious), FunctionWordOf(MonState_Nothing)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(AttackEntry), FunctionWordOf(AttackProcess)},
    {MONSTER_STATE_DEAD, FunctionWordOf(Boss_Entry23Common), FunctionWordOf(DyingProcess)},
    {MONSTER_STATE_KEEP_AWAY, FunctionWordOf(OutsideEntry), FunctionWordOf(OutsideProcess)},
    {MONSTER_STATE_LAND, FunctionWordOf(RefusedFallEntry), FunctionWordOf(MonState_Nothing)},
    {-1, 0, 0},
};

void SkinnerBoss_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    instance->collideHook = FunctionWordOf(SkinnerBoss_Collide);
    auto* state = static_cast<PlaneBossState*>(Mem_Alloc(sizeof(PlaneBossState), MEM_TYPE_PLANE_BOSS));
    if (state) {
        *state = {};
        state->randomHeading = PLANE_BOSS_NO_HEADING;
    }
    data->kindData = state;
    data->flags2 |= MON2_NO_OBSTACLE_PROBE;
    Game_GetTracker()->gameFlags |= GAME_FLAG_PHASING_PATHS;
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 1);
}

void SkinnerBoss_CleanUp(Instance* instance)
{
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 0);
    Game_GetTracker()->gameFlags &= ~GAME_FLAG_PHASING_PATHS;
    if (MonsterData* data = Monster_Data(instance); data && data->kindData) {
        Mem_Free(data->kindData.get());
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

void SkinnerBoss_Effect(Instance* instance, const void* record)
{
    if (const auto* hit = static_cast<const MonsterHitRecord*>(record)) {
        Fx_EmitFlash(&hit->point);
        Boss_PlayHitSound(instance);
    }
}

uint32_t SkinnerBoss_Query(Instance* instance, uint32_t code)
{
    const MonsterData* data = Monster_Data(instance);
    const PlaneBossState* state = SkinnerBoss_State(instance);
    if (!data || !state)
        return Monster_Query(instance, code);
    if (code == QUERY_STATUS)
        return 0;
    if (code != QUERY_BOSS_PROGRESS)
        return Monster_Query(instance, code);
    const PlaneBossTuning* tuning = Tuning(instance);
    uint32_t bits = 0;
    if ((data->flags2 & PLANE_IN_ARENA) && tuning && state->gateCount >= tuning->gatesNeeded && state->level == 0)
        bits |= 0x1;
    if (state->lastGate == PLANE_GATE_IN)
        bits |= 0x2;
    if (data->flags2 & PLANE_WAITING_RELEASE)
        bits |= 0x8;
    return bits;
}

uint32_t SkinnerBoss_Message(Instance* instance, uint32_t id, uint32_t message)
{
    MonsterData* data = Monster_Data(instance);
    PlaneBossState* state = SkinnerBoss_State(instance);
    if (!data || !state || !Tuning(instance))
        return Monster_Message(instance, id, message);
    const bool inGateSequence = state->action >= PLANE_GATE_SEQUENCE && state->action <= PLANE_GATE_RELEASED;
    switch (id) {
    case MSG_CONSTRICTED:
    case MSG_HAZARD_KIND:
        return 0;
    case MSG_HIT:
        return InPlayersPlane(*state) ? Monster_Message(instance, id, message) : 0;
    case MSG_IMPACT:
    case MSG_BLADE_IMPACT:
    case MSG_THROWN_IMPACT:
        if (!InPlayersPlane(*state) || int32_t(Module_Now(instance) - state->impactCooldownEnd) < 0 ||
            data->state == MONSTER_STATE_ATTACK || inGateSequence)
            return 0;
        state->impactCooldownEnd = Module_Now(instance) + IMPACT_COOLDOWN_MS;
        if (id != MSG_IMPACT)
            if (auto* impact = HostPointerOf<ImpactRecord>(message))
                impact->strength = BOSS_IMPACT_FULL;
        return Monster_Message(instance, id, message);
    case MSG_BOSS_ORDER:
        switch (message) {
        case 0:
            data->damageKind = DAMAGE_SHATTER;
            Monster_SwitchStateNow(instance, MONSTER_STATE_FATAL_HIT);
            break;
        case 1:
            data->flags2 &= ~PLANE_GATE_SET_1;
            break;
        case 2:
            data->flags2 |= PLANE_GATE_SET_1;
            break;
        case 3:
            state->lastGate = int16_t(SkinnerBoss_GateTest(instance));
            data->flags2 |= PLANE_GATE_ORDER;
            break;
        case 4:
            data->flags2 |= PLANE_RELEASE;
            break;
        default:
            break;
        }
        return 0;
    case MSG_HIT_WALL:
        SkinnerBoss_WallContact(instance, HostPointerOf<const MonsterWallContact>(message));
        return 0;
    case MSG_CONTACT: {
        const auto* pair = HostPointerOf<const uint32_t>(message);
        SkinnerBoss_GateContact(instance, pair ? HostPointerOf<const Instance>(pair[0]) : nullptr);
        return 0;
    }
    case MSG_REALM_SHIFT_START:
        data->flags2 |= PLANE_RESET;
        Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return 0;
    default:
        if (id >= MsgGlyphCast(1) && id <= MsgGlyphCast(6))
            return 0;
        return Monster_Message(instance, id, message);
    }
}
