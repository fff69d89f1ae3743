// Animation playback: starting a keylist on a section, advancing it forward or backward by the
// frame step and its speed, loops, pauses, events to the section's callback, root motion from the
// root segment's translation keys, and cross-fades over pooled blend nodes with an easing curve.
// Main thread only.
#pragma once

#include "platform/console_ptr.h"
#include "world/animation.h"

#include <cstddef>
#include <cstdint>

// An easing curve: pointCount signed 32-bit points (4.12) follow the header.
struct BlendCurve {
    uint16_t pointCount;
    uint16_t unused;
};
static_assert(sizeof(BlendCurve) == 4);

struct BlendEntry {
    int16_t rotationFrom[4]; // quaternions
    int16_t rotationTo[4];
    int16_t scaleFrom[3];
    int16_t scaleChange[3];
    int16_t translationFrom[3];
    int16_t translationChange[3];
};
static_assert(sizeof(BlendEntry) == 40);

constexpr int32_t BLEND_ENTRIES_PER_NODE = 4;

struct BlendNode {
    ConsolePtr<BlendNode> next;
    BlendEntry entries[BLEND_ENTRIES_PER_NODE];
};
static_assert(sizeof(BlendNode) == 164);

// The section's callback with this data word; without a callback, a.
int32_t Anim_CallSection(AnimSection* section, int32_t event, int32_t a, int32_t b, uint32_t data);
// The curve at t (0..4096); a null curve gives t.
int32_t Anim_CurveValue(const BlendCurve* curve, int32_t t);

void Anim_PlaySection(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t startTime);
void Anim_PlaySectionBlended(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t startTime,
                             int32_t blendLength);
void Anim_PlaySectionBlendedAtFrame(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t frame,
                                    int32_t blendLength);
void Anim_UpdateSection(AnimSection* section, int32_t dt);
void Anim_StepSection(AnimSection* section);
void Anim_AdvanceForward(AnimSection* section, int32_t dt);
void Anim_AdvanceBackward(AnimSection* section, int32_t dt);
void Anim_SetSectionTime(AnimSection* section, int32_t time);
void Anim_SetSectionLoop(AnimSection* section);
void Anim_ResetLoopRange(AnimSection* section);
void Anim_ClearSectionLoop(AnimSection* section);
void Anim_PauseSection(AnimSection* section);
void Anim_ResumeSection(AnimSection* section);
void Anim_SetSectionBlendCurve(AnimSection* section, BlendCurve* curve);
bool Anim_IsSectionBlending(const AnimSection* section);
// The section's blend nodes back to their pool; the blend record stays attached.
void Anim_FreeBlendNodes(AnimSection* section);

void Anim_DecodeAll(AnimRecord* record);
void Anim_GetRootMotion(AnimRecord* record, int32_t time, int32_t length, int16_t* out);
void Anim_GetRootMotionBetween(AnimRecord* record, int32_t a, int32_t b, int16_t* out);

void Anim_PlayAllBlended(AnimRecord* record, Keylist* keylist, int32_t animationId, int32_t startFrame,
                         int32_t blendLength);
void Anim_LoopAll(AnimRecord* record);
void Anim_ClearLoopAll(AnimRecord* record);
void Anim_PauseAll(AnimRecord* record);
void Anim_ResumeAll(AnimRecord* record);
void Anim_SetCallbackAll(AnimRecord* record, AnimCallback* callback, uint32_t data);
void Anim_SetCallbackDataAll(AnimRecord* record, uint32_t data);
void Anim_SetBlendCurveAll(AnimRecord* record, BlendCurve* curve);
