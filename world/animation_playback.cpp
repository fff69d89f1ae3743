/*
 * Plays animations on the sections of a record: it moves section time, wraps or ends it, fires
 * events, blends one animation into the next and gathers root motion. An advance moves the time
 * first, then Anim_DecodeAll turns the new time into poses. Section time has two meanings: a place
 * in the keylist, or the blend's own timer while blend nodes are attached. The section that starts
 * at segment 0 carries the root motion; an advance leaves the part before a wrap in the record and
 * Anim_DecodeAll adds the part after it.
 */
#include "world/animation_playback.h"

#include "engine/core/fixed_math.h"
#include "platform/api/display.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "world/keylist_format.h"
#include "world/root_motion.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Rounded up, so that a last, partly filled node is counted too.
constexpr int32_t MAX_BLEND_NODES = (ANIM_MAX_POSE_SEGMENTS + BLEND_ENTRIES_PER_NODE - 1) / BLEND_ENTRIES_PER_NODE;
// Low four bits of an event entry's first byte; the high four hold the entry's size.
constexpr int32_t EVENT_SECTION_MASK = 0xF;

bool IsRoot(const AnimSection* section)
{
    return section->firstSegment == 0;
}

// A negative last decoded time marks the section as primed: no key of the keylist counts as
// decoded yet.
int16_t MinusInterval(const Keylist* keylist)
{
    return int16_t(-keylist->keyInterval);
}

// Speed is fixed point with 4096 as normal: a dt of 100 at speed 2048 gives 50.
int32_t Scaled(int32_t dt, int32_t speed)
{
    return (dt * speed) >> 12;
}

int32_t Call(AnimSection* section, int32_t event, int32_t a, int32_t b)
{
    return Anim_CallSection(section, event, a, b, section->callbackData);
}

// Walks the chain without a null check, so the index must lie within the nodes that TakeNodes took
// for this section.
BlendEntry* EntryOf(BlendNode* first, int32_t index)
{
    BlendNode* node = first;
    for (int32_t n = index / BLEND_ENTRIES_PER_NODE; n > 0; --n)
        node = node->next;
    return &node->entries[index % BLEND_ENTRIES_PER_NODE];
}

// Progress of the running blend from 0 to 4096, passed through its curve. With no curve, time 25
// of length 100 gives 1024; a zero length counts as complete, which also avoids the division.
int32_t EasedTime(const AnimSection* section)
{
    const AnimBlend* blend = section->blend;
    return Anim_CurveValue(blend->curve, blend->length ? section->time * 4096 / blend->length : 4096);
}

// Fires the events with from < time <= to, so adjoining steps neither repeat nor miss one.
void FireKeylistEvents(AnimSection* section, int32_t from, int32_t to)
{
    const Keylist* keylist = section->keylist;
    if (!keylist || !keylist->events)
        return;
    // The high four bits of the first byte give the entry's size in units of 4 bytes, so 0x20
    // moves on by 8. The size must be at least 1 for the walk to move.
    for (const uint8_t* entry = keylist->events; entry[1] != KEYLIST_EVENT_END; entry += 4 * (entry[0] >> 4)) {
        if ((entry[0] & EVENT_SECTION_MASK) != section->index)
            continue;
        int16_t frame;
        // Copied bytewise, because the entry pointer carries no promise of int16_t alignment.
        std::memcpy(&frame, entry + 2, sizeof(frame));
        const int32_t time = frame * keylist->timePerFrame;
        // An event at time 0 can't satisfy from < time when playback starts at 0, so it has a test
        // of its own. The callback gets the address of the data that follows the 4-byte entry
        // head.
        if ((from < time && time <= to) || (time == 0 && from <= 0))
            Call(section, ANIM_EVENT_KEYLIST, entry[1], int32_t(ConsoleAddressOf(entry + 4)));
    }
}

