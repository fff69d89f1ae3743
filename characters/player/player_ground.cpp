// The player on foot: starting to move, the walk, trot and run gaits (the gait word of each
// section in its stateValue1), turning, stopping, crouching and landing. Sliding, pressing a wall,
// pushing a block and putting down are player_push.cpp.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "render/effects/ribbons.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t GAIT_NONE = -1;
constexpr int32_t GAIT_LOCK_ON_WALK = 52;
constexpr int32_t GAIT_CROUCH_WALK = 56;
constexpr int32_t GAIT_WALK = 60;
constexpr int32_t GAIT_TROT = 64;
constexpr int32_t GAIT_RUN = 68;

constexpr int32_t ANIM_WALK = 123;
constexpr int32_t ANIM_TROT = 124;
constexpr int32_t ANIM_RUN = 2;
constexpr int32_t ANIM_CROUCH_WALK = 74;
constexpr int32_t ANIM_JUMP = 26;
constexpr int32_t ANIM_CROUCH_JUMP = 38;
constexpr int32_t ANIM_FALL = 36;
constexpr int32_t ANIM_CROUCH_DOWN = 3;
constexpr int32_t ANIM_CROUCH = 4;
constexpr int32_t ANIM_FLOOR_PICK = 5;
constexpr int32_t ANIM_FLOOR_PICK_OTHER = 85;
constexpr int32_t ANIM_SOFT_LANDING = 37;
constexpr int32_t ANIM_RUN_LANDING = 29;
constexpr int32_t ANIM_HARD_LANDING = 41;

constexpr int32_t ROW_JUMP_FROM_MOVE = 0;
constexpr int32_t ROW_RUN_LANDING = 12;
constexpr int32_t ROW_FALL = 24;
constexpr int32_t ROW_SOFT_LANDING = 28;
constexpr int32_t ROW_CROUCH_JUMP = 32;
constexpr int32_t ROW_HARD_LANDING = 44;
constexpr int32_t ROW_MOVE_START = 48;
constexpr int32_t ROW_CROUCH_DOWN = 72;
constexpr int32_t ROW_CROUCH = 76;
constexpr int32_t ROW_CROUCH_ACTION = 80;
constexpr int32_t ROW_STOP_LONG = 88;
constexpr int32_t ROW_STOP_SHORT = 92;
constexpr int32_t EMPTY_MOVE_START = 0;
constexpr int32_t EMPTY_LOCK_ON_WALK = 1;
constexpr int32_t EMPTY_STOP_LONG = 2;
constexpr int32_t EMPTY_STOP_SHORT = 3;

constexpr uint32_t PROBE_WALKING = 0x28119;
constexpr uint32_t PROBE_LOCK_ON_WALK = 0x22119;
constexpr uint32_t PROBE_CROUCH_WALK = 0x2119;
constexpr uint32_t PROBE_MOVE_START = 0x2A119;
constexpr uint32_t PROBE_TURN = 0x20109;
constexpr uint32_t PROBE_STOP = 0x2119;
constexpr uint32_t PROBE_CROUCH = 0x8109;
constexpr uint32_t PROBE_FLOOR_PICK = 0x8041000;
constexpr uint32_t PROBE_LAND = 0x119;

constexpr uint32_t MODE_KEPT_BY_GAITS = 0x200800;
constexpr uint32_t MODE_COMBO = 0x200000;
constexpr uint32_t MODE_LOCK_ON_WALK = 0x2;
constexpr uint32_t MODE_MOVING = 0x4;
constexpr uint32_t MODE_RUNNING_JUMP = 0x8;
constexpr uint32_t MODE_STANDING_JUMP = 0x10;
constexpr uint32_t MODE_CROUCH_JUMP = 0x20;
constexpr uint32_t MODE_CROUCH = 0x40;
constexpr uint32_t MODE_LANDING = 0x1000;
constexpr uint32_t MODE_TURNING = 0x4000;
constexpr uint32_t MODE_CROUCH_WALK = 0x1000000;

