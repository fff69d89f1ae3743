// The player's run-time body: Player_Process and Player_Frame once a frame, the collide hook
// for each contact, the post-collision probes the probe word selects, and the animation-section
// callbacks that turn animation events into section messages.
#include "characters/player/character_anim.h"
#include "characters/player/glyph.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/engine_log.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "platform/api/log.h"
#include "render/effects/water_contact.h"
#include "engine/level/model.h"
#include "render/effects/fx_records.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/collision_shapes.h"
#include "world/physics.h"

#include <cstring>

namespace {

// Any one of these sense bits turns a button press into an interact. SENSE_PHYSICAL is kept apart
// because it counts just while no object is held.
constexpr uint32_t INTERACT_SENSES = 0x681F;
constexpr uint32_t SENSE_PHYSICAL = 0x20;
constexpr uint32_t SENSE_LOCK_TARGET = 0x40;
constexpr uint32_t SENSE_LOOK_TARGET = 0x400;
// The slot numbers are the bit positions of the matching sense masks: 1 << 6 is 0x40 and 1 << 10
// is 0x400. Change a mask and its slot together.
constexpr int32_t LOCK_ON_SLOT = 6;
constexpr int32_t LOOK_SLOT = 10;
constexpr int32_t LOCK_ON_RELEASE_FRAMES = 6;
constexpr uint32_t HINT_SHIFT = 0x2000;
constexpr int32_t HINT_SHIFT_TEXT = 12;
constexpr int32_t HINT_GLYPH_TEXT = 40;
constexpr int32_t HINT_BARRIER_TEXT = 32;
constexpr int32_t FULL_SPECTRAL_HEALTH = 100000;
constexpr uint8_t PRIM_HIT_SPHERE = 9;
constexpr uint8_t PRIM_TARGET_SPHERE = 8;
constexpr uint32_t OTHER_STRUCK = 0x4;
constexpr uint16_t PRIM_ATTRIBUTE_SOLID = 0x2000;
constexpr uint8_t TERRAIN_FACE_NO_PUSH = 0x8;

// The null test matters when there is no blade: without it a null instance would equal a null
// g_player.blade.
bool IsBlade(Instance* instance)
{
    return instance && instance == g_player.blade;
}

// Each section has its own queue and handler, so a message meant for the whole player is queued
// once per section.
void PutAll(uint32_t id, uint32_t data)
{
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_QueuePut(&g_player.state.section[i].queue, id, data);
}

// The blade hangs in the child list like a carried object, so it is skipped; a player with just
// the blade counts as empty-handed.
bool HoldsObject(Instance* instance)
{
    for (Instance* child = instance->firstChild; child; child = child->nextSibling)
        if (!IsBlade(child))
            return true;
    return false;
}

// Keeps the hint on screen in step with hintFlags. With HINT_SHIFT set and nothing shown (-1),
// text 12 appears; entering the glyph state swaps it for 40 and leaving swaps it back. A hint with
// another number is left alone, so the shift hint waits until the display is free.
void Hints()
{
    PlayerRecord& p = g_player;
    const int32_t shown = Event_GetHintState();
    const bool inGlyph = p.state.section[0].handler == Player_StateGlyph;
    if (!(p.storyFlags & STORY_SHIFT_HINT_SUPPRESS) && (p.hintFlags & HINT_SHIFT)) {
        if (shown == -1) {
            Event_ShowHint(HINT_SHIFT_TEXT);
        } else if (shown == HINT_SHIFT_TEXT && inGlyph) {
            Event_GetHintText(HINT_SHIFT_TEXT);
            Event_ShowHint(HINT_GLYPH_TEXT);
        } else if (shown == HINT_GLYPH_TEXT && !inGlyph) {
            Event_GetHintText(HINT_GLYPH_TEXT);
            Event_ShowHint(HINT_SHIFT_TEXT);
        }
    } else if (!(p.hintFlags & HINT_SHIFT) && shown == HINT_SHIFT_TEXT) {
        Event_GetHintText(HINT_SHIFT_TEXT);
    } else if ((p.storyFlags & STORY_SHIFT_HINT_SUPPRESS) && (shown == HINT_SHIFT_TEXT || shown == HINT_GLYPH_TEXT)) {
        Event_GetHintText(shown);
    }
    if (!(p.storyFlags & STORY_BARRIER_HINT)) {
        // Read again because the branches above may have changed which hint is up.
        const int32_t now = Event_GetHintState();
        if ((p.hintFlags & HINT_BARRIER) && now == -1)
            Event_ShowHint(HINT_BARRIER_TEXT);
        else if (!(p.hintFlags & HINT_BARRIER) && now == HINT_BARRIER_TEXT)
            Event_GetHintText(HINT_BARRIER_TEXT);
    }
}

// Forwards the frame's button messages to the sections, then one steering message. Messages with
// id 0 from the button queue are dropped, while the steering message is sent even when its id is
// 0.
void ButtonInput(Instance* instance, GamePad* pad)
{
    PlayerRecord& p = g_player;
    Player_ButtonsToMessages(pad);
    while (const Message* message = State_QueueTake(&p.buttonQueue)) {
        uint32_t id = message->id;
        if (id == MSG_BUTTON_DOWN &&
            ((p.senseMask & INTERACT_SENSES) || ((p.senseMask & SENSE_PHYSICAL) && !HoldsObject(instance))))
            id = MSG_PLAYER_INTERACT;
        if (id != 0)
            PutAll(id, 0);
    }
    const int32_t command = Player_Steering(instance, pad);
    // Bit 0x1000 of the command selects strafing, and the whole command travels as data: 0x1200
    // becomes a strafe and 0x200 a move.
    const uint32_t id = command == 0 ? 0 : (command & 0x1000) ? MSG_PLAYER_STRAFE : MSG_PLAYER_MOVE;
    PutAll(id, uint32_t(command));
}

// Holds the lock while the button is down and for a short grace period after it. Frames 1 to 5
// after release still send strafe if a target is sensed and MODE_LOCK_ON is off; frame 6 drops
// both targets. A null pad counts as released. It runs after the section handlers in Player_Frame,
// so its messages come too late for that frame's handler calls.
void LockOn(GamePad* pad)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    const bool held = pad && (pad->held & PLAYER_ACTION_MASKS[ACTION_LOCK_ON]);
    const bool strafeOn = (p.senseMask & SENSE_LOCK_TARGET) && !(p.mode & MODE_LOCK_ON);
    if (!held) {
        ++p.noActionFrames;
        if (p.noActionFrames < LOCK_ON_RELEASE_FRAMES && strafeOn)
            PutAll(MSG_PLAYER_STRAFE, 0);
        // Equality rather than >= clears the targets once per release, so a target set later by
        // other code is not wiped on each following frame.
        if (p.noActionFrames == LOCK_ON_RELEASE_FRAMES) {
            p.lockTarget = nullptr;
            p.lockTargetOther = nullptr;
        }
        probe &= ~PROBE_LOCK_ON_HELD;
        return;
    }
    p.noActionFrames = 0;
    if (strafeOn)
        PutAll(MSG_PLAYER_STRAFE, 0);
    probe |= PROBE_LOCK_ON_HELD;
    // Refreshed on each held frame, so a target that is no longer sensed is lost at once; the
    // grace period covers the button, not the sense.
    p.lockTarget = (p.senseMask & SENSE_LOCK_TARGET) ? Player_SensedInstance(LOCK_ON_SLOT) : nullptr;
}

