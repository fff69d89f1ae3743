/*
 * Plays animations on the numbered sections of an instance, each section covering a run of the
 * model's segments with its own keylist, mode and callback. The State_Char calls hand the
 * character's instance to the State_Anim ones, which look the section up and drive the engine's
 * player. State_AnimCreateSections has to come first: a call for a section that does not exist
 * does nothing or returns 0 or false. Blend lengths come in frames and go to the player as
 * hundredths. The blend curves are shared by the module, built by State_InitCurves and looked up
 * by index.
 */
#include "characters/player/character_anim.h"

#include "characters/player/character_state.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/model.h"
#include "world/animation.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"

#include <array>

namespace {

struct CurveSlots {
    std::array<BlendCurve*, STATE_BLEND_CURVES> slots;
};
CurveSlots s_curves;

struct CurvePoints {
    int32_t count;
    std::array<int32_t, 4> points;
};
// Row i holds the points of the curve that State_BlendCurve(i) returns. Row 0 is empty because
// index 0 means no curve.
constexpr std::array<CurvePoints, STATE_BLEND_CURVES> CURVE_POINTS = {{
    {0, {}},
    {4, {0, 256, 1024, 4096}},
    {4, {0, 3072, 3840, 4096}},
    {1, {4096}},
    {4, {0, 256, 3840, 4096}},
    {4, {0, 128, 512, 4096}},
    {4, {0, 3584, 3968, 4096}},
}};

AnimSection* SectionOf(Instance* instance, int32_t section)
{
    // The limit is the number of sections made so far, not the most an instance may have.
    if (!instance || section < 0 || section >= instance->anim.sectionCount)
        return nullptr;
    return &instance->anim.sections[section];
}

int32_t ClampAnimation(int32_t animation)
{
    return animation < 0 ? 0 : animation;
}

void ApplyPlayMode(AnimSection* section, int32_t mode)
{
    if (mode == 0) {
        // Pausing leaves the loop setting untouched in this code, which is why State_CharAnimMode
        // tests for the pause first.
        Anim_PauseSection(section);
        return;
    }
    // A section paused by an earlier mode 0 would otherwise stay still under the new mode.
    Anim_ResumeSection(section);
    if (mode == 2) {
        // The range is reset before looping starts, so that one set for an earlier animation does
        // not bound this one.
        Anim_ResetLoopRange(section);
        Anim_SetSectionLoop(section);
    } else {
        Anim_ClearSectionLoop(section);
    }
}

void PlayKeylist(AnimSection* section, Keylist* keylist, int32_t animation, int32_t startFrame, int32_t blendFrames)
{
    // A curve left from an earlier play would shape this blend too. It also means that a curve for
    // this play can only be set afterwards, as State_AnimPlayCurve does.
    Anim_SetSectionBlendCurve(section, nullptr);
    Anim_PlaySectionBlendedAtFrame(section, keylist, animation, startFrame, blendFrames * 100);
}

} // namespace

void State_AnimCreateSections(Instance* instance, int32_t count)
{
    AnimRecord* record = &instance->anim;
    // The record is set up only while it has no sections. A later call with a higher count adds to
    // those present, and one with a lower count removes none.
    if (record->sectionCount == 0)
        Anim_InitRecord(record, record->model);
    // A section covers the whole model until its owner narrows it, so that an object with one
    // section animates every segment.
    while (record->sectionCount < count && record->sectionCount < ANIM_MAX_SECTIONS)
        Anim_AddSection(record, 0, record->model ? record->model->segmentCount : 0);
    // Sections that were already there get the default callback again as well, so
    // State_AnimSetCallback has to come after this call.
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        record->sections[i].callback = FunctionWordOf(Instance_AnimEventDefault);
        record->sections[i].callbackData = ConsoleAddressOf(instance);
    }
}

