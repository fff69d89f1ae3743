/*
 * Runs the blade instance: messages set its switches, type and glow target, Blade_Step moves the
 * drawn values towards them, and the collide hooks turn sphere contacts into hit messages. The
 * state lies in a record that Blade_Init allocates on its first pass and frees on the one flagged
 * INSTANCE_REINIT_DONE; without it messages are ignored and no step is run. A throw passes the hit
 * to a separate projectile with its own collide hook and a type shifted by 2. The step timer and
 * the type 6 flag are shared by the module, not kept per blade.
 */
#include "characters/player/blade.h"
#include "engine/core/engine_log.h"

#include "characters/player/player_words.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/render_calls.h"
#include "engine/level/stream_units.h"
#include "platform/api/display.h"
#include "render/character_calls.h"
#include "render/effects/ribbons.h"
#include "render/effects/rings.h"
#include "world/collision.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <algorithm>
#include <array>

// The same bytes are read under two sets of names, so a field moved in one struct must move in the
// other. These checks stop the build when the checked offsets or the sizes drift apart.
static_assert(offsetof(BladeState, glow) == offsetof(BladeGlowRecord, lengthFactor) &&
              offsetof(BladeState, flicker) == offsetof(BladeGlowRecord, phase) &&
              offsetof(BladeState, colour) == offsetof(BladeGlowRecord, spriteColour) &&
              offsetof(BladeState, value2) == offsetof(BladeGlowRecord, arcColour2) &&
              offsetof(BladeState, glowLevel) == offsetof(BladeGlowRecord, lengthExtension) &&
              sizeof(BladeState) == sizeof(BladeGlowRecord));

