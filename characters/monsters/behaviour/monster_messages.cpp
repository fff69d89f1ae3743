// The default handler of the messages a monster's state drains and does not handle itself, and
// the drains. The handler is a table by message id.
#include "characters/monsters/behaviour/monster_messages.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/core/monster_upper_calls.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/player/character_anim.h"
#include "characters/player/scratch_records.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "world/character_calls.h"
#include "world/collision.h"

#include <algorithm>
#include <array>

namespace {

// The glyphs' casts as monsters read them.
constexpr uint32_t MSG_GLYPH_FREEZE = MsgGlyphCast(2);
constexpr uint32_t MSG_GLYPH_STUN = MsgGlyphCast(3);
constexpr uint32_t MSG_GLYPH_SUN = MsgGlyphCast(4);
constexpr uint32_t MSG_GLYPH_WATER = MsgGlyphCast(6);
constexpr uint32_t MSG_GLYPH_EIGHTH = MsgGlyphCast(8);
constexpr uint32_t MON2_SCRIPT_HEADING = 0x10000000;

constexpr uint16_t OTHER_GRAB_NOTE = 0x40, OTHER_FINISH_NOTE = 0x80;
constexpr int32_t FEED_REACH = 7000;
constexpr int32_t GLYPH_RAISE = 120, GLYPH_THROW_SPEED = 100, GLYPH_THROW_UP = 70;
constexpr uint32_t FINISH_FULL = 4096;
constexpr int16_t SPAWN_FEEDS = 8191;
constexpr uint32_t RED_GLYPH = 0xFF0000, WHITE_GLYPH = 0xFFFFFF;
// A monster in either condition takes no further blow: one that is dying is past hurting, and one
// already hit this frame has had its reaction.
constexpr uint32_t DYING_OR_HIT = MON_DYING | MON_HIT_THIS_FRAME;

// The hazard kinds that scripts name by index (their data).
constexpr std::array<int16_t, 9> HAZARD_BY_INDEX = {32, 64, 16, 512, 128, 1024, 256, 1024, 256};

// What the behaviour's hazard reaction bytes say to each hazard.
enum HazardReaction : uint8_t { REACT_NONE = 0, REACT_INERT = 1, REACT_DIE = 2, REACT_DIE_TOO = 3 };

// What MSG_FINISH points at: the holder, and a point, angle and distance from which the monster's
// place is worked out. The layout is fixed at 20 bytes.
struct GrabRecord {
    ConsolePtr<Instance> instance;
    uint32_t unused4;
    int32_t angle;
    int16_t x, y;
    int16_t unused16;
    int16_t distance;
};
static_assert(sizeof(GrabRecord) == 20);

// What MSG_PLAY_ANIMATION points at; only the entry and the mode are read.
struct PlayRequest {
    ConsolePtr<Instance> instance;
    int32_t entry, unused8, unused12, mode;
};

Instance* Player()
{
    return Game_GetTracker()->player;
}

void Switch(Instance* instance, int32_t state)
{
    Monster_SwitchState(instance, state);
}

// Index 0 answers the water hazard, 1 the sun and 2 the burning one, as OnHazard reads them.
// Without a behaviour there is no reaction.
uint8_t Reaction(const MonsterData* data, int32_t index)
{
    return data->behaviour ? data->behaviour->hazards[size_t(index)] : 0;
}

void GlyphColour(Instance* instance, uint32_t colour)
{
    Monster_GlyphColourEffect(instance, colour, 70, 10, 20);
}

// Calls the kind's effect function at once instead of posting MSG_HIT, so the effect does not wait
// for the queue.
void HitEffect(Instance* instance, int32_t kind, int32_t count)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    const uint32_t record = State_MakeHitRecord(instance, a ? a->effectSegments[7] : 0, count, kind);
    MonKind_EffectFn(instance)(instance, HostPointerOf<const void>(record));
}

// Used by glyphs that have no effect on this monster: the cast still gives the player away, if
// OnNotice finds the position within range.
void NoticePlayer(Instance* instance)
{
    if (Instance* player = Player())
        Instance_Post(instance, MSG_NOTICE, State_MakeMsg1000011(player, &player->position, 0));
}

bool InWater(const MonsterData* data)
{
    return (data->flags & MON_IN_WATER) != 0;
}

