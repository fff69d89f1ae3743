// The player's attack states: the combo and its chaining, the lock-on stance and the finishing
// moves; the force push, the placing and aiming helpers and the tuning-record tables the combat
// and interaction states share, every index into them checked against the object's block. The
// hit reactions, the look pause, the grab and the throw are player_throw.cpp.
#include "characters/player/blade.h"
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_relocate.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/fx_records.h"
#include "render/effects/ribbons.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"

#include <algorithm>
#include <cstdlib>

namespace {

// This and the next four constants are byte offsets into the tuning record. The two tables are
// words holding an address; the ribbon colours, the ramp and the aim distance lie in the record
// itself.
constexpr int32_t ATTACK_TABLE = 16;
constexpr int32_t CARRY_TABLE = 20;
constexpr int32_t RIBBON_COLOURS = 4;
// Three shorts in a row, at 56, 58 and 60, read by Player_ForcePush.
constexpr int32_t FORCE_RAMP = 56;
constexpr int32_t AIM_DISTANCE = 44; // the tuning record's distance of the aim point
constexpr int32_t UPPER_BODY = 14;
// Below this, all sections play the attack from the start and the player stands; from here on,
// only section 1 starts it and the legs keep their movement.
constexpr int32_t ATTACK_STEERED_SETS = 10; // sets from here are the moving attacks
// Started from the lock-on stance by a jump press during the forward strafe. HeldSet leaves it
// alone even with a weapon in hand.
constexpr int32_t ATTACK_LUNGE_SET = 5;
constexpr int32_t ATTACK_MAX_SETS = 64; // a set number past this is bad data
constexpr int32_t ATTACK_MAX_STEPS = 64;

// The value of heldKind that stands for the blade; other held weapons have small numbers.
constexpr int32_t HELD_BLADE = 4096;
// A button press late enough in the attack sets it in hitWord, and MSG_STATE_REPEAT clears it once
// the next step has begun. While set, it lets the combo go on.
constexpr uint32_t HIT_CHAINED = 0x4;

constexpr uint32_t SENSE_LOCK_TARGET = 0x40;
// The slot of Player_SensedInstance from which the finishing moves take their enemy. It may be
// empty, so each use tests for null.
constexpr int32_t SLOT_REACH = 9;

// Where a finishing move puts the player in front of its enemy, and how many frames it takes.
constexpr int32_t FINISH_DISTANCE = 520;
constexpr int32_t FINISH_FRAMES = 3;
constexpr int32_t WEAPON_FINISH_DISTANCE = 486;
constexpr int32_t WEAPON_FINISH_FRAMES = 20;

// The console address in the word at byte offset of the table at `table`, checked to lie in the
// object's block with `bytes` behind it; null for a null word or one that does not.
const uint8_t* WordAt(const uint8_t* table, int32_t offset, uint32_t bytes)
{
    // Two checks in turn: first that the word itself may be read, then that what it points to has
    // room. Callers can therefore chain calls, as a null table simply gives null again.
    if (!table || !Object_Contains(g_player.object, table + offset, 4))
        return nullptr;
    const auto* target = HostPointerOf<const uint8_t>(*reinterpret_cast<const uint32_t*>(table + offset));
    return target && Object_Contains(g_player.object, target, bytes) ? target : nullptr;
}

// A weapon's standing combo is the set of its kind (kinds 1 to 3, then the blade); the moving
// attacks keep their set.
int32_t HeldSet(Instance* instance, int32_t set)
{
    static constexpr int32_t WEAPON_SETS[4] = {1, 2, 3, 4};
    // Moving attacks, the lunge and empty hands keep the set that was asked for; only a standing
    // combo with a weapon goes on to the table.
    if (set >= ATTACK_STEERED_SETS || set == ATTACK_LUNGE_SET || !Player_HeldWeapon(instance))
        return set;
    const int32_t kind = g_player.heldKind;
    // Kind 2 gives index 1 and so set 2; the blade's 4096, like other kinds outside 1 to 3, takes
    // the last index and so set 4.
    return WEAPON_SETS[kind >= 1 && kind <= 3 ? kind - 1 : 3];
}

// The record must not be null. Each attack starts from frame 0, which lets the state compare the
// animation's frame and time directly with the record's limits.
void Play(CharacterState* state, int32_t section, const AttackRecord* record)
{
    State_CharAnimPlayCurve(state, section, record->animation, 0, record->blend, 1, record->curve);
}

// Hung on the weapon when one is held, otherwise on the player. The record's colours are the
// default, and the blade or certain other weapons replace both of them.
void AddRibbon(Instance* instance, const AttackRecord* record)
{
    Instance* weapon = Player_HeldWeapon(instance);
    Instance* holder = weapon ? weapon : instance;
    uint32_t colours[2] = {record->ribbonColours[0], record->ribbonColours[1]};
    // The drawn blade's ribbon fades from the type's colour into its first arc colour.
    const uint32_t* bladeColours = weapon && weapon == g_player.blade ? Blade_Data(weapon) : nullptr;
    if (bladeColours) {
        colours[0] = bladeColours[0];
        colours[1] = bladeColours[1];
    } else if (weapon && weapon != g_player.blade && (Instance_Query(weapon, QUERY_PROPERTIES) & 0x20) &&
               (Instance_Query(weapon, QUERY_OBJECT_FLAGS) & 0x10000)) {
        const auto* tuning = reinterpret_cast<const uint8_t*>(g_playerStatics.tuning);
        // Eight bytes are checked because both colours are read, and the record's colours stay if
        // they do not fit.
        if (tuning && Object_Contains(g_player.object, tuning + RIBBON_COLOURS, 8)) {
            // The tuning record is indexed in words here, so byte offset 4 becomes index 1, and
            // the colours are words 1 and 2.
            colours[0] = g_playerStatics.tuning[RIBBON_COLOURS / 4];
            colours[1] = g_playerStatics.tuning[RIBBON_COLOURS / 4 + 1];
        }
    }
    Fx_AddRibbon(holder, record->ribbonFirst, record->ribbonLast, record->ribbonKind, record->ribbonSteps,
                 record->ribbonSteps, record->ribbonWidth, colours[0], colours[1]);
}

// The last victim is handed on with each impact, so a new combo must not start with one from an
// earlier fight.
void ClearVictims()
{
    g_player.victim = nullptr;
    g_player.previousVictim = nullptr;
}

// Ends the hitting parts of the attack on both hands, whichever of them the last record used, and
// on a held weapon. Sections 0 and 1 both call it as they leave, and the second call repeats the
// same settings.
void HandsOff(Instance* instance)
{
    Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_RIGHT);
    Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_LEFT);
    g_player.fallLimit = {256, -96};
    if (Instance* weapon = Player_HeldWeapon(instance)) {
        Instance_Post(weapon, MSG_PRIMS_HOLD_OFF, 0);
        Instance_Post(weapon, MSG_HIT_SPHERES_OFF, 7);
    }
}