constexpr uint32_t EVENT_STOP_LONG = 0x1000;
constexpr uint32_t EVENT_STOP_SHORT = 0x2000;
constexpr uint32_t EVENT_START_FEET = 0x7;
constexpr uint32_t SENSE_LIFTABLE = 0x20;
constexpr uint32_t SENSE_CROUCH_OBJECT = 0x4;
constexpr int32_t CROUCH_OBJECT_SLOT = 2;
constexpr uint32_t RING_RESTART = 0x1;
constexpr uint32_t STORY_FLOOR_PICKED = 0x2;
constexpr int32_t STOP_FRAMES = 3; // frames without movement a gait keeps before it stops
constexpr int32_t ALIGN_DISTANCE = -141;
constexpr int32_t SOFT_LANDING_SPEED = -256;

constexpr uint32_t MSG_REQUEST = 0x100000;
constexpr uint32_t MSG_NO_GROUND = 0x4000001;
constexpr uint32_t MSG_STEP_AHEAD = 0x4010401;
constexpr uint32_t MSG_EDGE_AHEAD = 0x4010080;
constexpr uint32_t MSG_JUMP = 0x80000001;
constexpr uint32_t MSG_ACTION1 = 0x80000002;
constexpr uint32_t MSG_LOCK_ON_DOWN = 0x80000004;
constexpr uint32_t MSG_CROUCH_DOWN = 0x80000008;
constexpr uint32_t MSG_GLYPH_DOWN = 0x80000010;
constexpr uint32_t MSG_GRAB_DOWN = 0x80000020;
constexpr uint32_t MSG_LOCK_ON_UP = 0x20000004;
constexpr uint32_t MSG_CROUCH_UP = 0x20000008;
constexpr int32_t ACTION_CROUCH = 6;

// Walk, trot and run: the stick's band, the animations, the speed factor's bounds and the root
// speed base in units a 30 Hz frame at factor 4096; feet are the gait's foot-event bits.
struct Gait {
    int32_t word;
    int32_t firstStick; // the band starts here
    int32_t animation;
    int32_t boundLow, boundHigh;
    int32_t factorLow, factorHigh;
    int32_t base;
};
constexpr std::array<Gait, 3> GAITS = {{
    {GAIT_WALK, 0, ANIM_WALK, 2300, 2783, 4096, 7168, -16},
    {GAIT_TROT, 2784, ANIM_TROT, 2783, 3768, 3276, 6144, -35},
    {GAIT_RUN, 3769, ANIM_RUN, 3768, 4096, 3547, 4096, -60},
}};

// A change between gaits waits for a foot: the first of the old gait's bits set picks the new
// gait's start frame.
struct GaitChange {
    int32_t from, to;
    std::array<uint32_t, 4> bits;
    std::array<int16_t, 4> frames;
};
constexpr std::array<uint32_t, 4> WALK_FEET = {0x4, 0x2, 0x1, 0x8};
constexpr std::array<uint32_t, 4> TROT_FEET = {0x40, 0x20, 0x10, 0x80};
constexpr std::array<uint32_t, 4> RUN_FEET = {0x400, 0x200, 0x100, 0x800};
constexpr std::array<GaitChange, 6> GAIT_CHANGES = {{
    {GAIT_WALK, GAIT_RUN, WALK_FEET, {11, 17, 23, 5}},
    {GAIT_TROT, GAIT_RUN, TROT_FEET, {11, 17, 23, 5}},
    {GAIT_WALK, GAIT_TROT, WALK_FEET, {25, 20, 13, 7}},
    {GAIT_RUN, GAIT_TROT, RUN_FEET, {25, 20, 13, 7}},
    {GAIT_TROT, GAIT_WALK, TROT_FEET, {0, 32, 20, 12}},
    {GAIT_RUN, GAIT_WALK, RUN_FEET, {0, 32, 20, 12}},
}};

constexpr int32_t SECTION_FOLLOW_FRAMES = 6;

PlayerStatics& Statics()
{
    return g_playerStatics;
}

bool IsGaitWord(int32_t word)
{
    return word == GAIT_WALK || word == GAIT_TROT || word == GAIT_RUN;
}

const Gait& GaitOfStick(int32_t stick)
{
    for (size_t i = GAITS.size(); i-- > 0;)
        if (stick >= GAITS[i].firstStick)
            return GAITS[i];
    return GAITS[0];
}