// Chooses whose fade value FadeStep changes: the player without FADE_HELD, else the explicit
// target, else a held object of kind 1, 2 or 3. For another kind the flag is dropped and the fade
// falls back to the player.
Instance* FadedInstance(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (!(p.fadeFlags & FADE_HELD))
        return instance;
    if (p.fadeTarget)
        return p.fadeTarget;
    Instance* held = Player_HeldObject(instance);
    if (!held)
        return instance;
    if (p.heldKind == 1 || p.heldKind == 2 || p.heldKind == 3)
        return held;
    p.fadeFlags &= ~FADE_HELD;
    return instance;
}

void FadeStep(Instance* instance, GameTracker* tracker)
{
    PlayerRecord& p = g_player;
    // The two sound ramps run independently of FADE_ON, which is why they are stepped before the
    // early return below. When a ramp reports its end, the slot is stopped and its flag cleared.
    if ((p.fadeFlags & FADE_SOUND0) && !Player_StepSoundRamp(0)) {
        Player_StopSoundSlot(0);
        p.fadeFlags &= ~FADE_SOUND0;
    }
    if ((p.fadeFlags & FADE_SOUND1) && !Player_StepSoundRamp(1)) {
        Player_StopSoundSlot(1);
        p.fadeFlags &= ~FADE_SOUND1;
    }
    Instance* faded = FadedInstance(instance);
    if (!(p.fadeFlags & FADE_ON))
        return;
    // The accumulator is kept, so the step grows each frame: an accelerating fade.
    p.fadeAcc += int32_t(int64_t(p.fadeRate) * tracker->frameTimeMultiplier);
    // With rate 2 and a multiplier of 4096 the accumulator goes 8192, 16384, 24576, so the steps
    // are 2, 4, 6 and the fade has moved 12 after three frames. Accumulated values under 4096 give
    // step 0 but are kept for later frames.
    const int32_t step = p.fadeAcc / 4096;
    int32_t value = faded->fade + step;
    bool reached = false;
    // The sign of the step decides from which side the limit is approached, and the value is
    // clamped so a large step cannot overshoot it. A zero step does not end the fade.
    if (step > 0 && value >= p.fadeLimit) {
        value = p.fadeLimit;
        reached = true;
    } else if (step < 0 && value <= p.fadeLimit) {
        value = p.fadeLimit;
        reached = true;
    }
    faded->fade = int16_t(value);
    if (!reached)
        return;
    p.fadeFlags &= ~FADE_ON;
    // An explicit target gives up FADE_HELD when its fade ends, so later fades go to the player
    // again. The pointer itself is forgotten just for a downward fade.
    if (faded == p.fadeTarget) {
        p.fadeFlags &= ~FADE_HELD;
        if (step < 0)
            p.fadeTarget = nullptr;
    }
}