// Row n of the empty-hands table on the section.
void PlayEmptyHands(CharacterState* state, int32_t section, int32_t n)
{
    // Without a row the section simply keeps the animation it is playing.
    if (const PlayerAnimRow* row = Player_EmptyHandsRow(n))
        State_CharAnimPlayCurve(state, section, row->animation[section], row->startFrame, row->blend, row->mode,
                                row->curve);
}

// Runs in every section. All of them settle on the same set and step, and section 1 alone keeps
// the shared record, adds the ribbon and chooses steering and timers.
void ComboEnter(CharacterState* state, int32_t section, uint32_t argument)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    p.attackSet = HeldSet(instance, int32_t(argument));
    me.stateValue1 = 0;
    const AttackRecord* record = Player_AttackRecord(p.attackSet, 0);
    if (section == 1)
        p.attackRecord = record;
    // A moving attack plays on section 1 only, so the other sections go on with the movement they
    // were in.
    if (record && (p.attackSet < ATTACK_STEERED_SETS || section == 1))
        Play(state, section, record);
    if (!record) {
        // Nothing plays whose end would end the attack, and what plays on may loop (the run):
        // the attack ends next frame as at its animation's end.
        if (section == 1)
            EngineLog_UnknownCode(LOG_PLAYER, "attack set", p.attackSet, "the attack ends at once");
        State_QueuePut(&me.deferred, MSG_ANIM_END, 0);
    }
    if (section != 1) {
        p.mode |= MODE_COMBO;
        ClearVictims();
        return;
    }
    if (record)
        AddRibbon(instance, record);
    // Standing sets get mode 9. A moving set gets mode 15 only when a lock-on target is sensed,
    // with a timer of 0x4000 (4 * 4096) whose tick ends that mode; without a target its steering
    // stays as it was.
    if (p.attackSet < ATTACK_STEERED_SETS) {
        Player_SetSteeringMode(instance, 9);
    } else if (p.senseMask & SENSE_LOCK_TARGET) {
        Player_SetSteeringMode(instance, 15);
        p.tickTimer = 0x4000;
    }
    g_playerStatics.probeWord |= PROBE_DROP_AHEAD;
    // The tick after this time finds mode 9 rather than 15 and so sets steering to 0.
    if (p.attackSet == ATTACK_LUNGE_SET)
        p.tickTimer = 4096;
    p.mode |= MODE_COMBO;
    ClearVictims();
}