const Gait* GaitOfAnimation(int32_t animation)
{
    for (const Gait& gait : GAITS)
        if (gait.animation == animation)
            return &gait;
    return nullptr;
}

int32_t SpeedFactor(const Gait& gait, int32_t stick)
{
    const int32_t s = std::clamp(stick, gait.boundLow, gait.boundHigh);
    return gait.factorLow + (s - gait.boundLow) * (gait.factorHigh - gait.factorLow) / (gait.boundHigh - gait.boundLow);
}

void DriveRoot(Instance* instance, int32_t base, int32_t factor)
{
    const MathVector move = {0, int16_t(base * Game_GetTimeStep100() * factor / 4096 / 100), 0};
    Anim_EnableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
    Anim_SetControllerValue(&instance->anim, 0, CONTROLLER_TRANSLATION_SET, &move);
}

// The start frame of a change from the gait word to the gait, or -1 while no foot allows it.
int32_t ChangeFrame(int32_t from, int32_t to)
{
    if (!IsGaitWord(from))
        return 0;
    for (const GaitChange& change : GAIT_CHANGES) {
        if (change.from != from || change.to != to)
            continue;
        for (size_t i = 0; i < change.bits.size(); ++i)
            if (g_player.eventFlags & change.bits[i])
                return change.frames[i];
        return -1;
    }
    return -1;
}

void StartGait(CharacterState* state, int32_t section, const Gait& gait, int32_t frame, int32_t blend)
{
    const PlayerAnimRow* row = g_player.heldKind ? Player_AnimSetRow(gait.word + Player_HeldKindIndex()) : nullptr;
    if (row)
        State_CharAnimPlayCurve(state, section, row->animation[section], frame, blend, row->mode, row->curve);
    else if (!g_player.heldKind)
        State_CharAnimPlayMode(state, section, gait.animation, frame, blend, 2);
    state->section[size_t(section)].stateValue1 = gait.word;
    if (section == 2)
        g_player.eventFlags = 0;
}

void FollowSectionZero(CharacterState* state, int32_t section)
{
    if (section == 0 || state->section[0].handler != state->section[size_t(section)].handler)
        return;
    AnimSection* sections = state->instance->anim.sections;
    AnimSection* leader = &sections[0];
    AnimSection* follower = &sections[section];
    if (!leader->keylist || !follower->keylist || Anim_IsSectionBlending(leader) || Anim_IsSectionBlending(follower))
        return;
    const int32_t frame = State_CharAnimCurrentFrame(state, 0);
    if (frame == State_CharAnimCurrentFrame(state, section))
        return;
    const int32_t frames = Anim_GetKeylistFrameCount(follower->keylist);
    if (frames <= 0)
        return;
    Anim_PlaySectionBlendedAtFrame(follower, follower->keylist, follower->animationId,
                                   (frame + SECTION_FOLLOW_FRAMES) % frames, SECTION_FOLLOW_FRAMES * 100);
}

void EndScripted(Instance* instance)
{
    Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
    g_player.eventFlags = 0;
    Anim_SetCallbackDataAll(&instance->anim, 0x1000);
}

// The jump from a moving state: a running jump, or a crouch jump with the crouch held.
void JumpFromMove(CharacterState* state, uint32_t mode, int32_t row, int32_t animation, int32_t blend)
{
    g_player.mode = mode;
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        Player_PlayHeldOrAnim(state, i, row, animation, blend, 1);
    State_SwitchAll(state, Player_StateJumpStart, 0);
    Statics().probeWord &= ~PROBE_DROP_AHEAD;
}

// A press that the next state acts on: kept in section 0's deferred queue while on the ground,
// and the move ends (probe bit 0x800000 stops it).
void KeepForNextState(CharacterState* state, uint32_t id, uint32_t data)
{
    if (state->instance->floorFace != -1) {
        State_QueuePut(&state->section[0].deferred, id, data);
        Statics().probeWord |= PROBE_SCRIPTED_PAD;
    }
}