void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames)
{
    // No play mode is applied here; use State_AnimSetMode after it, or State_AnimPlayMode, when
    // the mode matters.
    if (AnimSection* target = SectionOf(instance, section))
        PlayKeylist(target, Anim_GetObjectKeylist(instance, animation), animation, startFrame, blendFrames);
}

void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode)
{
    AnimSection* target = SectionOf(instance, section);
    if (!target)
        return;
    // Here any mode but 0 and 1 loops; the play helpers loop only on 2.
    ApplyPlayMode(target, mode == 0 ? 0 : mode == 1 ? 1 : 2);
}

int32_t State_AnimStepAll(Instance* instance)
{
    // The count is read before the loop, so a section added while these are stepped waits for the
    // next call.
    const int32_t count = instance->anim.sectionCount;
    for (int32_t i = 0; i < count; ++i)
        Anim_StepSection(&instance->anim.sections[i]);
    return count;
}

void State_AnimStepSections(CharacterState* character)
{
    State_AnimStepAll(character->instance);
}

void State_AnimSetCallback(Instance* instance, int32_t section, StateAnimCallback* callback, uint32_t data)
{
    if (AnimSection* target = SectionOf(instance, section)) {
        target->callback = FunctionWordOf(callback);
        // This replaces the instance address that State_AnimCreateSections stores as the
        // callback's data, so a callback of your own gets only what is passed here.
        target->callbackData = data;
    }
}

int32_t State_AnimCurrent(Instance* instance, int32_t section)
{
    const AnimSection* target = SectionOf(instance, section);
    // A missing section also gives 0, so the result alone does not tell it from animation 0.
    return target ? target->animationId : 0;
}

int32_t State_AnimCurrentFrame(Instance* instance, int32_t section)
{
    const AnimSection* target = SectionOf(instance, section);
    int32_t remainder = 0;
    // A section that has no keylist has no frame to work out and reports 0. The time left over
    // within the frame is not needed.
    return target && target->keylist ? Anim_GetSectionFrame(target, &remainder) : 0;
}

int32_t State_AnimLastFrame(Instance* instance, int32_t section)
{
    const AnimSection* target = SectionOf(instance, section);
    return target && target->keylist ? Anim_GetSectionLastFrame(target) : 0;
}

bool State_AnimPassedFrame(Instance* instance, int32_t section, int32_t n)
{
    const AnimSection* target = SectionOf(instance, section);
    // No frame counts as passed during a blend, so an event on a frame that the blend covers is
    // not reported.
    if (!target || Anim_IsSectionBlending(target))
        return false;
    // A play decodes its start time at once, so frame 0 lies behind the section from the first
    // check: it counts as passed on the one step that leaves it, not on every frame after.
    if (n == 0)
        return target->lastDecodedTime <= 0 && target->time > 0;
    const Keylist* keylist = Anim_GetMainSectionKeylist(&instance->anim);
    if (!keylist)
        return false;
    // The frame length is that of the main section's keylist, whichever section is asked. At 100 a
    // frame, frame 12 is time 1200: it passes on the step from 1150 to 1250 and not on the next,
    // which starts at 1250.
    const auto t = int16_t(n * keylist->timePerFrame);
    return target->lastDecodedTime < t && t <= target->time;
}

void State_AnimSetSpeed(Instance* instance, int32_t section, int32_t speed)
{
    if (AnimSection* target = SectionOf(instance, section))
        target->speed = speed;
}

void State_AnimSetSegments(Instance* instance, int32_t section, int32_t first, int32_t last)
{
    if (AnimSection* target = SectionOf(instance, section)) {
        target->firstSegment = uint8_t(first);
        // Both ends are included, so segments 3 to 10 make 8. The values are stored as bytes
        // without a check, so last must not lie below first.
        target->segmentCount = uint8_t(last - first + 1);
    }
}

void State_AnimPlayMode(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames,
                        int32_t mode)
{
    State_AnimPlayFrom(instance, instance, section, animation, startFrame, blendFrames, mode);
}