// Sends the remembered instance to animation 0 unless it already reports 0, then forgets it.
// Clearing the pointer makes this a single request; Player_Frame gets here when ShiftRequestEnds
// returned false.
void ShiftRequest(Instance*)
{
    PlayerRecord& p = g_player;
    Instance* target = p.remembered;
    if (!target)
        return;
    if (Instance_Query(target, QUERY_ANIMATION) != 0) {
        Fx_RemoveInstanceType1(target);
        Instance_Post(target, MSG_PLAY_ANIMATION, State_MakeMsg8000008(target, 0, 0, 0, 2));
    }
    p.remembered = nullptr;
}

// Frame step 19: true when the frame ends here.
bool ShiftRequestEnds()
{
    PlayerRecord& p = g_player;
    if (!(p.contactFlags & CONTACT_SHIFT_REQUEST))
        return false;
    // The health test is for equality, so one point below 100000 does not count as full.
    const bool fullSpectral = p.plane == PLAYER_PLANE_SPECTRAL && p.health == FULL_SPECTRAL_HEALTH;
    const bool anyTime = p.abilities & ABILITY_SHIFT_ANY_TIME;
    const bool swim = p.abilities & ABILITY_SWIM;
    // The material plane qualifies outright. The spectral plane needs full health, and is still
    // excluded when the player has ABILITY_SHIFT_ANY_TIME without ABILITY_SWIM.
    if (p.plane == PLAYER_PLANE_MATERIAL || (fullSpectral && (!anyTime || swim))) {
        Instance* target = p.remembered;
        if (!target)
            return true;
        // An instance that already reports animation 1 is not sent it again. Returning true also
        // skips ShiftRequest, so the remembered pointer survives for the frame in which the
        // request ends.
        if (Instance_Query(target, QUERY_ANIMATION) == 1)
            return true;
        Fx_RemoveInstanceType1(target);
        Instance_Post(target, MSG_PLAY_ANIMATION, State_MakeMsg8000008(target, 1, 0, 0, 2));
        return true;
    }
    return false;
}

// A held weapon receives the value by message and handles its own spheres. Without one the value
// is a hand mask: 2 is the left hand, 4 the right and 6 both. The probe bit is raised for
// switching off as well as on.
void HitSpheres(Instance* instance, int32_t value, bool on)
{
    if (Instance* weapon = Player_HeldWeapon(instance)) {
        Instance_Post(weapon, on ? MSG_HIT_SPHERES_ON : MSG_HIT_SPHERES_OFF, uint32_t(value));
    } else {
        for (auto [bit, segment] : {std::pair{2, PLAYER_HAND_SEGMENT_LEFT}, std::pair{4, PLAYER_HAND_SEGMENT_RIGHT}}) {
            if (!(value & bit))
                continue;
            if (on)
                Collide_EnableSegmentPrims(instance, segment);
            else
                Collide_DisableSegmentPrims(instance, segment);
        }
    }
    g_playerStatics.probeWord |= PROBE_HIT_SPHERES_EVENT;
}