void LocomotionStill(CharacterState* state, uint32_t count)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    if (p.steerMode == 9 || p.steerMode == 14 || p.steerMode == 15) {
        Player_KeepGaitSpeed(state);
        return;
    }
    const int32_t animation = State_CharAnimCurrent(state, 0);
    if (p.mode == MODE_LOCK_ON_WALK || ((animation == ANIM_WALK || animation == ANIM_TROT) && !Player_DirectionHeld())) {
        State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
    } else if (p.mode == MODE_CROUCH_WALK) {
        State_SwitchAll(state, Player_StateCrouch, 0);
    } else if (int32_t(count) > STOP_FRAMES || (probe & PROBE_SCRIPTED_PAD)) {
        const uint32_t stop = (p.eventFlags & EVENT_STOP_LONG) ? 60 : (p.eventFlags & EVENT_STOP_SHORT) ? 30 : 0;
        State_SwitchAll(state, Player_StateStop, stop);
    } else {
        probe |= PROBE_DROP_AHEAD;
        if (!Player_DirectionHeld())
            State_QueuePut(&state->section[0].deferred, MOVE_NONE, count + 1);
    }
}

void MoveStartStill(CharacterState* state)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    if (!(p.eventFlags & EVENT_START_FEET) && State_CharAnimMode(state, 0) != 0) {
        probe |= PROBE_DROP_AHEAD;
        return;
    }
    const int32_t a = (p.eventFlags & 0x1) ? 2 : (p.eventFlags & 0x2) ? 3 : (p.eventFlags & 0x4) ? 4 : 0;
    State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(a, 5, 5));
    probe |= PROBE_DROP_AHEAD;
}

bool InFloorPick(CharacterState* state, int32_t section)
{
    const int32_t animation = State_CharAnimCurrent(state, section);
    return animation == ANIM_FLOOR_PICK || animation == ANIM_FLOOR_PICK_OTHER;
}

void CrouchUp(CharacterState* state, int32_t section)
{
    if (InFloorPick(state, section) || state->section[size_t(section)].stateValue1 == ROW_CROUCH_ACTION)
        return;
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
    g_player.mode = MODE_CROUCH_WALK;
}

void FloorPick(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    Instance* instance = state->instance;
    if (!(p.senseMask & SENSE_CROUCH_OBJECT) || p.heldKind == 3 || InFloorPick(state, section))
        return;
    probe = (probe & ~PROBE_GROUND) | PROBE_FLOOR_PICK;
    if (section != 0)
        return;
    for (StateSection& each : state->section) {
        State_QueueClear(&each.queue);
        each.stateValue0 = 0;
    }
    Instance* object = Player_SensedInstance(CROUCH_OBJECT_SLOT);
    if (!object)
        return;
    Player_AlignToObject(instance, object, ALIGN_DISTANCE);
    const uint32_t record = State_MakeShortsPtr(-p.wall.normal.x, -p.wall.normal.y, 0, instance, 0);
    Instance_Post(object, 0x800001, record);
    const int32_t answer = HostPointerOf<const int32_t>(record)[3];
    if (answer & 0x1) {
        Collide_DisableSegmentPrims(instance, 1);
        State_CharAnimPlayAll(state, (answer & 0x8) ? ANIM_FLOOR_PICK_OTHER : ANIM_FLOOR_PICK, 0, 3, 1);
        p.storyFlags |= STORY_FLOOR_PICKED;
    } else {
        Instance_Post(instance, MSG_REQUEST, 0);
    }
}

} // namespace

void Player_SetGait(CharacterState* state, int32_t section, int32_t blend)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    const Gait& gait = GaitOfStick(p.stickMagnitude);
    if (gait.word == GAIT_WALK) {
        probe |= PROBE_DROP_AHEAD;
    } else {
        if (gait.word == GAIT_TROT || p.noActionFrames == 0)
            probe &= ~PROBE_DROP_AHEAD;
        if (probe & PROBE_FOOT_ON_EDGE)
            Player_FootOnEdge(instance, false);
    }
    if (me.stateValue1 != gait.word) {
        const int32_t frame = ChangeFrame(me.stateValue1, gait.word);
        if (frame >= 0)
            StartGait(state, section, gait, frame, blend);
    }
    const Gait* running = GaitOfAnimation(me.stateValue1 == GAIT_WALK   ? ANIM_WALK
                                          : me.stateValue1 == GAIT_TROT ? ANIM_TROT
                                                                        : ANIM_RUN);
    if (!IsGaitWord(me.stateValue1) || !running)
        return;
    const int32_t factor = SpeedFactor(*running, p.stickMagnitude);
    Anim_SetCallbackDataAll(&instance->anim, uint32_t(factor));
    if (section == 0) {
        if (!(probe & PROBE_FOOT_ON_EDGE))
            DriveRoot(instance, running->base, factor);
    } else {
        FollowSectionZero(state, section);
    }
}