void State_AnimPlayCurve(Instance* instance, int32_t section, int32_t animation, int32_t startFrame,
                         int32_t blendFrames, int32_t mode, int32_t curve)
{
    State_AnimPlayMode(instance, section, animation, startFrame, blendFrames, mode);
    // Set after the play, because starting one clears the section's curve. An index of 0 or out of
    // range gives null, the plain blend.
    if (AnimSection* target = SectionOf(instance, section))
        Anim_SetSectionBlendCurve(target, State_BlendCurve(curve));
}

void State_AnimPlayFrom(Instance* instance, Instance* other, int32_t section, int32_t animation, int32_t startFrame,
                        int32_t blendFrames, int32_t mode)
{
    AnimSection* target = SectionOf(instance, section);
    if (!target)
        return;
    // Only the keylist is looked up through the other instance; the section that plays it is this
    // instance's own. State_AnimPlayMode passes the same instance for both.
    PlayKeylist(target, Anim_GetObjectKeylist(other, animation), animation, startFrame, blendFrames);
    ApplyPlayMode(target, mode == 0 ? 0 : mode == 2 ? 2 : 1);
}

void State_AnimPlayAllFrom(Instance* instance, Instance* other, int32_t animation, int32_t startFrame,
                           int32_t blendFrames, int32_t mode)
{
    AnimRecord* record = &instance->anim;
    // The same order as for a single section: curve cleared, play, then mode. The record is used
    // directly, so the instance must not be null.
    Anim_SetBlendCurveAll(record, nullptr);
    Anim_PlayAllBlended(record, Anim_GetObjectKeylist(other, animation), animation, startFrame, blendFrames * 100);
    if (mode == 0) {
        Anim_PauseAll(record);
        return;
    }
    Anim_ResumeAll(record);
    if (mode == 2) {
        // Each section keeps a loop range of its own, so they are reset one by one before all are
        // set to loop.
        for (int32_t i = 0; i < record->sectionCount; ++i)
            Anim_ResetLoopRange(&record->sections[i]);
        Anim_LoopAll(record);
    } else {
        Anim_ClearLoopAll(record);
    }
}

int32_t State_CharAnimCurrent(CharacterState* character, int32_t section)
{
    return State_AnimCurrent(character->instance, section);
}

int32_t State_CharAnimCurrentFrame(CharacterState* character, int32_t section)
{
    return State_AnimCurrentFrame(character->instance, section);
}

int32_t State_CharAnimMode(CharacterState* character, int32_t section)
{
    const AnimSection* target = SectionOf(character->instance, section);
    // The pause is tested first, since a paused section may still carry the loop flag. A missing
    // section reads as paused.
    if (!target || (target->flags & SECTION_PAUSED))
        return 0;
    return (target->flags & SECTION_LOOP) ? 2 : 1;
}

void State_CharAnimPlay(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                        int32_t blendFrames)
{
    State_AnimPlay(character->instance, section, ClampAnimation(animation), startFrame, blendFrames);
}

void State_CharCtrlSetVector(Instance* instance, int32_t segment, int32_t type, const MathVector* vector,
                             int32_t frames, uint32_t data)
{
    Anim_BlendControllerToVector(&instance->anim, segment, type, vector, frames * 100);
    Anim_SetControllerData(&instance->anim, segment, type, data);
}

void State_CharAnimSetMode(CharacterState* character, int32_t section, int32_t mode)
{
    State_AnimSetMode(character->instance, section, mode);
}

void State_CharAnimSetSegments(CharacterState* character, int32_t section, int32_t first, int32_t last)
{
    State_AnimSetSegments(character->instance, section, first, last);
}

void State_CharCreateSections(CharacterState* character, int32_t count)
{
    // This keeps the number asked for; the number made is in the instance's anim record and stops
    // at ANIM_MAX_SECTIONS.
    character->count = count;
    State_AnimCreateSections(character->instance, count);
}

