// Standing, the state every section starts in and falls back to, and what the state families
// share: the tuning record's animation tables (checked against the object's block at birth and
// at every read), the pad tests and the entry animations of standing.
#include "characters/player/player_states.h"
#include "engine/core/engine_log.h"

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_relocate.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "world/animation_controllers.h"
#include "world/collision.h"

namespace {

constexpr int32_t TUNING_ANIM_SET_WORD = 6;    // +24
constexpr int32_t TUNING_EMPTY_HANDS_WORD = 7; // +28

constexpr uint32_t PROBE_STAND = 0x2A109;
constexpr uint32_t PROBE_JUMPING = 0x10;
constexpr uint32_t PROBE_COLLAPSE_END = 0x800000;
constexpr uint32_t FLAGS4_GLYPH_LOCK = 0x4; // the glyph ring or the constrict holds the world

constexpr int32_t IDLE_FIRST = 300;
constexpr int32_t IDLE_PERIOD = 900;
constexpr int32_t IDLE_ANIMATION = 24;
constexpr int32_t IDLE_SOURCE_ANIMATION = 1;
constexpr int32_t ANIM_WALK_IN = 55;
constexpr int32_t ANIM_COLLAPSE = 214;
constexpr int32_t ANIM_COLLAPSE_END = 215;
constexpr int32_t ANIM_STAND_JUMP = 34;
constexpr int32_t ANIM_PUSH_GRIP = 21;
constexpr int32_t ANIM_TURN_LEFT = 54;
constexpr int32_t ANIM_TURN_RIGHT = 53;
constexpr int32_t ROW_STAND_JUMP = 16;
constexpr int32_t TURN_ERROR = 512;

constexpr uint32_t SENSE_BLOCK = 0x1;
constexpr uint32_t SENSE_DEVICE = 0x8;
constexpr uint32_t SENSE_USE_EITHER = 0x2010; // the bits of both use slots
constexpr uint32_t SENSE_FREE_BLADE = 0x800;
constexpr uint32_t SENSE_WARP_GATE = 0x4000;
constexpr int32_t FREE_BLADE_SLOT = 11;

constexpr uint32_t DIRECTION_BITS = 0x8000000F;

// The entry animations of standing by the argument's a: the row of a held kind and the one played
// with empty hands.
struct StandEntry {
    int32_t row, animation;
};
// Each row is the base of four, one per held kind, so base 104 with index 3 reaches 107, the last
// row of the animation-set table.
constexpr std::array<StandEntry, 3> STAND_ENTRIES = {{{96, 140}, {100, 141}, {104, 142}}};
constexpr int32_t STAND_ENTRY_FIRST = 2;

// In section 1, by held kind: {kind, animation for a not 0, for a = 0}.
struct HeldPose {
    int32_t kind, moving, still;
};
constexpr std::array<HeldPose, 4> HELD_POSES = {{{1, 127, 50}, {2, 126, 84}, {3, 98, 98}, {4096, 137, 117}}};
constexpr int32_t BLADE_REST_GLOW = 2800;
constexpr int32_t BLADE_FULL_GLOW = 4096;

// Finds a row through the 32-bit table address stored in the given word of the tuning record. The
// word itself is checked to lie in the object's block before it is read, then the row it leads to.
// Null on a failed check makes PlayRow do nothing.
const PlayerAnimRow* TableRow(int32_t word, int32_t row, int32_t rows)
{
    const uint32_t* tuning = g_playerStatics.tuning;
    const Instance* instance = g_player.state.instance;
    if (!tuning || !instance || row < 0 || row >= rows)
        return nullptr;
    const Object* object = instance->object;
    if (!object || !Object_Contains(object, &tuning[word], sizeof(uint32_t)))
        return nullptr;
    const auto* table = HostPointerOf<const PlayerAnimRow>(tuning[word]);
    if (!table || !Object_Contains(object, table + row, sizeof(PlayerAnimRow)))
        return nullptr;
    return table + row;
}

// Reads the word unchecked, so the record's fixed fields must have been checked first. The size
// covers the whole table: 108 rows of 8 bytes are 864.
bool TableFits(const Object* object, const uint32_t* tuning, int32_t word, int32_t rows)
{
    const auto* table = HostPointerOf<const PlayerAnimRow>(tuning[word]);
    return table && Object_Contains(object, table, uint64_t(rows) * sizeof(PlayerAnimRow));
}

// A null row or a section out of range leaves the section's current animation running.
void PlayRow(CharacterState* state, int32_t section, const PlayerAnimRow* row)
{
    if (!row || section < 0 || section >= PLAYER_SECTIONS)
        return;
    State_CharAnimPlayCurve(state, section, row->animation[section], row->startFrame, row->blend, row->mode,
                            row->curve);
}

// Counts the runs of standing and plays an idle animation at 900, 1800 and so on. The count stands
// still while the player has a child instance or is walking in or collapsing, and entering the
// state resets it.
void Idle(CharacterState* state)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    const int32_t current = State_CharAnimCurrent(state, 0);
    if (instance->firstChild || current == ANIM_WALK_IN || current == ANIM_COLLAPSE)
        return;
    ++p.idleCount;
    if (p.idleCount <= IDLE_FIRST || p.idleCount % IDLE_PERIOD != 0)
        return;
    if (p.idleSource) {
        State_AnimPlayAllFrom(instance, p.idleSource, IDLE_SOURCE_ANIMATION, 0, 3, 1);
    } else {
        State_CharAnimPlayAll(state, IDLE_ANIMATION, 0, 3, 1);
        // Segment 1 stays out of collision during this animation; AnimationEnd for section 0 and
        // the state's exit both turn it on again.
        Collide_DisableSegmentPrims(instance, 1);
    }
}