uint32_t OnHazardByTable(Instance* instance, MonsterData* data, uint32_t index)
{
    // Scripts send a value read from an instance attribute: anything beyond the table is no hazard.
    if (index >= HAZARD_BY_INDEX.size())
        return 0;
    // Each valid index is fatal; it only chooses the kind of damage. The crush by a box sends 6,
    // which gives 256.
    data->damageKind = HAZARD_BY_INDEX[index];
    Switch(instance, MONSTER_STATE_FATAL_HIT);
    return 0;
}

// Another instance's animation on every section: {target, source, animation, start, blend, mode}.
uint32_t OnPlaySourceAnimation(Instance* instance, MonsterData*, uint32_t address)
{
    // Word 0, the target, is not read, since the message already came to it; word 1 is the
    // source's console address.
    const auto* record = HostPointerOf<const int32_t>(address);
    if (Instance* source = record ? HostPointerOf<Instance>(uint32_t(record[1])) : nullptr)
        State_AnimPlayAllFrom(instance, source, record[2], record[3], record[4], record[5]);
    return 0;
}

// The event scripts' commands: a point to go to, a heading, a point to look at.
uint32_t OnScriptGoal(Instance* instance, MonsterData* data, uint32_t address)
{
    const auto* point = HostPointerOf<const MathVector>(address);
    if (!point)
        return 0;
    // The whole point is copied, so its z replaces any heading that OnScriptHeading left in
    // goal.z. A heading has to arrive after the point.
    data->goal = *point;
    data->flags |= MON_HAS_GOAL;
    Switch(instance, MONSTER_STATE_WANDER);
    return 0;
}

uint32_t OnScriptHeading(Instance*, MonsterData* data, uint32_t address)
{
    const auto* angles = HostPointerOf<const int16_t>(address);
    if (!angles)
        return 0;
    // The heading shares the goal's z, and the flag tells that it is there; x and y keep the point
    // to walk to.
    data->flags2 |= MON2_SCRIPT_HEADING;
    data->goal.z = angles[2];
    return 0;
}

uint32_t OnLookAt(Instance*, MonsterData* data, uint32_t address)
{
    const auto* point = HostPointerOf<const MathVector>(address);
    if (!point)
        return 0;
    data->lookPoint = *point;
    data->flags |= MON_LOOKS_AT_POINT;
    return 0;
}

uint32_t OnLookAtEnd(Instance*, MonsterData* data, uint32_t)
{
    data->flags &= ~MON_LOOKS_AT_POINT;
    return 0;
}

uint32_t OnKnockdown(Instance* instance, MonsterData* data, uint32_t)
{
    data->damageKind = DAMAGE_KNOCKDOWN;
    Switch(instance, MONSTER_STATE_STUNNED);
    return 0;
}

uint32_t OnGlyphPush(Instance* instance, MonsterData* data, uint32_t)
{
    Instance* player = Player();
    // A monster already rising or falling is not thrown again, nor is a dying one.
    if (instance->physics.velocity.z != 0 || (data->flags & MON_DYING) || !player)
        return 0;
    // Both the present and the old position are raised, so that Monster_GroundCheck, which
    // compares them, does not take the lift for movement. The throw's heading runs from the player
    // to the monster, so it flies away from the caster.
    instance->position.z = int16_t(instance->position.z + GLYPH_RAISE);
    instance->oldPosition.z = int16_t(instance->oldPosition.z + GLYPH_RAISE);
    Monster_Throw(instance, Math_HeadingTo(&player->position, &instance->position), GLYPH_THROW_SPEED, GLYPH_THROW_UP);
    return 0;
}

uint32_t OnGlyphFreeze(Instance* instance, MonsterData*, uint32_t)
{
    // A monster whose glyph word is taken is left alone, so a second freeze does not restart the
    // first.
    if (instance->glyphWord != 0)
        return 0;
    Switch(instance, MONSTER_STATE_FROZEN);
    instance->glyphWord = MONSTER_FROZEN_GLYPH;
    return 0;
}

uint32_t OnGlyphStun(Instance* instance, MonsterData* data, uint32_t)
{
    if (!data->behaviour || !data->behaviour->avoid200) {
        NoticePlayer(instance);
        return 0;
    }
    data->flags |= MON_GLYPH_STUNNED;
    data->damageKind = DAMAGE_STUN;
    // Health falls to 0, yet the state is the stunned one and not the fatal one. Regeneration in
    // Monster_Upkeep can raise it again, unless the monster is fragile.
    data->health = 0;
    HitEffect(instance, DAMAGE_STUN, 16);
    Switch(instance, MONSTER_STATE_STUNNED);
    return 0;
}