void KeylistEvent(Instance* instance, int16_t code, int16_t value)
{
    PlayerRecord& p = g_player;
    switch (code) {
    case 1:
        HitSpheres(instance, value, true);
        return;
    case 2:
        HitSpheres(instance, value, false);
        return;
    // PROBE_MARKED_FACES is set while the faces are switched off and cleared when code 4 switches
    // them on.
    case 3:
        Player_SetMarkedFaces(instance, false);
        g_playerStatics.probeWord |= PROBE_MARKED_FACES;
        return;
    case 4:
        Player_SetMarkedFaces(instance, true);
        g_playerStatics.probeWord &= ~PROBE_MARKED_FACES;
        return;
    // A value from 0 to 31 sets one bit, so 3 sets 0x8; a value outside that range sets them all.
    // The range test also keeps the shift defined, as shifting a 32-bit number by 32 or more is
    // not.
    case 5:
        p.eventFlags |= (value >= 0 && value < 32) ? 1u << value : ~0u;
        return;
    // Unlike code 5, a value out of range changes nothing here.
    case 6:
        if (value >= 0 && value < 32)
            p.eventFlags &= ~(1u << value);
        return;
    // Codes 7 and 8 share one fade: 7 gives the limit, 8 the rate and a zeroed accumulator. Code 7
    // alone goes on with whatever rate and accumulator are left from before.
    case 7:
        p.fadeValue = instance->fade;
        p.fadeLimit = value;
        p.fadeFlags |= FADE_ON;
        return;
    case 8:
        p.fadeFlags |= FADE_ON;
        p.fadeAcc = 0;
        p.fadeRate = value;
        return;
    case 9:
    case 10:
        if (Instance* weapon = Player_HeldWeapon(instance))
            Instance_Post(weapon, code == 9 ? 0x200005 : 0x200006, uint32_t(value));
        return;
    case 11:
        // The ramp table has four rows; data past it is ignored.
        if (value < 0 || value > 3)
            return;
        // Rows 2 and 3 belong to blade types 1 and 6 and are skipped for other blades; rows 0 and
        // 1 start with any blade.
        if ((value == 2 && p.bladeType != 1) || (value == 3 && p.bladeType != 6))
            return;
        Player_StartRampRow(value);
        return;
    default:
        EngineLog_UnknownCode(LOG_PLAYER, "keylist event", code, "ignored");
        return;
    }
}

// The event delivers type before segment, while the animation calls take segment before type, so
// the two are swapped on the way. Unknown actions are ignored.
void ControllerEvent(Instance* instance, int32_t type, int32_t segment, uint32_t action)
{
    switch (action) {
    case 2:
        Player_ReaimController(instance, segment, type);
        return;
    case 0:
        Anim_FadeOutController(&instance->anim, segment, type, 300);
        return;
    case 4:
        Anim_DisableController(&instance->anim, segment, type);
        return;
    default:
        return;
    }
}

} // namespace

// Wraps Player_Frame with the work that must surround it. Contacts gathered by Player_Collide
// since the previous call are consumed inside the frame and cleared afterwards; clearing them
// earlier would lose the push and the hit.
void Player_Process(Instance* instance, GameTracker* tracker, GamePad* pad)
{
    if (!instance)
        return;
    PlayerRecord& p = g_player;
    Player_Timers(instance);
    // Hint flags start empty, so a hint lasts as long as something raises its flag again during
    // the frame. In the glyph state the shift bit is carried over, which lets Hints below show the
    // glyph text.
    p.hintFlags = (g_playerStatics.probeWord & PROBE_GLYPH_STATE) ? p.hintFlags & HINT_SHIFT : 0;
    Player_TrackButtonHold(pad);
    Player_Frame(instance, tracker, pad);
    Hints();
    Camera_PadRotate(Camera_GetState(), instance);
    g_playerStatics.collision = {0, 0, 0};
    p.pushTotal = {0, 0, 0};
    p.multiHit = nullptr;
    if (p.glyphRing)
        Glyph_FollowHolder(p.glyphRing, tracker);
    // The copy is taken before the request is merged, so a newly requested bit shows up in
    // abilities one call later.
    p.abilities = g_playerWords.abilityMirror;
    g_playerWords.abilityMirror |= g_playerWords.bladeTypeRequest;
}