// Picks one interaction from the sense mask, in a fixed order of priority. Block and device are
// passed over while held kind 3 is carried, but the later senses return even when they do nothing,
// so nothing below them is tried. Each section gets the message; switches of all sections come
// from section 0 alone, while Player_TryPickup is called for whichever section gets that far.
void Interact(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    const uint32_t senses = p.senseMask;
    if ((senses & SENSE_BLOCK) && p.heldKind != 3) {
        p.mode = MODE_INTERACT;
        me.stateValue0 = 0;
        if (section == 0) {
            State_CharAnimPlayMode(state, 0, ANIM_PUSH_GRIP, 0, 6, 1);
            State_SwitchAll(state, Player_StatePushStart, 0);
        }
        // Bit 0 is part of PROBE_STAND, which standing raised on entry.
        g_playerStatics.probeWord &= ~0x1u;
        return;
    }
    if ((senses & SENSE_DEVICE) && p.heldKind != 3) {
        if (section == 0)
            State_SwitchAll(state, Player_StateOperate, 0);
        return;
    }
    // Empty hands and held kinds other than 3 pass at once; kind 3 passes only if the held
    // object's properties are exactly 0x20. Otherwise the press is used up with no effect.
    if (senses & SENSE_USE_EITHER) {
        bool usable = p.heldKind != 3;
        if (!usable)
            if (Instance* held = Player_HeldObject(instance))
                usable = Instance_Query(held, QUERY_PROPERTIES) == 0x20;
        if (section == 0 && usable)
            State_SwitchAll(state, Player_StateUseObject, 0);
        return;
    }
    if (senses & SENSE_FREE_BLADE) {
        // Done by section 1 alone so that the blade is attached once, and no state changes.
        if (section == 1)
            Player_AttachBlade(instance, Player_SensedInstance(FREE_BLADE_SLOT));
        return;
    }
    if (senses & SENSE_WARP_GATE) {
        if (section == 0)
            State_SwitchAll(state, Player_StateWarpGate, 0);
        return;
    }
    // 1 is nothing to lift: the action swings instead.
    if (Player_TryPickup(state, section) == 1 && section == 0 && !(p.contactFlags & CONTACT_PICKING_UP))
        State_SwitchAll(state, Player_StateCombo, 0);
}