uint32_t OnGlyphSun(Instance* instance, MonsterData* data, uint32_t)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    // Heavy types and those without a burn reaction are not stunned; they only notice the player.
    if (!Reaction(data, 2) || (a->type & TYPE_HEAVY)) {
        NoticePlayer(instance);
        return 0;
    }
    Switch(instance, MONSTER_STATE_STUNNED);
    GlyphColour(instance, RED_GLYPH);
    data->damageKind = DAMAGE_BURN;
    return 0;
}

uint32_t OnGlyphWater(Instance* instance, MonsterData* data, uint32_t)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    if (a->type & TYPE_WATER_IMMUNE) {
        NoticePlayer(instance);
        return 0;
    }
    Switch(instance, MONSTER_STATE_FATAL_HIT);
    GlyphColour(instance, WHITE_GLYPH);
    data->damageKind = DAMAGE_WATER;
    return 0;
}

uint32_t OnGlyphForce(Instance* instance, MonsterData* data, uint32_t value)
{
    // Without a sun reaction the glyph works as the water one, which kills unless the type is
    // immune to water.
    if (!Reaction(data, 1))
        return OnGlyphWater(instance, data, value);
    data->damageKind = DAMAGE_SUN;
    HitEffect(instance, DAMAGE_SUN, 1);
    Switch(instance, MONSTER_STATE_FATAL_HIT);
    return 0;
}

uint32_t OnHit(Instance* instance, MonsterData*, uint32_t record)
{
    // Only the visible effect is made here; health and state change through MSG_IMPACT, which
    // AttackContact posts alongside.
    MonKind_EffectFn(instance)(instance, HostPointerOf<const void>(record));
    return 0;
}

// The struck one becomes the target: the player when a weapon it swung struck.
void TargetSource(Instance* instance, Instance* source)
{
    if (source && (Instance_Query(source, QUERY_TYPE) & TYPE_PHYSICAL))
        source = Player();
    if (source)
        Sense_Force(instance, source);
}

uint32_t OnImpact(Instance* instance, MonsterData* data, uint32_t address)
{
    auto* impact = HostPointerOf<ImpactRecord>(address);
    // A grabbed monster ignores blows altogether, and so does one that is dying or was already hit
    // this frame.
    if (!impact || (data->flags & DYING_OR_HIT) || data->state == MONSTER_STATE_GRABBED)
        return 0;
    data->flags |= MON_HIT_THIS_FRAME;
    TargetSource(instance, impact->source.get());
    // Running out of health kills only a fragile monster; others are stunned and can be finished
    // later. A blow that leaves some health leads to the hit state.
    if (Monster_TakeDamage(instance, impact->strength, DAMAGE_IMPACT))
        Switch(instance, (data->flags & MON_FRAGILE) ? MONSTER_STATE_FATAL_HIT : MONSTER_STATE_STUNNED);
    else
        Switch(instance, MONSTER_STATE_HIT);
    // The record is kept by address and not copied, so it has to outlive this call until the state
    // has read it.
    data->impact = reinterpret_cast<uint8_t*>(impact);
    data->damageKind = DAMAGE_IMPACT;
    return 0;
}