namespace {

constexpr uint32_t INSTANCE_STRUCK = 0x4; // set on what a blade strikes
constexpr uint8_t SPHERE_ATTACK = 9;
constexpr uint8_t SPHERE_TARGET = 8;
constexpr int32_t GLOW_STEP = 256;
constexpr int32_t GLOW_LEVEL_STEP = 128;
constexpr int32_t FLICKER_STEP = 256;
constexpr int32_t THROW_REACH = 400;      // the projectile starts this far along the blade
constexpr int32_t THROWN_TYPE_OFFSET = 2; // a thrown blade's projectile variant is its type + 2
constexpr int32_t THROWN_UNDER_WATER = 8; // the projectile variant that strikes nothing under water
constexpr int32_t MOTOR_TIME = 20480;
constexpr int32_t CHARGE_STRENGTH_BASE = 50;
constexpr int32_t CHARGE_STRENGTH_FULL = 110;
constexpr int32_t VARIANT_WORDS = 3 * BLADE_VARIANTS;

// Hit strength by type 1..8; a thrown blade's projectile uses the row of its type - 2.
constexpr std::array<int32_t, BLADE_VARIANTS> STRENGTH = {4096, 4096, 64, 16, 1024, 32, 2048, 512};

struct BladeModule {
    int32_t paceTimer; // the 30 Hz steps' remainder, 4096ths
    bool fire;         // the type is 6
};
BladeModule s_blade{};

BladeState* Record(const Instance* instance)
{
    return instance ? reinterpret_cast<BladeState*>(instance->familyRecord.get()) : nullptr;
}

int32_t StrengthOf(int32_t type)
{
    // A type outside 1..8 hits with strength 0 instead of reading past the table. Type 6 reads
    // entry 5, which is 32.
    return type >= 1 && type <= BLADE_VARIANTS ? STRENGTH[size_t(type - 1)] : 0;
}

// The instance's variant words for the type: colour, value1, value2. False for a type without
// words, or when the object's data does not hold the whole table.
bool VariantWords(const Instance* instance, int32_t type, uint32_t* out)
{
    if (type < 1 || type > BLADE_VARIANTS)
        return false;
    const uint32_t* words = instance->objectData.get();
    // The table is 24 words, so 96 bytes must lie inside the object's data. The whole table is
    // checked, whichever type is asked for.
    if (!words || !Object_Contains(instance->object.get(), words, VARIANT_WORDS * 4)) {
        EngineLog_Once(ONCE_BLADE_TABLE, 0, LOG_GENERAL, "blade: the variant table lies outside the object's data");
        return false;
    }
    // The table is stored by column: eight colours, then eight first values, then eight second
    // values. Type 3 reads words 2, 10 and 18.
    for (int32_t i = 0; i < 3; ++i)
        out[i] = words[type - 1 + i * BLADE_VARIANTS];
    return true;
}

void Show(Instance* instance, bool shown)
{
    if (shown)
        instance->flags &= ~INSTANCE_HIDDEN;
    else
        instance->flags |= INSTANCE_HIDDEN;
}

// The ring of a type change and of each charge period, in the blade's segment-0 space.
void FlashRing(Instance* instance, int32_t type, bool charge)
{
    // VariantWords leaves its output untouched when it fails, so the words start at zero and the
    // ring is then drawn with colour 0.
    uint32_t words[3] = {0, 0, 0};
    VariantWords(instance, type, words);
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    if (charge)
        Fx_AddFlashRing(instance, &instance->position, matrices, 0, 360, 0, 0, 0, 0, -0x10000, 0, 320, 272, 224,
                        words[0], 0, 0, -1, 1);
    else
        Fx_AddFlashRing(instance, &instance->position, matrices, 0, 320, 0, 240, 0, 0, -0x10000, 0, 0, 160, 320,
                        words[0], 0, 0, 20, 1);
}

void Place(Instance* instance, const MathVector& point)
{
    // Both positions are set, so the jump leaves no difference between them that could be read as
    // movement.
    instance->position = point;
    instance->oldPosition = point;
}

// The face or the hitter marked as struck, whatever the contact was.
void MarkStruck(const CollisionInfo* info)
{
    // With any code but the terrain one the hitter is taken to be an Instance; a null hitter marks
    // nothing.
    if (info->code == PAIR_SPHERE_BY_TERRAIN)
        Collide_SetTreeFlags(info, TREE_FLAG_STRUCK);
    else if (auto* hitter = static_cast<Instance*>(info->hitter.get()))
        hitter->flags |= INSTANCE_STRUCK;
}

bool BelowWater(const Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    // Without a level the height is WATER_NONE, which counts as not below water. A position
    // exactly at the surface is not below it either.
    const int32_t water = level ? Stream_GetWaterLevel(level, instance) : WATER_NONE;
    return water != WATER_NONE && instance->position.z < water;
}

void Throw(Instance* instance, BladeState* record, uint32_t data)
{
    // The reset comes before the tests below, so the charge and the motor stop even when there is
    // no holder or no projectile can be made.
    Blade_Reset(record, instance);
    MathVector point = instance->position;
    if (const auto* m = static_cast<const MathMatrix*>(instance->matrices.get())) {
        // The matrix's third column is the blade's own z axis in world space, with 4096 as 1. An
        // axis pointing straight along x gives 4096 * 400 >> 12, so the start moves 400 units in
        // x. Without matrices the blade's position itself is used.
        point.x = int16_t(point.x + (m->m[0][2] * THROW_REACH >> 12));
        point.y = int16_t(point.y + (m->m[1][2] * THROW_REACH >> 12));
        point.z = int16_t(point.z + (m->m[2][2] * THROW_REACH >> 12));
    }
    Instance* holder = instance->parent.get();
    if (!holder)
        return;
    // Types 1..8 become projectile variants 3..10. Type 6 becomes 8, the variant that strikes
    // nothing under water.
    const auto* hit = HostPointerOf<QuadRecord>(PhysObj_SpawnForceHit(holder, 0, record->type + THROWN_TYPE_OFFSET));
    Instance* projectile = hit ? hit->instance.get() : nullptr;
    if (!projectile)
        return;
    // The hook is set before the launch, so that contacts of the moving projectile already come to
    // Blade_ProjectileCollide.
    projectile->collideHook = FunctionWordOf(Blade_ProjectileCollide);
    Place(projectile, point);
    Instance_Post(projectile, MSG_LAUNCH, data);
    // Placed again because handling the launch message may have moved the projectile; it must
    // start from the point on the blade.
    Place(projectile, point);
}

void Charge(Instance* instance, BladeState* record)
{
    // A timer other than zero is what turns on the charge part of Blade_Step. The total is left
    // alone here; Blade_Reset clears it.
    record->chargeTimer = BLADE_CHARGE_PERIOD;
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next.get())
        if (Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL)
            Instance_Post(other, MSG_BLADE_CHARGING, State_MakeInstancePair(instance, 0, 60));
}

} // namespace

