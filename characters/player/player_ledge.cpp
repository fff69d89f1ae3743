// The player on a ledge and on a wall: hanging and pulling up, clinging to a wall, the wall crawl
// with its moves from the empty-hands table, and the jump off the wall. The cling records come
// from the segment-wall probe, the ledge record from the ledge probe.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/physics.h"

namespace {


constexpr int32_t GRAVITY = -16;

// Cling record flags.
constexpr uint32_t CLING_TOP = 0x4;
constexpr uint32_t CLING_OFFSET = 0x8;
// Compared for equality, not masked. 10 is 0x8 | 0x2, so a turning record also carries
// CLING_OFFSET and goes through both halves of Player_FollowWall, while the same record with
// CLING_TOP added (14) does not match and gives no turn.
constexpr uint32_t CLING_TURN = 10;
constexpr int32_t CLING_OFFSET_LEAST = 100; // squared length below which the body stays

// Wall-crawl animations as the section plays them.
constexpr int32_t CRAWL_UP = 104;
constexpr int32_t CRAWL_DOWN = 149;
constexpr int32_t CRAWL_SIDE_A = 145;
constexpr int32_t CRAWL_SIDE_B = 146;
constexpr int32_t CRAWL_STOP = 106;
constexpr int32_t CRAWL_HANG = 76;
// Rows of the empty-hands table.
constexpr int32_t CRAWL_ROW_UP = 25;
constexpr int32_t CRAWL_ROW_DOWN = 26;
constexpr int32_t CRAWL_ROW_SIDE_A = 27;
constexpr int32_t CRAWL_ROW_SIDE_B = 28;
// Used with a minus sign for the y of a probe, since ahead of the body is negative y, and with
// either sign for a height.
constexpr int32_t CRAWL_REACH = 320;
constexpr int32_t CRAWL_SIDE = 128;
constexpr int32_t PROBE_NOTHING = 0;
constexpr int32_t PROBE_WALL = 2;

constexpr int32_t LEDGE_HANG = 6;
constexpr int32_t LEDGE_GRAB = 7;
constexpr int32_t LEDGE_PULL_UP = 8;

void PlayAll(CharacterState* state, int32_t animation, int32_t frame, int32_t blend, int32_t mode)
{
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_CharAnimPlayMode(state, i, animation, frame, blend, mode);
}

// A probe of the body segment from height z0 to (y1 ahead, z1): 0 nothing, 2 a wall, 3 a wall
// that can be climbed.
int32_t CrawlProbe(Instance* instance, int32_t z0, int32_t y1, int32_t z1)
{
    // Both points are relative to the body segment. The start lies on the segment's own axis, so
    // with z0 equal to z1 the probe runs level, and with y1 at 0 it runs straight up or down.
    const MathVector start = {0, 0, int16_t(z0)};
    const MathVector end = {0, int16_t(y1), int16_t(z1)};
    return Physics_ProbeFromSegment(instance, &start, &end, 0);
}

} // namespace

// Starts the row on the whole body, whichever section asks, so a caller must run it from one
// section or the row restarts several times. A row that is not found leaves the present animations
// playing.
void Player_PlayEmptyHandsRow(CharacterState* state, int32_t row)
{
    const PlayerAnimRow* r = Player_EmptyHandsRow(row);
    if (!r)
        return;
    // Only the animation differs between sections. Start frame, blend, mode and curve are shared,
    // which keeps the sections in step.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_CharAnimPlayCurve(state, i, r->animation[i], r->startFrame, r->blend, r->mode, r->curve);
}

// Moves and turns the body to fit the wall the probe found. The record must not be null, and both
// callers check that first. They also call it from section 0 alone, because the offset is
// subtracted on each call and would otherwise be applied once per section.
void Player_FollowWall(Instance* instance, const SegmentWallCheck* cling)
{
    if (cling->flags & CLING_OFFSET) {
        const int32_t x = cling->offset.x;
        const int32_t y = cling->offset.y;
        // Small offsets are ignored so that the body does not jitter against the wall. An offset
        // of (6, 8) gives 36 + 64 = 100 and leaves the position alone, while (6, 9) gives 117 and
        // moves it. The rotation below is set in both cases.
        if (x * x + y * y > CLING_OFFSET_LEAST) {
            instance->position.x = int16_t(instance->position.x - x);
            instance->position.y = int16_t(instance->position.y - y);
        }
        Anim_SetControllerValue(&instance->anim, 0, CONTROLLER_ROTATION_ABSOLUTE, &cling->angles);
    }
    if (cling->flags == CLING_TURN) {
        const MathVector turn = {int16_t(-cling->angle), 0, 0};
        State_CharCtrlSetVector(instance, 14, CONTROLLER_ROTATION_ADD, &turn, 3, 0);
    }
}