// Turns a blade's record into an ordinary blow. On arrival the low 16 bits of its strength name a
// damage kind; by the end the field holds a real strength, and OnImpact does the rest.
uint32_t OnBladeImpact(Instance* instance, MonsterData* data, uint32_t address, bool thrown)
{
    auto* impact = HostPointerOf<ImpactRecord>(address);
    if (!impact || (data->flags & DYING_OR_HIT))
        return 0;
    const int16_t kind = int16_t(impact->strength & 0xFFFF);
    data->damageKind = kind;
    int32_t strength = 0, taken = 0;
    // When the filter takes the message, its strength replaces the usual one. A strength of 0 ends
    // the blow here, with the monster marked as hit; any other goes on to OnImpact.
    if (Uncut_FilterMonsterMessage(instance, impact, &taken, &strength)) {
        if (taken)
            Switch(instance, MONSTER_STATE_FATAL_HIT);
        if (strength == 0) {
            data->flags |= MON_HIT_THIS_FRAME;
            return 0;
        }
    } else if (kind != DAMAGE_SUN) {
        // Blades of other kinds strike by plane: 0x2000 in the spectral one, 0x3000 in the
        // material one.
        strength = Game_GetTracker()->plane ? BLADE_STRENGTH_SPECTRAL : BLADE_STRENGTH_MATERIAL;
    } else if (thrown && (Instance_Query(instance, QUERY_STATUS) & STATUS_IDLE)) {
        // A thrown blade of the sun kind kills an idle monster outright, without regard to its
        // health.
        data->flags |= MON_HIT_THIS_FRAME;
        Switch(instance, MONSTER_STATE_FATAL_HIT);
        return 0;
    } else {
        const uint32_t clock = Monster_Clock(instance);
        const MonsterCombat* combat = data->behaviour ? data->behaviour->combat.get() : nullptr;
        // The two timers run apart: Monster_Upkeep ends the stun effect and the glyph stun by
        // timerA, and MON_STUNNED by timerB. Without a combat record both equal the clock, which
        // already counts as passed.
        data->flags |= MON_GLYPH_STUNNED | MON_STUN_EFFECT | MON_STUNNED;
        data->timerA = clock + uint32_t(combat ? combat->stunEffectTime : 0);
        data->timerB = clock + uint32_t(combat ? combat->stunTime : 0);
        strength = BLADE_STRENGTH_STUN;
    }
    // The record is changed in place, because OnImpact reads its strength from the same address.
    impact->strength = strength;
    return OnImpact(instance, data, address);
}

uint32_t OnGlyphEighth(Instance* instance, MonsterData*, uint32_t)
{
    Uncut_StunMonster(instance);
    return 0;
}

uint32_t OnBlade(Instance* instance, MonsterData* data, uint32_t address)
{
    return OnBladeImpact(instance, data, address, false);
}

uint32_t OnThrownBlade(Instance* instance, MonsterData* data, uint32_t address)
{
    return OnBladeImpact(instance, data, address, true);
}

uint32_t OnHazard(Instance* instance, MonsterData* data, uint32_t hazard)
{
    // A monster that is only just being thrown is spared, so the face it leaves does not hurt it.
    if ((data->flags & MON_ENTERING) && data->state == MONSTER_STATE_THROWN)
        return 0;
    uint8_t reaction = 0;
    // The hazard is compared as a whole value, not bit by bit, which is why Monster_FaceHazards
    // posts one message for each. Any other value finds no reaction.
    if (hazard == uint32_t(DAMAGE_BURN))
        reaction = Reaction(data, 2);
    else if (hazard == uint32_t(DAMAGE_SUN))
        reaction = InWater(data) ? 0 : Reaction(data, 1);
    else if (hazard == uint32_t(DAMAGE_WATER))
        reaction = Reaction(data, 0);
    if (reaction == REACT_NONE)
        return 0;
    data->damageKind = int16_t(hazard);
    Instance_Post(instance, MSG_HIT, State_MakeHitRecord(instance, 0, 0, int32_t(hazard)));
    if (reaction == REACT_INERT) {
        Switch(instance, MONSTER_STATE_INERT);
    } else if (reaction == REACT_DIE || reaction == REACT_DIE_TOO) {
        // Marked before the switch, so that blows still in the queue are ignored by OnImpact.
        data->flags |= MON_DYING;
        Switch(instance, MONSTER_STATE_FATAL_HIT);
    }
    return 0;
}

uint32_t OnGrab(Instance* instance, MonsterData* data, uint32_t value)
{
    // A nonzero value means this monster was grabbed; 0 only leaves a note in the target's sense
    // record.
    if (value) {
        TargetSource(instance, Player());
        data->flags &= ~MON_ON_GROUND;
        Switch(instance, MONSTER_STATE_GRABBED);
    } else if (data->target) {
        data->target->otherState |= OTHER_GRAB_NOTE;
    }
    return 0;
}

uint32_t OnFeed(Instance* instance, MonsterData*, uint32_t address)
{
    const auto* notice = HostPointerOf<const InstancePointRecord>(address);
    // The limit is exclusive: at exactly 7000 units nothing happens.
    if (notice && Math_ApproxDistance3D(notice->point.x - instance->position.x, notice->point.y - instance->position.y,
                                        notice->point.z - instance->position.z) < FEED_REACH)
        Switch(instance, MONSTER_STATE_GRABBED);
    return 0;
}