// Moves one section to its next record. Each section counts its own step, and they stay level
// because each gets its own MSG_STATE_NEXT.
void ComboNext(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    StateSection& me = state->section[section];
    int32_t step = me.stateValue1 + 1;
    const AttackRecord* record = Player_AttackRecord(p.attackSet, step);
    // With records 0, 1 and 2, the step after 2 finds nothing at 3 and goes to 1, so the opening
    // blow is not repeated.
    if (!record) {
        // Past the last record the combo goes on from the second; a set of one record starts
        // over at its first instead of reading past its end.
        step = Player_AttackRecord(p.attackSet, 1) ? 1 : 0;
        record = Player_AttackRecord(p.attackSet, step);
    }
    me.stateValue1 = step;
    if (record)
        Play(state, section, record);
    // The shared fields change once per step, in section 1, and the victim so far is kept as the
    // previous one.
    if (section == 1) {
        p.attackRecord = record;
        p.previousVictim = p.victim;
        if (record)
            AddRibbon(state->instance, record);
    }
    // Deferred, so hitWord is cleared after this step's change and the press that caused it cannot
    // chain a further step by itself.
    State_QueuePut(&me.deferred, MSG_STATE_REPEAT, 0);
    // Drops what the old step left waiting, such as a second MSG_STATE_NEXT that would skip a
    // record. The caller must answer MESSAGE_KEPT afterwards.
    State_QueueClear(&me.queue);
}

void ComboAnimEnd(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    StateSection& me = state->section[section];
    // Looks only at the directly following record, without the wrap of ComboNext. An attack that
    // reaches its animation's end on the last record therefore ends the combo; going round again
    // needs the earlier time check in Player_StateCombo.
    const bool hasNext = Player_AttackRecord(p.attackSet, me.stateValue1 + 1) != nullptr;
    // A moving attack also needs a direction still held, or there is no movement for it to
    // continue in.
    if ((p.hitWord & HIT_CHAINED) && hasNext && (p.attackSet < ATTACK_STEERED_SETS || Player_DirectionHeld())) {
        State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
        return;
    }
    if (p.attackSet < ATTACK_STEERED_SETS) {
        // Supplies only the blend back to standing, which is 3 when there is no record.
        const AttackRecord* record = Player_AttackRecord(p.attackSet, me.stateValue1);
        if ((p.senseMask & SENSE_LOCK_TARGET) && p.noActionFrames < 7)
            State_Switch(state, section, Player_StateLockOn, 0);
        else
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(1, 0, record ? record->standBlend : 3));
    } else if (Player_DirectionHeld()) {
        // A moving attack returns to running one section at a time, but stops with all sections
        // together when the direction has been let go.
        State_Switch(state, section, Player_StateLocomotion, 0);
    } else {
        State_SwitchAll(state, Player_StateStop, 60);
    }
}

// Nonzero data starts the move in each section; zero takes the short way below, where section 1
// plays it for the whole body and posts to the enemy.
void FinishMove(CharacterState* state, int32_t section, uint32_t id, uint32_t data)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* enemy = Player_SensedInstance(SLOT_REACH);
    if (data) {
        p.storyFlags |= id == MSG_FINISH ? 0x80 : 0x100;
        g_playerStatics.probeWord |= PROBE_KEEP_SENSES;
        // Only MSG_FINISH leaves the combo state, for Player_StateFinishHeld. The weapon finish
        // stays, because its trigger is answered by MSG_ANIM_TRIGGER in Player_StateCombo.
        if (id == MSG_FINISH) {
            State_CharAnimPlayMode(state, section, section == 2 ? 0 : 59, 0, 3, 2);
            State_Switch(state, section, Player_StateFinishHeld, 0);
            if (enemy)
                Player_PlaceAt(instance, enemy, FINISH_DISTANCE, 0, FINISH_FRAMES, 0);
        } else {
            State_CharAnimPlayMode(state, section, 138, 0, 3, 1);
            if (enemy)
                Player_PlaceAt(instance, enemy, WEAPON_FINISH_DISTANCE, 0, WEAPON_FINISH_FRAMES, 0);
            // Set by one section, so that the trigger is armed once for the move.
            if (section == 1)
                Player_SetTriggerTime(instance, 1, 900);
        }
        return;
    }
    // Makes section 0 of the combo set its steering to 0 at the start of its following calls,
    // which holds the player in place during the move.
    g_playerStatics.probeWord |= PROBE_COMBO_STEER;
    if (section == 1) {
        State_CharAnimPlayAll(state, id == MSG_FINISH ? 72 : 138, 0, 3, 1);
        if (enemy)
            Instance_Post(enemy, MSG_FINISH, 0);
    }
}

} // namespace

// `offset` names a word in the tuning record that holds an address, and `bytes` is how much the
// caller will read behind it. A missing record, a null word or too little room all give null.
const uint8_t* Player_TuningTable(int32_t offset, uint32_t bytes)
{
    return WordAt(reinterpret_cast<const uint8_t*>(g_playerStatics.tuning), offset, bytes);
}

// Reads a value stored in the tuning record itself. 0 also stands for a missing record or an
// offset outside the block, so callers cannot tell that from a stored 0.
int16_t Player_TuningShort(int32_t offset)
{
    const auto* tuning = reinterpret_cast<const uint8_t*>(g_playerStatics.tuning);
    if (!tuning || offset < 0 || !Object_Contains(g_player.object, tuning + offset, 2))
        return 0;
    return *reinterpret_cast<const int16_t*>(tuning + offset);
}

