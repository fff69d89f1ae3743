// The teleporting boss: its kind entries, the teleport, the charge, the lightning strike, the
// struck state and the scripted stand, over the generic states and the shared queue drain.
#include "characters/monsters/modules/vael.h"

#include "characters/monsters/modules/boss_common.h"
#include "characters/monsters/modules/module_support.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/player_sound.h"
#include "characters/player/scratch_records.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_geometry.h"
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
#include "engine/sound/sound.h"
#include "render/effects/effect_commands.h"
#include "render/effects/fx_tracker.h"
#include "render/effects/particles.h"
#include "world/character_calls.h"
#include "world/collision.h"

#include <algorithm>
#include <climits>

namespace {

// Vael_Init looks for an instance of this name: if one is found the boss picks it up and starts
// armed, otherwise it starts unarmed.
constexpr const char* CARRIED_OBJECT = "matgrvmk";
constexpr int32_t CARRY_SEGMENT = 14;
constexpr int32_t CARRY_BLEND = 8;
constexpr int32_t CARRIED_START_ANIMATION = 1, CARRIED_GIVEN_ANIMATION = 0;

// Kind slots (the attribute's kind slot list).
enum VaelKindSlot : int32_t {
    KIND_BLOCK = 0,
    KIND_ARMED_LOOP = 1,
    KIND_UNARMED_LOOP = 2,
    KIND_FADE = 3,
    // The hurt counter before the new hit is added, so the second armed hurt (counter 1) plays
    // slot 5 and the first unarmed one, at counter 0, plays slot 7.
    KIND_ARMED_HURTS = 4,   // + hurts
    KIND_UNARMED_HURTS = 7, // + hurts
};

// Attack indexes of the combat record: close i, far i + 1 (i 0 armed, 2 unarmed), the scripted strike.
constexpr int32_t ATTACK_ARMED = 0, ATTACK_UNARMED = 2, ATTACK_SCRIPTED = 4;

constexpr int32_t SOUND_DISTANCE = 32000, HIT_SOUND_DISTANCE = 15500;
constexpr int32_t SOUND_FADE_OUT = 406, SOUND_FADE_IN = 405, SOUND_CHARGE = 398, SOUND_STRIKE = 397, SOUND_BLOCK = 403,
                  SOUND_DEFLECT = 21;
constexpr int32_t STRIKE_SOUND_DISTANCE = 32762;

// During the charge the radius falls from HALO_SHRUNK + HALO_SHRINK = 1024 to 64 and the width
// from 128 to 0, both in step with the time left.
constexpr int32_t HALO_SIZE = 128, HALO_SHRUNK = 64, HALO_SHRINK = 960, HALO_WIDTH = 128, HALO_RATE = 1024;
constexpr uint32_t HALO_COLOUR = 0x00FFC060; // a pale blue glow (0x00BBGGRR)

// The three close arcs are renewed in turn, one per 165 ms, so an arc stands for about 495 ms
// before its slot is used again.
constexpr int32_t CLOSE_ARCS = 3, CLOSE_ARC_MS = 165;
constexpr int32_t MOVING_TARGET = 10; // 2-D move in a frame that counts as moving
constexpr int32_t BOLT_REACH = 300;
constexpr int32_t BLOCK_MS = 1320;
// A stun of 990 ms is posted as 4096; with 495 ms left the message carries 2048.
constexpr int32_t STUN_SCALE_MS = 990;
constexpr int32_t CLOSE_MOTOR = 128, FAR_MOTOR = 196;
constexpr int32_t SMALL_MOTOR = 1, SMALL_MOTOR_TIME = 8192;
constexpr int32_t STRIKE_KNOCK = 20, STRIKE_KNOCK_MODE = 2;
constexpr int32_t IMPACT_UNIT = 512;
constexpr int32_t HEAVY_IMPACT = 0x3000;
constexpr int32_t MARKER_TYPE_FLOOR = 4;
constexpr int32_t STAND_SLOT = SLOT_STAND;

// Effect-list entries of the boss object that name the arcs' lightning rows: armed, armed far,
// unarmed, unarmed far.
constexpr int32_t ARC_ROW_ARMED = 0, ARC_ROW_UNARMED = 2;

// What is left of a timer, never below 0.
int32_t Left(const Instance* instance, uint32_t timer)
{
    // The difference is taken unsigned and then read as signed, so it stays right when the clock
    // wraps: now 0xFFFFFFF0 and timer 0x10 leave 32 ms. This holds for timers less than 2^31 ms
    // away.
    return std::max(0, int32_t(timer - Module_Now(instance)));
}

// Callers multiply frames by the frame time in 64 bits and the product is clamped here, so a large
// tuning value cannot overflow on the way. A negative ms gives a timer that already lies in the
// past.
uint32_t After(const Instance* instance, int64_t ms)
{
    return Module_Now(instance) + uint32_t(int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)));
}

// a x b / c with 64-bit products; c 0 gives 0.
int32_t Scale(int64_t a, int64_t b, int64_t c)
{
    // Multiplying before dividing keeps the fraction: 500 x 960 / 1000 gives 480, where dividing
    // first would give 0. The zero case lets callers pass a tuned duration of 0 without a check of
    // their own.
    return c ? int32_t(std::clamp<int64_t>(a * b / c, INT32_MIN, INT32_MAX)) : 0;
}

// The handlers need the record and the tuning's first word.
bool Ready(Instance* instance)
{
    // The value is thrown away because just the existence of the word matters. Once this check has
    // passed, the handlers use Vael_State's result without testing it for null; the state handlers
    // do nothing when it fails, while the query and message entries fall back to the generic ones.
    int32_t ignored;
    return Monster_Data(instance) && Vael_State(instance) && Boss_TuningWord(instance, VAEL_TUNE_HURTS, &ignored);
}

// Vael_Init decides this bit. Handing the carried object over in GiveObject leaves it as it is, so
// the form does not follow from what the boss holds at the moment.
bool Armed(Instance* instance)
{
    return Monster_BornData(instance).flags2 & VAEL_ARMED;
}

// The attack row of the combat record's attack index i, or null when the record has no such index
// or the row lies beyond the attribute's rows.
MonsterAttack* AttackOfIndex(Instance* instance, int32_t i)
{
    // Two lookups are checked in turn: the entry i must exist in the combat record and lie inside
    // the object's data, and the row number it holds must exist in the attribute's attack list.
    // The unarmed far attack, for example, is i = 3.
    const MonsterData& data = Monster_BornData(instance);
    const MonsterAttributes* a = Monster_Attributes(instance);
    const MonsterCombat* combat = data.behaviour && data.behaviour->combat ? data.behaviour->combat.get() : nullptr;
    if (!a || !combat || !a->attacks || i < 0 || i >= combat->attackCount ||
        !Object_Contains(instance->object.get(), &combat->attackIndexes[i], 1))
        return nullptr;
    const int32_t row = combat->attackIndexes[i];
    if (row < 0 || row >= a->attackCount)
        return nullptr;
    return a->attacks.get() + row;
}

// Lightning, halo and bolt all start at this segment, so data.attack has to be chosen before they
// are made. Without an attack it is segment 0.
int32_t AttackSegment(Instance* instance)
{
    const MonsterData& data = Monster_BornData(instance);
    return data.attack ? data.attack->segment : 0;
}