uint32_t OnFinish(Instance* instance, MonsterData* data, uint32_t address)
{
    // The value is 0 for a note on the target, 1 for nothing at all, and otherwise a record's
    // address.
    const auto* grab = address > 1 ? HostPointerOf<const GrabRecord>(address) : nullptr;
    if (!address) {
        if (data->target)
            data->target->otherState |= OTHER_FINISH_NOTE;
        return 0;
    }
    if (!grab)
        return 0;
    data->held = grab->instance;
    const int32_t a = grab->angle;
    // The monster is set at the given distance from the point along the angle, then turned to face
    // back. With angle 0 and distance 200 it stands 200 lower in y, with heading 2048, half a
    // turn.
    instance->position.x = int16_t(grab->x + Hasm_Sin(a) * grab->distance / 4096);
    instance->position.y = int16_t(grab->y - Hasm_Cos(a) * grab->distance / 4096);
    instance->rotation.z = int16_t((a - 2048) & 0xFFF);
    Switch(instance, MONSTER_STATE_DRAINED);
    return 0;
}

uint32_t OnLostGround(Instance* instance, MonsterData*, uint32_t)
{
    Switch(instance, MONSTER_STATE_FALL);
    return 0;
}

uint32_t OnEnemySensed(Instance*, MonsterData* data, uint32_t address)
{
    const auto* record = HostPointerOf<const SenseRecord>(address);
    // Only the player changes the behaviour, and a scripted monster keeps its own. The state is
    // left as it is; the alert drains do more in AlertReaction.
    if (!(data->flags & MON_SCRIPTED) && record && record->instance.get() == Player())
        data->behaviourType = data->noticeBehaviour;
    return 0;
}

bool WithinNotice(const Instance* instance, const MonsterData* data, const InstancePointRecord* notice)
{
    const int32_t distance =
        Math_ApproxDistance3D(notice->point.x - instance->position.x, notice->point.y - instance->position.y,
                              notice->point.z - instance->position.z);
    return distance < Sense_NoticeRange(data);
}

uint32_t OnNotice(Instance* instance, MonsterData* data, uint32_t address)
{
    const auto* notice = HostPointerOf<const InstancePointRecord>(address);
    Instance* other = notice ? notice->instance.get() : nullptr;
    // An instance that already has a sense record is not noticed again, so MSG_ENEMY_SENSED is
    // posted once and not with every noise.
    if (!other || !(Instance_Query(other, QUERY_TYPE) & TYPE_NOTICED) || Sense_FindRecord(data, other) ||
        !WithinNotice(instance, data, notice))
        return 0;
    if (SenseRecord* record = Sense_Force(instance, other))
        Instance_Post(instance, MSG_ENEMY_SENSED, ConsoleAddressOf(record));
    return 0;
}

uint32_t OnFeedHold(Instance* instance, MonsterData* data, uint32_t value)
{
    if (!value)
        return 0;
    // The spawn value decides: 8192 and above feeds, while 8191 or less is cleared and the monster
    // dies with damage kind 0.
    if (data->spawnValue > SPAWN_FEEDS) {
        Switch(instance, MONSTER_STATE_FEED);
    } else {
        data->spawnValue = 0;
        data->damageKind = 0;
        Switch(instance, MONSTER_STATE_FATAL_HIT);
    }
    return 0;
}

uint32_t OnHeal(Instance*, MonsterData* data, uint32_t amount)
{
    const MonsterCombat* combat = data->behaviour ? data->behaviour->combat.get() : nullptr;
    // A monster with health 0 in its combat record takes no damage and is not healed either. The
    // sum is capped before it is narrowed to 16 bits.
    if (combat && combat->health != 0)
        data->health = int16_t(std::min<int32_t>(data->health + int32_t(amount), MONSTER_HEAL_CAP));
    return 0;
}

uint32_t OnCaught(Instance* instance, MonsterData* data, uint32_t holder)
{
    TargetSource(instance, Player());
    // While a holder is set, Monster_TerrainStep skips the ground check and TerrainContact passes
    // collisions on to it.
    data->held = HostPointerOf<Instance>(holder);
    Switch(instance, MONSTER_STATE_LIFTED);
    return 0;
}