// Goes through three levels, each checked: the tuning word leads to the array of sets, a set's
// word to its array of record addresses, and the step's word to the record. Null means that the
// set has no such step, which the combo uses to find its end.
const AttackRecord* Player_AttackRecord(int32_t set, int32_t step)
{
    // Bounds the arithmetic below as well as the lookup, so a bad number cannot overflow an offset
    // or start a long walk.
    if (set < 0 || set >= ATTACK_MAX_SETS || step < 0 || step >= ATTACK_MAX_STEPS)
        return nullptr;
    const uint8_t* sets = Player_TuningTable(ATTACK_TABLE, 4u * uint32_t(set + 1));
    const uint8_t* records = WordAt(sets, 4 * set, 4);
    // The step must stand before the set's null terminator.
    for (int32_t i = 0; records && i <= step; ++i) {
        // Every word up to the step is looked at in order. With a null at word 1, step 2 is
        // refused even if something readable lies at word 2.
        const uint8_t* record = WordAt(records, 4 * i, sizeof(AttackRecord));
        if (!record)
            return nullptr;
        if (i == step)
            return reinterpret_cast<const AttackRecord*>(record);
    }
    return nullptr;
}

const CarryRecord* Player_CarryRecord(int32_t entry)
{
    if (entry < 0 || entry >= CARRY_ENTRIES)
        return nullptr;
    // Unlike the attack sets this is one flat array, so the length asked for covers all the
    // entries before the wanted one too.
    const uint8_t* table = Player_TuningTable(CARRY_TABLE, uint32_t(entry + 1) * sizeof(CarryRecord));
    return table ? reinterpret_cast<const CarryRecord*>(table) + entry : nullptr;
}

void Player_RelocateCombatTables(TuningMove& move)
{
    // Every set slot a combo may ask for, and each set's records up to its null end, as
    // Player_AttackRecord reads them.
    const uint8_t* sets = move.MoveDataWord(ATTACK_TABLE, 4);
    for (int32_t set = 0; sets && set < ATTACK_MAX_SETS; ++set) {
        const uint8_t* records = move.MoveWord(sets + 4 * set, 4);
        // A null from MoveWord marks the end of the set; the words behind the terminator may
        // belong to something else and must not be changed.
        for (int32_t step = 0; records && step < ATTACK_MAX_STEPS; ++step)
            if (!move.MoveWord(records + 4 * step, sizeof(AttackRecord)))
                break;
    }
    move.MoveDataWord(CARRY_TABLE, sizeof(CarryRecord));
    // These two are pointers into the records just moved, kept in the player's own state. Left
    // behind, a combo or carry in progress would go on reading the old place.
    move.MoveCopy(g_player.attackRecord);
    move.MoveCopy(g_player.carryRecord);
}

// A full turn is 4096 and sines are scaled by 4096. Heading 0 is looked up at -1024, a quarter
// turn back, so with distance 520 and no turn the point is at y - 520 with x unchanged. The height
// is the reference's.
MathVector Player_PointAhead(const Instance* reference, int32_t distance, int32_t turn)
{
    const int32_t heading = (reference->rotation.z + turn) & 0xFFF;
    return {int16_t(reference->position.x + distance * Hasm_Cos(heading - 1024) / 4096),
            int16_t(reference->position.y + distance * Hasm_Sin(heading - 1024) / 4096), reference->position.z};
}

void Player_PlaceTarget(Instance* mover, Instance* reference, int32_t distance, int32_t)
{
    // Placed at once: the move lasts the few frames of the blend on the console, too short to see.
    const MathVector point = Player_PointAhead(reference, distance, 0);
    Instance_MoveToPoint(mover, &point);
    // Taken after the move, because the heading must run from the new position to the reference.
    mover->rotation.z = int16_t(Math_HeadingTo(&mover->position, &reference->position));
}

void Player_PlaceAt(Instance* player, Instance* target, int32_t distance, int32_t segment, int32_t frames,
                    int32_t turn)
{
    // The player glides there on the world-position controller from where it stands; the
    // controller's end (data 0) lets it go and leaves the player on the point.
    const MathVector point = Player_PointAhead(target, distance, turn);
    AnimRecord* anim = &player->anim;
    // The order matters: the controller is switched on, given the present position and only then
    // sent to the point. Without the middle step the glide would start from whatever value the
    // controller held.
    Anim_EnableController(anim, segment, CONTROLLER_POSITION_WORLD);
    Anim_SetControllerValue(anim, segment, CONTROLLER_POSITION_WORLD, &player->position);
    State_CharCtrlSetVector(player, segment, CONTROLLER_POSITION_WORLD, &point, frames, 0);
    // The heading is set at once, and from the end point rather than the present position, so the
    // player already faces the target when the glide is done.
    player->rotation.z = int16_t(Math_HeadingTo(&point, &target->position));
}