void Blade_Init(Instance* instance, GameTracker*)
{
    // The same hook serves for setting up and for taking down. On the flagged pass the record is
    // freed and its pointer cleared, so that Record gives null afterwards and the other hooks find
    // nothing to work on.
    if (instance->flags & INSTANCE_REINIT_DONE) {
        if (BladeState* record = Record(instance))
            Mem_Free(record);
        instance->familyRecord = nullptr;
    } else if (auto* record = static_cast<BladeState*>(Mem_Alloc(sizeof(BladeState), MEM_TYPE_BLADE))) {
        *record = BladeState{};
        // The fields not named here stay zero: not held, not charging, and no colours until the
        // first step reads them. Level and target start equal, so the blade begins at full glow
        // instead of growing to it.
        record->on = 1;
        record->glow = BLADE_FULL;
        record->type = 2;
        record->glowLevel = record->glowTarget = BLADE_FULL;
        instance->familyRecord = reinterpret_cast<uint32_t*>(record);
        s_blade.fire = false;
        // The spheres stay off until MSG_HIT_SPHERES_ON, so a blade that is merely carried strikes
        // nothing.
        Collide_DisableSegmentPrims(instance, 0);
    }
    Uncut_InitBlade(instance);
}

void Blade_Process(Instance* instance, GameTracker* tracker)
{
    BladeState* record = Record(instance);
    if (!record)
        return;
    // A held blade takes the player's stream unit each frame. One not yet picked up keeps its own.
    if (record->held && tracker->player)
        instance->currentUnit = tracker->player->currentUnit;
    Blade_Step(instance, record);
}

void Blade_Step(Instance* instance, BladeState* record)
{
    Fx_SetBladeInstance(instance);
    // Glow, flicker and colours move in 30 Hz steps, so their pace does not follow the frame rate:
    // a short frame may give no step, a long one several. The charge below is scaled by the frame
    // time instead.
    const int32_t steps = Pace_TimerSteps(&s_blade.paceTimer);
    if (steps > 0)
        Fx_SetBladeSeed(uint32_t(Random_Next()));
    for (int32_t i = 0; i < steps; ++i) {
        // The phase gains 256 to 287 a step and wraps at 4096, a round of about 15 steps. From
        // 4000, a gain of 266 gives 4266, which wraps to 170.
        record->flicker = int16_t((record->flicker + FLICKER_STEP + (Random_Next() & 31)) & 0xFFF);
        // Going from 0 to 4096 or back takes 16 steps.
        record->glow = int16_t(record->on ? std::min(record->glow + GLOW_STEP, BLADE_FULL)
                                          : std::max(record->glow - GLOW_STEP, 0));
        uint32_t words[3];
        // The words are read again on each step, so a new type needs no copying where it is set.
        // When there are none for the type, the last colours stay.
        if (record->type > 0 && VariantWords(instance, record->type, words)) {
            record->colour = words[0];
            record->value1 = words[1];
            record->value2 = words[2];
        }
        // The last stretch of 128 or less is taken in one go; otherwise the level would swing
        // about a target that is no multiple of 128 away. From 4000 to 4096 takes one step, from 0
        // to 4096 takes 32.
        const int32_t gap = record->glowTarget - record->glowLevel;
        record->glowLevel =
            int16_t(std::abs(gap) <= GLOW_LEVEL_STEP ? record->glowTarget
                                                     : record->glowLevel + (gap > 0 ? 1 : -1) * GLOW_LEVEL_STEP);
    }
    // This has the final word each frame on whether the blade is drawn. After MSG_BLADE_HIDE the
    // blade stays visible while its level sinks and is hidden once that reaches 0.
    Show(instance, record->on && record->glowLevel > 0);
    if (record->chargeTimer == 0)
        return;
    const int32_t m = Game_GetTracker()->frameTimeMultiplier;
    record->chargeTimer -= m;
    int32_t strength = CHARGE_STRENGTH_FULL;
    // The strength climbs from 50 by one for each 4096 of charge. The first total past the limit,
    // 245760, gives 50 + 60 = 110, so the ramp meets the full strength without a jump; from then
    // on the total no longer grows.
    if (record->chargeTotal <= BLADE_CHARGE_MAX) {
        record->chargeTotal += m;
        strength = CHARGE_STRENGTH_BASE + record->chargeTotal / 4096;
    }
    Gamepad_SetLargeMotor(strength, MOTOR_TIME);
    // The period is added, not assigned, so the overshoot carries into the next one: -1000 becomes
    // 60440. It also lifts a timer that lands exactly on 0, which would otherwise end the charge.
    if (record->chargeTimer <= 0) {
        record->chargeTimer += BLADE_CHARGE_PERIOD;
        FlashRing(instance, record->type, true);
    }
}