// The list ends with -1. A trigger exactly at the start of the step belongs to the step before,
// except when nothing past time 0 has been decoded yet.
void FireTriggers(AnimSection* section, int32_t from, int32_t to)
{
    for (const int16_t* trigger = section->triggerTimes; trigger && *trigger != -1; ++trigger)
        if ((from < *trigger && *trigger <= to) || (*trigger == from && section->lastDecodedTime <= 0)) {
            section->eventFlags |= SECTION_EVENT_TRIGGER;
            Call(section, ANIM_EVENT_TRIGGER, from, to);
        }
}

// Sets the time and decodes it, priming when it moved back.
void DecodeAt(AnimSection* section, int32_t time)
{
    // The comparison needs the old time, so this comes before the new time is stored.
    if (time < section->time && section->keylist)
        section->lastDecodedTime = MinusInterval(section->keylist);
    section->time = int16_t(time);
    Anim_DecodeSection(section, Anim_RecordOf(section));
}

void SetRootMotion(AnimRecord* record, const int16_t* motion)
{
    std::memcpy(record->rootMotion, motion, sizeof(record->rootMotion));
}

void AnglesToQuaternion(const int16_t* angles, int16_t* out)
{
    const EulerAngles euler = {angles[0], angles[1], angles[2], 0};
    Quaternion q;
    Hasm_AnglesToQuaternion(&q, &euler);
    std::memcpy(out, &q, sizeof(q));
}

// Poses a blending section from its nodes alone, without reading the keylist. Scale and
// translation are kept as start plus change: from 100 with change 40 at t 2048 gives 120.
void DecodeBlend(AnimSection* section)
{
    const int32_t t = EasedTime(section);
    SegmentPose* poses = Anim_Poses();
    for (int32_t i = 0; i < section->segmentCount; ++i) {
        const BlendEntry* entry = EntryOf(section->blend->nodes, i);
        SegmentPose* pose = &poses[section->firstSegment + i];
        Quaternion from, to, out;
        std::memcpy(&from, entry->rotationFrom, sizeof(from));
        std::memcpy(&to, entry->rotationTo, sizeof(to));
        Math_Slerp(t, &from, &to, &out, 0);
        std::memcpy(pose->rotation, &out, sizeof(out));
        // The slerp result is a quaternion, while the plain decode leaves angles in the same
        // field; this flag tells them apart.
        pose->quaternion = 1;
        for (int32_t k = 0; k < 3; ++k) {
            pose->scale[k] = int16_t(entry->scaleFrom[k] + ((entry->scaleChange[k] * t) >> 12));
            pose->translation[k] = int16_t(entry->translationFrom[k] + ((entry->translationChange[k] * t) >> 12));
        }
    }
    section->flags |= SECTION_DECODED;
    section->lastDecodedTime = section->time;
}

// The section's current pose as blend from-values, decoded with the blend record detached.
void StoreFromValues(AnimSection* section, BlendNode* nodes)
{
    AnimBlend* blend = section->blend;
    section->blend = nullptr;
    Anim_DecodeSection(section, Anim_RecordOf(section));
    section->blend = blend;
    const SegmentPose* poses = Anim_Poses();
    for (int32_t i = 0; i < section->segmentCount; ++i) {
        BlendEntry* entry = EntryOf(nodes, i);
        const SegmentPose& pose = poses[section->firstSegment + i];
        // The plain decode gives angles, but the slerp needs quaternions.
        AnglesToQuaternion(pose.rotation, entry->rotationFrom);
        std::memcpy(entry->scaleFrom, pose.scale, sizeof(entry->scaleFrom));
        std::memcpy(entry->translationFrom, pose.translation, sizeof(entry->translationFrom));
    }
}

// A running blend's in-between pose becomes its from-values.
void BakeFromValues(AnimSection* section)
{
    // Must run while section time is still the old blend's timer. The change values and target
    // rotations stay those of the old blend until Anim_PlaySectionBlended writes new ones.
    const int32_t t = EasedTime(section);
    for (int32_t i = 0; i < section->segmentCount; ++i) {
        BlendEntry* entry = EntryOf(section->blend->nodes, i);
        Quaternion from, to, out;
        std::memcpy(&from, entry->rotationFrom, sizeof(from));
        std::memcpy(&to, entry->rotationTo, sizeof(to));
        Math_Slerp(t, &from, &to, &out, 0);
        std::memcpy(entry->rotationFrom, &out, sizeof(out));
        for (int32_t k = 0; k < 3; ++k) {
            entry->scaleFrom[k] = int16_t(entry->scaleFrom[k] + ((entry->scaleChange[k] * t) >> 12));
            entry->translationFrom[k] = int16_t(entry->translationFrom[k] + ((entry->translationChange[k] * t) >> 12));
        }
    }
}