// Order carries the logic here: old contacts become messages, input is queued, the section
// handlers react, and then the forces they set move the instance. The later steps work from that
// new position.
void Player_Frame(Instance* instance, GameTracker* tracker, GamePad* pad)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    // The upper half is the slow counter and the lower half the game stamp: counter 3 with stamp
    // 0x12345 gives 0x00032345.
    statics.frameStamp = (uint32_t(g_playerWords.slowCounter) << 16) | (Game_GetStamp() & 0xFFFF);
    ++statics.frameCount;
    statics.pad = pad;
    statics.tracker = tracker;

    // Deferred messages are moved first, so they are queued ahead of this frame's push, hit and
    // input messages.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_QueueMoveAll(&p.state.section[i].deferred, &p.state.section[i].queue);

    const MathVector push = statics.collision;
    if (push.x || push.y || push.z) {
        Instance_Post(instance, MSG_PLAYER_PUSHED, statics.frameCount);
        if (!(p.mode & MODE_SWIMMING))
            Player_ForcePushCorrection(instance, &instance->floorNormal, &push);
    }

    if (p.multiHit) {
        // The attack record of the combo state gives the strength; without it the impact is plain.
        const AttackRecord* attack = p.attackRecord;
        // The message goes to the player's own instance and names the instance that was hit.
        Instance_Post(instance, MSG_STRUCK,
                      State_MakeImpact(p.multiHit, nullptr, 4096, attack ? attack->strength : 0,
                                       attack ? attack->impactKind : 0));
        // With both hands' spheres off, the same swing does not go on registering hits.
        Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_LEFT);
        Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_RIGHT);
    }

    if (!(instance->flags & PLAYER_BLOCKED_INPUT)) {
        if (statics.probeWord & PROBE_SCRIPTED_PAD) {
            // Both the local pad and statics.pad are replaced, so LockOn further down reads the
            // scripted pad too. The empty message stands in for ButtonInput, which does not run.
            pad = &p.scriptPad;
            statics.pad = pad;
            PutAll(0, 0);
        } else {
            ButtonInput(instance, pad);
        }
    }

    Player_UpdateHints();
    State_AnimStepSections(&p.state);
    // The handler is read anew for each section, so a state change made by an earlier section's
    // handler already applies to the later ones in this frame.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        if (StateHandler* handler = p.state.section[i].handler)
            handler(&p.state, i, 1);

    // The frozen mode takes the default branch of Player_ForceApply, which leaves velocity and
    // position untouched.
    if (g_playerWords.collisionOff == 1)
        statics.forceMode = FORCE_MODE_FROZEN;
    Player_ForceApply(&p, &p.state, statics.forceMode);

    LockOn(pad);

    g_playerWords.playerMoved = -1;
    // The player's own movement, without the collision push: going from 100 to 130 with a push of
    // 10 gives 20. This relies on the collision sum still being intact, as Player_Process clears
    // it after the frame.
    p.frameMove = {int16_t(instance->position.x - instance->oldPosition.x - statics.collision.x),
                   int16_t(instance->position.y - instance->oldPosition.y - statics.collision.y),
                   int16_t(instance->position.z - instance->oldPosition.z - statics.collision.z)};

    State_CharSyncSections(&p.state, 3);

    if ((tracker->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM) && !(statics.probeWord & PROBE_NO_HEALTH))
        Player_HealthProcess(instance);
    // A sensed target takes precedence over the look point, for which no instance is passed.
    if (statics.probeWord & PROBE_HEAD_TRACKING) {
        if (p.senseMask & SENSE_LOOK_TARGET)
            Player_HeadTrack(instance, Player_SensedInstance(LOOK_SLOT));
        else if (p.contactFlags & CONTACT_LOOK_POINT)
            Player_HeadTrack(instance, nullptr);
    }
    if ((statics.probeWord & PROBE_POSITION_RING) && g_playerWords.ringSwitch)
        Player_RecordPosition(instance);
    if (p.fadeFlags)
        FadeStep(instance, tracker);
    Player_UpdateMusicStatus();
    Player_BladeUpkeep(instance);
    if (ShiftRequestEnds())
        return;
    ShiftRequest(instance);
}