void Blade_Reset(BladeState* record, Instance* instance)
{
    record->chargeTimer = 0;
    record->chargeTotal = 0;
    // Blade_Step starts the motor with a running time of its own, so it must be stopped here or it
    // could run on after the charge.
    Gamepad_SetLargeMotor(0, 0);
    Fx_RemoveInstanceEffects(instance);
}

uint32_t Blade_Query(Instance* instance, uint32_t code)
{
    switch (code) {
    case QUERY_TYPE:
        return TYPE_BLADE;
    case QUERY_CLASS:
        return BLADE_FULL;
    case QUERY_BLADE_GLOW: {
        // 0 off, 1 on with its glow put out, 3 on and glowing.
        const BladeState* record = Record(instance);
        if (!record || !record->on)
            return 0;
        // The target is tested, not the present level, so a blade that is still fading out already
        // answers 1.
        return record->glowTarget == 0 ? 1 : 3;
    }
    default:
        return 0;
    }
}

uint32_t Blade_Message(Instance* instance, uint32_t id, uint32_t data)
{
    BladeState* record = Record(instance);
    if (!record)
        return 0;
    switch (id) {
    case MSG_HIT_SPHERES_ON:
        Collide_EnableSegmentPrims(instance, 0);
        break;
    case MSG_HIT_SPHERES_OFF:
        Collide_DisableSegmentPrims(instance, 0);
        break;
    case MSG_PHYSOBJ_PICK_UP:
        // Ignored when the blade already has a parent or the data gives no instance, so this
        // message cannot move the blade from one holder to another.
        if (!instance->parent && HostPointerOf<Instance>(data)) {
            Instance_AttachToParent(instance, HostPointerOf<Instance>(data), BLADE_HOLD_SEGMENT);
            record->held = 1;
            record->on = 1;
            Show(instance, true);
        }
        break;
    case MSG_LAUNCH:
        Throw(instance, record, data);
        break;
    case MSG_BLADE_ON:
        record->on = 1;
        // Only a target of 0 is raised, so a partial glow set by MSG_BLADE_GLOW survives switching
        // off and on.
        if (record->glowTarget == 0)
            record->glowTarget = BLADE_FULL;
        Show(instance, true);
        break;
    case MSG_BLADE_OFF:
        record->on = 0;
        Blade_Reset(record, instance);
        Show(instance, false);
        break;
    case MSG_BLADE_TYPE:
        // The type is stored unchecked; the table lookups check its range. A type of 9 would keep
        // the colours of the one before it and hit with strength 0.
        record->type = int16_t(data);
        s_blade.fire = record->type == BLADE_TYPE_FIRE;
        FlashRing(instance, record->type, false);
        break;
    case MSG_BLADE_CHARGE:
        Charge(instance, record);
        break;
    case MSG_BLADE_RESET:
        Blade_Reset(record, instance);
        break;
    case MSG_BLADE_GLOW:
        record->glowTarget = int16_t(data);
        break;
    case MSG_BLADE_SHOW:
        record->glowTarget = BLADE_FULL;
        Show(instance, true);
        break;
    case MSG_BLADE_HIDE:
        // The blade stays switched on and is not hidden at once: only the target drops to 0, and
        // Blade_Step fades it out from there.
        Blade_Reset(record, instance);
        record->glowTarget = 0;
        break;
    default:
        break;
    }
    return 0;
}