// Twists one segment towards the target while the body keeps its heading. Only the difference in
// heading is used, so height has no effect on it.
void Player_AimAt(Instance* instance, Instance* target)
{
    const MathVector* from = &instance->position;
    MathVector angles{};
    Math_AnglesToPoint(from, &target->position, &angles);
    MathVector twist = {0, 0, Math_AngleDiff(instance->rotation.z, angles.z)};
    Anim_EnableController(&instance->anim, 14, 14);
    State_CharCtrlSetVector(instance, 14, 14, &twist, 3, 0);
}

MathVector Player_AimPoint(const Instance* instance)
{
    // From the held object (or the player), the tuning record's distance along the aim.
    const PlayerRecord& p = g_player;
    // The player's position stays the origin when no weapon is held or the weapon has no segment
    // matrix.
    MathVector origin = instance->position;
    if (Instance* held = Player_HeldWeapon(const_cast<Instance*>(instance)))
        if (const MathMatrix* matrix = Collide_SegmentMatrix(held, 0))
            origin = {int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])};
    const int32_t distance = Player_TuningShort(AIM_DISTANCE);
    const int32_t heading = (instance->rotation.z + p.aimYaw) & 0xFFF;
    // The pitch divides the distance into a level part and a rise: at pitch 0 all of it goes
    // ahead, at 1024, a quarter turn, all of it goes into z. A distance of 0 gives back the
    // origin.
    const int32_t ahead = distance * Hasm_Cos(p.aimPitch) / 4096;
    return {int16_t(origin.x + ahead * Hasm_Cos(heading - 1024) / 4096),
            int16_t(origin.y + ahead * Hasm_Sin(heading - 1024) / 4096),
            int16_t(origin.z + distance * Hasm_Sin(p.aimPitch) / 4096)};
}

// The limits come from the current carry record, and without one the angles stay as they are. Only
// their size counts: a pitchDown of 300 or -300 gives a lower limit of -300, so the range always
// contains 0.
void Player_ClampAim(int32_t* pitch, int32_t* yaw)
{
    const CarryRecord* carry = g_player.carryRecord;
    if (!carry)
        return;
    *pitch = std::clamp<int32_t>(*pitch, -std::abs(carry->pitchDown), std::abs(carry->pitchUp));
    *yaw = std::clamp<int32_t>(*yaw, -std::abs(carry->yawLeft), std::abs(carry->yawRight));
}

void Player_AimThrow(Instance* instance, int32_t pitch, int32_t yaw)
{
    PlayerRecord& p = g_player;
    Player_ClampAim(&pitch, &yaw);
    // Stored before Player_AimPoint is called below, because that reads the angles from the player
    // record. Storing them later would aim the camera with the previous ones.
    p.aimPitch = int16_t(pitch);
    p.aimYaw = int16_t(yaw);
    // The upper body's controller takes the pitch with the opposite sign to the aim point's, where
    // a positive pitch raises z.
    const MathVector turn = {int16_t(-pitch), 0, int16_t(yaw)};
    Anim_SetControllerValue(&instance->anim, UPPER_BODY, CONTROLLER_ROTATION_ADD, &turn);
    const MathVector aim = Player_AimPoint(instance);
    const MathLongVector focus = {aim.x, aim.y, aim.z};
    Camera_SetOverrideFocus(Camera_GetState(), &focus, Player_TuningShort(AIM_DISTANCE));
}

// Takes the data of an animation message: word 1 is an instance and words 2 to 5 are the numbers
// passed on. Null data plays nothing.
void Player_PlayRecordAnimation(Instance* instance, uint32_t data)
{
    if (const auto* record = HostPointerOf<const int32_t>(data))
        State_AnimPlayAllFrom(instance, HostPointerOf<Instance>(uint32_t(record[1])), record[2], record[3], record[4],
                              record[5]);
}

void Player_ForcePush(Instance* instance)
{
    PhysObj_SpawnForceHit(instance, 49, int32_t(g_player.abilities & 0x100));
    // The first two shorts go in as stored and the third is multiplied by 30, so a stored 2
    // becomes 60.
    Player_StartSlotSound(0, 12, Player_TuningShort(FORCE_RAMP), Player_TuningShort(FORCE_RAMP + 2),
                          Player_TuningShort(FORCE_RAMP + 4) * 30, 10000);
    g_player.fadeFlags |= FADE_SOUND0;
}