// Leaves standing for movement. Lock-on is tested first and goes straight to locomotion; then a
// large heading error turns the player, which an obstacle ahead does not prevent; only then does
// stepAhead hold the player in place.
void Move(CharacterState* state, int32_t section, bool stepAhead)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    if (Player_ActionHeld(ACTION_LOCK_ON)) {
        State_Switch(state, section, Player_StateLocomotion, 3);
        return;
    }
    // Errors from -512 to 512 need no turn. At -600 the section plays 54 and hands 52 to the turn
    // state; at 600 it plays 53 and hands over 51.
    if (p.headingError < -TURN_ERROR || p.headingError > TURN_ERROR) {
        const bool left = p.headingError < -TURN_ERROR;
        // Section 1 may be holding something, and then it keeps its pose instead of the turn
        // animation; it still switches to the turn state with the others.
        const bool plays = section != 1 || (left ? !Player_HeldWeapon(instance) : !instance->firstChild);
        if (plays)
            State_CharAnimPlayMode(state, section, left ? ANIM_TURN_LEFT : ANIM_TURN_RIGHT, 0, 2, 1);
        State_Switch(state, section, Player_StateTurn, 0);
        me.stateValue0 = left ? 52 : 51;
        return;
    }
    if (stepAhead)
        return;
    // Only a fully pushed stick goes through the start of a run-up; anything less enters
    // locomotion directly.
    if (p.stickMagnitude == 4096)
        State_Switch(state, section, Player_StateMoveStart, 0);
    else
        State_Switch(state, section, Player_StateLocomotion, 3);
}

// Chains the collapse, 214 then 215, and brings the section back to its standing pose after any
// other animation. The return after 214 keeps the probe bits and segment 1 as they are until the
// chain is over.
void AnimationEnd(CharacterState* state, int32_t section, uint32_t animation)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    if (animation == ANIM_COLLAPSE) {
        State_CharAnimPlayMode(state, section, ANIM_COLLAPSE_END, 0, 3, 1);
        return;
    }
    if (animation == ANIM_COLLAPSE_END)
        probe &= ~PROBE_COLLAPSE_END;
    // The arguments give a = 0 and a blend of 3: the still pose, or animation 0 where section 1
    // holds no weapon.
    Player_StandEntryAnim(state, section, State_MakeEntryArgs(0, 0, 3));
    if (section == 0) {
        // With the story flag set, the wall probe stays on, so the barrier hint in
        // Player_StateStand can still be raised.
        if (!(p.storyFlags & STORY_BARRIER_HINT))
            probe &= ~PROBE_WALL_AHEAD;
        Collide_EnableSegmentPrims(state->instance, 1);
    }
}

} // namespace

// Hands over the same two words that TableRow reads, as byte offsets 24 and 28, with the 8-byte
// row as the element size.
void Player_RelocateAnimTables(TuningMove& move)
{
    move.MoveDataWord(4 * TUNING_ANIM_SET_WORD, sizeof(PlayerAnimRow));
    move.MoveDataWord(4 * TUNING_EMPTY_HANDS_WORD, sizeof(PlayerAnimRow));
}

// The order matters: the 160 bytes of fields are checked before TableFits reads the table
// addresses out of them. The first failure is the one logged, and a null object is reported as
// (none).
bool Player_TuningFits(const Object* object)
{
    const char* fault = nullptr;
    const uint32_t* tuning = object && object->data ? object->data.get() : nullptr;
    if (!tuning || !Object_Contains(object, tuning, PLAYER_TUNING_BYTES))
        fault = "its fields";
    else if (!TableFits(object, tuning, TUNING_ANIM_SET_WORD, PLAYER_ANIM_SET_ROWS))
        fault = "the animation-set table";
    else if (!TableFits(object, tuning, TUNING_EMPTY_HANDS_WORD, PLAYER_EMPTY_HANDS_ROWS))
        fault = "the empty-hands table";
    if (!fault)
        return true;
    EngineLog_Print(LOG_GENERAL, "player object %.8s: the tuning record is short (%s): birth refused",
                    object ? Object_BoundedName(object) : "(none)", fault);
    return false;
}

const PlayerAnimRow* Player_AnimSetRow(int32_t row)
{
    return TableRow(TUNING_ANIM_SET_WORD, row, PLAYER_ANIM_SET_ROWS);
}

const PlayerAnimRow* Player_EmptyHandsRow(int32_t row)
{
    return TableRow(TUNING_EMPTY_HANDS_WORD, row, PLAYER_EMPTY_HANDS_ROWS);
}

// Kind 2 gives 1 and kind 4096 gives 3. Kind 0 would give 3 as well, so empty hands have to be
// ruled out before the call.
int32_t Player_HeldKindIndex()
{
    const int32_t kind = g_player.heldKind;
    return kind >= 1 && kind <= 3 ? kind - 1 : 3;
}