void Player_ChooseGait(CharacterState* state, int32_t section, int32_t blend)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    StateSection& me = state->section[size_t(section)];
    if (Player_ActionHeld(ACTION_LOCK_ON)) {
        p.mode = MODE_LOCK_ON_WALK;
        probe = (probe & PROBE_SCRIPTED_PAD) | PROBE_LOCK_ON_WALK;
        if (me.stateValue1 != GAIT_LOCK_ON_WALK)
            Player_PlayHeldOrEmpty(state, section, GAIT_LOCK_ON_WALK, EMPTY_LOCK_ON_WALK);
        me.stateValue1 = GAIT_LOCK_ON_WALK;
        return;
    }
    if (Player_ActionHeld(ACTION_CROUCH)) {
        p.mode = MODE_CROUCH_WALK;
        probe = (probe & PROBE_SCRIPTED_PAD) | PROBE_CROUCH_WALK;
        if (me.stateValue1 != GAIT_CROUCH_WALK)
            Player_PlayHeldOrAnim(state, section, GAIT_CROUCH_WALK, ANIM_CROUCH_WALK, 3, 2);
        me.stateValue1 = GAIT_CROUCH_WALK;
        return;
    }
    p.mode = (p.mode & MODE_KEPT_BY_GAITS) | MODE_MOVING;
    probe |= PROBE_WALKING | ((p.abilities & ABILITY_CONSTRICT) ? PROBE_POSITION_RING : 0);
    Player_SetGait(state, section, blend);
}

void Player_KeepGaitSpeed(CharacterState* state)
{
    Instance* instance = state->instance;
    const Gait* gait = GaitOfAnimation(State_CharAnimCurrent(state, 0));
    if (!gait) {
        Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
        return;
    }
    DriveRoot(instance, gait->base, int32_t(instance->anim.sections[0].callbackData));
}