// Takes enough nodes for one entry per segment, all or nothing: if the pool runs out, the nodes
// taken so far go back and the result is null. No segments also gives null.
BlendNode* TakeNodes(int32_t segmentCount)
{
    const int32_t count = (segmentCount + BLEND_ENTRIES_PER_NODE - 1) / BLEND_ENTRIES_PER_NODE;
    BlendNode* first = nullptr;
    ConsolePtr<BlendNode>* link = nullptr;
    for (int32_t n = 0; n < count && n < MAX_BLEND_NODES; ++n) {
        auto* node = static_cast<BlendNode*>(List_IndexPoolAlloc(Anim_BlendPool()));
        if (!node) {
            while (first) {
                BlendNode* next = first->next;
                List_IndexPoolFree(Anim_BlendPool(), first);
                first = next;
            }
            return nullptr;
        }
        *node = {};
        if (link)
            *link = node;
        else
            first = node;
        // Points at the new node's next field, so the following node is appended and the chain
        // keeps segment order.
        link = &node->next;
    }
    return first;
}

// The end of a running blend: the section is set to the new animation's start.
void EndBlend(AnimSection* section, int32_t oldTimer)
{
    AnimRecord* record = Anim_RecordOf(section);
    AnimBlend* blend = section->blend;
    // Until now this held a time on the blend's timer, which means nothing in the new keylist, so
    // the section is primed before the decode.
    section->lastDecodedTime = MinusInterval(section->keylist);
    Anim_SetSectionTime(section, blend->startTime);
    // Motion for the rest of the blend, from the old timer to its length. It comes after
    // Anim_SetSectionTime, which clears the root motion, and before the nodes are freed, because
    // Anim_GetRootMotion reads them. Time beyond the blend's length is dropped: a timer at 95 of
    // 100 that moves by 10 still starts the animation at startTime.
    if (IsRoot(section)) {
        int16_t motion[3];
        Anim_GetRootMotion(record, oldTimer, blend->length - oldTimer, motion);
        SetRootMotion(record, motion);
    }
    Anim_FreeBlendNodes(section);
    if (section->flags & SECTION_LOOP)
        Anim_ResetLoopRange(section);
    section->eventFlags |= SECTION_EVENT_BLEND_DONE;
    // Called last, so the callback finds the section out of its blend and already in the new
    // animation.
    Call(section, ANIM_EVENT_BLEND_DONE, 0, 0);
}

} // namespace

// Without a callback the result is a, the proposed time for end and loop events. Callers compare
// the result with their proposal, so a missing callback counts as acceptance.
int32_t Anim_CallSection(AnimSection* section, int32_t event, int32_t a, int32_t b, uint32_t data)
{
    if (!section->callback)
        return a;
    return FunctionFromWord<AnimCallback>(section->callback)(Anim_RecordOf(section), section->index, event, a, b, data);
}

// Interpolates in a table of evenly spaced points that directly follows the curve header. With 5
// points, t 1536 gives u 6144: index 1 and fraction 2048, halfway between points 1 and 2. A
// missing curve, or one with fewer than two points, returns t unchanged.
int32_t Anim_CurveValue(const BlendCurve* curve, int32_t t)
{
    if (!curve || curve->pointCount < 2)
        return t;
    const auto* points = reinterpret_cast<const int32_t*>(curve + 1);
    const int32_t u = (curve->pointCount - 1) * t;
    // Keeps both points[i] and points[i + 1] inside the table, even for t outside 0 to 4096.
    const int32_t i = std::clamp(u >> 12, 0, curve->pointCount - 2);
    return points[i] + (((points[i + 1] - points[i]) * (u & 0xFFF)) >> 12);
}