// Handles one contact: strikes by the player's hit sphere come first, then ignored pairs, then
// pushes. A push moves the instance at once and is also added to a sum for the next Player_Frame.
void Player_Collide(Instance* instance, GameTracker*)
{
    PlayerRecord& p = g_player;
    const uint32_t probe = g_playerStatics.probeWord;
    auto* info = static_cast<CollisionInfo*>(instance->collision.get());
    if (!info)
        return;
    // The code's low byte is the player's primitive kind, the high byte the hitter's.
    const uint8_t myKind = uint8_t(info->code & 0xFF);
    // A code of 0x0301 thus means that primitive kind 1 of the player met kind 3, which is
    // terrain.
    const uint8_t hitKind = uint8_t(info->code >> 8);
    // What the shape pointer refers to depends on the kind, so it is cast just for spheres and is
    // otherwise null.
    const auto* mine = myKind == HIT_KIND_SPHERE ? static_cast<const HitSphere*>(info->receiverShape.get()) : nullptr;
    const auto* otherSphere =
        hitKind == HIT_KIND_SPHERE ? static_cast<const HitSphere*>(info->hitterShape.get()) : nullptr;
    if (mine && mine->id == PRIM_HIT_SPHERE) {
        // Struck terrain is marked in its tree's flags, as the blade marks it.
        if (hitKind == 3)
            Collide_SetTreeFlags(info, TREE_FLAG_STRUCK);
        else if (auto* struck = static_cast<Instance*>(info->hitter.get()))
            struck->flags |= OTHER_STRUCK;
        // A strike against anything but a sphere ends the swing: the segment's spheres go off, a
        // victim already recorded is told the hit is over, and the return keeps the strike from
        // pushing the player.
        if (hitKind != HIT_KIND_SPHERE) {
            Collide_DisableSegmentPrims(instance, info->segment);
            if (p.multiHit)
                Instance_Post(p.multiHit, MSG_HIT_OVER, 0);
            p.multiHit = nullptr;
            return;
        }
    }
    if (info->code == PAIR_SPHERE_SPHERE) {
        if (probe & PROBE_IGNORE_0101)
            return;
        if (mine && otherSphere && mine->id == PRIM_HIT_SPHERE && otherSphere->id == PRIM_TARGET_SPHERE) {
            auto* struck = static_cast<Instance*>(info->hitter.get());
            // The first victim is kept until it is cleared, so further sphere contacts in the same
            // frame do not replace it.
            if (!p.multiHit)
                p.multiHit = struck;
            return;
        }
    }
    // The kind is tested on both sides, so these contacts are ignored whichever party brings kind
    // 2 or 5.
    if ((probe & PROBE_IGNORE_KINDS_2_5) && (hitKind == 2 || hitKind == 5 || myKind == 2 || myKind == 5))
        return;
    const MathVector& push = info->push;
    MathVector& collision = g_playerStatics.collision;
    // Spheres and boxes carry their attribute word first.
    const auto* otherShape = static_cast<const uint16_t*>(info->hitterShape.get());
    // The kind must be tested before the read, because other shapes need not begin with an
    // attribute word.
    const bool solid =
        (hitKind == HIT_KIND_SPHERE || hitKind == HIT_KIND_BOX) && otherShape && (*otherShape & PRIM_ATTRIBUTE_SOLID);
    // Solid spheres push sideways only: z is left out, so the contact neither lifts nor sinks the
    // player. The matrices get the same offset to stay in line with the position.
    if (hitKind == HIT_KIND_SPHERE && solid) {
        collision.x = int16_t(collision.x + push.x);
        collision.y = int16_t(collision.y + push.y);
        instance->position.x = int16_t(instance->position.x + push.x);
        instance->position.y = int16_t(instance->position.y + push.y);
        const MathVector offset = {push.x, push.y, 0};
        Collide_OffsetMatrices(instance, &offset);
        return;
    }
    bool moves = false;
    if (hitKind == 3) {
        const auto* face = static_cast<const TerrainFace*>(info->hitterShape.get());
        // A terrain contact without a face still pushes; with one, its no-push flag decides.
        moves = !face || !(face->flags & TERRAIN_FACE_NO_PUSH);
    } else if (hitKind == HIT_KIND_BOX) {
        moves = solid;
    } else if (hitKind == HIT_KIND_FACE) {
        moves = true;
    }
    if (!moves || !(myKind == 4 || myKind == 1))
        return;
    instance->position.x = int16_t(instance->position.x + push.x);
    instance->position.y = int16_t(instance->position.y + push.y);
    instance->position.z = int16_t(instance->position.z + push.z);
    Collide_OffsetMatrices(instance, &push);
    // Contacts with side bit 0x2 or 0x8 go to the sum that Player_Frame reports as a push and
    // subtracts from frameMove. The others are kept apart in pushTotal.
    MathVector& sum = (info->side & (0x2 | 0x8)) ? collision : p.pushTotal;
    sum.x = int16_t(sum.x + push.x);
    sum.y = int16_t(sum.y + push.y);
    sum.z = int16_t(sum.z + push.z);
}