// Runs once per section and call: section 0 settles the steering, then the messages are handled,
// and last comes the check whether a chained attack goes on. Section 1 alone deals out hits, so
// that one blow does not count once for each section.
void Player_StateCombo(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    if (section == 0) {
        // A finishing move overrides everything else and holds the steering at 0. Otherwise the
        // player may steer during the hit-sphere phase, unless walking in lock-on.
        if (statics.probeWord & PROBE_COMBO_STEER)
            Player_SetSteeringMode(instance, 0);
        else if ((statics.probeWord & PROBE_HIT_SPHERES_EVENT) && !(p.mode & MODE_LOCK_ON_WALK))
            Player_SetSteeringMode(instance, Player_DirectionHeld() ? 2 : 0);
    }
    // Both are collected while the messages are read and used after the loop, so the end of the
    // hit reaches the victim after its impact, in whatever order the two arrived.
    Instance* struck = nullptr;
    bool hitEnded = false;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            ComboEnter(state, section, data);
            break;
        case MSG_STATE_NEXT:
            ComboNext(state, section);
            return MESSAGE_KEPT; // the queue was cleared
        case MSG_STATE_EXIT:
            if (section <= 1)
                HandsOff(instance);
            statics.probeWord &= ~PROBE_SCRIPTED_PAD;
            break;
        case MSG_STATE_REPEAT:
            p.hitWord = 0;
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_INTERACT: {
            const AttackRecord* record = Player_AttackRecord(p.attackSet, me.stateValue1);
            // The press counts only while this section really plays the step's animation and has
            // reached chainFrame; an earlier press is ignored and not saved up.
            if (record && State_CharAnimCurrent(state, section) == record->animation &&
                State_CharAnimCurrentFrame(state, section) >= record->chainFrame)
                p.hitWord |= HIT_CHAINED;
            break;
        }
        case MSG_GRAB_DOWN: {
            uint32_t pickData = 0;
            if (const uint32_t command = Player_CheckPickup(instance, &pickData)) {
                // The grab message is replaced by the pickup command, and MESSAGE_KEPT leaves that
                // command in the queue for the next round instead of removing it as handled.
                State_QueueTake(&me.queue);
                State_QueuePut(&me.queue, command, pickData);
                statics.probeWord |= PROBE_SCRIPTED_PAD;
                return MESSAGE_KEPT;
            }
            break;
        }
        case MSG_DROP_AHEAD:
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            break;
        case MSG_ANIM_END:
            ComboAnimEnd(state, section);
            break;
        case MSG_STRUCK:
            if (section == 1) {
                const auto* impact = HostPointerOf<const ImpactRecord>(data);
                const AttackRecord* record = p.attackRecord;
                if (impact && impact->source && record) {
                    Instance* victim = impact->source;
                    // The factor is in 4096ths: 4096 passes the strength on as it is, and 6144
                    // turns a strength of 100 into 150.
                    const int32_t strength = record->damageFactor * impact->strength / 4096;
                    // Must come before p.victim changes below, as the impact names the one struck
                    // before this.
                    Instance_Post(victim, MSG_IMPACT,
                                  State_MakeImpact(instance, p.victim, strength, record->strength, record->impactKind));
                    if (record->flags & ATTACK_HIT_RIGHT)
                        Instance_Post(victim, MSG_HIT,
                                      State_MakeHitRecord(instance, PLAYER_HAND_SEGMENT_RIGHT, 32, 256));
                    if (record->flags & ATTACK_HIT_LEFT)
                        Instance_Post(victim, MSG_HIT,
                                      State_MakeHitRecord(instance, PLAYER_HAND_SEGMENT_LEFT, 32, 256));
                    p.victim = victim;
                    struck = victim;
                }
            }
            break;
        case MSG_BLADE_IMPACT: {
            const auto* impact = HostPointerOf<const ImpactRecord>(data);
            // The struck one gets the blade's hit kind in the strength word.
            if (impact && impact->other)
                Instance_Post(impact->other, MSG_BLADE_IMPACT,
                              State_MakeImpact(instance, impact->other, impact->strength, 0, 0));
            break;
        }
        case MSG_HIT_OVER:
            hitEnded = true;
            break;
        case MSG_ANIM_TRIGGER:
            // The blow of a finishing move lands here. A weapon other than the blade sends the
            // hazard and makes the weapon oscillate, blade type 6 sends the hazard alone, and the
            // other blade types send MSG_BLADE_FINISH.
            if (Instance* enemy = Player_SensedInstance(SLOT_REACH)) {
                if (p.heldKind != HELD_BLADE) {
                    Instance_Post(enemy, MSG_HAZARD, 32);
                    if (Instance* weapon = Player_HeldWeapon(instance))
                        Instance_Post(weapon, MSG_PHYSOBJ_OSCILLATION, 0);
                } else if (p.bladeType == 6) {
                    Instance_Post(enemy, MSG_HAZARD, 32);
                } else {
                    Instance_Post(enemy, MSG_BLADE_FINISH, 4096);
                }
            }
            break;
        case MSG_FINISH:
        case MSG_FINISH_WEAPON:
            FinishMove(state, section, id, data);
            break;
        case MSG_BLADE_FINISH:
            if (data == 0)
                statics.probeWord |= PROBE_COMBO_STEER;
            // Section 0 starts the animation for the whole body, so the enemy is told and the
            // player placed only once.
            if (section == 0) {
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                    PlayEmptyHands(state, i, 24);
                if (Instance* enemy = Player_SensedInstance(SLOT_REACH)) {
                    Instance_Post(enemy, MSG_BLADE_FINISH, data);
                    Player_PlaceAt(instance, enemy, WEAPON_FINISH_DISTANCE, 0, WEAPON_FINISH_FRAMES, 0);
                }
                if (data)
                    Player_SetTriggerTime(instance, 0, 3500);
            }
            break;
        case MSG_GRAB:
            // Outside the material plane the message is used up without effect.
            if (p.plane == PLAYER_PLANE_MATERIAL) {
                State_Switch(state, section, Player_StateGrab, data);
                break;
            }
            break;
        case MSG_LAUNCH:
            State_Switch(state, section, Player_StateThrow, data);
            break;
        case MSG_FORCE_PUSH:
            p.hintFlags |= STORY_HINT_SUPPRESS_400;
            p.storyFlags |= STORY_HINT_SUPPRESS_400;
            State_Switch(state, section, Player_StateThrow, 0);
            // Each section switches to the throw, but the push itself is made once.
            if (section == 1)
                Player_ForcePush(instance);
            break;
        case MSG_PLAYER_TICK:
            // Ends the lock-on steering of a moving attack: with mode 15 and a direction held it
            // becomes 2, in all other cases 0.
            Player_SetSteeringMode(instance, p.steerMode == 15 && Player_DirectionHeld() ? 2 : 0);
            break;
        case MSG_JUMP_DOWN:
            if (section == 0) {
                // During the hit-sphere phase the jump breaks off the attack at once, and the mode
                // is replaced, not added to, so MODE_COMBO is gone. At other times the press is
                // deferred.
                if (statics.probeWord & PROBE_HIT_SPHERES_EVENT) {
                    p.mode = MODE_RUN_JUMP;
                    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                        Player_PlayHeldOrAnim(state, i, 0, 26, 2, 1);
                    State_SwitchAll(state, Player_StateJumpStart, 0);
                    break;
                }
                State_QueuePut(&me.deferred, id, data);
            }
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_WATER:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // A handler above may have switched this section to another state, and the messages below
    // would then land in that state's queue.
    if (me.handler != Player_StateCombo)
        return;
    if (hitEnded && struck)
        Instance_Post(struck, MSG_HIT_OVER, 0);
    if (p.hitWord & HIT_CHAINED) {
        // The chained press takes effect here before the animation has ended, once its time
        // reaches stepFrames in hundredths: 12 frames are a time of 1200. The section count is
        // checked before the time is read.
        const AttackRecord* record = Player_AttackRecord(p.attackSet, me.stateValue1);
        if (record && section < instance->anim.sectionCount &&
            instance->anim.sections[section].time >= record->stepFrames * 100)
            State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
    }
}