// Returns the nodes to the pool but leaves the blend record attached, so the section can blend
// again. The next pointer is read before its node is freed.
void Anim_FreeBlendNodes(AnimSection* section)
{
    AnimBlend* blend = section->blend;
    if (!blend)
        return;
    while (BlendNode* node = blend->nodes) {
        blend->nodes = node->next;
        List_IndexPoolFree(Anim_BlendPool(), node);
    }
}

// The nodes mark a running blend; a record without nodes only means that the section is able to
// blend.
bool Anim_IsSectionBlending(const AnimSection* section)
{
    return section->blend && section->blend->nodes;
}

// Starts an animation at once and decodes its first pose. Root motion that was pending under the
// old animation is carried over, so a switch doesn't swallow movement.
void Anim_PlaySection(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t startTime)
{
    AnimRecord* record = Anim_RecordOf(section);
    if (!Anim_CanPlay(record, section, keylist))
        return;
    const bool root = IsRoot(section);
    int16_t kept[3] = {0, 0, 0};
    if (root) {
        // Measures motion up to the current time that hasn't been decoded yet; it must run before
        // the nodes and the keylist are replaced, as it is read from them. A negative last decoded
        // time is only the primed mark, not a place to measure from.
        if (section->keylist && section->lastDecodedTime >= 0 && section->time > section->lastDecodedTime)
            Anim_GetRootMotion(record, section->lastDecodedTime, section->time - section->lastDecodedTime, kept);
        for (int32_t k = 0; k < 3; ++k)
            kept[k] = int16_t(kept[k] + record->rootMotion[k]);
        record->flags |= ANIM_RECORD_ADVANCED;
    }
    Anim_FreeBlendNodes(section);
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    if (keylist != section->keylist.get()) {
        section->keylist = keylist;
        section->animationId = int16_t(animationId);
        section->lastDecodedTime = MinusInterval(keylist);
    }
    // Covers a restart of the same keylist at an earlier time, where the branch above doesn't
    // prime the section.
    if (startTime < section->time)
        section->lastDecodedTime = MinusInterval(keylist);
    section->time = int16_t(startTime);
    Anim_DecodeSection(section, record);
    section->flags &= ~SECTION_DECODED;
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    if (root) {
        // Puts the carried motion back after the decode and marks the root section decoded; other
        // sections are left unmarked.
        SetRootMotion(record, kept);
        section->flags |= SECTION_DECODED;
    }
    if (section->flags & SECTION_LOOP)
        Anim_ResetLoopRange(section);
    // Trigger times don't outlive the animation they were set for, so a caller sets them after
    // starting the new one.
    section->triggerTimes = nullptr;
    section->flags &= ~SECTION_PAUSED;
}