MathVector SegmentPoint(const Instance* instance, int32_t segment)
{
    // The world position is the translation part of the segment's matrix, cut to 16 bits. Without
    // a matrix the instance's own position stands in, so callers get a usable point in both cases.
    if (const MathMatrix* m = Fx_SegmentMatrix(instance, segment))
        return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
    return instance->position;
}

bool PlayerInUnit(const Instance* instance)
{
    const Instance* player = Module_Player();
    return player && player->currentUnit == instance->currentUnit;
}

// The query answers with an address word rather than a matrix; when it resolves to no pointer, the
// target's position is used in place of its head.
MathVector HeadPoint(Instance* target)
{
    const uint32_t address = Instance_Query(target, QUERY_HEAD_MATRIX);
    if (const auto* m = HostPointerOf<const MathMatrix>(address))
        return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
    return target->position;
}

int32_t Distance2D(const MathVector& a, const MathVector& b)
{
    // Height is ignored and the length is an approximation, so the distances tuned against it are
    // approximate too.
    return Math_ApproxDistance2D(a.x - b.x, a.y - b.y);
}

bool Linked(const FxRecord* record)
{
    // Effects can end on their own while the boss still holds their pointers. The walk compares
    // addresses and reads just the list's own records, so a stale pointer is not followed. A null
    // record ends the loop at once.
    for (const FxRecord* r = Fx_FirstRecord(); record && r; r = r->next)
        if (r == record)
            return true;
    return false;
}

template <typename T> T* Live(T* record)
{
    return Linked(&record->header) ? record : nullptr;
}

// The handle is taken by reference and set to 0, which means no sound, so a second call does
// nothing.
void StopSound(int32_t& handle)
{
    if (handle)
        Sound_Stop(handle);
    handle = 0;
}

// Every switch of the module goes through here, so that the state's sound ends with it.
void Leave(Instance* instance, int32_t state, bool now)
{
    VaelState* vael = Vael_State(instance);
    // The state is read before the switch below, while it still names the one being left. A switch
    // to the same state lets its sound go on, because the new state is compared with the current
    // one.
    const int32_t current = Monster_BornData(instance).state;
    if (vael && current == MONSTER_STATE_CHOOSE_ATTACK && state != current)
        StopSound(vael->chargeSound);
    if (vael && current == MONSTER_STATE_ATTACK && state != current)
        StopSound(vael->strikeSound);
    if (now)
        Monster_SwitchStateNow(instance, state);
    else
        Monster_SwitchState(instance, state);
}

// Hits, blades and glyphs count just in the charge and the strike. At other times, such as during
// a teleport or while already struck, the message handlers ignore them.
bool IsStriking(Instance* instance)
{
    const int32_t state = Monster_BornData(instance).state;
    return state == MONSTER_STATE_CHOOSE_ATTACK || state == MONSTER_STATE_ATTACK;
}

// This drops the pointers without freeing the records, so it belongs together with
// Fx_RemoveInstanceEffects, or with records that are already gone.
void ForgetEffects(VaelState* vael)
{
    vael->halo = nullptr;
    for (FxArc*& arc : vael->arcs)
        arc = nullptr;
}

// The halo goes together with the arcs, since the removal works on the instance's effects as a
// whole and not on single records.
void ClearArcs(Instance* instance)
{
    ForgetEffects(Vael_State(instance));
    Fx_RemoveInstanceEffects(instance);
}

// The carried object is a child with its own fade value, so the children are reset along with the
// boss. Setting the phase to 0 is also what arms the next teleport: Teleport does nothing more
// once its phase is done.
void ResetFade(Instance* instance)
{
    instance->fade = 0;
    for (Instance* child = instance->firstChild.get(); child; child = child->nextSibling.get())
        child->fade = 0;
    Monster_BornData(instance).flags2 &= ~MON2_PLANE_FADE;
    Vael_State(instance)->teleportPhase = 0;
}

void FaceAtOnce(Instance* instance, const MathVector& point)
{
    // Headings are 12-bit, 4096 to a full turn, hence the mask. No turn rate applies here, unlike
    // at the end of the charge.
    instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &point) & 0xFFF);
}

void KillWithChildren(Instance* instance)
{
    for (Instance* child = instance->firstChild.get(); child;) {
        // The sibling is read before the kill, which may unlink the child from the list.
        Instance* next = child->nextSibling.get();
        Instance_KillIfAlive(child);
        child = next;
    }
    Instance_KillIfAlive(instance);
}

// Among the markers of the boss's unit whose code lies in low..high, the one farthest (2-D) from
// the player becomes the destination; none leaves it as it is.
void FarthestMarker(Instance* instance, MathVector* out, int32_t low, int32_t high)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    const Instance* player = Module_Player();
    if (!level || !player || !level->markers)
        return;
    // Starting at -1 lets a marker at distance 0 be taken. Among equally distant markers the first
    // in the list wins, because a later one has to be strictly farther.
    int32_t farthest = -1;
    for (int32_t m = 0; m < level->markerCount; ++m) {
        const PlanMarker& marker = level->markers.get()[m];
        // The flags are read as a signed 16-bit code, so a value with its top bit set is negative
        // and falls outside the ranges asked for here.
        const int32_t code = int16_t(marker.flags);
        const MathVector at{marker.x, marker.y, marker.z};
        const int32_t d = Distance2D(at, player->position);
        if (code < low || code > high || d <= farthest)
            continue;
        farthest = d;
        *out = at;
    }
}

void ChooseDestination(Instance* instance, VaelState* vael)
{
    if (!Armed(instance)) {
        // The unarmed boss uses four markers per stage: codes 1 to 4 in stage 0, 5 to 8 in stage
        // 1. Raising the stage therefore moves the fight to the next group of markers.
        const int32_t first = 4 * vael->stage + 1;
        FarthestMarker(instance, &vael->destination, first, first + 3);
        return;
    }
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    MathVector marker;
    const Instance* player = Module_Player();
    // The armed boss prefers one fixed marker. When the player stands within the tuned radius of
    // it, the farthest of markers 1 to 4 replaces it, so that the boss does not appear on top of
    // the player. Without that marker the destination stays as it was.
    if (Plan_ExactMarker(level, &marker, 1, MARKER_TYPE_FLOOR)) {
        vael->destination = marker;
        if (player && Distance2D(marker, player->position) < Boss_Tuning(instance, VAEL_TUNE_MARKER_RADIUS))
            FarthestMarker(instance, &vael->destination, 1, 4);
    }
}

void StartFadeIn(Instance* instance, VaelState* vael)
{
    const int32_t steps = Boss_Tuning(instance, VAEL_TUNE_FADE_IN);
    Monster_StartFade(instance, 0, steps);
    // One frame more than the fade itself, so that the fade has ended when the timer passes: 10
    // steps wait 11 frames.
    vael->timer = After(instance, int64_t(steps) * GAME_FRAME_MS + GAME_FRAME_MS);
}