void Player_StateLocomotion(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER:
            me.stateValue1 = GAIT_NONE;
            Player_ChooseGait(state, section, int32_t(data));
            p.ringFlags |= RING_RESTART;
            if (section == 0)
                Player_SetSteeringMode(instance, 2);
            me.stateValue0 = 0;
            p.eventFlags |= EVENT_STOP_LONG;
            break;
        case MSG_STATE_EXIT:
            Fx_EndSoleRibbon(0, instance);
            me.stateValue0 = 0;
            break;
        case MSG_PLAYER_MOVE:
            Player_ChooseGait(state, section, p.stickMagnitude < 4096 ? 3 : 0);
            break;
        case MOVE_NONE:
            if (section == 0)
                LocomotionStill(state, data);
            break;
        case MSG_BUTTON_DOWN:
            if (p.contactFlags & CONTACT_PICKING_UP)
                break;
            if (section == 1 && me.stateValue1 == GAIT_RUN) {
                State_Switch(state, section, Player_StateCombo, 10);
                p.fallLimit = {200, -96};
            } else if (me.stateValue1 == GAIT_CROUCH_WALK && Player_HeldObject(instance)) {
                if (section == 0)
                    State_SwitchAll(state, Player_StatePutDown, 0);
            } else {
                State_Switch(state, section, Player_StateCombo, 0);
            }
            break;
        case MSG_JUMP:
            if (section != 0)
                break;
            if (Player_ActionHeld(ACTION_CROUCH))
                JumpFromMove(state, MODE_CROUCH_JUMP, ROW_CROUCH_JUMP, ANIM_JUMP, 1);
            else
                JumpFromMove(state, MODE_RUNNING_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            break;
        case MSG_LOCK_ON_DOWN:
            if (p.mode & MODE_COMBO)
                break;
            State_CharAnimPlayMode(state, section, section == 2 ? 0 : 1, 0, 3, 2);
            p.mode = MODE_LOCK_ON_WALK;
            Statics().probeWord |= PROBE_DROP_AHEAD;
            break;
        case MSG_LOCK_ON_UP:
        case MSG_CROUCH_UP:
            p.mode = MODE_MOVING;
            Statics().probeWord &= ~PROBE_DROP_AHEAD;
            break;
        case MSG_PLAYER_INTERACT:
            if (p.senseMask & SENSE_LIFTABLE) {
                Player_TryPickup(state, section);
                break;
            }
            [[fallthrough]];
        case MSG_GLYPH_DOWN:
            if (section == 0) {
                KeepForNextState(state, id, data);
                LocomotionStill(state, 0);
            }
            break;
        case MSG_ACTION1:
            if (Player_ActionHeld(ACTION_CROUCH)) {
                Player_DefaultMessage(state, section);
            } else if (section == 0) {
                KeepForNextState(state, id, data);
                LocomotionStill(state, 0);
            }
            break;
        case MSG_EDGE_AHEAD:
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
    if (section == 0 && me.handler != Player_StateLocomotion)
        EndScripted(instance);
}

void Player_StateMoveStart(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = Statics().probeWord;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER: {
            if (Player_ActionHeld(ACTION_LOCK_ON))
                State_Switch(state, section, Player_StateLocomotion, 3);
            const PlayerAnimRow* row = p.heldKind ? Player_AnimSetRow(ROW_MOVE_START + Player_HeldKindIndex())
                                                  : Player_EmptyHandsRow(EMPTY_MOVE_START);
            if (row)
                State_CharAnimPlayCurve(state, section, row->animation[section], int32_t(data), row->blend, row->mode,
                                        row->curve);
            probe |= PROBE_DROP_AHEAD;
            me.stateValue0 = 1;
            if (section == 0) {
                probe = PROBE_MOVE_START;
                Statics().forceMode = FORCE_MODE_FROZEN;
                p.mode = (p.mode & MODE_KEPT_BY_GAITS) | MODE_MOVING;
                Player_SetSteeringMode(instance, 2);
                const Gait start = {0, 0, 0, 1024, 4096, 3276, 4096, 0};
                Anim_SetCallbackDataAll(&instance->anim, uint32_t(SpeedFactor(start, p.stickMagnitude)));
                p.eventFlags = 0;
            }
            break;
        }
        case MSG_NO_GROUND:
            if (section == 0 && State_CharAnimCurrentFrame(state, 0) >= 7) {
                Statics().forceMode = FORCE_MODE_FREE;
                Player_ForceSetDefault();
                if (instance->physics.velocity.z < -32) {
                    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                        Player_PlayHeldOrAnim(state, i, ROW_FALL, ANIM_FALL, 4, 1);
                    State_SwitchAll(state, Player_StateFall, 0);
                }
            }
            break;
        case MSG_STEP_AHEAD:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 5, 5));
            break;
        case MSG_EDGE_AHEAD:
            if (section <= 1) {
                State_CharAnimSetMode(state, section, data == 0 ? 0 : 1);
                if ((p.eventFlags & 0x2) && Player_DirectionHeld()) {
                    State_CharAnimSetMode(state, section, 2);
                    probe &= ~PROBE_DROP_AHEAD;
                }
            }
            break;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            State_Switch(state, section, Player_StateLocomotion, 0);
            break;
        case MSG_LOCK_ON_DOWN:
            State_Switch(state, section, Player_StateLocomotion, 3);
            break;
        case MSG_BUTTON_DOWN:
            if (p.contactFlags & CONTACT_PICKING_UP)
                break;
            if (!(p.eventFlags & 0x4)) {
                if (section == 0)
                    State_SwitchAll(state, Player_StateCombo, 0);
            } else if (section == 1) {
                State_Switch(state, section, Player_StateCombo, 10);
            } else {
                State_Switch(state, section, Player_StateLocomotion, 0);
            }
            break;
        case MSG_JUMP:
            if (section == 0)
                JumpFromMove(state, MODE_RUNNING_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            break;
        case MSG_PLAYER_INTERACT:
            if (p.senseMask & SENSE_LIFTABLE) {
                Player_TryPickup(state, section);
                break;
            }
            [[fallthrough]];
        case MSG_ACTION1:
        case MSG_GLYPH_DOWN:
            if (section == 0) {
                KeepForNextState(state, id, data);
                MoveStartStill(state);
            }
            break;
        case MOVE_NONE:
            if (section == 0)
                MoveStartStill(state);
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
    if (me.handler != Player_StateMoveStart)
        return;
    if (Player_DirectionHeld() && me.stateValue0 != 0 && ++me.stateValue0 > 7) {
        State_CharAnimSetMode(state, section, 1);
        probe &= ~PROBE_DROP_AHEAD;
        me.stateValue0 = 0;
    }
    if (section != 0 && State_CharAnimCurrentFrame(state, 0) >= 11 && !instance->firstChild)
        State_Switch(state, section, Player_StateLocomotion, 11);
    else if (p.stickMagnitude < 4096 && (p.eventFlags & 0x1))
        State_Switch(state, section, Player_StateLocomotion, 0);
}