// Each section keeps its own progress in stateValue0: 0 while grabbing or hanging, 1 once the
// pull-up has begun. The grab animation ends in the hang, a move ahead starts the pull-up, and its
// end queues MSG_STATE_NEXT, which leaves for standing or moving. Section 0 also keeps the
// platform id from entry in stateValue1.
void Player_StateLedge(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER: {
            const auto* args = HostPointerOf<const EntryArgs>(data);
            if (section == 0) {
                if (p.mode & MODE_SWIMMING)
                    Camera_EndCloseFollow(Camera_GetState(), instance);
                // The id has to be saved before it is cleared, because the probe word below and
                // the blend-done case both read the saved copy. The two probe words differ in the
                // single bit 0x4000000, which is left out when there was a platform.
                first.stateValue1 = instance->platformId;
                instance->platformId = 0;
                statics.probeWord = first.stateValue1 ? 0x8001501 : 0xC001501;
                p.mode = MODE_LEDGE;
                // The first entry argument carries an instance pointer as a word. Zero leaves
                // p.platform as it was, which is what happens on arrival from the wall crawl.
                if (args && args->a)
                    p.platform = HostPointerOf<Instance>(uint32_t(args->a));
                Player_SetSteeringMode(instance, 0);
            }
            // A player already moving down joins the grab at frame 4 instead of at its start. The
            // third entry argument is the blend length, 3 when no arguments came.
            State_CharAnimPlayMode(state, section, LEDGE_GRAB, p.frameMove.z < 0 ? 4 : 0, args ? args->c : 3, 1);
            me.stateValue0 = 0;
            statics.forceMode = FORCE_MODE_FROZEN;
            Player_ForceProject(instance, GRAVITY, 0, 0, 0);
            Player_SetShadow(instance, false);
            return true;
        }
        case MSG_STATE_EXIT:
            if (section == 0) {
                statics.probeWord &= ~PROBE_LEDGE;
                p.platform = nullptr;
                instance->platformId = 0;
            }
            Player_SetShadow(instance, true);
            return true;
        case MSG_SHIFTED_TO_SPECTRAL:
            // The drop acts on the whole state set, so one section does it and the others merely
            // take the message.
            if (section == 1)
                Player_DropToFall(state);
            return true;
        case MSG_PLAYER_MOVE: {
            const auto command = int32_t(data);
            const bool up = Player_UpHeld();
            // Up wins over a backward push: with both held this test fails and the pull-up below
            // can start. The drop also needs section 1 to be in the hang animation, so a backward
            // push during the grab or the pull-up does nothing.
            if (command == MOVE_BEHIND && !up) {
                if (section == 1 && State_CharAnimCurrent(state, section) == LEDGE_HANG)
                    Player_DropToFall(state);
                return true;
            }
            // The stateValue0 test keeps a held direction from restarting the pull-up each time
            // the move message arrives.
            if ((command == MOVE_AHEAD || up) && me.stateValue0 == 0) {
                me.stateValue0 = 1;
                State_CharAnimPlayMode(state, section, LEDGE_PULL_UP, 0, 2, 1);
                // An end message still queued from the grab would now be read as the end of the
                // pull-up, since stateValue0 is already 1, so the queue is emptied.
                State_QueueClear(&me.queue);
                return true;
            }
            return true;
        }
        case MSG_ANIM_END:
            if (me.stateValue0 == 1) {
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
                Player_ZeroTilt(instance);
                return true;
            }
            // Section 2 takes animation 0 in place of the hang that the other sections play.
            if (section == 2)
                State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
            else
                State_CharAnimPlayMode(state, section, LEDGE_HANG, 0, 3, 0);
            if (section == 0)
                statics.probeWord &= ~PROBE_LEDGE;
            return true;
        // A loop counts as the end of the pull-up too, so the section leaves by the same
        // MSG_STATE_NEXT whichever of the two messages arrives.
        case MSG_ANIM_LOOPED:
            if (me.stateValue0 == 1)
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            return true;
        case MSG_ANIM_BLEND_DONE:
            if (section != 0)
                return true;
            // Cleared here as well as at the end of the grab, so whichever comes first ends it.
            // Riding a platform is switched on only now, and only if an id was saved at entry.
            statics.probeWord &= ~PROBE_LEDGE;
            if (first.stateValue1)
                statics.probeWord |= PROBE_RIDE_PLATFORM;
            return true;
        case MSG_STATE_NEXT:
            me.stateValue0 = 0;
            if (Player_DirectionHeld()) {
                State_Switch(state, section, Player_StateMoveStart, 10);
            } else {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                p.mode = MODE_STANDING;
            }
            return true;
        // These are taken without effect. Passed on, they would reach the default handler, where a
        // missing ground can start a fall and a new ledge record would enter this state again from
        // the start.
        case MSG_IMPACT:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_LEDGE_GRAB_FACE:
        case MSG_LEDGE:
        case MSG_GROUND_SLIDING:
            return true;
        default:
            // The action presses are ignored as a class.
            return Player_IsActionPress(id);
        }
    });
}