// Holds the stance facing a target. Strafing picks the animations, attack buttons lead to the
// combo, and after the messages each section checks whether the target is still there.
void Player_StateLockOn(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            statics.probeWord = 0x1210B;
            // The low bits tell whether the lock-on button is held (2) or not (1) as the stance
            // begins.
            p.mode |= Player_ActionHeld(ACTION_LOCK_ON) ? 0x2000002 : 0x2000001;
            statics.forceMode = FORCE_MODE_FROZEN;
            if (section == 0)
                Player_SetSteeringMode(instance, 5);
            me.stateValue0 = 0;
            Player_PlayHeldOrAnim(state, section, 84, 55, 6, 2);
            p.storyFlags |= 0x20;
            break;
        case MSG_PLAYER_STRAFE: {
            // With something in hand, section 1 keeps its own animation while the other sections
            // strafe.
            if (section == 1 && instance->firstChild)
                break;
            const int32_t current = State_CharAnimCurrent(state, section);
            const uint32_t side = data & 0xF;
            if (data == uint32_t(MOVE_STRAFE | 1)) {
                const GamePad* pad = statics.pad;
                const bool jump = pad && (pad->pressed & PLAYER_ACTION_MASKS[1]);
                uint32_t ignored = 0;
                // The lunge needs the forward strafe to be playing already and nothing in reach to
                // pick up, which would take the button instead.
                if (current == 12 && jump && Player_CheckPickup(instance, &ignored) == 0) {
                    State_Switch(state, section, Player_StateCombo, ATTACK_LUNGE_SET);
                    // Section 1 may have dropped out at the check for a child above, so section 2
                    // takes it along into the lunge.
                    if (section == 2)
                        State_Switch(state, 1, Player_StateCombo, ATTACK_LUNGE_SET);
                    break;
                }
                if (current != 12)
                    State_CharAnimPlayMode(state, section, 12, 0, section == 2 ? 6 : 4, 2);
            } else {
                struct Strafe {
                    int32_t animation, turn;
                };
                // Indexed by the side number. Entries 0 and 1 only fill the places below the first
                // side used, 2.
                static constexpr Strafe STRAFES[5] = {{0, 0}, {0, 0}, {15, 93}, {13, 91}, {14, 92}};
                if (side >= 2 && side <= 4) {
                    const Strafe& s = STRAFES[side];
                    // The first message for a side starts its animation and the following ones its
                    // turn. For side 2, coming from 55, that is 15, then 93, and 93 is not started
                    // again while it plays.
                    const int32_t wanted = (current == s.animation || current == s.turn) ? s.turn : s.animation;
                    if (current != wanted)
                        State_CharAnimPlayMode(state, section, wanted, 0, section == 2 ? 6 : 4, 2);
                }
            }
            break;
        }
        case MOVE_NONE: {
            const int32_t current = State_CharAnimCurrent(state, section);
            // The three turn animations are left to finish, even though the stick is back at rest.
            if (current >= 91 && current <= 93)
                break;
            if (p.noActionFrames > 5)
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            else if (current != 55)
                Player_StandEntryAnim(state, section, State_MakeEntryArgs(1, 0, 6));
            break;
        }
        case MSG_PLAYER_MOVE:
            // Only section 0 starts the movement. The others ask it through its queue to be taken
            // along, so the sections do not set off separately.
            if (!(statics.probeWord & PROBE_LOCK_ON_STATE)) {
                if (section == 0)
                    State_Switch(state, 0, Player_StateMoveStart, 0);
                else
                    State_QueuePut(&state->section[0].queue, MSG_SECTION_FOLLOW, uint32_t(section));
            }
            break;
        case MSG_STATE_EXIT:
            if (section == 0) {
                Anim_DisableController(&instance->anim, 0, 34);
                statics.probeWord &= ~PROBE_FOOT_ON_EDGE;
            }
            break;
        case MSG_LOCK_ON_UP:
            if (section == 0)
                p.droppedTarget = p.lockTarget;
            break;
        case MSG_BUTTON_DOWN:
            State_SwitchAll(state, Player_StateCombo, 0);
            break;
        case MSG_FEED_DOWN:
            // With a weapon of kind 3 the button does nothing here. Otherwise the state to return
            // to is stored before the feed state takes over.
            if (p.heldKind != 3) {
                p.resumeHandler = Player_StateStand;
                State_Switch(state, section, Player_StateFeed, 0);
                break;
            }
            break;
        case MSG_PLAYER_INTERACT:
            // Only a result of 1 means that the button becomes an attack; with other results this
            // state does nothing more.
            if (Player_TryPickup(state, section) == 1) {
                State_Switch(state, section, Player_StateCombo, 0);
                break;
            }
            break;
        case MSG_ANIM_END:
            if (section == 0)
                Player_SetSteeringMode(instance, 5);
            // 0 while the stance is blending in, 1 once the blend to animation 55 is done.
            me.stateValue0 = 0;
            State_CharAnimPlayMode(state, section, 55, 0, 6, 2);
            break;
        case MSG_ANIM_BLEND_DONE:
            if (State_CharAnimCurrent(state, section) == 55)
                me.stateValue0 = 1;
            break;
        case MSG_STATE_NEXT:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            break;
        case MSG_DROP_AHEAD:
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // A section that has left the stance must not put the message below into its new state's
    // queue.
    if (me.handler != Player_StateLockOn)
        return;
    const bool sensed = (p.senseMask & SENSE_LOCK_TARGET) != 0;
    // A lost target ends the stance at once, and so does the sixth frame without action; the
    // message is handled on the next call and leads to standing.
    if (!sensed || p.noActionFrames == 6)
        State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
}