void Player_StateTurn(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    if (p.headingError == 0)
        State_QueuePut(&me.deferred, MSG_REQUEST, 0);
    while (const Message* message = State_QueuePeek(queue)) {
        switch (message->id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_TURNING;
                Statics().probeWord = PROBE_TURN;
                Statics().forceMode = FORCE_MODE_FROZEN;
                Player_SetSteeringMode(instance, 1);
            }
            break;
        case MSG_JUMP:
            if (section == 0)
                JumpFromMove(state, MODE_RUNNING_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            break;
        case MSG_REQUEST:
        case MSG_ANIM_END:
        case MOVE_NONE:
            if (section != 0)
                break;
            if (Player_DirectionHeld())
                State_SwitchAll(state, Player_StateMoveStart, 0);
            else
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
}

void Player_StateStop(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_MOVING;
                Statics().forceMode = FORCE_MODE_FROZEN;
                Statics().probeWord = (Statics().probeWord & PROBE_SCRIPTED_PAD) | PROBE_STOP;
            }
            if (data == 60)
                Player_PlayHeldOrEmpty(state, section, ROW_STOP_LONG, EMPTY_STOP_LONG);
            else if (data == 30)
                Player_PlayHeldOrEmpty(state, section, ROW_STOP_SHORT, EMPTY_STOP_SHORT);
            else
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 6));
            break;
        case MSG_PLAYER_INTERACT:
        case MSG_ACTION1:
        case MSG_GLYPH_DOWN:
            State_QueuePut(&me.deferred, id, data);
            break;
        case MSG_EDGE_AHEAD:
            if (section != 0)
                break;
            Player_FootOnEdge(instance, data == 0);
            if (data == 0)
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 5));
            break;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 5));
            break;
        case MSG_PLAYER_MOVE:
            State_Switch(state, section, Player_StateMoveStart, 0);
            break;
        case MSG_JUMP:
            if (section == 0)
                JumpFromMove(state, MODE_STANDING_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
}