void State_CharAnimPlayMode(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                            int32_t blendFrames, int32_t mode)
{
    State_AnimPlayMode(character->instance, section, ClampAnimation(animation), startFrame, blendFrames, mode);
}

void State_CharAnimPlayCurve(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                             int32_t blendFrames, int32_t mode, int32_t curve)
{
    State_AnimPlayCurve(character->instance, section, animation, startFrame, blendFrames, mode, curve);
}

void State_CharAnimPlayAll(CharacterState* character, int32_t animation, int32_t startFrame, int32_t blendFrames,
                           int32_t mode)
{
    State_AnimPlayAllFrom(character->instance, character->instance, ClampAnimation(animation), startFrame, blendFrames,
                          mode);
}

void State_CharCopySection(CharacterState* character, int32_t target, int32_t source, int32_t blendFrames)
{
    AnimSection* to = SectionOf(character->instance, target);
    AnimSection* from = SectionOf(character->instance, source);
    // When the source has no keylist nothing is copied, the state handler included.
    if (!to || !from || !from->keylist)
        return;
    Keylist* keylist = from->keylist;
    int32_t remainder = 0;
    const int32_t frame = Anim_GetSectionFrame(from, &remainder);
    const int32_t frames = Anim_GetKeylistFrameCount(keylist);
    // The source moves on while the target blends, so the target starts ahead by the blend's
    // length and the two meet when it ends. At frame 28 of 30 with a blend of 5, it starts at 33 %
    // 30 = 3. An empty keylist starts at 0, which avoids dividing by zero.
    PlayKeylist(to, keylist, from->animationId, frames > 0 ? (frame + blendFrames) % frames : 0, blendFrames);
    // Loop and pause are copied one by one because a section can have both, which a single play
    // mode could not express.
    if (from->flags & SECTION_LOOP)
        Anim_SetSectionLoop(to);
    else
        Anim_ClearSectionLoop(to);
    if (from->flags & SECTION_PAUSED)
        Anim_PauseSection(to);
    else
        Anim_ResumeSection(to);
    StateSection& follower = character->section[target];
    const StateSection& leader = character->section[source];
    // The switch comes before the two values, so that whatever it writes to them is replaced by
    // the leader's.
    State_Switch(character, target, leader.handler, 0);
    follower.stateValue0 = leader.stateValue0;
    follower.stateValue1 = leader.stateValue1;
}

void State_InitCurves()
{
    s_curves.slots[0] = nullptr;
    for (int32_t i = 1; i < STATE_BLEND_CURVES; ++i) {
        // A slot already filled is kept, so calling this again allocates nothing twice and only
        // retries those that are empty.
        if (s_curves.slots[i])
            continue;
        const CurvePoints& points = CURVE_POINTS[i];
        // Header and points share one block, four bytes to a point: four points add 16 bytes after
        // the header, where curve + 1 leads.
        auto* curve = static_cast<BlendCurve*>(
            Mem_Alloc(uint32_t(sizeof(BlendCurve) + 4 * points.count), MEM_TYPE_SMALL_TABLES));
        // The slot stays null when memory runs out, and plays that ask for this curve then blend
        // without one.
        if (!curve)
            continue;
        curve->pointCount = uint16_t(points.count);
        curve->unused = 0;
        auto* values = reinterpret_cast<int32_t*>(curve + 1);
        for (int32_t k = 0; k < points.count; ++k)
            values[k] = points.points[k];
        s_curves.slots[i] = curve;
    }
}

BlendCurve* State_BlendCurve(int32_t index)
{
    return index > 0 && index < STATE_BLEND_CURVES ? s_curves.slots[index] : nullptr;
}

void State_ForgetCurves()
{
    // The pointers are dropped without freeing the blocks, so call this only when their memory is
    // being discarded as a whole; otherwise the blocks are lost. State_InitCurves then builds the
    // curves anew.
    s_curves.slots.fill(nullptr);
}