// One step of the fade out, the hidden wait and the fade back; 1 when done.
int32_t Teleport(Instance* instance)
{
    if (!Ready(instance))
        return 1;
    VaelState* vael = Vael_State(instance);
    MonsterData& data = Monster_BornData(instance);
    // The usual path is 0, 1, 2, 4, 5, done: fade out, wait for it, stay hidden, jump, appear,
    // wait for the fade in. A scripted fade goes from 1 to 3 and waits there for an order. At most
    // one phase is handled per call, so the caller has to call once per frame.
    switch (vael->teleportPhase) {
    case 0: {
        if (!Armed(instance))
            Module_PlaySlot(instance, KIND_FADE, MONSTER_PLAY_ONCE);
        const int32_t steps = Boss_Tuning(instance, VAEL_TUNE_FADE_OUT);
        // A fade of 4096 is fully gone and 0 is fully there, as StartFadeIn and ResetFade use it.
        Monster_StartFade(instance, 4096, steps);
        vael->timer = After(instance, int64_t(steps) * GAME_FRAME_MS + GAME_FRAME_MS);
        Sound_PlayAt(instance, SOUND_FADE_OUT, 90, 0, SOUND_DISTANCE);
        vael->teleportPhase = 1;
        break;
    }
    case 1:
        if (!Module_Passed(instance, vael->timer))
            break;
        // The order to leave is answered at the end of the fade out, so the boss vanishes from
        // sight before it and its children are killed.
        if (data.flags2 & VAEL_LEAVE) {
            data.flags2 &= ~VAEL_LEAVE;
            KillWithChildren(instance);
            vael->teleportPhase = VAEL_TELEPORT_DONE;
            return 1;
        }
        if (data.flags2 & VAEL_SCRIPT_FADE) {
            // Phase 3 has no timer and the scripted path skips the jump of phase 2, so the boss
            // comes back where it stood.
            vael->teleportPhase = 3;
        } else {
            vael->timer = After(instance, int64_t(Boss_Tuning(instance, VAEL_TUNE_HIDDEN)) * GAME_FRAME_MS);
            vael->teleportPhase = 2;
        }
        break;
    case 2:
        if (!Module_Passed(instance, vael->timer))
            break;
        // The flag covers the step in which the position jumps; phase 4 takes it off again on the
        // next call, when the fade in is already running.
        instance->flags2 |= INSTANCE2_HIDDEN;
        StartFadeIn(instance, vael);
        // The old position is moved too, so that the jump does not look like one very long move in
        // a single frame.
        instance->position = instance->oldPosition = vael->destination;
        if (const Instance* player = Module_Player())
            FaceAtOnce(instance, player->position);
        vael->teleportPhase = 4;
        break;
    case 3:
        // The flag is tested and not cleared here, so an order that arrives before the fade out
        // has ended still counts. Boss_VaelProcess2 clears it when the teleport is done.
        if (data.flags2 & VAEL_COME_BACK) {
            StartFadeIn(instance, vael);
            vael->teleportPhase = 4;
        }
        break;
    case 4:
        if (!Armed(instance))
            Module_PlaySlot(instance, KIND_UNARMED_LOOP, MONSTER_PLAY_LOOP);
        instance->flags2 &= ~INSTANCE2_HIDDEN;
        Sound_PlayAt(instance, SOUND_FADE_IN, 90, 0, SOUND_DISTANCE);
        vael->teleportPhase = 5;
        break;
    case 5:
        if (Module_Passed(instance, vael->timer))
            vael->teleportPhase = VAEL_TELEPORT_DONE;
        break;
    // A finished teleport lands here and reports done on each further call, until ResetFade sets
    // the phase back to 0.
    default:
        return 1;
    }
    return vael->teleportPhase == VAEL_TELEPORT_DONE;
}

// The lightning row of the particle object that the boss object's effect list names for the mode.
int32_t ArcRow(Instance* instance, bool far)
{
    const Object* object = instance->object.get();
    // Entries take 4 bytes and the second byte holds the row. Unarmed and far gives entry 2 + 1 =
    // 3, so the row is read at byte 13. A missing list, a short one or one outside the object
    // gives -1.
    const int32_t entry = (Armed(instance) ? ARC_ROW_ARMED : ARC_ROW_UNARMED) + (far ? 1 : 0);
    if (!object->effects || entry >= object->effectCount ||
        !Object_Contains(object, object->effects.get() + entry * 4, 4))
        return -1;
    return object->effects.get()[entry * 4 + 1];
}

void MakeArc(Instance* instance, VaelState* vael, Instance* target, bool close)
{
    const int32_t index = vael->nextArc;
    // The slots are used in rotation: with three arcs the index runs 0, 1, 2, 0. The lower bound
    // of 1 keeps the remainder from dividing by zero when no count is set.
    vael->nextArc = uint8_t((vael->nextArc + 1) % std::max<int32_t>(1, vael->arcCount));
    if (close) {
        vael->arcTimer = After(instance, CLOSE_ARC_MS);
        const int32_t n = target && target->anim.model ? target->anim.model->segmentCount : 0;
        // A close arc picks a random segment of the target other than 0; with 20 segments that is
        // 1 to 19. A model with fewer than two segments leaves just 0.
        vael->arcSegments[index] = uint8_t(n < 2 ? 0 : 1 + Random_Next() % (n - 1));
    } else {
        // The far arc's timer spans the whole strike, so that a single arc serves it and is not
        // renewed every 165 ms.
        vael->arcTimer = After(instance, int64_t(Boss_Tuning(instance, VAEL_TUNE_STRIKE)) * GAME_FRAME_MS);
        vael->arcSegments[index] = 1;
    }
    if (!Fx_FindObject("particle"))
        return;
    // The slot's former arc is freed before its pointer is overwritten, but just when it is still
    // in the effect list, as it may have ended by itself.
    if (FxArc* old = vael->arcs[index] ? Live(vael->arcs[index]) : nullptr)
        Fx_FreeRecord(&old->header);
    vael->arcs[index] = Fx_AddLightningFromTable(instance, ArcRow(instance, !close), AttackSegment(instance), 0);
}