uint32_t OnDoubleHealth(Instance*, MonsterData* data, uint32_t on)
{
    // The flag guards both directions, so a repeated message neither doubles nor halves twice. It
    // also doubles the strength of the monster's blows in AttackContact.
    if (on && !(data->flags & MON_DOUBLE_DAMAGE)) {
        data->flags |= MON_DOUBLE_DAMAGE;
        data->health = int16_t(std::min<int32_t>(data->health * 2, MONSTER_HEALTH_MAX));
    } else if (!on && (data->flags & MON_DOUBLE_DAMAGE)) {
        data->flags &= ~MON_DOUBLE_DAMAGE;
        // Halving rounds up: 5 becomes 3 and 1 stays 1, so a living monster is not brought to 0.
        data->health = int16_t((data->health + 1) / 2);
    }
    return 0;
}

uint32_t OnImpale(Instance* instance, MonsterData* data, uint32_t intro)
{
    // Held on the spike it struck: the impaled state takes the spike by that id and stays there.
    data->corpseIntro = int32_t(intro);
    // Monster_TerrainStep leaves an impaled monster alone, so neither the ground check nor lost
    // ground moves it from here.
    Monster_MoveOntoIntro(instance);
    Switch(instance, MONSTER_STATE_IMPALED);
    return 0;
}

uint32_t OnBladeFinish(Instance* instance, MonsterData* data, uint32_t value)
{
    if (value == 0)
        return 0;
    // Exactly 4096 is the full finish: the shatter kind, with the quiet flag, for which
    // Monster_Finish leaves out the shatter sound. Any other nonzero value only stuns.
    if (value == FINISH_FULL) {
        TargetSource(instance, Player());
        data->damageKind = DAMAGE_SHATTER;
        instance->flags2 |= INSTANCE2_QUIET_DEATH;
        Switch(instance, MONSTER_STATE_FATAL_HIT);
    } else {
        Switch(instance, MONSTER_STATE_STUNNED);
    }
    return 0;
}

// A weapon the monster holds struck: the blow goes to the victim the weapon names.
uint32_t OnStruck(Instance* instance, MonsterData* data, uint32_t address)
{
    const auto* struck = HostPointerOf<const ImpactRecord>(address);
    Instance* victim = struck ? struck->other.get() : nullptr;
    if (!victim)
        return 0;
    const MonsterAttack* attack = data->attack.get();
    // The weapon supplies the strength and the monster's present attack the impact data, or zeros
    // when it has none. The monster is named as the source, so the victim turns on it and not on
    // the weapon.
    Instance_Post(victim, MSG_IMPACT,
                  State_MakeImpact(instance, victim, struck->strength, attack ? attack->impact : 0,
                                   attack ? attack->impactByte : 0));
    return 0;
}

uint32_t OnPlayAnimation(Instance* instance, MonsterData*, uint32_t address)
{
    if (const auto* request = HostPointerOf<const PlayRequest>(address))
        Monster_PlayEntry(instance, request->entry, request->mode);
    return 0;
}

using Handler = uint32_t(Instance* instance, MonsterData* data, uint32_t value);
struct HandlerRow {
    uint32_t id;
    Handler* handler;
};
// The first row with a matching id wins, so each id belongs here once, though a handler may serve
// several. A message without a row, such as a contact, a wall or a drop ahead, is ignored by
// default.
constexpr HandlerRow HANDLERS[] = {
    {MSG_PLAY_SOURCE_ANIMATION, OnPlaySourceAnimation},
    {MSG_CONSTRICTED, OnKnockdown},
    {MSG_SCRIPT_TARGET, OnScriptGoal},
    {MSG_SCRIPT_WALK_TO, OnScriptGoal},
    {MSG_SCRIPT_HEADING, OnScriptHeading},
    {MSG_LOOK_AT_POINT, OnLookAt},
    {MSG_LOOK_AT_END, OnLookAtEnd},
    {MSG_HAZARD_KIND, OnHazardByTable},
    {MSG_GLYPH_PUSH, OnGlyphPush},
    {MSG_GLYPH_FREEZE, OnGlyphFreeze},
    {MSG_GLYPH_STUN, OnGlyphStun},
    {MSG_GLYPH_SUN, OnGlyphSun},
    {MSG_GLYPH_OBJECTS, OnGlyphForce},
    {MSG_GLYPH_WATER, OnGlyphWater},
    {MSG_GLYPH_EIGHTH, OnGlyphEighth},
    {MSG_HIT, OnHit},
    {MSG_IMPACT, OnImpact},
    {MSG_GRAB, OnGrab},
    {MSG_FEED, OnFeed},
    {MSG_FINISH, OnFinish},
    {MSG_LOST_GROUND, OnLostGround},
    {MSG_HAZARD, OnHazard},
    {MSG_ENEMY_NEAR, OnEnemySensed},
    {MSG_ENEMY_SENSED, OnEnemySensed},
    {MSG_NOTICE, OnNotice},
    {MSG_FEED_HOLD, OnFeedHold},
    {MSG_HEAL, OnHeal},
    {MSG_CAUGHT, OnCaught},
    {MSG_DOUBLE_HEALTH, OnDoubleHealth},
    {MSG_IMPALE, OnImpale},
    {MSG_BLADE_IMPACT, OnBlade},
    {MSG_THROWN_IMPACT, OnThrownBlade},
    {MSG_BLADE_FINISH, OnBladeFinish},
    {MSG_STRUCK, OnStruck},
    {MSG_PLAY_ANIMATION, OnPlayAnimation},
};