// Runs the probes selected by the probe word and records their results in contactFlags and the
// statics. The word is copied first, so a change to it during the probes does not alter the
// selection.
void Player_AdditionalCollide(Instance* instance, GameTracker* tracker)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    const uint32_t probe = statics.probeWord;
    if (probe & PROBE_DROP_AHEAD)
        Physics_ProbeDropAhead(
            instance, HostPointerOf<DropCheck>(State_MakeDropProbe(0, -96, p.fallLimit[0], p.slideAngle, 256)), 2);
    if (probe & PROBE_GROUND) {
        const Model* model = nullptr;
        // The index is checked against the model count before the array is read; without a usable
        // model the foot radius is 0.
        if (instance->object && instance->object->models && instance->modelIndex >= 0 &&
            instance->modelIndex < instance->object->modelCount)
            model = instance->object->models.get()[instance->modelIndex];
        const int32_t foot = model ? model->boundingRadius : 0;
        // The probe reaches as deep as the player has just fallen, so a fast fall cannot skip past
        // the floor. Falling from 500 to 300 gives 200; standing or rising gives the minimum, 128,
        // or 64 with collision off.
        int32_t depth = instance->oldPosition.z - instance->position.z;
        const int32_t least = g_playerWords.collisionOff == 1 ? 64 : 128;
        if (depth < least)
            depth = least;
        const uint32_t result = Physics_CheckGround(
            instance, HostPointerOf<GroundCheck>(State_MakeGroundCheck(foot, depth, 0, 0, 0, p.slideAngle)), 7);
        if (result & GROUND_ON)
            p.contactFlags |= CONTACT_GROUND;
        else
            p.contactFlags &= ~CONTACT_GROUND;
        // The water face the ground probe crossed cuts the model at the surface and splashes.
        Fx_WaterContact(instance);
    } else {
        // Without a ground probe the remembered faces would be stale, so both are reset to none.
        instance->floorFace = -1;
        instance->previousFloorFace = -1;
    }
    if ((probe & PROBE_LEDGE) && p.heldKind != 3) {
        auto* check = HostPointerOf<LedgeCheck>(
            State_MakeWallProbe(400, -256, 144, 0, -196, 498, &p.wall.normal, &p.wall.upper, &p.wall.contact));
        const uint32_t result = Physics_ProbeLedge(instance, check, 3);
        // Hanging needs both a wall and a floor above it. The zero projection clears the velocity
        // and the force in slot 0, so the player stops where the ledge was found.
        if ((result & WALL_FOUND) && (result & WALL_FLOOR_ABOVE)) {
            Player_ForceProject(instance, 0, 0, 0, 0);
            p.contactFlags |= CONTACT_HANGING;
            if (MathVector* head = statics.headOffset) {
                Anim_DisableController(&instance->anim, 1, 14);
                // The head's turn is folded into the body, and the mask keeps the angle within 0
                // to 4095: 4000 plus 200 becomes 104. Clearing the pointer afterwards keeps the
                // turn from being added twice.
                instance->rotation.z = int16_t((instance->rotation.z + head->z) & 0xFFF);
                statics.headOffset = nullptr;
            }
            Physics_AlignToWall(instance, check, 0);
        } else {
            p.contactFlags &= ~CONTACT_HANGING;
        }
        // Tracked separately from hanging, since a wall without a floor above it also counts as
        // reached.
        if (result & WALL_FOUND)
            p.contactFlags |= CONTACT_WALL_REACHED;
        else
            p.contactFlags &= ~CONTACT_WALL_REACHED;
    }
    if (probe & PROBE_WATER) {
        auto* check = HostPointerOf<WaterCheck>(
            State_MakeWaterCheck((p.mode & MODE_SWIMMING) ? 1 : 0, &p.frameMove, 256, 416, 112));
        statics.lastWater = int32_t(Physics_CheckWater(instance, check, 3));
        // Applies when the held weapon answers the class query with 3. If both water flags are
        // set, the deep value wins.
        if ((check->flags & (WATER_DEEP | WATER_ABOVE)) && Player_HeldWeapon(instance) &&
            Instance_Query(Player_HeldWeapon(instance), QUERY_CLASS) == 3)
            Anim_SetCallbackDataAll(&instance->anim, (check->flags & WATER_DEEP) ? 0x800 : 0x1000);
    } else {
        statics.lastWater = 0x20;
        Fx_WaterContact(instance);
    }
    if (probe & PROBE_WALL_AHEAD) {
        const uint32_t result =
            Physics_ProbeWallAhead(instance,
                                   HostPointerOf<WallCheck>(State_MakeWallProbe(
                                       256, -256, 80, 0, -104, 0, &p.wall.normal, &p.wall.upper, &p.wall.contact)),
                                   3);
        // Writes the same two contact bits and wall record as the ledge probe, so this later
        // result stands when both probes are on. Here the floor bit alone is enough for hanging.
        p.contactFlags =
            (result & WALL_FLOOR_ABOVE) ? p.contactFlags | CONTACT_HANGING : p.contactFlags & ~CONTACT_HANGING;
        p.contactFlags =
            (result & WALL_FOUND) ? p.contactFlags | CONTACT_WALL_REACHED : p.contactFlags & ~CONTACT_WALL_REACHED;
    }
    if (probe & PROBE_CLING)
        Physics_ProbeSegmentWall(instance, HostPointerOf<SegmentWallCheck>(State_MakeClingProbe(0, -448, 160, -186)),
                                 7);
    if ((probe & PROBE_RIDE_PLATFORM) && p.platform) {
        const int32_t value = (Instance_Query(p.platform, QUERY_PROPERTIES) & 0x8) ? 2 : 0;
        Physics_RidePlatform(
            instance, HostPointerOf<PlatformArgs>(State_MakePlatformArgs(p.platform, value, nullptr, nullptr)), 5);
    }
    (void)tracker;
}