// The arcs of the strike made and led to their ends; 1 when one reached its target.
int32_t Arcs(Instance* instance)
{
    VaelState* vael = Vael_State(instance);
    MonsterData& data = Monster_BornData(instance);
    Instance* target = Vael_StrikeTarget(instance);
    // Without a target there is nowhere to lead the arcs, so none is made or moved and the strike
    // does not connect.
    if (!target)
        return 0;
    const bool close = data.flags2 & VAEL_CLOSE;
    const int32_t strikeMs = Boss_Tuning(instance, VAEL_TUNE_STRIKE) * GAME_FRAME_MS;
    const int32_t arcMs = Boss_Tuning(instance, VAEL_TUNE_ARC_FLIGHT) * GAME_FRAME_MS;
    if (Module_Passed(instance, vael->arcTimer))
        MakeArc(instance, vael, target, close);

    const int32_t flight = close ? CLOSE_ARC_MS : arcMs;
    // The strike's timer was set to its start plus strikeMs, so subtracting strikeMs gives the
    // start back. Code that changes vael->timer during a strike also changes what this yields.
    const int32_t sinceStart = int32_t(Module_Now(instance) - (vael->timer - uint32_t(strikeMs)));
    // The flight time still to go, from the full flight down to 0: a close arc 100 ms into its 165
    // has 65 left. It stays at 0 afterwards, which keeps the arc on its target.
    const int32_t d = std::clamp(flight - sinceStart, 0, std::max(0, flight));
    const MathVector from = SegmentPoint(instance, AttackSegment(instance));
    int32_t result = 0;
    MathVector ends[VAEL_ARCS];
    if (close || (data.flags2 & VAEL_TARGET_MOVES)) {
        for (int32_t i = 0; i < VAEL_ARCS; ++i) {
            const MathVector at = SegmentPoint(target, vael->arcSegments[i]);
            // The end lies on the line between the attack segment and the target's segment. With d
            // equal to arcMs it is still at the boss, with half of it left it is midway, and at 0
            // it touches the target, wherever that has moved meanwhile.
            ends[i] = {int16_t(at.x + Scale(from.x - at.x, d, arcMs)), int16_t(at.y + Scale(from.y - at.y, d, arcMs)),
                       int16_t(at.z + Scale(from.z - at.z, d, arcMs))};
        }
        result = d == 0;
    } else {
        // A target that stood still is shot at along a fixed line to the aim stored when the
        // strike began, so it can step out of the way. The bolt grows from nothing to its tuned
        // length while d runs down.
        MathVector direction = {int16_t(vael->aim.x - from.x), int16_t(vael->aim.y - from.y),
                                int16_t(vael->aim.z - from.z)};
        const int32_t length = Math_ApproxDistance3D(direction.x, direction.y, direction.z);
        // An aim at the attack segment has no direction: the bolt stays at its start.
        const int32_t bolt = arcMs ? Scale(Boss_Tuning(instance, VAEL_TUNE_BOLT_LENGTH), arcMs - d, arcMs)
                                   : Boss_Tuning(instance, VAEL_TUNE_BOLT_LENGTH);
        MathVector end = from;
        if (length > 0) {
            // Direction times bolt over length sets a point bolt units along the line: a direction
            // of 600 with length 1000 and bolt 500 adds 300 on that axis.
            end = {int16_t(from.x + Scale(direction.x, bolt, length)),
                   int16_t(from.y + Scale(direction.y, bolt, length)),
                   int16_t(from.z + Scale(direction.z, bolt, length))};
        }
        MathVector nearest = from;
        Instance* player = Module_Player();
        const MathVector head = player ? HeadPoint(player) : from;
        if (length > 0 && player) {
            // The result is the place along the bolt in 4096ths. Values at or beyond either end
            // mean that the head is beside no part of the bolt, so the end point itself is taken.
            const int32_t t = Hasm_NearestPointOnSegment(&nearest, &from, &end, &head);
            if (t <= 0)
                nearest = from;
            else if (t >= 4096)
                nearest = end;
        }
        for (MathVector& e : ends)
            e = end;
        // The hit is tested against the whole bolt and not just its tip, so a player who walks
        // into a bolt that is already out is hit as well.
        if (player && Math_ApproxDistance3D(head.x - nearest.x, head.y - nearest.y, head.z - nearest.z) < BOLT_REACH) {
            // From the next call on, the branch above takes over and the arc follows the player it
            // has caught.
            data.flags2 |= VAEL_TARGET_MOVES;
            // The new timer is the one a strike would have that began one arc flight ago. The
            // start worked out above then gives a d of 0, so the arc holds on to the player
            // instead of flying again.
            vael->timer = After(instance, int64_t(Boss_Tuning(instance, VAEL_TUNE_STRIKE) -
                                                  Boss_Tuning(instance, VAEL_TUNE_ARC_FLIGHT)) *
                                              GAME_FRAME_MS);
            // The far strike has one arc, in slot 0, so just this end is moved to the point of
            // contact for the present frame.
            ends[0] = nearest;
            result = 1;
        }
    }
    // The surviving arcs get their new ends; a slot whose effect has ended is emptied, so that its
    // pointer is not kept.
    for (int32_t i = 0; i < VAEL_ARCS; ++i)
        if (FxArc* arc = vael->arcs[i] ? Live(vael->arcs[i]) : nullptr)
            Fx_UpdateLightningArc(arc, instance, AttackSegment(instance), nullptr, nullptr, 0, &ends[i], -1);
        else
            vael->arcs[i] = nullptr;
    return result;
}

// The serial is kept beside the id so that Vael_StrikeTarget can tell this instance from a later
// one with the same id. An id of 0 stands for no target.
void SetStrikeTarget(VaelState* vael, const Instance* target)
{
    vael->targetId = target ? target->id : 0;
    vael->targetSerial = target ? target->serial : 0;
}

// Teleport, in place of pursue.
void Boss_VaelEntry1(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    // Under script the boss pursues like an ordinary monster instead of teleporting; the process
    // function makes the same choice.
    if (data.flags & MON_SCRIPTED) {
        MonState_PursueEntry(instance);
        return;
    }
    // Entering pursue from pursue must not start the teleport over, so the fade and the phase are
    // left as they are.
    if (data.prevState == MONSTER_STATE_PURSUE)
        return;
    ClearArcs(instance);
    Module_PlaySlot(instance, Armed(instance) ? KIND_ARMED_LOOP : KIND_UNARMED_LOOP, MONSTER_PLAY_LOOP);
    // This puts the phase at 0, which makes the first process call begin the fade out.
    ResetFade(instance);
}

void Boss_VaelProcess1(Instance* instance)
{
    if (!Ready(instance))
        return;
    if (Monster_BornData(instance).flags & MON_SCRIPTED) {
        MonState_PursueProcess(instance);
        return;
    }
    VaelState* vael = Vael_State(instance);
    // The marker is chosen in the frame in which phase 2 is about to jump, so it is measured from
    // where the player is now and not from where he was when the fade began. The test has to come
    // before Teleport, which uses the destination and moves on.
    if (vael->teleportPhase == 2 && Module_Passed(instance, vael->timer))
        ChooseDestination(instance, vael);
    // With the player in the same unit the boss charges at once; otherwise it goes to the watch,
    // which brings it back here when he enters.
    if (Teleport(instance))
        Leave(instance, PlayerInUnit(instance) ? MONSTER_STATE_CHOOSE_ATTACK : MONSTER_STATE_WATCH, false);
    Monster_DrainQueue(instance);
}

// Charge, in place of choose attack.
int32_t ChargeMs(Instance* instance)
{
    const VaelState* vael = Vael_State(instance);
    // The charge times form one table, the armed ones first. With a hurt limit of 3, an armed boss
    // hurt once uses word 1 and an unarmed boss not yet hurt uses word 3, so the charge can change
    // with each hurt.
    const int32_t i = vael->hurts + (Armed(instance) ? 0 : Boss_Tuning(instance, VAEL_TUNE_HURTS));
    int32_t frames = 0;
    if (i >= 0)
        Boss_TuningWord(instance, VAEL_TUNE_CHARGES + 2 * uint32_t(i), &frames);
    return frames * GAME_FRAME_MS;
}