// A short lead-in to the wall crawl: it sets up mode, steering, probes and forces, plays animation
// 75 once, and hands all sections to Player_StateWallCrawl when section 0 finishes. If the wall is
// lost meanwhile, it goes back to standing.
void Player_StateWallCrawlStart(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_WALL_CRAWL;
                Player_SetSteeringMode(instance, 7);
                statics.probeWord = 0x80A1101;
                statics.forceMode = FORCE_MODE_FROZEN;
                // -1 stands for no floor face. The downward crawl later takes any other value as
                // ground reached, so an old face must not survive into it.
                instance->floorFace = -1;
                Player_ForceSetVertical(instance, GRAVITY);
                if (p.blade)
                    Instance_Post(p.blade, MSG_BLADE_HIDE, 0);
            }
            State_CharAnimPlayMode(state, section, 75, 0, 3, 1);
            State_QueueClear(&me.queue);
            Player_SetShadow(instance, false);
            return true;
        case MSG_SEGMENT_WALL: {
            const auto* cling = HostPointerOf<const SegmentWallCheck>(data);
            // A null record and one with no flags both mean the wall is gone. This branch runs in
            // every section that gets the message, so each switches itself, while following the
            // wall is left to section 0.
            if (!cling || cling->flags == 0) {
                Player_ZeroTilt(instance);
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                Player_SetShadow(instance, true);
            } else if (section == 0) {
                Player_FollowWall(instance, cling);
            }
            return true;
        }
        case MSG_ANIM_END:
            if (section == 0)
                State_SwitchAll(state, Player_StateWallCrawl, 0);
            return true;
        case MSG_STATE_EXIT:
        case MSG_PLAYER_STRAFE:
            return true;
        default:
            // The action presses are ignored as a class.
            return Player_IsActionPress(id);
        }
    });
}

namespace {

// Plays the stopping animation but stays in the crawl state. When it ends, MSG_ANIM_END puts the
// body back into the hang.
void CrawlStop(CharacterState* state)
{
    PlayAll(state, CRAWL_STOP, 0, 3, 1);
}

// Switches just the section it is given, so the callers run it for each section that receives the
// message.
void JumpOffWall(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    statics.probeWord |= 0x10;
    p.mode = MODE_RUN_JUMP;
    Player_ForceProject(instance, GRAVITY, 0, 40, 154);
    State_CharAnimPlayMode(state, section, 35, 0, 3, 1);
    State_Switch(state, section, Player_StateAirC, 0);
    // Reverses and doubles the y velocity present at this point, so 20 becomes -40, which is why
    // it follows the projection. The vertical part is then cleared and the jump starts level.
    instance->physics.velocity.y *= -2;
    statics.forceMode = FORCE_MODE_FREE;
    instance->physics.velocity.z = 0;
    Player_ZeroTilt(instance);
}

} // namespace