void Blade_Collide(Instance* instance, GameTracker*)
{
    BladeState* record = Record(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    if (!record || !info)
        return;
    if (info->code == PAIR_SPHERE_SPHERE) {
        const auto* own = static_cast<const HitSphere*>(info->receiverShape.get());
        const auto* other = static_cast<const HitSphere*>(info->hitterShape.get());
        auto* struck = static_cast<Instance*>(info->hitter.get());
        // Only the blade's sphere 9 meeting the other's sphere 8 is a hit. Other pairs of spheres
        // just leave the struck mark below.
        if (own && other && own->id == SPHERE_ATTACK && other->id == SPHERE_TARGET) {
            // Turned off on the first hit, so one swing does not strike again on later frames; the
            // next MSG_HIT_SPHERES_ON arms the blade anew. This happens even when there is no
            // holder to report to.
            Collide_DisableSegmentPrims(instance, 0);
            const int32_t strength = StrengthOf(record->type);
            Instance* holder = instance->parent.get();
            if (holder && struck) {
                Instance_Post(holder, MSG_BLADE_IMPACT, State_MakeImpact(holder, struck, strength, 0, 0));
                Instance_Post(struck, MSG_HIT, State_MakeHitRecord(instance, info->segment, 50, strength));
            }
        }
    }
    MarkStruck(info);
}

void Blade_ProjectileCollide(Instance* instance, GameTracker* tracker)
{
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    const PhysObjState* state = PhysObj_State(instance);
    if (!info)
        return;
    // Without a state the type is 0, which lies outside 3..10: no hit is posted, but the contact
    // is still marked and passed on.
    const int32_t type = state ? state->word4 : 0;
    if (info->code == PAIR_SPHERE_SPHERE && type >= 1 + THROWN_TYPE_OFFSET &&
        type <= BLADE_VARIANTS + THROWN_TYPE_OFFSET) {
        // Returns before the marking and before PhysObj_Collide, so under water such a contact
        // between spheres has no effect here at all.
        if (type == THROWN_UNDER_WATER && BelowWater(instance))
            return;
        // The shift made in Throw is undone to find the strength: variant 8 is type 6 and hits
        // with 32.
        const int32_t strength = StrengthOf(type - THROWN_TYPE_OFFSET);
        auto* struck = static_cast<Instance*>(info->hitter.get());
        if (struck) {
            Instance_Post(struck, MSG_THROWN_IMPACT, State_MakeImpact(instance, nullptr, strength, 0, 0));
            Instance_Post(struck, MSG_HIT, State_MakeHitRecord(instance, 1, 50, strength));
        }
    }
    MarkStruck(info);
    // This hook stands as the projectile's collide hook, so the general handling of physical
    // objects has to be called from it.
    PhysObj_Collide(instance, tracker);
}

const uint32_t* Blade_Data(Instance* instance)
{
    const BladeState* record = Record(instance);
    // The address of the first of three adjoining words inside the record. It must not be kept
    // past the pass of Blade_Init that frees the record, and the words change as Blade_Step runs.
    return record ? &record->colour : nullptr;
}

int32_t Blade_IsType6()
{
    // The flag follows the last MSG_BLADE_TYPE and goes back to false when a record is made, since
    // a new blade starts with type 2.
    return s_blade.fire ? 1 : 0;
}

uint32_t& Blade_ImbueWord()
{
    return g_playerWords.bladeTypeRequest;
}