// The water glyph on a lurking monster: stunned rather than killed.
void LurkWater(Instance* instance, MonsterData* data)
{
    // Unlike the default handler, a monster without this reaction does not even notice the player.
    if (Reaction(data, 0)) {
        Switch(instance, MONSTER_STATE_STUNNED);
        GlyphColour(instance, WHITE_GLYPH);
        data->damageKind = DAMAGE_WATER;
    }
}

// The alert drains' own reactions; true when the message goes no further.
bool AlertReaction(Instance* instance, MonsterData* data, const Message* message)
{
    switch (message->id) {
    case MSG_GRAB:
    case MSG_FINISH:
    case MSG_BLADE_FINISH:
        // A value of 0 means that another is being grabbed or finished, which startles the
        // monster. The default handler still runs afterwards and leaves its note in the target's
        // record.
        if (message->data == 0)
            Switch(instance, MONSTER_STATE_STARTLED);
        return false;
    case MSG_ENEMY_NEAR:
    case MSG_ENEMY_SENSED: {
        // Swallowed whole, so that a sensed enemy does not pull a scripted monster out of its
        // script.
        if (data->flags & MON_SCRIPTED)
            return true;
        // Every new enemy is noticed; the player also brings on the notice behaviour.
        const auto* record = HostPointerOf<const SenseRecord>(message->data);
        if (record && record->instance.get() == Player())
            Monster_SwitchByBehaviour(instance, data->noticeBehaviour);
        // The state comes after the behaviour switch, so that the reaction to the enemy is the
        // last one set. An enemy nearby is met with the close notice, one further off with a call.
        Switch(instance, message->id == MSG_ENEMY_NEAR ? MONSTER_STATE_NOTICE_CLOSE : MONSTER_STATE_CALL);
        return true;
    }
    default:
        return false;
    }
}

// The realm shift stops the instances of the other plane (not processed) until the plane turns
// back; a monster so stopped runs no state that could drain its queue.
bool HeldStillInTheOtherPlane(const Instance* instance)
{
    const bool spectral = (instance->flags2 & INSTANCE2_SPECTRAL) != 0;
    // A spectral monster while the plane is 0, or a material one while it is 1, and in both cases
    // only when it is not being processed.
    return (instance->flags2 & INSTANCE2_NOT_PROCESSED) && spectral != (Game_GetTracker()->plane == 1);
}

// The collide hook's contacts and the blows struck at the monster: records of the moment.
bool IsTouchOrBlow(uint32_t id)
{
    return id == MSG_CONTACT || id == MSG_IMPACT || id == MSG_BLADE_IMPACT || id == MSG_THROWN_IMPACT || id == MSG_HIT;
}

// The queue is emptied into a local copy and filled again without the touches and blows, so the
// messages that stay keep their order. The copy has as many places as the ring, so all of them
// fit.
void DropTouchesAndBlows(MessageQueue* queue)
{
    std::array<Message, MESSAGE_QUEUE_SLOTS> kept;
    size_t count = 0;
    while (const Message* message = State_QueueTake(queue))
        if (!IsTouchOrBlow(message->id))
            kept[count++] = *message;
    State_QueueClear(queue);
    for (size_t i = 0; i < count; ++i)
        State_QueuePutPair(queue, &kept[i]);
}

} // namespace