// Works in two parts. The messages come first: they start moves, follow the wall or leave the
// state. The part after them checks whether the running crawl may go on, and stops it or asks for
// standing. Moves are chosen by section 0 and played on the whole body, so the animation of
// section 0 says what the crawl is doing.
void Player_StateWallCrawl(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Read again for each message, so a move started by an earlier message in the same pass is
        // already seen and not started twice.
        const int32_t current = State_CharAnimCurrent(state, 0);
        switch (id) {
        case MSG_STATE_ENTER:
            State_CharAnimPlayMode(state, section, section == 2 ? 0 : CRAWL_HANG, 0, 3, 2);
            if (statics.headOffset)
                *statics.headOffset = {0, 0, 0};
            instance->floorFace = -1;
            instance->previousFloorFace = -1;
            instance->standing = nullptr;
            // With the word set by the crawl start, 0x80A1101, this leaves 0xA0101.
            statics.probeWord &= ~0x8001000u;
            Player_SetShadow(instance, false);
            return true;
        case MSG_STATE_NEXT:
            if (section != 0)
                return true;
            State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            Player_SetShadow(instance, true);
            Player_ShowBladeIfFree(instance);
            return true;
        case MSG_IMPACT:
            // The harm is done once, by section 0, although each section that gets the impact
            // jumps off the wall.
            if (section == 0 && (Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM))
                if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
                    Player_Damage(impact->strength);
            JumpOffWall(state, section);
            return true;
        case MSG_JUMP_DOWN:
            JumpOffWall(state, section);
            return true;
        case MSG_SEGMENT_WALL: {
            const auto* cling = HostPointerOf<const SegmentWallCheck>(data);
            if (!cling || cling->flags == 0) {
                Player_ZeroTilt(instance);
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                Player_SetShadow(instance, true);
                Player_ShowBladeIfFree(instance);
            } else if (section == 0 && (cling->flags & CLING_TOP)) {
                Player_SetSteeringMode(instance, 0);
                State_SwitchAll(state, Player_StateLedge, State_MakeEntryArgs(0, 0, 3));
                Player_ShowBladeIfFree(instance);
            } else if (section == 0) {
                Player_FollowWall(instance, cling);
            }
            return true;
        }
        case MSG_PLAYER_MOVE:
            if (section != 0)
                return true;
            switch (int32_t(data)) {
            case MOVE_AHEAD:
                // A start is refused only by a wall that cannot be climbed (2), so both 0 and 3
                // pass. The check at the end of this function is stricter and wants an odd result.
                if (current != CRAWL_UP && CrawlProbe(instance, 160, -CRAWL_REACH, 160) != PROBE_WALL)
                    Player_PlayEmptyHandsRow(state, CRAWL_ROW_UP);
                return true;
            case MOVE_SIDE_B:
                // Side B is the negative side and side A the positive one. A result of 0 from the
                // side probe means the way is free.
                if (current != CRAWL_SIDE_B && Player_ProbeSide(instance, -CRAWL_SIDE) == 0)
                    Player_PlayEmptyHandsRow(state, CRAWL_ROW_SIDE_B);
                return true;
            case MOVE_BEHIND:
                if (current != CRAWL_DOWN &&
                    CrawlProbe(instance, -CRAWL_REACH, -CRAWL_REACH, -CRAWL_REACH) != PROBE_WALL)
                    Player_PlayEmptyHandsRow(state, CRAWL_ROW_DOWN);
                return true;
            case MOVE_SIDE_A:
                if (current != CRAWL_SIDE_A && Player_ProbeSide(instance, CRAWL_SIDE) == 0)
                    Player_PlayEmptyHandsRow(state, CRAWL_ROW_SIDE_A);
                return true;
            default:
                return true;
            }
            return true;
        case MSG_ANIM_END:
            if (section == 2) {
                State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
                Anim_EnableController(&instance->anim, 0, CONTROLLER_ROTATION_ADD);
                if (statics.headOffset)
                    Anim_SetControllerValue(&instance->anim, 0, CONTROLLER_ROTATION_ADD, statics.headOffset);
            } else {
                State_CharAnimPlayMode(state, section, CRAWL_HANG, 0, 3, 2);
            }
            return true;
        case MSG_ANIM_LOOPED:
            // Once per loop of the climb, the wall is probed 320 above the segment's origin.
            // Nothing there means the face ends, so the climb stops before the body passes its
            // edge.
            if (section == 0 && current == CRAWL_UP &&
                CrawlProbe(instance, CRAWL_REACH, -CRAWL_REACH, CRAWL_REACH) == PROBE_NOTHING)
                CrawlStop(state);
            return true;
        case MSG_PLAYER_STRAFE:
            return true;
        default:
            // The action presses are ignored as a class.
            return Player_IsActionPress(id);
        }
    });
    // A message above may have moved this section to another state. Without the handler test, the
    // checks below would stop or replace that state's animation.
    if (mode != 1 || state->section[section].handler != Player_StateWallCrawl)
        return;
    // A released direction does not stop the crawl at once but waits for the event flag. The stop
    // covers the whole body, and clearing the flags keeps the next section from starting it again.
    if (!Player_DirectionHeld() && (p.eventFlags & 0x1)) {
        CrawlStop(state);
        p.eventFlags = 0;
    }
    if (section != 0)
        return;
    switch (State_CharAnimCurrent(state, 0)) {
    case CRAWL_UP:
        // Only a climbable face (an odd result) keeps the climb going.
        if ((CrawlProbe(instance, 160, -CRAWL_REACH, 160) & 1) == 0)
            CrawlStop(state);
        break;
    case CRAWL_SIDE_A:
        if (Player_ProbeSide(instance, CRAWL_SIDE) != 0)
            CrawlStop(state);
        break;
    case CRAWL_SIDE_B:
        if (Player_ProbeSide(instance, -CRAWL_SIDE) != 0)
            CrawlStop(state);
        break;
    case CRAWL_DOWN:
        // Going down, anything within 320 straight below, or a floor face found since entry, ends
        // the crawl. The request is queued so that the MSG_STATE_NEXT case does the full exit,
        // blade and shadow included. With no ground but no wall lower down either, the crawl just
        // stops and the body hangs.
        if (CrawlProbe(instance, 0, 0, -CRAWL_REACH) != PROBE_NOTHING || instance->floorFace != -1)
            State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
        else if (CrawlProbe(instance, -CRAWL_REACH, -CRAWL_REACH, -CRAWL_REACH) == PROBE_NOTHING)
            CrawlStop(state);
        break;
    default:
        break;
    }
}