// Base 96 with kind 2 plays row 97. True means that something is held, not that a row was found:
// if the lookup fails, nothing plays and the callers' empty-handed fallback is not used either.
bool Player_PlayHeldAnim(CharacterState* state, int32_t section, int32_t base)
{
    if (g_player.heldKind == 0)
        return false;
    PlayRow(state, section, Player_AnimSetRow(base + Player_HeldKindIndex()));
    return true;
}

// Acts on the global player's state whatever instance is passed.
void Player_PlayAnimSet(Instance*, int32_t section, int32_t base)
{
    Player_PlayHeldAnim(&g_player.state, section, base);
}

void Player_PlayHeldOrEmpty(CharacterState* state, int32_t section, int32_t base, int32_t emptyRow)
{
    if (!Player_PlayHeldAnim(state, section, base))
        PlayRow(state, section, Player_EmptyHandsRow(emptyRow));
}

void Player_PlayHeldOrAnim(CharacterState* state, int32_t section, int32_t base, int32_t animation, int32_t blend,
                           int32_t mode)
{
    if (!Player_PlayHeldAnim(state, section, base))
        State_CharAnimPlayMode(state, section, animation, 0, blend, mode);
}

// Mode and probe word are replaced, not merged, so bits raised before the call are lost unless the
// caller passes them again.
void Player_EnterState(Instance* instance, uint32_t mode, uint32_t probe, int32_t steering)
{
    g_player.mode = mode;
    g_playerStatics.probeWord = probe;
    g_playerStatics.forceMode = FORCE_MODE_FROZEN;
    Player_SetSteeringMode(instance, steering);
}

// A missing pad or an action outside the table counts as not held.
bool Player_ActionHeld(int32_t action)
{
    const GamePad* pad = g_playerStatics.pad;
    return pad && action >= 0 && action < PLAYER_ACTIONS && (pad->held & PLAYER_ACTION_MASKS[size_t(action)]);
}

bool Player_DirectionHeld()
{
    const GamePad* pad = g_playerStatics.pad;
    return pad && (pad->held & DIRECTION_BITS);
}

// The argument is the 32-bit address of an EntryArgs record. Values of a from 2 to 4 pick a row of
// STAND_ENTRIES: 3 plays base 100 for the held kind, or animation 141 with empty hands. Otherwise
// a chooses between still (0) and walking in (1), with c as the blend; a value outside 0 to 4
// plays nothing unless section 1 holds a weapon.
void Player_StandEntryAnim(CharacterState* state, int32_t section, uint32_t argument)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    EntryArgs args = {0, 0, 3};
    if (const auto* given = HostPointerOf<const EntryArgs>(argument))
        args = *given;
    if (args.a >= STAND_ENTRY_FIRST && args.a < STAND_ENTRY_FIRST + int32_t(STAND_ENTRIES.size())) {
        const StandEntry& entry = STAND_ENTRIES[size_t(args.a - STAND_ENTRY_FIRST)];
        Player_PlayHeldOrAnim(state, section, entry.row, entry.animation, 0, 1);
        return;
    }
    // Section 1 shows the pose of the weapon instead of the body's animation. A kind missing from
    // the table leaves it as it was, because the return comes either way.
    if (section == 1 && Player_HeldWeapon(instance)) {
        for (const HeldPose& pose : HELD_POSES) {
            if (pose.kind != p.heldKind)
                continue;
            State_CharAnimPlayMode(state, section, args.a != 0 ? pose.moving : pose.still, 0, args.c, 2);
            // The glow is lowered only for the still pose of kind 4096; leaving the state puts it
            // back to full.
            if (pose.kind == 4096 && args.a == 0)
                Player_BladeGlow(instance, BLADE_REST_GLOW);
        }
        return;
    }
    if (args.a == 0 || args.a == 1)
        State_CharAnimPlayMode(state, section, args.a == 0 ? 0 : ANIM_WALK_IN, 0, args.c, 2);
}