void Boss_VaelEntry13(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Leave(instance, MONSTER_STATE_WATCH, true);
        return;
    }
    VaelState* vael = Vael_State(instance);
    vael->timer = After(instance, ChargeMs(instance));
    // The armed or unarmed close attack is set for now because AttackSegment, just below, reads
    // the segment from it. The strike's entry chooses the final attack by distance.
    data.attack = AttackOfIndex(instance, Armed(instance) ? ATTACK_ARMED : ATTACK_UNARMED);
    const MathVector at = SegmentPoint(instance, AttackSegment(instance));
    // The halo wants its place relative to the boss, so the boss's position is taken off the
    // segment's world position.
    const MathVector offset = {int16_t(at.x - instance->position.x), int16_t(at.y - instance->position.y),
                               int16_t(at.z - instance->position.z)};
    vael->halo = Fx_AddPulsingHalo(instance, HALO_SIZE, &offset, HALO_WIDTH, 0, HALO_RATE, HALO_COLOUR);
    StopSound(vael->chargeSound);
    vael->chargeSound = Sound_PlayAt(instance, SOUND_CHARGE, 30, -200, SOUND_DISTANCE);
}

void Boss_VaelProcess13(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    if (data.flags & MON_SCRIPTED) {
        Leave(instance, MONSTER_STATE_WATCH, false);
        Monster_DrainQueue(instance);
        return;
    }
    VaelState* vael = Vael_State(instance);
    const int32_t r = Left(instance, vael->timer);
    const int32_t total = ChargeMs(instance);
    FxHalo* halo = vael->halo ? Live(vael->halo) : nullptr;
    // Storing the result back forgets a halo that has ended, so later frames do not search for it
    // again.
    vael->halo = halo;
    if (halo) {
        const MathVector at = SegmentPoint(instance, AttackSegment(instance));
        halo->offset[0] = int16_t(at.x - instance->position.x);
        halo->offset[1] = int16_t(at.y - instance->position.y);
        halo->offset[2] = int16_t(at.z - instance->position.z);
        // With half the time left the radius is 480 + 64 = 544. The offset above is renewed each
        // frame as well, because the segment moves with the animation.
        halo->radius = int16_t(Scale(r, HALO_SHRINK, total) + HALO_SHRUNK);
        halo->width = int16_t(Scale(r, HALO_WIDTH, total));
    }
    // The pitch climbs from -200 to 100 and the volume from 30 to 100, starting at the values the
    // entry played the sound with. Halfway through they are -50 and 65.
    const int32_t pitch = 100 - Scale(r, 300, total), volume = 100 - Scale(r, 70, total);
    if (vael->chargeSound && Sound_IsPlaying(vael->chargeSound))
        Sound_UpdateAt({instance->position.x, instance->position.y, instance->position.z}, vael->chargeSound, pitch,
                       volume, SOUND_DISTANCE);
    else if (halo)
        vael->chargeSound = Sound_PlayAt(instance, SOUND_CHARGE, volume, pitch, SOUND_DISTANCE);
    // Once the charge is over the boss still has to turn toward the player at its own rate; the
    // strike begins when that turn reports success, so the charge can last longer than its tuned
    // time.
    if (Module_Passed(instance, vael->timer)) {
        const Instance* player = Module_Player();
        const MathVector to = player ? player->position : instance->position;
        if (Monster_TurnToward(instance, &to, data.behaviour ? data.behaviour->turnRates[0] : 0))
            Leave(instance, MONSTER_STATE_ATTACK, false);
    }
    Monster_DrainQueue(instance);
}

// Strike, the attack.
void Boss_VaelEntry6(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    // A strike given by script keeps the target that the order has set and counts as close
    // whatever the distance, so its arcs follow that target.
    if (data.flags2 & VAEL_STRIKE_GIVEN) {
        data.attack = AttackOfIndex(instance, ATTACK_SCRIPTED);
        data.flags2 |= VAEL_CLOSE;
    } else {
        Instance* player = Module_Player();
        SetStrikeTarget(vael, player);
        const int32_t i = Armed(instance) ? ATTACK_ARMED : ATTACK_UNARMED;
        const bool near = player && Distance2D(instance->position, player->position) <
                                        Boss_Tuning(instance, VAEL_TUNE_CLOSE_DISTANCE);
        if (near) {
            data.attack = AttackOfIndex(instance, i);
            data.flags2 |= VAEL_CLOSE;
        } else {
            // The far row follows the close one in the combat record: 1 when armed, 3 when
            // unarmed.
            data.attack = AttackOfIndex(instance, i + 1);
            data.flags2 &= ~VAEL_CLOSE;
            const bool moving = player && Distance2D(player->position, player->oldPosition) > MOVING_TARGET;
            // A player who moved more than 10 units in the last frame is followed by the arc; one
            // who stood still is shot at along a fixed line.
            data.flags2 = moving ? data.flags2 | VAEL_TARGET_MOVES : data.flags2 & ~VAEL_TARGET_MOVES;
        }
    }
    // The first timer is the delay from the start of the animation to the strike. Without an
    // attack row it is 0 and the slot is -1.
    vael->timer = After(instance, int64_t(data.attack ? data.attack->onFrame : 0) * GAME_FRAME_MS);
    Monster_PlaySlot(instance, data.attack ? data.attack->stepSlots[0] : -1, MONSTER_PLAY_ONCE);
    data.attackStep = 0;
}

void StrikeConnects(Instance* instance, VaelState* vael, Instance* target)
{
    const MonsterData& data = Monster_BornData(instance);
    // The time left on the strike sets both the stun and the rumble, so a late contact holds the
    // target more briefly. For a bolt that has just hit, Arcs has already renewed this timer.
    const int32_t left = Left(instance, vael->timer);
    Instance_Post(target, MSG_STUN_OTHER, uint32_t(Scale(left, 4096, STUN_SCALE_MS)));
    // The motor's duration is in frames with 4096 to the frame: ten frames left give 40960.
    Gamepad_SetLargeMotor((data.flags2 & VAEL_CLOSE) ? CLOSE_MOTOR : FAR_MOTOR, Scale(left, 4096, GAME_FRAME_MS));
}