// Turns animation events into messages for the section that raised them, not for all sections. It
// returns a unchanged except where the default handler supplies the result.
int32_t Player_AnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data)
{
    PlayerRecord& p = g_player;
    Instance* instance = p.state.instance;
    if (!instance || section < 0 || section >= PLAYER_SECTIONS)
        return a;
    MessageQueue* queue = &p.state.section[section].queue;
    AnimSection* animSection = &record->sections[section];
    switch (event) {
    case ANIM_EVENT_END:
        State_QueuePut(queue, MSG_ANIM_END, uint32_t(animSection->animationId));
        return a;
    case ANIM_EVENT_LOOPED:
        State_QueuePut(queue, MSG_ANIM_LOOPED, uint32_t(animSection->animationId));
        return a;
    case ANIM_EVENT_BLEND_DONE:
        State_QueuePut(queue, MSG_ANIM_BLEND_DONE, uint32_t(animSection->animationId));
        return a;
    case ANIM_EVENT_TRIGGER:
        // Dropped as the trigger is reported, so the same list does not fire again.
        animSection->triggerTimes = nullptr;
        State_QueuePut(queue, MSG_ANIM_TRIGGER, 0);
        return a;
    case ANIM_EVENT_CONTROLLER_DONE:
        ControllerEvent(instance, a, b, data);
        return a;
    case ANIM_EVENT_KEYLIST:
        break;
    default:
        return a;
    }
    // For keylist events b carries an address of 16-bit words: the first is the code, the second
    // its value.
    const auto* entry = HostPointerOf<const int16_t>(uint32_t(b));
    if (!entry)
        return a;
    if (a == 2) {
        KeylistEvent(instance, entry[0], entry[1]);
        return a;
    }
    if (a == 0 && entry[0] == 45) {
        Instance* held = Player_HeldObject(instance);
        const uint32_t kind = held ? Instance_Query(held, QUERY_TYPE) : 0;
        // Code 45 reaches the default handler just outside the glyph state and with a held object
        // whose type has both bits of 0x10020. A type of 0x20 fails, and so do empty hands, which
        // give 0.
        if ((g_playerStatics.probeWord & PROBE_GLYPH_STATE) || (kind & 0x10020) != 0x10020)
            return a;
    }
    return Instance_AnimEventDefault(record, section, event, a, b, ConsoleAddressOf(instance));
}

// Variant that reacts to finished controllers alone; other events pass without a message, so the
// sections' states do not hear of them.
int32_t Player_AnimEventControllersOnly(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b,
                                        uint32_t data)
{
    if (event == ANIM_EVENT_CONTROLLER_DONE && g_player.state.instance)
        ControllerEvent(g_player.state.instance, a, b, data);
    (void)record;
    (void)section;
    return a;
}