// Runs once per section and empties that section's queue. What concerns the whole player is done
// by section 0 alone, while the other sections take the same messages so that they do not fall
// through to Player_DefaultMessage.
void Player_StateStand(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    statics.probeWord &= ~PROBE_JUMPING;
    // Lives for this run only: a step ahead blocks the move only if its message stands before
    // MSG_PLAYER_MOVE in the queue.
    bool stepAhead = false;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, 1, PROBE_STAND, 0);
                p.idleCount = 0;
                p.stateWord = 0;
            }
            Player_StandEntryAnim(state, section, data);
            return true;
        // Takes back what standing may have left behind: the dimmed blade, the held root and the
        // segment the idle animation took out of collision.
        case MSG_STATE_EXIT:
            if (section == 0) {
                Player_BladeGlow(instance, BLADE_FULL_GLOW);
                // A walk entered first has just set the root controller to its speed, unless the
                // foot on an edge held it.
                if (me.handler != Player_StateLocomotion || (statics.probeWord & PROBE_FOOT_ON_EDGE))
                    Player_FootOnEdge(instance, false);
                Collide_EnableSegmentPrims(instance, 1);
            }
            return true;
        case MSG_GLYPH_DOWN:
            // Off the ground the press is dropped. During a pickup or while the world is held it
            // goes to the deferred queue instead, so it is not lost.
            if (section == 0 && (p.contactFlags & CONTACT_GROUND)) {
                if ((p.contactFlags & CONTACT_PICKING_UP) || (Game_GetTracker()->flags4 & FLAGS4_GLYPH_LOCK))
                    State_QueuePut(&me.deferred, id, data);
                else
                    State_SwitchAll(state, Player_StateGlyph, 0);
            }
            return true;
        case MSG_BUTTON_DOWN:
            // Each section switches itself here, so there is no test for section 0; during a
            // pickup the press is used up.
            if (!(p.contactFlags & CONTACT_PICKING_UP))
                State_Switch(state, section, Player_StateCombo, 0);
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0) {
                statics.probeWord |= PROBE_JUMPING;
                p.mode = MODE_STAND_JUMP;
                // Section 0 starts the animation for all sections before switching them together:
                // row 16 plus the kind index, or animation 34 with empty hands.
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                    Player_PlayHeldOrAnim(state, i, ROW_STAND_JUMP, ANIM_STAND_JUMP, 2, 1);
                State_SwitchAll(state, Player_StateJumpStart, 0);
            }
            return true;
        case MSG_FEED_DOWN:
            if (section == 0 && Player_ActionHeld(1)) {
                p.resumeHandler = nullptr;
                State_SwitchAll(state, Player_StateFeed, 0);
            }
            return true;
        case MSG_PLAYER_INTERACT:
            Interact(state, section);
            return true;
        case MSG_STEP_AHEAD:
            stepAhead = true;
            return true;
        // Taken without any effect, which keeps them from Player_DefaultMessage.
        case MSG_STRUCK_UNSENT:
        case MSG_STRUCK:
            return true;
        case MSG_DROP_AHEAD:
            // Zero data puts the foot on the edge and holds the root; any other value lets it go.
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            return true;
        case MSG_WALL_AHEAD:
            // Standing never presses a wall; a barrier ahead only shows its hint.
            if (Player_CanPassBarrier(data))
                p.hintFlags |= HINT_BARRIER;
            return true;
        case MSG_ANIM_END:
            AnimationEnd(state, section, data);
            return true;
        case MSG_PLAYER_MOVE:
            Move(state, section, stepAhead);
            return true;
        default:
            return false;
        }
    });
    // Comes after the queue, so an entry handled in this run has already reset the count, and only
    // in section 0, or it would be counted once per section.
    if (section == 0)
        Idle(state);
}

// Holds the root segment by forcing its translation to zero. Controller and probe bit change
// together, since the exit of standing reads the bit to decide whether to release the controller.
void Player_FootOnEdge(Instance* instance, bool on)
{
    uint32_t& probe = g_playerStatics.probeWord;
    if (on) {
        const MathVector zero = {0, 0, 0};
        Anim_EnableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
        Anim_SetControllerValue(&instance->anim, 0, CONTROLLER_TRANSLATION_SET, &zero);
        probe |= PROBE_FOOT_ON_EDGE;
    } else {
        Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
        probe &= ~PROBE_FOOT_ON_EDGE;
    }
}

// Also ends a hold set by Player_FootOnEdge, which uses the same root controller, but leaves that
// function's probe bit as it is.
void Player_EndScripted(Instance* instance)
{
    Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
    g_player.eventFlags = 0;
    Anim_SetCallbackDataAll(&instance->anim, 0x1000); // animations back at full speed
}