void Boss_VaelProcess6(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    Instance* target = Vael_StrikeTarget(instance);
    // The boss snaps round to its target in each frame of the strike, the wait before it included.
    if (target)
        FaceAtOnce(instance, target->position);
    switch (data.attackStep) {
    case 0:
        // This runs in each frame of the wait and takes away what the charge left behind, such as
        // the halo.
        ForgetEffects(vael);
        Fx_RemoveInstanceEffects(instance);
        if (!Module_Passed(instance, vael->timer))
            break;
        Gamepad_SetSmallMotor(SMALL_MOTOR, SMALL_MOTOR_TIME);
        ForgetEffects(vael);
        if (data.flags2 & VAEL_CLOSE) {
            vael->arcCount = CLOSE_ARCS;
        } else {
            vael->arcCount = 1;
            // The aim is taken now, at the end of the wait, so a player who moves during the
            // wound-up animation is still aimed at correctly. It stays fixed from here on.
            if (!(data.flags2 & VAEL_TARGET_MOVES) && target)
                vael->aim = HeadPoint(target);
        }
        // A timer set to the present is due at the next call, so Arcs makes its first arc at once.
        vael->arcTimer = Module_Now(instance);
        vael->nextArc = 0;
        StopSound(vael->strikeSound);
        vael->strikeSound = Sound_PlayAt(instance, SOUND_STRIKE, 100, 0, STRIKE_SOUND_DISTANCE);
        // Arcs works out the start of the strike from this timer, so it has to be the full strike
        // length counted from now.
        vael->timer = After(instance, int64_t(Boss_Tuning(instance, VAEL_TUNE_STRIKE)) * GAME_FRAME_MS);
        data.attackStep = 1;
        break;
    case 1:
        if (data.flags2 & VAEL_STRIKE_GIVEN) {
            // The result is not used: a scripted strike neither stuns nor damages through this
            // path, and it goes on until the order to end it arrives.
            Arcs(instance);
            if (data.flags2 & VAEL_STRIKE_END) {
                ClearArcs(instance);
                data.flags2 &= ~(VAEL_STRIKE_GIVEN | VAEL_STRIKE_END);
                Leave(instance, MONSTER_STATE_WATCH, false);
            }
        } else if (Arcs(instance)) {
            if (target)
                StrikeConnects(instance, vael, target);
            data.attackStep = 2;
        } else if (Module_Passed(instance, vael->timer)) {
            // The strike ran out without contact, so the boss teleports and tries again.
            Leave(instance, MONSTER_STATE_PURSUE, false);
        }
        break;
    case 2:
        if (target) {
            // The knock and the damage follow one frame after the stun. Step 2 runs once, so they
            // are posted a single time however long the arcs stay on the target.
            Instance_Post(target, MSG_PLAY_SOURCE_ANIMATION,
                          State_MakeMsg40003(target, instance, STRIKE_KNOCK, 0, 0, STRIKE_KNOCK_MODE));
            Instance_Post(
                target, MSG_IMPACT,
                State_MakeImpact(instance, target, (data.attack ? data.attack->damage : 0) * IMPACT_UNIT, 0, 0));
        }
        // Falling through keeps the arcs up to date in this frame too; a break would leave them
        // still for one frame.
        data.attackStep = 3;
        [[fallthrough]];
    case 3:
        Arcs(instance);
        if (Module_Passed(instance, vael->timer))
            Leave(instance, MONSTER_STATE_PURSUE, false);
        break;
    default:
        break;
    }
    // When the opening animation ends, an attack with a second step loops that one until the
    // strike is over.
    if (Monster_TakeAnimEnded(instance) && data.attack && data.attack->stepCount > 1)
        Monster_PlaySlot(instance, data.attack->stepSlots[1], MONSTER_PLAY_LOOP);
    Monster_DrainQueue(instance);
}

// Struck, the hit: a hurt or a block.
bool ArmedAndStruck(const MonsterData& data)
{
    // Comparing against both bits demands that they are set together; a plain test of the mask
    // would be true with just one of them.
    return (data.flags2 & (VAEL_ARMED | VAEL_STRUCK_ARMED)) == (VAEL_ARMED | VAEL_STRUCK_ARMED);
}

bool UnarmedBlade(const MonsterData& data)
{
    // This needs the blade bit set and the armed bit clear. When neither this nor ArmedAndStruck
    // holds, the hit counts as a block.
    return (data.flags2 & (VAEL_ARMED | VAEL_BLADE_UNARMED)) == VAEL_BLADE_UNARMED;
}

void PlayStruck(Instance* instance, int32_t slot, int32_t mode)
{
    // A slot that is already playing is not started over, and in that case the mode and the
    // effects are left alone as well.
    if (Module_SlotIsCurrent(instance, slot))
        return;
    Module_PlaySlot(instance, slot, mode);
    Monster_BornData(instance).apiMode = MONSTER_MODE_STUNNED;
    ClearArcs(instance);
}

void Boss_VaelEntry8(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    const int32_t n = Boss_Tuning(instance, VAEL_TUNE_HURTS);
    Gamepad_SetSmallMotor(SMALL_MOTOR, SMALL_MOTOR_TIME);
    // The slot is chosen from the counter before it goes up, so the first hurt plays the first
    // animation. The clamp keeps the slot within the hurt limit.
    const int32_t p = std::clamp<int32_t>(vael->hurts, 0, std::max(0, n));
    if (ArmedAndStruck(data)) {
        ++vael->hurts;
        PlayStruck(instance, KIND_ARMED_HURTS + p, MONSTER_PLAY_ONCE);
    } else if (UnarmedBlade(data)) {
        ++vael->hurts;
        // With a limit of 3 the first two blade hits leave the hurt bit and the third the defeated
        // bit. The armed boss has its defeat set later, when its hurt animation has ended.
        data.flags2 |= vael->hurts < n ? VAEL_HURT : VAEL_DEFEATED;
        PlayStruck(instance, KIND_UNARMED_HURTS + p, MONSTER_PLAY_ONCE);
    } else {
        // The block's animation loops and so has no end to wait for; this timer ends the state.
        vael->timer = After(instance, BLOCK_MS);
        Sound_PlayAt(instance, SOUND_BLOCK, 100, 0, HIT_SOUND_DISTANCE);
        Sound_PlayAt(instance, SOUND_DEFLECT, 70, 650, HIT_SOUND_DISTANCE);
        PlayStruck(instance, KIND_BLOCK, MONSTER_PLAY_LOOP);
    }
    StopSound(vael->chargeSound);
}

void Boss_VaelProcess8(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    // The kind of hit is worked out again from the same bits the entry read, so they have to stay
    // unchanged until the state is over.
    const bool blocking = !ArmedAndStruck(data) && !UnarmedBlade(data);
    const bool ended = Monster_TakeAnimEnded(instance);
    if (blocking ? Module_Passed(instance, vael->timer) : ended) {
        if (ArmedAndStruck(data) && vael->hurts >= Boss_Tuning(instance, VAEL_TUNE_HURTS)) {
            data.flags2 |= VAEL_DEFEATED;
            Leave(instance, MONSTER_STATE_WATCH, false);
        } else if (UnarmedBlade(data)) {
            // After a blade hit the boss goes to the watch, whose entry turns this bit into a fade
            // out and a wait for the order to come back.
            data.flags2 |= VAEL_RETURNING;
            Leave(instance, MONSTER_STATE_WATCH, false);
        } else {
            // A block, or an armed hurt below the limit, leads straight into another teleport.
            Leave(instance, MONSTER_STATE_PURSUE, false);
        }
        // The bits go last, since the branches above still read them. Left set, they would make
        // the next blocked hit look like a hurt.
        data.flags2 &= ~(VAEL_BLADE_UNARMED | VAEL_STRUCK_ARMED);
    }
    Monster_DrainQueue(instance);
}

// Stand, the watch: the scripted exits and returns.
void Boss_VaelEntry2(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    // These requests come before the scripted watch. ResetFade puts the teleport at its first
    // phase, so the process function begins with a fade out. The leave bit stays set, because
    // Teleport acts on it when the boss has faded.
    if (data.flags2 & (VAEL_LEAVE | VAEL_FADE_AND_WAIT | VAEL_RETURNING)) {
        ClearArcs(instance);
        ResetFade(instance);
        if (data.flags2 & VAEL_RETURNING) {
            Monster_PlaySlot(instance, STAND_SLOT, MONSTER_PLAY_LOOP);
            data.flags2 = (data.flags2 & ~VAEL_RETURNING) | VAEL_SCRIPT_FADE;
        } else if (data.flags2 & VAEL_FADE_AND_WAIT) {
            data.flags2 = (data.flags2 & ~VAEL_FADE_AND_WAIT) | VAEL_SCRIPT_FADE;
        }
        return;
    }
    if (data.flags & MON_SCRIPTED) {
        MonState_WatchEntry(instance);
        return;
    }
    Monster_PlaySlot(instance, STAND_SLOT, MONSTER_PLAY_LOOP);
    ClearArcs(instance);
}