// Starts an animation through a blend: the present pose becomes the from-values, the new
// animation's start pose becomes the target, and section time turns into the blend timer. Without
// a positive length, a blend record, a current keylist or enough nodes, it plays unblended
// instead.
void Anim_PlaySectionBlended(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t startTime,
                             int32_t blendLength)
{
    AnimRecord* record = Anim_RecordOf(section);
    if (blendLength <= 0 || !section->blend || !section->keylist) {
        Anim_PlaySection(section, keylist, animationId, startTime);
        return;
    }
    if (!Anim_CanPlay(record, section, keylist))
        return;
    AnimBlend* blend = section->blend;
    if (Anim_IsSectionBlending(section)) {
        // A blend is interrupted at the pose it has reached, and its nodes are used again, so
        // nothing is taken from the pool.
        BakeFromValues(section);
    } else {
        BlendNode* nodes = TakeNodes(section->segmentCount);
        if (!nodes) {
            Anim_PlaySection(section, keylist, animationId, startTime);
            return;
        }
        StoreFromValues(section, nodes);
        blend->nodes = nodes;
    }
    // Saved because Anim_PlaySection overwrites them; the start of the timer depends on all three.
    const int32_t oldTime = section->time;
    const int32_t oldFlags = section->eventFlags;
    const int32_t oldTimePerFrame = section->keylist->timePerFrame;
    BlendNode* nodes = blend->nodes;
    // Anim_PlaySection frees the nodes it finds on the section, so nodes and record are detached
    // while it decodes the target pose, then attached again.
    blend->nodes = nullptr;
    section->blend = nullptr;
    Anim_PlaySection(section, keylist, animationId, startTime);
    section->blend = blend;
    blend->nodes = nodes;
    section->eventFlags = oldFlags;
    section->time = int16_t(oldTime);
    const SegmentPose* poses = Anim_Poses();
    for (int32_t i = 0; i < section->segmentCount; ++i) {
        BlendEntry* entry = EntryOf(nodes, i);
        const SegmentPose& pose = poses[section->firstSegment + i];
        AnglesToQuaternion(pose.rotation, entry->rotationTo);
        // If the target's first segment has no translation, its from-value is cleared as well, so
        // the change is 0 too. For the root section this means no root motion during the blend.
        if (i == 0 && pose.translation[0] == 0 && pose.translation[1] == 0 && pose.translation[2] == 0)
            std::memset(entry->translationFrom, 0, sizeof(entry->translationFrom));
        for (int32_t k = 0; k < 3; ++k) {
            // Stored as a difference: from 300 to 100 gives -200, and t 1024 then yields 250.
            entry->scaleChange[k] = int16_t(pose.scale[k] - entry->scaleFrom[k]);
            entry->translationChange[k] = int16_t(pose.translation[k] - entry->translationFrom[k]);
        }
    }
    blend->length = int16_t(blendLength);
    blend->startTime = int16_t(startTime);
    const bool ended = oldFlags & (SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    // A section that had stopped at an end gets a head start, at most the whole blend. An old time
    // of 299 with 100 per frame starts the timer at 100, or at 60 for a blend of length 60.
    // Otherwise the timer starts at 0.
    section->time = (!(section->flags & SECTION_LOOP) && ended)
                        ? int16_t(std::min(blendLength, oldTime % oldTimePerFrame + 1))
                        : int16_t(0);
    section->animationId = int16_t(animationId);
    section->keylist = keylist;
    // Anim_DecodeAll raises this negative value to 0, so root motion is counted from the start of
    // the blend, head start included.
    section->lastDecodedTime = MinusInterval(keylist);
    if (section->flags & SECTION_LOOP)
        Anim_ResetLoopRange(section);
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    section->flags &= ~(SECTION_PAUSED | SECTION_DECODED);
    section->triggerTimes = nullptr;
    record->flags |= ANIM_RECORD_ADVANCED;
}

void Anim_PlaySectionBlendedAtFrame(AnimSection* section, Keylist* keylist, int32_t animationId, int32_t frame,
                                    int32_t blendLength)
{
    // Needed here because the frame is converted with the keylist's own time per frame: frame 3 at
    // 100 per frame is time 300.
    if (!keylist)
        return;
    Anim_PlaySectionBlended(section, keylist, animationId, frame * keylist->timePerFrame, blendLength);
}

// Moves the time forward, passing through each wrap or the end. Callbacks steer it by their return
// value; a time they store in the section themselves is overwritten on the way out.
void Anim_AdvanceForward(AnimSection* section, int32_t dt)
{
    if ((section->flags & SECTION_PAUSED) || (section->eventFlags & SECTION_EVENT_END_FORWARD) || !section->keylist)
        return;
    AnimRecord* record = Anim_RecordOf(section);
    record->flags |= ANIM_RECORD_ADVANCED;
    section->flags &= ~SECTION_BACKWARD;
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    if (!section->triggerTimes)
        section->eventFlags &= ~SECTION_EVENT_TRIGGER;
    const bool root = IsRoot(section);
    // A loop range of no length would wrap for ever: it plays as an end.
    const bool loop = (section->flags & SECTION_LOOP) && section->loopEnd > section->loopStart;
    int32_t end = loop ? section->loopEnd : Anim_GetKeylistDuration(section->keylist);
    int32_t old = section->time;
    int32_t now = old + Scaled(dt, section->speed);
    FireTriggers(section, old, now);
    FireKeylistEvents(section, old, now);
    // One pass per wrap, so a step longer than the loop range is worked off lap by lap. In a loop
    // from 0 to 300, time 280 plus 700 gives 980, then 680, 380 and finally 80.
    while (now >= end) {
        const int32_t overshoot = now - end;
        int32_t proposed;
        int32_t event;
        int32_t t = 0;
        if (loop) {
            section->eventFlags |= SECTION_EVENT_LOOPED;
            Anim_SetSectionTime(section, section->loopStart);
            t = section->loopStart + overshoot;
            // Starts one unit early, so that an event exactly at loopStart fires on the new lap.
            FireKeylistEvents(section, section->loopStart - 1, t);
            proposed = t < end ? t : end - 1;
            event = ANIM_EVENT_LOOPED;
        } else {
            section->eventFlags |= SECTION_EVENT_END_FORWARD;
            proposed = end - 1;
            event = ANIM_EVENT_END;
        }
        int16_t pending[3] = {0, 0, 0};
        // Motion for the stretch from the old time to the end, which Anim_DecodeAll can't see once
        // the time has wrapped.
        if (root && end > old)
            Anim_GetRootMotion(record, old, end - old, pending);
        const int32_t result = Call(section, event, proposed, overshoot);
        if (result != proposed) {
            // The callback chose another time. This call also clears the end flag, so a section at
            // its end plays on from there.
            Anim_SetSectionTime(section, result);
        } else if (loop) {
            DecodeAt(section, proposed);
            // Makes Anim_DecodeAll count motion from the loop start. From 280 to a wrapped 30 in a
            // loop of 300, the pending part covers 280 to 300 and the decode adds 0 to 30.
            section->lastDecodedTime = section->loopStart;
        } else {
            // At an accepted end the last decoded time is untouched, so Anim_DecodeAll counts this
            // stretch itself; keeping it here would count it twice.
            std::memset(pending, 0, sizeof(pending));
        }
        if (root) {
            SetRootMotion(record, pending);
            section->flags |= SECTION_DECODED;
        }
        if (!loop) {
            now = result;
            break;
        }
        old = section->loopStart;
        // Uses t and not the clamped proposal, so that the loop test still sees the time left over
        // for further laps.
        now = result != proposed ? result : t;
        // Read again, because the callback may have changed the loop range.
        end = section->loopEnd;
    }
    section->time = int16_t(now);
}

// Plays backward without firing triggers or keylist events. Reaching the start exactly isn't an
// end yet; the time has to go below it.
void Anim_AdvanceBackward(AnimSection* section, int32_t dt)
{
    if ((section->flags & SECTION_PAUSED) || (section->eventFlags & SECTION_EVENT_END_BACKWARD) || !section->keylist)
        return;
    AnimRecord* record = Anim_RecordOf(section);
    record->flags |= ANIM_RECORD_ADVANCED;
    section->flags |= SECTION_BACKWARD;
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    const bool loop = section->flags & SECTION_LOOP;
    const int32_t start = loop ? section->loopStart : 0;
    const int32_t old = section->time;
    const int32_t now = old - Scaled(dt, section->speed);
    if (now >= start) {
        section->time = int16_t(now);
        return;
    }
    const int32_t d = start - now;
    int32_t proposed;
    int32_t event;
    if (loop) {
        section->eventFlags |= SECTION_EVENT_LOOPED;
        Anim_SetSectionTime(section, section->loopEnd);
        // In a loop from 0 to 300, time 20 minus 50 is 30 below the start and becomes 270.
        proposed = section->loopEnd - d;
        event = ANIM_EVENT_LOOPED;
    } else {
        section->eventFlags |= SECTION_EVENT_END_BACKWARD;
        proposed = start;
        event = ANIM_EVENT_END;
    }
    int16_t pending[3] = {0, 0, 0};
    if (IsRoot(section) && old > start)
        Anim_GetRootMotion(record, start, old - start, pending);
    // Read before the call, since the callback may remove itself.
    const bool called = section->callback != 0;
    const int32_t result = Call(section, event, proposed, d);
    const bool decoded = loop || result != proposed;
    if (decoded)
        DecodeAt(section, result);
    if (IsRoot(section) && (decoded || !called)) {
        SetRootMotion(record, pending);
        section->flags |= SECTION_DECODED;
    }
    section->time = int16_t(result);
}

void Anim_UpdateSection(AnimSection* section, int32_t dt)
{
    if (section->flags & SECTION_PAUSED)
        return;
    if (!Anim_IsSectionBlending(section)) {
        if (section->flags & SECTION_BACKWARD)
            Anim_AdvanceBackward(section, dt);
        else
            Anim_AdvanceForward(section, dt);
        return;
    }
    Anim_RecordOf(section)->flags |= ANIM_RECORD_ADVANCED;
    // While blending, time is the timer, scaled by the section's speed too; the new animation
    // stands still until the blend ends.
    const int32_t oldTimer = section->time;
    section->time = int16_t(oldTimer + Scaled(dt, section->speed));
    if (section->time >= section->blend->length)
        EndBlend(section, oldTimer);
}

void Anim_StepSection(AnimSection* section)
{
    if (section->flags & SECTION_PAUSED)
        return;
    // Stepping turns a backward section forward for good, not just for this step.
    section->flags &= ~SECTION_BACKWARD;
    Anim_UpdateSection(section, Game_GetTimeStep100());
}

// A jump isn't movement, so the root motion is cleared. Callers that have motion to keep set it
// after this call.
void Anim_SetSectionTime(AnimSection* section, int32_t time)
{
    DecodeAt(section, time);
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
    section->flags &= ~SECTION_DECODED;
    if (IsRoot(section))
        std::memset(Anim_RecordOf(section)->rootMotion, 0, sizeof(AnimRecord::rootMotion));
}

// Sets the range to the whole keylist, so a narrower range has to be set afterwards. Clearing the
// end flags lets a stopped section move again.
void Anim_SetSectionLoop(AnimSection* section)
{
    Anim_ResetLoopRange(section);
    section->flags |= SECTION_LOOP;
    section->eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
}

void Anim_ResetLoopRange(AnimSection* section)
{
    section->loopStart = 0;
    section->loopEnd = section->keylist ? Anim_GetKeylistDuration(section->keylist) : int16_t(0);
}

void Anim_ClearSectionLoop(AnimSection* section)
{
    section->flags &= ~SECTION_LOOP;
}

void Anim_PauseSection(AnimSection* section)
{
    section->flags |= SECTION_PAUSED;
}

void Anim_ResumeSection(AnimSection* section)
{
    section->flags &= ~SECTION_PAUSED;
}

// The section keeps the pointer, so the record must outlive its use there. Zeroing also clears the
// curve, which is therefore set afterwards; the record must hold no nodes, as they wouldn't go
// back to the pool.
void Anim_SetSectionBlendRecord(AnimSection* section, AnimBlend* blend)
{
    section->blend = blend;
    if (blend)
        *blend = {};
}

void Anim_SetSectionBlendCurve(AnimSection* section, BlendCurve* curve)
{
    if (section->blend)
        section->blend->curve = curve;
}

void Anim_DecodeAll(AnimRecord* record)
{
    AnimSection* first = &record->sections[0];
    // Both times are taken before the decode, which moves the last decoded time. The lower limit
    // of 0 hides the primed mark.
    const int32_t from = std::max<int32_t>(first->lastDecodedTime, 0);
    const int32_t to = first->time;
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        AnimSection* section = &record->sections[i];
        if (Anim_IsSectionBlending(section))
            DecodeBlend(section);
        else
            Anim_DecodeSection(section, record);
    }
    if (!first->keylist || !IsRoot(first) || to == from)
        return;
    int16_t delta[3] = {0, 0, 0};
    if (to > from) {
        if (Pace_IsHalfRate() || Anim_IsSectionBlending(first)) {
            Anim_GetRootMotion(record, from, to - from, delta);
        } else {
            int16_t total[3], before[3];
            // Taking the difference of two totals lets the motion of successive steps add up to
            // the motion of the whole stretch.
            RootMotion_Total(record, to, total);
            RootMotion_Total(record, from, before);
            for (int32_t k = 0; k < 3; ++k)
                delta[k] = int16_t(total[k] - before[k]);
        }
    } else {
        // The ends are swapped, because Anim_GetRootMotion gives zero for a negative length.
        Anim_GetRootMotion(record, to, from - to, delta);
    }
    // A backward section's motion is turned round once, by the matrix build, as its pending
    // motion from an end or a loop is.
    for (int32_t k = 0; k < 3; ++k)
        record->rootMotion[k] = int16_t(record->rootMotion[k] + delta[k]);
}