// Plays out the finishing move made with a held object: the enemy is posted to when the blend is
// done and again at the trigger, where the object is also let go.
void Player_StateFinishHeld(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_SetTriggerTime(instance, 0, 4500);
                p.mode = MODE_FINISHING;
                statics.probeWord = 0x1041009;
                statics.forceMode = FORCE_MODE_FROZEN;
                Player_SetSteeringMode(instance, 0);
            }
            break;
        case MSG_ANIM_BLEND_DONE:
        case MSG_ANIM_TRIGGER: {
            // The end of the blend comes for each section, and only section 0 passes it on to the
            // enemy.
            if (id == MSG_ANIM_BLEND_DONE && section != 0)
                break;
            // Looked up before the release, because the message to the enemy below still has to
            // name the object.
            Instance* held = Player_HeldObject(instance);
            if (id == MSG_ANIM_TRIGGER && held) {
                Instance_Post(held, MSG_PHYSOBJ_RELEASE, 2);
                Player_BladeOn(instance);
            }
            if (Instance* enemy = Player_SensedInstance(SLOT_REACH))
                Instance_Post(enemy, MSG_FINISH,
                              State_MakeHurtArgs(held, &instance->rotation, &instance->position, 520));
            break;
        }
        case MSG_PLAYER_TICK:
        case MSG_ANIM_END:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            // Replaces the mode outright, which drops the finishing mode set on entry.
            p.mode = MODE_STANDING;
            break;
        case MSG_STATE_EXIT:
            if (section == 1)
                State_CharCopySection(state, 2, 1, 4);
            break;
        // Blows and buttons are used up here so that the default handler cannot break off the
        // move.
        case MSG_IMPACT:
        case MSG_PLAYER_STRAFE:
        case MSG_BUTTON_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}