void Boss_VaelProcess2(Instance* instance)
{
    if (!Ready(instance))
        return;
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    // In phase 3 without the order to come back there is nothing for Teleport to do, so the
    // scripted watch below may run while the boss is hidden.
    const bool waitingHidden = vael->teleportPhase == 3 && !(data.flags2 & VAEL_COME_BACK);
    if (((data.flags2 & VAEL_SCRIPT_FADE) && !waitingHidden) || (data.flags2 & VAEL_LEAVE)) {
        // Both bits are cleared together at the end, so that a used order to come back does not
        // end the next scripted fade early.
        if (Teleport(instance))
            data.flags2 &= ~(VAEL_SCRIPT_FADE | VAEL_COME_BACK);
    } else if (data.flags & MON_SCRIPTED) {
        MonState_WatchProcess(instance);
    } else if (!(data.flags2 & (VAEL_SCRIPT_FADE | VAEL_DEFEATED | VAEL_HURT)) && PlayerInUnit(instance)) {
        // A hurt or defeated boss stays in the watch. The order for the next stage clears the hurt
        // bit and so lets the fight go on; starting over clears the defeat.
        Leave(instance, MONSTER_STATE_PURSUE, false);
    }
    Monster_DrainQueue(instance);
}

// Refused states (25, 24): back to where it was.
void Boss_VaelEntry25(Instance* instance)
{
    if (!Ready(instance))
        return;
    // The switch below does not go through Leave, so the charge sound has to be stopped here.
    StopSound(Vael_State(instance)->chargeSound);
    Monster_SwitchState(instance, Monster_BornData(instance).prevState);
}

// Messages.
void StruckNow(Instance* instance)
{
    // The bits that tell a hurt from a block have to be set before this call, because the struck
    // state's entry reads them.
    Monster_BornData(instance).flags |= MON_HIT_THIS_FRAME;
    Leave(instance, MONSTER_STATE_HIT, true);
}

void OnImpact(Instance* instance, uint32_t address)
{
    MonsterData& data = Monster_BornData(instance);
    const auto* impact = HostPointerOf<const ImpactRecord>(address);
    // A heavy impact drops the collision record even when the boss is not open to hits, as this
    // comes before the test of its state.
    if (impact && impact->strength >= HEAVY_IMPACT)
        instance->collision = nullptr;
    if (!IsStriking(instance))
        return;
    // A bit left from an earlier blade hit must not turn this impact into a blade hurt. An unarmed
    // boss therefore blocks impacts; an armed one is hurt when the source is known and is not
    // sunlight.
    data.flags2 &= ~VAEL_BLADE_UNARMED;
    Instance* source = impact ? impact->source.get() : nullptr;
    // Sunlight is no hit on the armed boss.
    if (Armed(instance) && source && Instance_Query(source, QUERY_TYPE) != BOSS_SUN_SOURCE_TYPE)
        data.flags2 |= VAEL_STRUCK_ARMED;
    else
        data.flags2 &= ~VAEL_STRUCK_ARMED;
    StruckNow(instance);
}

void OnBlade(Instance* instance)
{
    MonsterData& data = Monster_BornData(instance);
    if (!IsStriking(instance))
        return;
    // The blade hurts the unarmed boss alone. The armed one ends with both bits clear, which the
    // struck state takes as a block.
    data.flags2 = Armed(instance) ? data.flags2 & ~VAEL_BLADE_UNARMED : data.flags2 | VAEL_BLADE_UNARMED;
    data.flags2 &= ~VAEL_STRUCK_ARMED;
    StruckNow(instance);
}

void GiveObject(Instance* instance)
{
    Instance* child = instance->firstChild.get();
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (!child || !a)
        return;
    // The object is released before it is picked up again, which moves it from the segment it was
    // first carried on to the one named by the attribute's effect segments.
    Instance_Post(child, MSG_PHYSOBJ_RELEASE, 0);
    const uint32_t carry = State_MakeShortsPtr(0, 0, CARRY_BLEND, instance, a->effectSegments[9]);
    HostPointerOf<uint32_t>(carry)[3] = 0;
    Instance_Post(child, MSG_PHYSOBJ_PICK_UP, carry);
    State_AnimPlayMode(child, 0, CARRIED_GIVEN_ANIMATION, 0, 0, MONSTER_PLAY_ONCE);
}

void OnOrder(Instance* instance, uint32_t order)
{
    MonsterData& data = Monster_BornData(instance);
    VaelState* vael = Vael_State(instance);
    switch (order) {
    case VAEL_ORDER_LEAVE:
        // The bit is set before the switch because the watch's entry looks for it to restart the
        // fade. The same order holds for the other requests that switch states.
        data.flags2 |= VAEL_LEAVE;
        Leave(instance, MONSTER_STATE_WATCH, true);
        break;
    case VAEL_ORDER_NEXT_STAGE:
        // The stage goes up just when a hurt is waiting, and the bit is cleared afterwards, so a
        // repeated order does not skip a group of markers.
        if (data.flags2 & VAEL_HURT)
            ++vael->stage;
        data.flags2 &= ~VAEL_HURT;
        break;
    case VAEL_ORDER_GIVE_OBJECT:
        GiveObject(instance);
        break;
    case VAEL_ORDER_STRIKE_PLAYER:
        data.flags2 |= VAEL_STRIKE_GIVEN;
        SetStrikeTarget(vael, Module_Player());
        Leave(instance, MONSTER_STATE_ATTACK, true);
        break;
    case VAEL_ORDER_END_STRIKE:
        // The strike picks this up while its arcs are running, removes them and returns to the
        // watch.
        data.flags2 |= VAEL_STRIKE_END;
        break;
    case VAEL_ORDER_COME_BACK:
        data.flags2 |= VAEL_COME_BACK;
        break;
    case VAEL_ORDER_FADE_AND_WAIT:
        data.flags2 |= VAEL_FADE_AND_WAIT;
        Leave(instance, MONSTER_STATE_WATCH, true);
        break;
    case VAEL_ORDER_START_OVER:
        // With both counters at 0 the charge times and the marker groups begin again from the
        // first ones.
        vael->hurts = 0;
        vael->stage = 0;
        data.flags2 &= ~VAEL_DEFEATED;
        break;
    default:
        break;
    }
}

} // namespace