// Gives the first section's motion over a span, or zero without a keylist, for a section that
// isn't root, or for a length of 0 or less. While blending, time means the blend timer.
void Anim_GetRootMotion(AnimRecord* record, int32_t time, int32_t length, int16_t* out)
{
    std::memset(out, 0, 3 * sizeof(int16_t));
    AnimSection* first = &record->sections[0];
    const Keylist* keylist = first->keylist;
    if (!keylist || !IsRoot(first) || length <= 0)
        return;
    const int32_t interval = keylist->keyInterval;
    if (Anim_IsSectionBlending(first)) {
        const AnimBlend* blend = first->blend;
        const BlendEntry& entry = blend->nodes->entries[0];
        const int32_t t = Anim_CurveValue(blend->curve, blend->length ? time * 4096 / blend->length : 4096);
        // The blended translation counts as motion per key interval, so it is scaled by the span's
        // share of it. With interval 100, length 50 and translation 80, the weight is 2048 and the
        // result 40.
        const int32_t weight = (length * 4096) / interval;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = entry.translationFrom[k] + ((entry.translationChange[k] * t) >> 12);
            out[k] = int16_t((v * weight) >> 12);
        }
        return;
    }
    RootMotion_Walk(record, time, length, out);
}

void Anim_GetRootMotionBetween(AnimRecord* record, int32_t a, int32_t b, int16_t* out)
{
    Anim_GetRootMotion(record, a, b - a, out);
}

