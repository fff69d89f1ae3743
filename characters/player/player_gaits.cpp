// The walk, trot and run gaits: the stick's bands, the foot a change of gait waits for, the
// speed factor and the root controller's speed.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_ground.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"

#include <algorithm>
#include <array>

namespace {

// Walk, trot and run: the stick's band, the animations, the speed factor's bounds and the root
// speed base in units a 30 Hz frame at factor 4096; feet are the gait's foot-event bits.
struct Gait {
    // Doubles as the value kept in a section's stateValue1 and, with the held kind's index added,
    // as the animation row to look up.
    int32_t word;
    int32_t firstStick; // the band starts here
    int32_t animation;
    // Stick range that SpeedFactor clamps to and maps onto factorLow..factorHigh. The factor jumps
    // where the gait changes: a stick of 2783 gives the walk 7168, while 2784 gives the trot 3276
    // + 1 * 2868 / 985 = 3278.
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
    // Paired with frames by index, and tested in this order, so the earlier entry wins when two
    // feet are set together.
    std::array<uint32_t, 4> bits;
    std::array<int16_t, 4> frames;
};
constexpr std::array<uint32_t, 4> WALK_FEET = {0x4, 0x2, 0x1, 0x8};
constexpr std::array<uint32_t, 4> TROT_FEET = {0x40, 0x20, 0x10, 0x80};
constexpr std::array<uint32_t, 4> RUN_FEET = {0x400, 0x200, 0x100, 0x800};
// Holds each ordered pair of different gaits; a pair missing here would make ChangeFrame answer -1
// for good and the change would never start.
constexpr std::array<GaitChange, 6> GAIT_CHANGES = {{
    {GAIT_WALK, GAIT_RUN, WALK_FEET, {11, 17, 23, 5}},
    {GAIT_TROT, GAIT_RUN, TROT_FEET, {11, 17, 23, 5}},
    {GAIT_WALK, GAIT_TROT, WALK_FEET, {25, 20, 13, 7}},
    {GAIT_RUN, GAIT_TROT, RUN_FEET, {25, 20, 13, 7}},
    {GAIT_TROT, GAIT_WALK, TROT_FEET, {0, 32, 20, 12}},
    {GAIT_RUN, GAIT_WALK, RUN_FEET, {0, 32, 20, 12}},
}};

constexpr int32_t SECTION_FOLLOW_FRAMES = 6;

bool IsGaitWord(int32_t word)
{
    return word == GAIT_WALK || word == GAIT_TROT || word == GAIT_RUN;
}

const Gait& GaitOfStick(int32_t stick)
{
    // Searches from the run down, because a full stick also passes the lower bands' first values.
    // A stick below 0 matches no band and falls back to the walk.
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

// Linear map of the clamped stick, multiplied before dividing to keep precision. For the trot at
// 3276: 493 * 2868 / 985 = 1435, so the factor is 4711. The two bounds must differ, or the
// division is by zero.
int32_t SpeedFactor(const Gait& gait, int32_t stick)
{
    const int32_t s = std::clamp(stick, gait.boundLow, gait.boundHigh);
    return gait.factorLow + (s - gait.boundLow) * (gait.factorHigh - gait.factorLow) / (gait.boundHigh - gait.boundLow);
}

void DriveRoot(Instance* instance, int32_t base, int32_t factor)
{
    // With a time step of 100, a walk at factor 7168 moves -16 * 100 * 7168 / 4096 / 100 = -28
    // along y. The time step scales the move, so the speed holds when frames take longer.
    const MathVector move = {0, int16_t(base * Game_GetTimeStep100() * factor / 4096 / 100), 0};
    Anim_EnableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
    Anim_SetControllerValue(&instance->anim, 0, CONTROLLER_TRANSLATION_SET, &move);
}

// The start frame of a change from the gait word to the gait, or -1 while no foot allows it.
int32_t ChangeFrame(int32_t from, int32_t to)
{
    // Coming from no gait, the lock-on walk or the crouch walk, there is no foot to match, so the
    // gait starts at once from frame 0.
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

// Chooses the held kind's row when something is held and the plain gait animation otherwise, then
// records the gait word, which ends the waiting in Player_SetGait.
void StartGait(CharacterState* state, int32_t section, const Gait& gait, int32_t frame, int32_t blend)
{
    const PlayerAnimRow* row = g_player.heldKind ? Player_AnimSetRow(gait.word + Player_HeldKindIndex()) : nullptr;
    if (row)
        State_CharAnimPlayCurve(state, section, row->animation[section], frame, blend, row->mode, row->curve);
    else if (!g_player.heldKind)
        State_CharAnimPlayMode(state, section, gait.animation, frame, blend, 2);
    state->section[size_t(section)].stateValue1 = gait.word;
    // The foot bits are shared by the sections, so sections 0 and 1 leave them set; clearing them
    // there could take the foot from a section that has yet to change.
    if (section == 2)
        g_player.eventFlags = 0;
}

void FollowSectionZero(CharacterState* state, int32_t section)
{
    // A section in another state, such as an attack over running legs, plays its own animation and
    // must not be pulled to section 0's frame.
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
    // Aims six frames ahead because the leader moves on during the six-frame blend, so both meet
    // at its end. The modulo wraps a loop: leader frame 30 in a 33-frame list gives 36 % 33 = 3.
    Anim_PlaySectionBlendedAtFrame(follower, follower->keylist, follower->animationId,
                                   (frame + SECTION_FOLLOW_FRAMES) % frames, SECTION_FOLLOW_FRAMES * 100);
}

} // namespace

int32_t Player_MoveStartFactor(int32_t stick)
{
    const Gait start = {0, 0, 0, 1024, 4096, 3276, 4096, 0};
    return SpeedFactor(start, stick);
}

void Player_SetGait(CharacterState* state, int32_t section, int32_t blend)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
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
    // While no foot allows the change, stateValue1 keeps the old gait, so the next call tries
    // again with whatever the stick then asks for.
    if (me.stateValue1 != gait.word) {
        const int32_t frame = ChangeFrame(me.stateValue1, gait.word);
        if (frame >= 0)
            StartGait(state, section, gait, frame, blend);
    }
    // Taken from the word in stateValue1, not from the stick, so a gait still waiting for its foot
    // keeps its own speed: a walk with the stick at 4096 is clamped to 2783 and runs at factor
    // 7168.
    const Gait* running = GaitOfAnimation(me.stateValue1 == GAIT_WALK   ? ANIM_WALK
                                          : me.stateValue1 == GAIT_TROT ? ANIM_TROT
                                                                        : ANIM_RUN);
    if (!IsGaitWord(me.stateValue1) || !running)
        return;
    const int32_t factor = SpeedFactor(*running, p.stickMagnitude);
    // Player_KeepGaitSpeed reads this value back from section 0 when it has to go on without the
    // stick.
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
    uint32_t& probe = g_playerStatics.probeWord;
    StateSection& me = state->section[size_t(section)];
    // Lock-on is tested before crouch, so it wins when both are held.
    if (Player_ActionHeld(ACTION_LOCK_ON)) {
        p.mode = MODE_LOCK_ON_WALK;
        probe = (probe & PROBE_SCRIPTED_PAD) | PROBE_LOCK_ON_WALK;
        // Move messages come here repeatedly; without this test each one would restart the
        // animation.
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
    // Adds bits to the probe word, where the two branches above replace all but the scripted-pad
    // bit.
    probe |= PROBE_WALKING | ((p.abilities & ABILITY_CONSTRICT) ? PROBE_POSITION_RING : 0);
    Player_SetGait(state, section, blend);
}

void Player_KeepGaitSpeed(CharacterState* state)
{
    Instance* instance = state->instance;
    // Goes by the animation playing in section 0 and its stored factor, so neither the stick nor
    // stateValue1 matters. With no gait animation the root controller is switched off, which ends
    // its drive.
    const Gait* gait = GaitOfAnimation(State_CharAnimCurrent(state, 0));
    if (!gait) {
        Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
        return;
    }
    DriveRoot(instance, gait->base, int32_t(instance->anim.sections[0].callbackData));
}