// The row with MONSTER_STATE_NONE ends the list, so new overrides have to go above it. Two states
// share one entry function that sends the boss back to its previous state.
const MonsterStateOverride Vael_StateOverrides[] = {
    {MONSTER_STATE_PURSUE, FunctionWordOf(Boss_VaelEntry1), FunctionWordOf(Boss_VaelProcess1)},
    {MONSTER_STATE_CHOOSE_ATTACK, FunctionWordOf(Boss_VaelEntry13), FunctionWordOf(Boss_VaelProcess13)},
    {MONSTER_STATE_WATCH, FunctionWordOf(Boss_VaelEntry2), FunctionWordOf(Boss_VaelProcess2)},
    {MONSTER_STATE_ATTACK, FunctionWordOf(Boss_VaelEntry6), FunctionWordOf(Boss_VaelProcess6)},
    {MONSTER_STATE_HIT, FunctionWordOf(Boss_VaelEntry8), FunctionWordOf(Boss_VaelProcess8)},
    {MONSTER_STATE_CALL, FunctionWordOf(Boss_VaelEntry25), 0},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(Boss_VaelEntry25), 0},
    {MONSTER_STATE_NONE, 0, 0},
};

VaelState* Vael_State(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    // The result is null both without monster data and without the private record, so one test
    // covers the two cases.
    return data ? static_cast<VaelState*>(data->kindData.get()) : nullptr;
}

Instance* Vael_StrikeTarget(Instance* instance)
{
    const VaelState* vael = Vael_State(instance);
    if (!vael || !vael->targetId)
        return nullptr;
    Instance* target = Instance_FindById(vael->targetId);
    // An id may come to belong to another instance after the target is gone; the serial then
    // differs and the strike has no target instead of a wrong one.
    return target && target->serial == vael->targetSerial ? target : nullptr;
}

void Vael_Init(Instance* instance)
{
    // The default set-up comes first because the private record is hung on the monster data it
    // provides.
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // If this fails, kindData gets no record and Ready keeps the module's handlers from acting.
    auto* vael = static_cast<VaelState*>(Mem_Alloc(sizeof(VaelState), MEM_TYPE_TELEPORTING_BOSS));
    if (!vael) {
        EngineLog_Print(LOG_OBJECTS, "vael %d: no memory for its record: it stands still", instance->id);
        return;
    }
    *vael = {};
    // Starting at done means that Teleport does nothing until a state entry asks for it through
    // ResetFade.
    vael->teleportPhase = VAEL_TELEPORT_DONE;
    data->kindData = vael;
    // The presence of the object decides the form for the fight: it is attached to the carry
    // segment and set to its starting animation.
    if (Instance* carried = Instance_FindByNameAndIntro(0, CARRIED_OBJECT, nullptr)) {
        data->flags2 |= VAEL_ARMED;
        const uint32_t carry = State_MakeShortsPtr(0, 0, CARRY_BLEND, instance, CARRY_SEGMENT);
        HostPointerOf<uint32_t>(carry)[3] = 0;
        Instance_Post(carried, MSG_PHYSOBJ_PICK_UP, carry);
        State_AnimPlayMode(carried, 0, CARRIED_START_ANIMATION, 0, 0, MONSTER_PLAY_ONCE);
    } else {
        data->flags2 &= ~VAEL_ARMED;
    }
    // The bit is cleared again in Vael_CleanUp, so the two calls have to stay paired.
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 1);
}

void Vael_CleanUp(Instance* instance)
{
    Player_SetStatusBit(BOSS_MUSIC_STATUS, 0);
    if (MonsterData* data = Monster_Data(instance)) {
        if (VaelState* vael = Vael_State(instance)) {
            // The sounds are stopped first because their handles live in the record that is freed
            // next.
            StopSound(vael->chargeSound);
            StopSound(vael->strikeSound);
            Mem_Free(vael);
        }
        // The pointer is cleared before the default clean-up runs, so that this does not find a
        // freed record.
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

void Vael_Effect(Instance* instance, const void* record)
{
    const MonsterData* data = Monster_Data(instance);
    // A hit that really hurts gets the default effect. A blocked one gets just a flash at the
    // point of contact and a hit sound.
    if (!record || !data || !Vael_State(instance) || ArmedAndStruck(*data) || UnarmedBlade(*data)) {
        MonKind_DefaultEffect(instance, record);
        return;
    }
    const auto* hit = static_cast<const MonsterHitRecord*>(record);
    Fx_EmitFlash(&hit->point);
    Boss_PlayHitSound(instance);
}

uint32_t Vael_Query(Instance* instance, uint32_t code)
{
    if (!Ready(instance))
        return Monster_Query(instance, code);
    const uint32_t mode = Monster_BornData(instance).flags2;
    if (code == QUERY_STATUS)
        return STATUS_BOSS_AWAKE;
    // The two bits report separately: 2 for a hurt that waits for the next stage, 1 for defeat, 3
    // for both.
    if (code == QUERY_BOSS_PROGRESS)
        return ((mode & VAEL_HURT) ? 2u : 0u) | ((mode & VAEL_DEFEATED) ? 1u : 0u);
    return Monster_Query(instance, code);
}

uint32_t Vael_Message(Instance* instance, uint32_t id, uint32_t data)
{
    if (!Ready(instance))
        return Monster_Message(instance, id, data);
    MonsterData& monster = Monster_BornData(instance);
    const bool glyph = id >= MsgGlyphCast(1) && id <= MsgGlyphCast(6);
    if (id == MSG_CONSTRICTED)
        return 0;
    if (glyph || id == MSG_CAUGHT || id == MSG_THROWN_IMPACT) {
        if (IsStriking(instance)) {
            // With both bits cleared the struck state treats glyphs, catching and thrown things as
            // blocks, so they interrupt a charge or a strike without hurting the boss.
            monster.flags2 &= ~(VAEL_BLADE_UNARMED | VAEL_STRUCK_ARMED);
            StruckNow(instance);
        }
        return 0;
    }
    switch (id) {
    case MSG_HIT:
        if (IsStriking(instance) && (monster.flags2 & (VAEL_BLADE_UNARMED | VAEL_STRUCK_ARMED)))
            return Monster_Message(instance, id, data);
        return 0;
    case MSG_IMPACT:
        OnImpact(instance, data);
        return 0;
    case MSG_BLADE_FINISH:
        // A blade finish counts as a blade hit at the full value alone; other values go to the
        // generic handler.
        if (data != uint32_t(BOSS_IMPACT_FULL))
            return Monster_Message(instance, id, data);
        OnBlade(instance);
        return 0;
    case MSG_BLADE_IMPACT:
        OnBlade(instance);
        return 0;
    case MSG_BOSS_ORDER:
        OnOrder(instance, data);
        return 0;
    case MSG_REALM_SHIFT_START:
        // A realm shift breaks off whatever the boss is doing: its effects and the charge sound
        // go, and it returns to the watch at once.
        ClearArcs(instance);
        StopSound(Vael_State(instance)->chargeSound);
        Leave(instance, MONSTER_STATE_WATCH, true);
        return 0;
    case MSG_ATTACK_ORDER:
        // A nonzero value is the id of the instance to strike, and an id that finds nothing is
        // ignored; zero ends the strike under way. Target and bit are set before the switch
        // because the strike's entry reads them.
        if (data) {
            if (Instance* target = Instance_FindById(int32_t(data))) {
                SetStrikeTarget(Vael_State(instance), target);
                monster.flags2 |= VAEL_STRIKE_GIVEN;
                Leave(instance, MONSTER_STATE_ATTACK, true);
            }
        } else {
            monster.flags2 |= VAEL_STRIKE_END;
        }
        return 0;
    default:
        return Monster_Message(instance, id, data);
    }
}