uint32_t Monster_QueuePut(Instance* instance, uint32_t id, uint32_t data)
{
    MonsterData* monster = Monster_Data(instance);
    if (!monster)
        return data;
    // Tested before the full queue, so that old touches are cleared out and leave room for the
    // messages that still matter when the plane returns.
    if (IsTouchOrBlow(id) && HeldStillInTheOtherPlane(instance)) {
        // Nothing drains its queue until its plane returns, when the records these point at are long
        // reused: it keeps no touch or blow of the plane it is not in, those queued before either.
        DropTouchesAndBlows(&monster->queue);
        EngineLog_Once(ONCE_MONSTER_HELD_STILL, instance->id, LOG_GENERAL,
                       "monster %d: held still in the other plane: the touches and blows that reach it are dropped "
                       "until its plane returns",
                       instance->id);
        return data;
    }
    if (State_QueueFull(&monster->queue)) {
        // Nothing has drained it for 15 messages: later ones are lost as well until it is.
        EngineLog_Once(
            ONCE_MONSTER_QUEUE_FULL, instance->id, LOG_GENERAL,
            "monster %d: its message queue is full: message 0x%X dropped, and any more until a state drains it",
            instance->id, id);
        return data;
    }
    return State_QueuePut(&monster->queue, id, data);
}

uint32_t Monster_DefaultMessage(Instance* instance, const Message* message)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !message)
        return 0;
    // The handler's result is passed back, and 0 stands for no row as well, so a caller cannot
    // tell an unknown message from a handled one.
    for (const HandlerRow& row : HANDLERS)
        if (row.id == message->id)
            return row.handler(instance, data, message->data);
    return 0;
}

void Monster_DrainQueue(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    while (const Message* message = State_QueueTake(&data->queue))
        Monster_DefaultMessage(instance, message);
}

// Offers each message first to the Uncut hook, then to AlertReaction, and to the default handler
// last; whichever takes it ends its way. A drop ahead is kept out of that chain and returned, so
// the calling state can decide.
uint32_t Monster_ScriptedDrain(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    uint32_t result = 0;
    if (!data)
        return 0;
    while (const Message* message = State_QueueTake(&data->queue)) {
        if (message->id == MSG_DROP_AHEAD) {
            // Remembered rather than returned at once, so that the rest of the queue is still
            // drained.
            result = MSG_DROP_AHEAD;
            continue;
        }
        if (!Uncut_OnMonsterMessage(instance, message) && !AlertReaction(instance, data, message))
            Monster_DefaultMessage(instance, message);
    }
    return result;
}

// The same chain as the scripted drain, except that a drop ahead gets no special treatment and
// nothing is reported back.
void Monster_AlertDrain(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    while (const Message* message = State_QueueTake(&data->queue))
        if (!Uncut_OnMonsterMessage(instance, message) && !AlertReaction(instance, data, message))
            Monster_DefaultMessage(instance, message);
}

// A lurking monster reacts to the few messages below and discards the rest, without the default
// handler. A blow therefore costs it no health.
void Monster_LurkDrain(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    while (const Message* message = State_QueueTake(&data->queue)) {
        switch (message->id) {
        case MSG_GLYPH_SUN:
            if (Reaction(data, 2)) {
                Switch(instance, MONSTER_STATE_STUNNED);
                data->damageKind = DAMAGE_BURN;
            }
            break;
        case MSG_GLYPH_OBJECTS:
            // With the reaction tested here, OnGlyphForce always takes its own fatal branch. In
            // water, or without that reaction, the glyph counts as the water one and can only
            // stun.
            if (Reaction(data, 1) && !InWater(data))
                OnGlyphForce(instance, data, 0);
            else
                LurkWater(instance, data);
            break;
        case MSG_GLYPH_WATER:
            LurkWater(instance, data);
            break;
        case MSG_IMPACT:
            // The blow merely releases the held animations.
            data->flags &= ~MON_ANIMS_HELD;
            break;
        case MSG_NOTICE: {
            const auto* notice = HostPointerOf<const InstancePointRecord>(message->data);
            if (!notice || !WithinNotice(instance, data, notice))
                break;
            // A notice within range releases the animations even when the monster already has a
            // target; the target itself is only set when there is none, so a later noise does not
            // replace it.
            data->flags &= ~MON_ANIMS_HELD;
            Instance* other = notice->instance.get();
            if (!data->target && other && (Instance_Query(other, QUERY_TYPE) & TYPE_NOTICED))
                Sense_Force(instance, other);
            break;
        }
        default:
            break;
        }
    }
}