void Player_StateCrouch(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        Instance* held = Player_HeldObject(instance);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_CROUCH;
                Statics().probeWord = PROBE_CROUCH;
                Statics().forceMode = FORCE_MODE_FROZEN;
                Player_SetSteeringMode(instance, 0);
                if (held)
                    Instance_Post(held, 0x80002c, 0);
            }
            if (data == 0)
                Player_PlayHeldOrAnim(state, section, ROW_CROUCH, ANIM_CROUCH, 8, 2);
            else
                Player_PlayHeldOrAnim(state, section, ROW_CROUCH_DOWN, ANIM_CROUCH_DOWN, 3, 1);
            me.stateValue1 = data != 0 ? ROW_CROUCH_DOWN : 0;
            break;
        case MSG_STATE_EXIT:
            if (section == 0) {
                Collide_EnableSegmentPrims(instance, 1);
                if (held) {
                    Instance_Post(held, 0x200003, 7);
                    Instance_Post(held, 0x80002b, 0);
                }
            }
            break;
        case MSG_PLAYER_INTERACT:
            FloorPick(state, section);
            break;
        case MSG_ANIM_END:
            if (InFloorPick(state, section)) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                Statics().probeWord &= ~0x8001000u;
                me.stateValue0 = 1;
            } else if (section == 1) {
                if (me.stateValue1 == ROW_CROUCH_ACTION && held) {
                    Instance_Post(held, 0x800008, 0);
                    Player_BladeOn(instance);
                }
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
                    state->section[size_t(i)].stateValue1 = ROW_CROUCH;
                    Player_PlayHeldOrAnim(state, i, ROW_CROUCH, ANIM_CROUCH, 8, 2);
                }
            }
            break;
        case MSG_PLAYER_MOVE:
            if (p.heldKind != 3 && !InFloorPick(state, section))
                State_Switch(state, section, Player_StateLocomotion, 3);
            break;
        case MSG_BUTTON_DOWN:
            if (held) {
                Player_PlayHeldAnim(state, section, ROW_CROUCH_ACTION);
                me.stateValue1 = ROW_CROUCH_ACTION;
                Instance_Post(held, 0x200005, 0);
            }
            break;
        case MSG_JUMP:
            if (section == 0 && !InFloorPick(state, section))
                JumpFromMove(state, MODE_CROUCH_JUMP, ROW_CROUCH_JUMP, ANIM_CROUCH_JUMP, 1);
            break;
        case MSG_GLYPH_DOWN:
            if (section == 0 && instance->floorFace != -1) {
                State_QueuePut(&state->section[0].deferred, id, data);
                Statics().probeWord |= PROBE_SCRIPTED_PAD;
            }
            CrouchUp(state, section);
            break;
        case MSG_CROUCH_UP:
            CrouchUp(state, section);
            break;
        case MSG_REQUEST:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            break;
        case MSG_GRAB_DOWN:
            if (!InFloorPick(state, section))
                Player_DefaultMessage(state, section);
            break;
        case 0x4010400:
        case 0x4020000:
        case MSG_LOCK_ON_DOWN:
        case MSG_CROUCH_DOWN:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
    if (me.handler == Player_StateCrouch && !Player_ActionHeld(ACTION_CROUCH))
        State_QueuePut(queue, MSG_CROUCH_UP, 0);
}

void Player_StateLand(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER: {
            me.stateValue0 = section == 0 ? int32_t(p.mode) : state->section[0].stateValue0;
            const auto previous = uint32_t(me.stateValue0);
            if (section == 0) {
                p.mode |= MODE_LANDING;
                Statics().probeWord = PROBE_LAND;
                Statics().forceMode = FORCE_MODE_FROZEN;
                Player_SetSteeringMode(instance, 0);
            }
            const int32_t animation = State_CharAnimCurrent(state, section);
            const bool soft = !(previous & MODE_CROUCH_JUMP) && (animation < 17 || animation > 19) &&
                              instance->physics.velocity.z >= SOFT_LANDING_SPEED;
            if (!soft)
                Player_PlayHeldOrAnim(state, section, ROW_HARD_LANDING, ANIM_HARD_LANDING, 1, 1);
            else if (previous != MODE_STANDING_JUMP && data != 0)
                Player_PlayHeldOrAnim(state, section, ROW_RUN_LANDING, ANIM_RUN_LANDING, 0, 1);
            else
                Player_PlayHeldOrAnim(state, section, ROW_SOFT_LANDING, ANIM_SOFT_LANDING, 1, 1);
            break;
        }
        case MSG_STATE_EXIT:
            Player_ForceProject(instance, -16, 0, 0, 0);
            break;
        case MSG_ANIM_END:
            if (Player_ActionHeld(ACTION_CROUCH)) {
                if (section == 0)
                    State_SwitchAll(state, Player_StateCrouch, 0);
            } else if (!Player_DirectionHeld()) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 4));
                p.mode = 1;
            } else if (section == 0) {
                if (State_CharAnimCurrent(state, 0) == ANIM_RUN_LANDING)
                    State_SwitchAll(state, Player_StateLocomotion, 0);
                else
                    State_SwitchAll(state, Player_StateMoveStart, 5);
            }
            me.stateValue0 = 0;
            break;
        case MSG_PLAYER_MOVE:
        case MSG_BUTTON_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(queue);
    }
}
