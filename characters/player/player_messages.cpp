// The player's messages: the message hook acts at once on those that change the record, the
// plane or the whole state set and defers the rest to the next frame; inside the frame the
// states pass what they do not handle to the default handler (the transitions common to all
// states), and the scripted states to the extra handler first.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "engine/level/realm_shift.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/physics.h"

#include <cstdlib>

namespace {

constexpr int32_t WALL_STEP_GAP = 2;
constexpr int32_t WALL_STEPS = 16;
constexpr int16_t FALL_ANIMATION = 36;
constexpr int32_t FALL_ROW = 24;
constexpr int32_t HIT_SPARKS = 64;
constexpr uint32_t HIT_SPARK_COLOUR = 0xFF8010;

// Gives every section its own copy of the message, since each runs its own state. The data word is
// passed as it is, so a record it points to must still be valid when the sections read it.
void DeferAll(uint32_t id, uint32_t data)
{
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_QueuePut(&g_player.state.section[i].deferred, id, data);
}

// Empties both the current and the deferred queue of each section. Clearing one alone would let an
// older message reach a state that has just been entered.
void ClearAllQueues()
{
    for (StateSection& section : g_player.state.section) {
        State_QueueClear(&section.queue);
        State_QueueClear(&section.deferred);
    }
}

Instance* HeldNonBlade(Instance* instance)
{
    return Player_HeldObject(instance);
}

void SetCallbacks(StateAnimCallback* callback)
{
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_AnimSetCallback(g_player.state.instance, i, callback, 0);
}

// Shifts the stored world positions when the world origin moves, so that they still agree with the
// instance.
void WorldOffset(const int16_t* offset)
{
    PlayerRecord& p = g_player;
    if (g_playerStatics.probeWord & PROBE_POSITION_RING) {
        // The sums are rebuilt from the moved entries instead of being adjusted. With x values
        // 100, 110 and 120 and an offset of 50, the sum goes from 330 to 480. The walk starts at
        // the oldest entry, wraps at the end of the ring and stops after the write position, so
        // unused entries stay untouched.
        p.ringSums = {0, 0};
        for (int32_t n = 0, i = p.ringOldest; n < PLAYER_RING_ENTRIES; ++n, i = (i + 1) % PLAYER_RING_ENTRIES) {
            PlayerRingEntry& entry = g_playerStatics.ringEntries[i];
            entry.x = int16_t(entry.x + offset[0]);
            entry.y = int16_t(entry.y + offset[1]);
            p.ringSums[0] += entry.x;
            p.ringSums[1] += entry.y;
            if (i == p.ringWrite)
                break;
        }
    }
    p.scriptTarget.x = int16_t(p.scriptTarget.x + offset[0]);
    p.scriptTarget.y = int16_t(p.scriptTarget.y + offset[1]);
    p.scriptTarget.z = int16_t(p.scriptTarget.z + offset[2]);
    g_playerWords.followWords = {0, 0};
}

// Non-zero data starts a cutscene and zero ends it. Both ways switch the whole state set first and
// empty the queues after, so input and events from before the change do not act on the new state.
void Cutscene(Instance* instance, uint32_t data)
{
    PlayerRecord& p = g_player;
    Instance* held = HeldNonBlade(instance);
    if (data) {
        Uncut_OnCutscene(1);
        // MSG_LOOK_PAUSE with zero data returns to this handler, so a look that ends during the
        // cutscene goes back to the scripted state and not to standing.
        p.resumeHandler = Player_StateScripted;
        State_SwitchAllRunOld(&p.state, Player_StateScripted, 0);
        Player_HoldHandPose(instance);
        ClearAllQueues();
        Game_ClearFrameSlack();
        if (held) {
            // The fade starts from the object's present value, so it does not jump, and runs
            // towards 4096 at rate 10. The end of the cutscene sets the object's fade back to 0
            // directly.
            p.fadeValue = held->fade;
            p.fadeLimit = 4096;
            p.fadeRate = 10;
            p.fadeAcc = 0;
            p.fadeFlags |= FADE_ON | FADE_HELD;
        }
        return;
    }
    Uncut_OnCutscene(0);
    p.contactFlags &= ~CONTACT_LOOK_POINT;
    g_playerStatics.probeWord &= ~PROBE_HEAD_TRACKING;
    State_SwitchAllRunOld(&p.state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
    ClearAllQueues();
    Game_SetFrameSlack();
    if (held) {
        held->fade = 0;
        p.fadeLimit = 0;
        p.fadeRate = 10;
    }
}

// New abilities are added to those already held and copied to the mirror word, which must stay
// equal to p.abilities. Health is refilled on any gain, not only for a blade.
void AbilityGained(Instance* instance, uint32_t data)
{
    PlayerRecord& p = g_player;
    p.abilities |= data;
    g_playerWords.abilityMirror = p.abilities;
    Player_RefillHealth();
    if ((data & ABILITY_BLADE_TYPES) && p.blade) {
        Player_BladeOn(instance);
        int32_t type = 0;
        // Blade type t is bit t + 9, so type 1 is 0x400 and type 2 is 0x800. The loop ends at the
        // first bit outside the mask, which means the blade bits must be adjacent and start at bit
        // 10. If the data holds several, the highest wins.
        for (int32_t t = 1; (1u << (t + 9)) & ABILITY_BLADE_TYPES; ++t)
            if (data & (1u << (t + 9)))
                type = t;
        Player_SetBladeType(type);
    }
}

} // namespace

// Can be called at any point in the frame. The cases listed here take effect before it returns,
// and anything else is deferred to all sections through DeferAll. The result is 0 on every path.
uint32_t Player_Message(Instance* instance, uint32_t id, uint32_t data)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    switch (id) {
    case MSG_RESTORE_DATA:
        if (const auto* ref = HostPointerOf<const StateDataRef>(data))
            Player_Restore(ref->pointer, ref->size);
        return 0;
    case MSG_WORLD_SHIFT:
        if (const auto* offset = HostPointerOf<const int16_t>(data))
            WorldOffset(offset);
        return 0;
    case MSG_PAUSE:
        if (data) {
            // While paused, the animation events go to a callback for controllers only, and the
            // hand pose and foot control are let go. Ending the pause puts the full callback and
            // the hand pose back.
            SetCallbacks(Player_AnimEventControllersOnly);
            Player_ReleaseHandPose(instance);
            Player_StopFootControl(instance);
        } else {
            SetCallbacks(Player_AnimEvent);
            Player_HoldHandPose(instance);
        }
        return 0;
    case MSG_DEBUG_HEIGHT:
        if (!data) {
            p.mode &= ~MODE_HELD_STILL;
        } else if (p.mode != MODE_HELD_STILL) {
            // An assignment, not an added bit: the other mode bits are dropped. The test above
            // compares the whole word, so a repeated message does not restart the stand.
            p.mode = MODE_HELD_STILL;
            Player_ForceSetVertical(instance, -16);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                State_Switch(&p.state, i, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
        }
        return 0;
    case MSG_PLAYER_SINK:
        // Goes to section 0 alone, unlike the deferred messages of the default case.
        State_QueuePut(&p.state.section[0].deferred, id, data);
        return 0;
    case MSG_CHILD_ATTACHED:
        if (Instance* held = HostPointerOf<Instance>(data))
            p.heldKind = int32_t(Instance_Query(held, QUERY_CLASS));
        // The blade is hidden to make room for the new object unless the kind is 8. A null child
        // leaves heldKind as it was, but the test and the flag clearing still run.
        if (p.heldKind != 8 && p.blade)
            Instance_Post(p.blade, MSG_BLADE_HIDE, 0);
        p.mode &= ~MODE_LIFTING;
        p.contactFlags &= ~CONTACT_PICKING_UP;
        return 0;
    case MSG_CHILD_PLACED:
        // Putting down something other than the blade clears the kind only if the blade is not on,
        // and shows the blade again only when no other object is held. Putting down the blade
        // itself always clears the kind.
        if (HostPointerOf<Instance>(data) != p.blade) {
            if (!Player_BladeOn(instance))
                p.heldKind = 0;
            if (p.blade && !Player_HeldObject(instance))
                Instance_Post(p.blade, MSG_BLADE_SHOW, 0);
        } else {
            p.heldKind = 0;
        }
        p.contactFlags &= ~CONTACT_PICKING_UP;
        return 0;
    case MSG_SOUND_SEQUENCE:
        Player_StartSlotSound(0, 51, -200, 120, int32_t(data) * 4096, 3500);
        Player_StartSoundSequence(0, int32_t(data) * 4096);
        return 0;
    case MSG_PROXIMITY_START:
        // Opens a new round of sensing by clearing what the last round found, before the
        // MSG_PROXIMITY records arrive. With PROBE_KEEP_SENSES set, both messages are ignored and
        // the old findings stay.
        if (!(statics.probeWord & PROBE_KEEP_SENSES)) {
            p.senseMask = 0;
            p.contactFlags &= ~(CONTACT_ENEMY_NEAR | CONTACT_SHIFT_REQUEST);
        }
        return 0;
    case MSG_PROXIMITY: {
        // The health needed depends on the plane: in the material plane 100099 is too little and
        // 100100 is enough, elsewhere 100 will do. Nothing is sensed during a realm shift either.
        const int32_t least = p.plane == PLAYER_PLANE_MATERIAL ? 100100 : 100;
        if (!(statics.probeWord & PROBE_KEEP_SENSES) && Game_GetTracker()->shiftProgress == SHIFT_PROGRESS_IDLE &&
            p.health >= least)
            Player_Senses(HostPointerOf<const ProximityRecord>(data), &p);
        return 0;
    }
    case MSG_PARENT_COLLISION:
        if (statics.probeWord & PROBE_HELD_COLLISIONS) {
            if (auto* info = HostPointerOf<CollisionInfo>(data)) {
                info->push.z = 0;
                // The player's collision routine reads its record from the instance, so the given
                // record is put in its place for the call. The old pointer must be restored, or
                // the instance would go on pointing at the sender's record.
                void* saved = instance->collision;
                instance->collision = info;
                Player_Collide(instance, Game_GetTracker());
                instance->collision = saved;
                // The held object is moved by the same push, so that it keeps its place relative
                // to the player.
                if (Instance* held = Player_HeldObject(instance))
                    Collide_OffsetMatrices(held, &info->push);
            }
        }
        return 0;
    case MSG_PHYSOBJ_PRESENT:
        if (const auto* record = HostPointerOf<const uint32_t>(data))
            p.idleSource = HostPointerOf<Instance>(record[1]);
        return 0;
    case MSG_GROUND_NONE:
        // Dropped, not deferred, while the ground probe is off or the player is hanging. The
        // sections then never hear that the ground is missing, and no fall starts.
        if ((statics.probeWord & PROBE_GROUND) && !(p.contactFlags & CONTACT_HANGING))
            DeferAll(id, data);
        return 0;
    case MSG_SLIDE_ANGLE:
        p.slideAngle = int32_t(data);
        return 0;
    case MSG_WARP_DONE:
        p.slideAngle = PLAYER_SLIDE_ANGLE;
        return 0;
    case MSG_SHIFT_PLANE_SIGNAL:
        Player_PlaneShift(instance);
        return 0;
    case MSG_UNIT_CHANGE:
        // The player, the glyph ring and the blade change unit together. A floor face index
        // belongs to the unit it was found in, so both stored faces are reset to -1.
        for (Instance* unitOwner : {instance, p.glyphRing, p.blade}) {
            if (!unitOwner)
                continue;
            unitOwner->currentUnit = int32_t(data);
            unitOwner->floorFace = -1;
            unitOwner->previousFloorFace = -1;
        }
        return 0;
    case MSG_FINISH_HELD:
        State_CharAnimPlayAll(&p.state, 128, 0, 3, 1);
        State_SwitchAll(&p.state, Player_StateFinishHeld, 0);
        return 0;
    case MSG_HEALTH_DRAIN:
        Player_HealthDrain(int32_t(data));
        return 0;
    case MSG_GLYPH_COST:
        Player_SpendMana(int32_t(data));
        return 0;
    case MSG_CUTSCENE:
        Cutscene(instance, data);
        return 0;
    case MSG_MATERIAL_DEATH:
        // The world turns first, so the shift starts no realm shift of its own.
        Game_GetTracker()->plane = TRACKER_PLANE_SPECTRAL;
        Player_ShiftToSpectral(instance);
        Player_MaterialDeath();
        return 0;
    case MSG_PUT_DOWN:
        State_SwitchAll(&p.state, Player_StatePutDown, 0);
        return 0;
    case MSG_ABILITY_GAIN:
        AbilityGained(instance, data);
        return 0;
    case MSG_MANA_FULL:
        Player_SetManaFull(int32_t(data));
        return 0;
    case MSG_FLOAT_SPEED:
        p.stateWord = int32_t(data);
        return 0;
    case MSG_SPLASHED:
        // Splashes can come in quick succession, so the sound is not started again while it is
        // still playing.
        if (!Sound_IsIdPlaying(1))
            Sound_PlayAt({instance->position.x, instance->position.y, instance->position.z}, 1, 0, 75, 3500);
        return 0;
    default:
        DeferAll(id, data);
        return 0;
    }
}

// Handles the message at the head of one section's queue. It only peeks, so removing the message
// is left to the caller. The same message usually arrives in several sections: cases that change
// the whole body act for section 0 alone, and the others switch just their own section.
void Player_DefaultMessage(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    const Message* message = State_QueuePeek(&me.queue);
    if (!message)
        return;
    Instance* instance = state->instance;
    // Copied out before anything is switched, because a switch may change the queue that the
    // message pointer leads into.
    const uint32_t id = message->id;
    const uint32_t data = message->data;
    switch (id) {
    case MSG_IMPACT:
        // The impact is ignored during the cooldown from earlier damage, so hits in a row do not
        // restart the knockback.
        if (section == 0 && !(statics.probeWord & PROBE_NO_IMPACTS) && p.damageCooldown == 0) {
            State_SwitchAllRunOld(state, Player_StateKnockback, data);
            Camera_EndOverrideAndUnlock(Camera_GetState());
        }
        return;
    case MSG_STUN:
    case MSG_STUN_OTHER:
        State_SwitchRunOld(state, section, Player_StateStunned, data);
        // Set after the switch so that this value is the one that stands. Data of 3 gives 90.
        me.stateValue0 = int32_t(data) * 30;
        return;
    case MSG_PLAYER_RELAX:
        State_CharAnimPlayMode(state, 2, 0, 0, 0, 2);
        State_CharAnimPlayMode(state, 0, 23, 0, 3, 1);
        State_CharAnimPlayMode(state, 1, 23, 0, 3, 1);
        return;
    case MSG_GRAB_DOWN: {
        const GamePad* pad = statics.pad;
        const bool actionPressed = pad && (pad->pressed & 0x20);
        // A grab is dropped if a pickup is already under way or if the button with bit 0x20 is
        // pressed at the same time, so that the two actions do not start together.
        if (section != 0 || (p.contactFlags & CONTACT_PICKING_UP) || actionPressed)
            return;
        uint32_t grabData = 0;
        // The pickup check decides what the button does here: 0 is nothing in reach, then throw,
        // grab or push, and any other command starts the combo. The grab data goes on as the entry
        // data of Player_StateGrab.
        const uint32_t command = Player_CheckPickup(instance, &grabData);
        if (command == 0)
            return;
        if (command == MSG_LAUNCH) {
            State_SwitchAllRunOld(state, Player_StateThrow, 0);
        } else if (command == MSG_GRAB) {
            State_SwitchAllRunOld(state, Player_StateGrab, grabData);
        } else if (command == MSG_FORCE_PUSH) {
            p.hintFlags |= STORY_HINT_SUPPRESS_400;
            p.storyFlags |= STORY_HINT_SUPPRESS_400;
            Player_ForcePush(instance);
            State_SwitchAllRunOld(state, Player_StateThrow, 0);
        } else {
            State_SwitchAllRunOld(state, Player_StateCombo, 0);
            // Deferred after the switch, so it is the combo state that finds this message, in all
            // sections.
            DeferAll(0x80000020, 0);
        }
        return;
    }
    case MSG_BUTTON_DOWN:
        if (!(p.mode & MODE_SWIMMING) && !(p.contactFlags & CONTACT_PICKING_UP))
            State_SwitchRunOld(state, section, Player_StateCombo, 0);
        return;
    case MSG_LOCK_ON_DOWN:
        p.mode |= MODE_LOCK_ON_WALK;
        return;
    case MSG_LOCK_ON_UP:
        p.mode = (p.mode & ~MODE_LOCK_ON_WALK) | MODE_STANDING;
        return;
    case MSG_CROUCH_DOWN:
        if (section == 0)
            State_SwitchAllRunOld(state, Player_StateCrouch, 1);
        return;
    case MSG_STATE_NEXT:
        // The data word is the handler to enter, carried as a function pointer. Zero means that no
        // state was named, and the section stays where it is.
        if (data)
            State_SwitchRunOld(state, section, FunctionFromWord<StateHandler>(data), 0);
        return;
    case MSG_SECTION_FOLLOW: {
        const auto k = int32_t(data);
        // Section 0 is the source of the copy below, so it cannot be the one that follows. Values
        // outside the sections are refused before they are used as an index.
        if (k < 1 || k >= PLAYER_SECTIONS)
            return;
        // With a child attached, section 1 plays animation 50 and takes over the sender's handler
        // in place of copying section 0.
        if (k == 1 && instance->firstChild) {
            State_CharAnimPlayMode(state, 1, 50, 0, 3, 2);
            State_Switch(state, 1, me.handler, 0);
        } else {
            State_CharCopySection(state, k, 0, 3);
        }
        return;
    }
    case MSG_PLAYER_HAND_POSE:
        Player_HoldHandPose(instance);
        return;
    case MSG_LOOK_PAUSE:
        if (data && section == 0) {
            // Handler and mode must be saved before the switch below puts the paused state in
            // their place. Feeding is not resumed: standing is stored for it. The old mode goes
            // into stateValue0 of section 0.
            p.resumeHandler = me.handler == Player_StateFeed ? Player_StateStand : me.handler;
            me.stateValue0 = int32_t(p.mode);
            p.mode = MODE_LOOKING;
        }
        if (data) {
            State_SwitchRunOld(state, section, Player_StatePaused, 0);
        } else {
            // Nothing may have been saved if the look ends without having begun, and standing is
            // then the fallback.
            if (!p.resumeHandler)
                p.resumeHandler = Player_StateStand;
            State_SwitchRunOld(state, section, p.resumeHandler, 0);
        }
        return;
    case MSG_HIT:
        if (section == 0)
            if (const HitRecord* hit = HostPointerOf<const HitRecord>(data)) {
                const MathVector still = {0, 0, 0};
                Fx_EmitBurstFixed(&hit->point, &hit->move, &still, HIT_SPARKS, HIT_SPARK_COLOUR, 0);
            }
        return;
    case MSG_PLAYER_STRAFE:
        State_SwitchRunOld(state, section, Player_StateLockOn, 0);
        return;
    case MSG_GROUND_NONE:
        // The forces are released at once, but the fall itself waits until the downward speed
        // passes the limit. A short loss of ground, as on a step, therefore keeps the present
        // state.
        statics.forceMode = FORCE_MODE_FREE;
        Player_ForceSetDefault();
        if (section == 0 && instance->physics.velocity.z < p.fallLimit[1]) {
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
                // The fall animations depend on whether something is held. They are started before
                // the switch to the fall state.
                if (p.heldKind)
                    Player_PlayAnimSet(instance, i, FALL_ROW);
                else
                    State_CharAnimPlayMode(state, i, FALL_ANIMATION, 0, 4, 1);
            }
            State_SwitchAllRunOld(state, Player_StateFall, 0);
        }
        return;
    case MSG_LEDGE_GRAB_FACE:
        // Climbing needs the ability, the material plane, a held kind other than 3 and free room
        // for 128 on both sides. If one of these fails, the message has no effect.
        if ((p.abilities & ABILITY_WALL_CRAWL) && p.heldKind != 3 && p.plane == PLAYER_PLANE_MATERIAL && section == 0 &&
            Player_ProbeSide(instance, -128) == 0 && Player_ProbeSide(instance, 128) == 0)
            State_SwitchAllRunOld(state, Player_StateWallCrawlStart, 0);
        return;
    case MSG_GROUND_LANDED:
        // The first section to get here freezes the forces, and the test keeps the others from
        // projecting them again.
        if (statics.forceMode != FORCE_MODE_FROZEN) {
            statics.forceMode = FORCE_MODE_FROZEN;
            Player_ForceProject(instance, -16, 0, 0, 0);
        }
        return;
    case MSG_LEDGE: {
        const auto* ledge = HostPointerOf<const int32_t>(data);
        // Word 6 of the ledge record is handed over as the first entry argument, which
        // Player_StateLedge stores as the platform instance. The 3 is its blend length.
        State_SwitchRunOld(state, section, Player_StateLedge, State_MakeEntryArgs(ledge ? ledge[6] : 0, 0, 3));
        if (ledge)
            instance->rotation.z = HostPointerOf<const WallCheck>(data)->heading;
        return;
    }
    case MSG_GROUND_SLIDING: {
        if (section != 0)
            return;
        const auto* slide = HostPointerOf<const MathVector>(data);
        const int32_t slope = slide ? Math_Atan2Fast(slide->y, slide->x) & 0xFFF : instance->rotation.z;
        MathVector head{};
        // If the head is turned by its own controller, that turn is added to the body first, so
        // the choice below follows where the player is looking.
        if (Anim_IsControllerActive(&instance->anim, 1, 14) && Anim_GetControllerVector(&instance->anim, 1, 14, &head))
            instance->rotation.z = int16_t((instance->rotation.z + head.z) & 0xFFF);
        int32_t animation = 73;
        // A full turn is 4096, so 1023 is just under a quarter. With the slope at 512, a heading
        // of 1000 is 488 away and snaps to 512 with animation 73. A heading of 2000 is 1488 away
        // and turns to 512 + 2048 = 2560, so the player slides backwards with animation 77.
        if (std::abs(Math_AngleDiff(instance->rotation.z, slope)) <= 1023) {
            instance->rotation.z = int16_t(slope);
        } else {
            instance->rotation.z = int16_t((slope + 2048) & 0xFFF);
            animation = 77;
        }
        for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
            State_CharAnimPlayMode(state, i, animation, 0, 6, 2);
        State_SwitchAllRunOld(state, Player_StateSlide, 0);
        return;
    }
    case MSG_WALL_AHEAD:
        if (section == 0) {
            // Counts how long the player has kept walking into the wall. Signals up to 2 frames
            // apart continue the count, and a longer gap starts it again at 1. Section 0 does the
            // counting, so a signal sent to all sections counts once, and at 16 the sections go
            // over to pressing the wall.
            if (statics.frameCount - statics.stepFrame > uint32_t(WALL_STEP_GAP))
                statics.stepCount = 1;
            else
                ++statics.stepCount;
            statics.stepFrame = statics.frameCount;
        }
        if (statics.stepCount >= WALL_STEPS)
            State_SwitchRunOld(state, section, Player_StatePressWall, 0);
        return;
    case MSG_WATER:
        Player_WaterSignal(state, section, data);
        return;
    case MSG_ANIM_END:
        // The fallback for states that do not handle the end of their animation: the section
        // returns to standing.
        State_SwitchRunOld(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
        return;
    case MSG_SHIFT_TO_SPECTRAL:
    case MSG_SHIFT_TO_MATERIAL:
        State_SwitchRunOld(state, section, Player_StateGlyph, 1);
        return;
    default:
        return;
    }
}

// Filters messages for the scripted states before the common transitions see them. It takes direct
// commands such as moving, turning and looking at a point, and swallows input that would break the
// script. What is left goes to Player_DefaultMessage, which peeks at the same message again.
void Player_ExtraMessage(CharacterState* state, int32_t section, uint32_t)
{
    PlayerRecord& p = g_player;
    const Message* message = State_QueuePeek(&state->section[section].queue);
    if (!message)
        return;
    Instance* instance = state->instance;
    const uint32_t data = message->data;
    switch (message->id) {
    case MSG_STATE_EXIT:
        // Leaving the scripted state undoes what the script may have changed: controller 34, the
        // event flags and the callback data.
        Anim_DisableController(&instance->anim, 0, 34);
        p.eventFlags = 0;
        Anim_SetCallbackDataAll(&instance->anim, 0x1000);
        return;
    case MSG_MOVE_TO_POINT:
        if (const auto* point = HostPointerOf<const MathVector>(data))
            Instance_MoveToPoint(instance, point);
        return;
    case MSG_SET_ROTATION:
        if (section == 0)
            if (const auto* record = HostPointerOf<const int16_t>(data))
                instance->rotation.z = record[2];
        return;
    case MSG_LOOK_AT_POINT:
        if (const auto* point = HostPointerOf<const int16_t>(data)) {
            // The point is copied, so the sender's record need not outlive the message. Both flags
            // stay set until the end of the cutscene clears them.
            p.lookPoint = {point[0], point[1], point[2]};
            p.contactFlags |= CONTACT_LOOK_POINT;
            g_playerStatics.probeWord |= PROBE_HEAD_TRACKING;
        }
        return;
    case MSG_ANIM_CALLBACK_DATA:
        if (section == 0)
            Anim_SetCallbackDataAll(&instance->anim, data);
        return;
    case MSG_PHYSOBJ_RESTING:
        // A script can turn the ground probe off, for example to hold the player in the air.
        // Player_Message then drops MSG_GROUND_NONE, so no fall interrupts the scene.
        if (data)
            g_playerStatics.probeWord |= PROBE_GROUND;
        else
            g_playerStatics.probeWord &= ~PROBE_GROUND;
        return;
    case MSG_SHIFT_TO_SPECTRAL:
        // Shifts directly, where the default handler would enter the glyph state for the same
        // message.
        Player_ShiftToSpectral(instance);
        return;
    case MSG_SHIFT_TO_MATERIAL:
        Player_ShiftToMaterial(instance);
        return;
    // In the default handler several of these would start a combo, a crouch or a slide, and the
    // end of an animation would put the section back to standing in the middle of the script.
    case MSG_BUTTON_DOWN:
    case MSG_CROUCH_DOWN:
    case MSG_GLYPH_DOWN:
    case MSG_GRAB_DOWN:
    case MSG_LOOK_PAUSE:
    case MSG_PLAYER_STRAFE:
    case MSG_GROUND_SLIDING:
    case MSG_ANIM_END:
        return;
    default:
        Player_DefaultMessage(state, section);
        return;
    }
}