void Anim_PlayAll(AnimRecord* record, Keylist* keylist, int32_t animationId)
{
    // Sections are checked one by one in Anim_PlaySection, so one may refuse the keylist while
    // others start it.
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_PlaySection(&record->sections[i], keylist, animationId, 0);
}

void Anim_PlayAllBlended(AnimRecord* record, Keylist* keylist, int32_t animationId, int32_t startFrame,
                         int32_t blendLength)
{
    if (!keylist)
        return;
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_PlaySectionBlended(&record->sections[i], keylist, animationId, startFrame * keylist->timePerFrame,
                                blendLength);
}

void Anim_LoopAll(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_SetSectionLoop(&record->sections[i]);
}

void Anim_ClearLoopAll(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_ClearSectionLoop(&record->sections[i]);
}

void Anim_PauseAll(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_PauseSection(&record->sections[i]);
}

void Anim_ResumeAll(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_ResumeSection(&record->sections[i]);
}

void Anim_SetCallbackAll(AnimRecord* record, AnimCallback* callback, uint32_t data)
{
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        // A zero word stands for no callback, which is what Anim_CallSection tests.
        record->sections[i].callback = callback ? FunctionWordOf(callback) : 0;
        record->sections[i].callbackData = data;
    }
}

void Anim_SetCallbackDataAll(AnimRecord* record, uint32_t data)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        record->sections[i].callbackData = data;
}

// Sections without a blend record are passed over, so records are attached first. A null curve
// makes the blends linear.
void Anim_SetBlendCurveAll(AnimRecord* record, BlendCurve* curve)
{
    for (int32_t i = 0; i < record->sectionCount; ++i)
        Anim_SetSectionBlendCurve(&record->sections[i], curve);
}
